// What a cut run or a careless writer leaves in a Squish area, built byte by
// byte: an open makes it whole again from the index, a write links to the
// true last message and reuses only sound free frames, a kill keeps what
// another writer added, and a text keeps its last byte.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "msgbase/squish/squish_base.h"
#include "tests/e2e/squish_fixture.h"
#include "tests/msgbase/squish/squish_test_area.h"
#include "tests/support/area_structure.h"

namespace qv {
namespace {

using test::Le32;
using test::PutLe16;
using test::PutLe32;
using test::SetText;
namespace sq = test::sq;

using SquishMendTest = test::SquishAreaTest;

sq::Message Text(std::string to, std::string body) {
  sq::Message message;
  message.To = std::move(to);
  message.Body = std::move(body);
  return message;
}

sq::Files Three() { return sq::Build({Text("One", "First\r"), Text("Two", "Second\r"), Text("Three", "Third\r")}); }

// The frame offset of index entry i.
std::uint32_t FrameOf(const sq::Files& files, std::size_t i) { return Le32(files.Index, i * sq::kEntrySize); }

void DropEntry(sq::Files& files, std::size_t i) {
  files.Index.erase(files.Index.begin() + static_cast<std::ptrdiff_t>(i * sq::kEntrySize),
                    files.Index.begin() + static_cast<std::ptrdiff_t>((i + 1) * sq::kEntrySize));
}

// The texts of the messages a walk visits, by number.
std::vector<std::pair<std::int32_t, std::string>> Contents(SquishBase& area) {
  std::vector<std::pair<std::int32_t, std::string>> found;
  for (area.SeekFrom(1); area.SeekFound() && found.size() < 20; area.SeekNext()) {
    if (!area.OpenMsg()) {
      found.emplace_back(area.GetMsgNum(), "<closed>");
      continue;
    }
    found.emplace_back(area.GetMsgNum(), test::TextOf(area));
    area.CloseMsg();
  }
  return found;
}

using Contents_t = std::vector<std::pair<std::int32_t, std::string>>;

struct Cut {
  const char* name;
  std::function<void(sq::Files&)> apply;
  Contents_t messages;  // what the area holds once opened
};

TEST_F(SquishMendTest, AnOpenMakesWholeWhatACutLeft) {
  const Contents_t all = {{1, "First\r"}, {2, "Second\r"}, {3, "Third\r"}};
  const Contents_t without_two = {{1, "First\r"}, {3, "Third\r"}};
  const Contents_t without_three = {{1, "First\r"}, {2, "Second\r"}};
  const std::vector<Cut> cuts = {
      {"a frame linked and counted but not indexed", [](sq::Files& f) { DropEntry(f, 2); }, without_three},
      {"a killed message still on the message list, counted", [](sq::Files& f) { DropEntry(f, 1); }, without_two},
      {"a count of frames the list does not have", [](sq::Files& f) { PutLe32(f.Data, sq::kBaseCount, 5); }, all},
      {"a frame no list holds",
       [](sq::Files& f) {
         DropEntry(f, 2);
         PutLe32(f.Data, FrameOf(Three(), 1) + sq::kFrameNext, 0);
         PutLe32(f.Data, sq::kBaseLastFrame, FrameOf(Three(), 1));
       },
       without_three},
      {"the last frame named as free after a kill of the last message",
       [](sq::Files& f) {
         // Another program took message 3 to the free list and was cut
         // before the base header was written.
         const std::uint32_t third = FrameOf(f, 2);
         DropEntry(f, 2);
         PutLe16(f.Data, third + sq::kFrameType, 1);
         PutLe32(f.Data, third + sq::kFramePrev, 0);
         PutLe32(f.Data, FrameOf(f, 1) + sq::kFrameNext, 0);
         PutLe32(f.Data, sq::kBaseFirstFree, third);
         PutLe32(f.Data, sq::kBaseLastFree, third);
       },
       without_three},
      {"a removal cut before the index was cut: the last entry twice",
       [](sq::Files& f) {
         const std::vector<std::uint8_t> last(f.Index.end() - sq::kEntrySize, f.Index.end());
         DropEntry(f, 1);
         f.Index.insert(f.Index.end(), last.begin(), last.end());
       },
       without_two},
      {"a frame written past the end of data and linked",
       [](sq::Files& f) {
         // The fourth message's frame, linked from the third; the base
         // header and the index do not have it yet.
         sq::Files four = sq::Build({Text("One", "First\r"), Text("Two", "Second\r"), Text("Three", "Third\r"),
                                     Text("Four", "Fourth\r")});
         const std::uint32_t fourth = FrameOf(four, 3);
         f.Data.insert(f.Data.end(), four.Data.begin() + fourth, four.Data.end());
         PutLe32(f.Data, FrameOf(f, 2) + sq::kFrameNext, fourth);
       },
       all},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.name);
    sq::Files files = Three();
    cut.apply(files);
    Put(files);
    {
      SquishBase area;
      ASSERT_TRUE(area.OpenArea(Stem()));
      EXPECT_EQ(Contents(area), cut.messages);
    }
    EXPECT_EQ(test::AreaStructureFaults('S', Stem()), std::vector<std::string>{});
    // A second open finds nothing to do.
    const sq::Files mended = OnDisk();
    {
      SquishBase area;
      ASSERT_TRUE(area.OpenArea(Stem()));
      Store(area, "Five", "Fifth\r");
      Contents_t expected = cut.messages;
      expected.emplace_back(area.GetHighMsgNum(), "Fifth\r");
      EXPECT_EQ(Contents(area), expected);
    }
    EXPECT_EQ(test::AreaStructureFaults('S', Stem()), std::vector<std::string>{});
    SquishBase again;
    ASSERT_TRUE(again.OpenArea(Stem()));
    again.CloseArea();
    EXPECT_GE(OnDisk().Data.size(), mended.Data.size());
  }
}

TEST_F(SquishMendTest, DamageIsLeftAsItIs) {
  // Message 2's frame says it is free, but its entry is still there: that
  // is damage, not a cut. The open writes nothing, and no new message goes
  // into that frame.
  sq::Files files = Three();
  PutLe16(files.Data, FrameOf(files, 1) + sq::kFrameType, 1);
  PutLe32(files.Data, sq::kBaseCount, 4);
  Put(files);
  SquishBase area;
  ASSERT_TRUE(area.OpenArea(Stem()));
  area.CloseArea();
  EXPECT_EQ(OnDisk().Data, files.Data);
  EXPECT_EQ(OnDisk().Index, files.Index);
  ASSERT_TRUE(area.OpenArea(Stem()));
  Store(area, "Four", "Four\r");
  area.CloseArea();
  EXPECT_NE(FrameOf(OnDisk(), 3), FrameOf(files, 1));
  EXPECT_EQ(Le32(OnDisk().Data, sq::kBaseFirstFree), 0u);
}

TEST_F(SquishMendTest, AWriteLinksToTheTrueLastMessage) {
  // Cases where the base header held in memory no longer names the last
  // message: another program changed the area under the open one.
  struct Case {
    const char* name;
    std::function<void(sq::Files&)> apply;
    bool written;
  };
  const std::vector<Case> cases = {
      {"the last frame became free",
       [](sq::Files& f) {
         const std::uint32_t third = FrameOf(f, 2);
         DropEntry(f, 2);
         PutLe16(f.Data, third + sq::kFrameType, 1);
         PutLe32(f.Data, FrameOf(f, 1) + sq::kFrameNext, 0);
       },
       true},
      {"the last frame has a next link",
       [](sq::Files& f) { PutLe32(f.Data, FrameOf(f, 2) + sq::kFrameNext, FrameOf(f, 0)); }, false},
      {"the list loops", [](sq::Files& f) {
         PutLe16(f.Data, FrameOf(f, 2) + sq::kFrameType, 1);
         PutLe32(f.Data, FrameOf(f, 1) + sq::kFrameNext, FrameOf(f, 0));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(Three());
    SquishBase area;
    ASSERT_TRUE(area.OpenArea(Stem()));
    sq::Files changed = Three();
    c.apply(changed);
    Put(changed);
    ASSERT_TRUE(area.StartNewMsg());
    area.SetTo("Four");
    SetText(area, "Fourth\r");
    EXPECT_EQ(area.WriteMsg(), c.written);
    area.CloseMsg();
    if (!c.written) {
      EXPECT_EQ(area.GetStatus(), kSquishBadFrame);
      area.CloseArea();
      EXPECT_EQ(OnDisk().Data, changed.Data);
      EXPECT_EQ(OnDisk().Index, changed.Index);
      continue;
    }
    area.CloseArea();
    // The new frame hangs after message 2 and reads; the area, once opened
    // again, is whole.
    const sq::Files after = OnDisk();
    EXPECT_EQ(Le32(after.Data, FrameOf(after, 1) + sq::kFrameNext), FrameOf(after, 2));
    SquishBase again;
    ASSERT_TRUE(again.OpenArea(Stem()));
    EXPECT_EQ(Contents(again), (Contents_t{{1, "First\r"}, {2, "Second\r"}, {4, "Fourth\r"}}));
    again.CloseArea();
    EXPECT_EQ(test::AreaStructureFaults('S', Stem()), std::vector<std::string>{});
  }
}

TEST_F(SquishMendTest, OnlySoundFreeFramesAreReused) {
  // Message 2 was killed by the book: its frame heads the free list.
  const auto killed_two = [] {
    sq::Files f = Three();
    const std::uint32_t second = FrameOf(f, 1);
    DropEntry(f, 1);
    PutLe16(f.Data, second + sq::kFrameType, 1);
    PutLe32(f.Data, second + sq::kFrameNext, 0);
    PutLe32(f.Data, second + sq::kFramePrev, 0);
    PutLe32(f.Data, FrameOf(f, 0) + sq::kFrameNext, FrameOf(f, 1));
    PutLe32(f.Data, FrameOf(f, 1) + sq::kFramePrev, FrameOf(f, 0));
    PutLe32(f.Data, sq::kBaseFirstFree, second);
    PutLe32(f.Data, sq::kBaseLastFree, second);
    PutLe32(f.Data, sq::kBaseCount, 2);
    PutLe32(f.Data, sq::kBaseHigh, 2);
    return f;
  };
  const std::uint32_t second = FrameOf(Three(), 1);
  const std::uint32_t third = FrameOf(Three(), 2);
  struct Case {
    const char* name;
    std::function<void(sq::Files&)> apply;
    bool reused;
  };
  const std::vector<Case> cases = {
      {"a sound free frame", [](sq::Files&) {}, true},
      {"a free frame that runs over the next message",
       [=](sq::Files& f) { PutLe32(f.Data, second + sq::kFrameLength, third - second + 10); }, false},
      {"a free frame whose back link is wrong", [=](sq::Files& f) { PutLe32(f.Data, second + sq::kFramePrev, third); },
       false},
      {"a free list that leads to a message frame",
       [=](sq::Files& f) {
         PutLe32(f.Data, sq::kBaseFirstFree, third);
         PutLe32(f.Data, sq::kBaseLastFree, second);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sq::Files files = killed_two();
    c.apply(files);
    Put(files);
    const std::vector<std::uint8_t> third_before(files.Data.begin() + third, files.Data.end());
    SquishBase area;
    ASSERT_TRUE(area.OpenArea(Stem()));
    Store(area, "Four", "4\r");  // short enough for the frame of message 2
    EXPECT_EQ(Contents(area), (Contents_t{{1, "First\r"}, {3, "Third\r"}, {4, "4\r"}}));
    area.CloseArea();
    const sq::Files after = OnDisk();
    EXPECT_EQ(FrameOf(after, 2) == second, c.reused);
    // Message 3 is untouched but for its links.
    std::vector<std::uint8_t> third_now(after.Data.begin() + third, after.Data.begin() + third + third_before.size());
    for (const std::size_t link : {sq::kFrameNext, sq::kFramePrev}) {
      for (std::size_t i = 0; i < 4; ++i) third_now[link + i] = third_before[link + i];
    }
    EXPECT_EQ(third_now, third_before);
  }
}

TEST_F(SquishMendTest, AKillKeepsWhatAWriterWithoutLocksAdded) {
  Put(sq::Build({Text("One", "First\r"), Text("Two", "Second\r")}));
  SquishBase area;
  ASSERT_TRUE(area.OpenArea(Stem()));
  area.SeekFrom(1);
  ASSERT_TRUE(area.OpenMsg());
  area.CloseMsg();
  // Another program appends message 3 meanwhile, ignoring the locks.
  Put(Three());
  ASSERT_TRUE(area.KillMsg());
  area.CloseArea();
  EXPECT_EQ(Le32(OnDisk().Data, sq::kBaseCount), 2u);
  EXPECT_EQ(Le32(OnDisk().Data, sq::kBaseLastFrame), FrameOf(Three(), 2));
  EXPECT_EQ(test::AreaStructureFaults('S', Stem()), std::vector<std::string>{});
  SquishBase again;
  ASSERT_TRUE(again.OpenArea(Stem()));
  EXPECT_EQ(Contents(again), (Contents_t{{2, "Second\r"}, {3, "Third\r"}}));
}

// A kill reads the index to its end without asking its size first, as far
// as it last saw it and one entry more: entries a writer without locks
// appended past that, one or many, and after a kill in the middle as well as
// at the front, are all kept, in their places.
TEST_F(SquishMendTest, AKillKeepsEveryEntryOfAnIndexThatGrew) {
  const std::vector<sq::Message> all = {Text("One", "First\r"), Text("Two", "Second\r"), Text("Three", "Third\r"),
                                        Text("Four", "Fourth\r"), Text("Five", "Fifth\r")};
  const std::vector<std::string> bodies = {"First\r", "Second\r", "Third\r", "Fourth\r", "Fifth\r"};
  struct Case {
    std::size_t held;       // messages when the area is opened
    std::size_t appended;   // added by the other writer before the kill
    std::int32_t killed;
  };
  for (const Case c : {Case{2, 1, 1}, Case{2, 3, 1}, Case{3, 2, 2}, Case{3, 2, 3}}) {
    SCOPED_TRACE(testing::Message() << c.held << " held, " << c.appended << " appended, kill " << c.killed);
    Put(sq::Build(std::vector<sq::Message>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.held))));
    SquishBase area;
    ASSERT_TRUE(area.OpenArea(Stem()));
    area.SeekFrom(c.killed);
    ASSERT_TRUE(area.OpenMsg());
    area.CloseMsg();
    Put(sq::Build(std::vector<sq::Message>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.held + c.appended))));
    ASSERT_TRUE(area.KillMsg());
    area.CloseArea();
    const std::size_t left = c.held + c.appended - 1;
    EXPECT_EQ(OnDisk().Index.size(), left * sq::kEntrySize);
    EXPECT_EQ(test::AreaStructureFaults('S', Stem()), std::vector<std::string>{});
    Contents_t expected;
    for (std::size_t i = 0; i <= left; ++i) {
      if (static_cast<std::int32_t>(i + 1) != c.killed) expected.emplace_back(static_cast<std::int32_t>(i + 1), bodies[i]);
    }
    SquishBase again;
    ASSERT_TRUE(again.OpenArea(Stem()));
    EXPECT_EQ(Contents(again), expected);
  }
}

TEST_F(SquishMendTest, TheTextKeepsALastByteThatIsNoNul) {
  // A writer that does not count the final NUL: the message length ends
  // with the ")" of the origin line.
  sq::Files files = sq::Build({Text("One", " * Origin: here (2:5020/1)"), Text("Two", "Kept\r")});
  const std::uint32_t first = FrameOf(files, 0);
  PutLe32(files.Data, first + sq::kFrameMsgLength, Le32(files.Data, first + sq::kFrameMsgLength) - 1);
  Put(files);
  ASSERT_TRUE(area_.OpenArea(Stem()));
  EXPECT_EQ(Contents(area_), (Contents_t{{1, " * Origin: here (2:5020/1)"}, {2, "Kept\r"}}));
}

TEST_F(SquishMendTest, EntriesNumberedZeroArePassedOver) {
  sq::Files files = Three();
  PutLe32(files.Index, sq::kEntrySize + 4, 0);
  Put(files);
  ASSERT_TRUE(area_.OpenArea(Stem()));
  EXPECT_EQ(Contents(area_), (Contents_t{{1, "First\r"}, {3, "Third\r"}}));
  // As the last entries too.
  area_.CloseArea();
  PutLe32(files.Index, 2 * sq::kEntrySize + 4, 0);
  Put(files);
  ASSERT_TRUE(area_.OpenArea(Stem()));
  EXPECT_EQ(Contents(area_), (Contents_t{{1, "First\r"}}));
}

}  // namespace
}  // namespace qv
