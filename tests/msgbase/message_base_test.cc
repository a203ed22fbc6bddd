/*
 * Checks what a message area does whatever its storage format: plain fields, steps between message
 * numbers, path spelling, mail kind bits, ownership of the text stream and the stamping of dates.
 * The tests drive a TestArea, setting its numbers and high members to lay out an area and reading
 * probes, written and arrived to see what the base code asked of it. Number 0 means no current
 * message, and a failed search leaves the area there. The last test calls operations that TestArea
 * leaves abstract and expects the process to end.
 */
#include "msgbase/message_base.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "tests/msgbase/test_area.h"
#include "util/memory_file.h"

namespace qv {
namespace {

using test::TestArea;

TEST(MessageBaseTest, StartsEmptyAndKeepsItsFields) {
  TestArea area;
  EXPECT_EQ(area.KludgeStart(), 0);
  EXPECT_EQ(area.KludgeEnd(), 0);
  EXPECT_EQ(area.GetStatus(), 0);
  EXPECT_FALSE(area.IsOpened());
  EXPECT_FALSE(area.HasMailKindFlag(kMailNetmail) || area.HasMailKindFlag(kMailEchomail) ||
               area.HasMailKindFlag(kMailLocal));
  EXPECT_EQ(area.GetMsgNum(), 0);
  EXPECT_EQ(area.GetTextStream(), nullptr);
  EXPECT_TRUE(area.GetPath().empty());

  area.SetStatus(0x1003);
  area.SetOpened(true);
  area.SetMsgNum(42);
  area.SetPath("C:\\MAIL\\");
  EXPECT_EQ(area.GetStatus(), 0x1003);
  EXPECT_TRUE(area.IsOpened());
  EXPECT_EQ(area.GetMsgNum(), 42);
  EXPECT_EQ(area.GetPath(), "C:\\MAIL\\");
}

// Messages 1, 2 and 5, high number 5.
class NavigationTest : public ::testing::Test {
 protected:
  // The set of numbers and the high number are separate, so a test can change one and leave the
  // other as it was.
  NavigationTest() {
    area.numbers = {1, 2, 5};
    area.high = 5;
  }
  TestArea area;
};

TEST_F(NavigationTest, WalksOverGaps) {
  // Number 3 is a gap, so the search goes up to 5.
  area.SeekFrom(3);
  EXPECT_EQ(area.GetMsgNum(), 5);
  EXPECT_TRUE(area.SeekFound());
  area.SeekPrior();
  EXPECT_EQ(area.GetMsgNum(), 2);
  area.SeekPrior();
  EXPECT_EQ(area.GetMsgNum(), 1);
  area.SeekPrior();  // before the first
  EXPECT_EQ(area.GetMsgNum(), 0);
  EXPECT_FALSE(area.SeekFound());
  area.SeekPrior();  // stays at none
  EXPECT_EQ(area.GetMsgNum(), 0);

  // A step past 5 leaves number 0, and the next step searches up from there, which is why the walk
  // comes round to 1.
  area.SeekFrom(5);
  area.SeekNext();  // past the last
  EXPECT_EQ(area.GetMsgNum(), 0);
  area.SeekNext();  // starts again at the first
  EXPECT_EQ(area.GetMsgNum(), 1);
  area.SeekNext();
  EXPECT_EQ(area.GetMsgNum(), 2);
}

TEST_F(NavigationTest, NothingAboveTheHighNumber) {
  area.SeekFrom(6);
  EXPECT_FALSE(area.SeekFound());

  area.numbers.insert(9);  // above the high number: never visited
  area.SeekFrom(6);
  EXPECT_FALSE(area.SeekFound());

  // With high number 0 the search ends at once, although 1, 2 and 5 are still in the set.
  area.high = 0;
  area.SeekFrom(1);
  EXPECT_FALSE(area.SeekFound());
}

TEST_F(NavigationTest, ExtremeNumbersNeitherWrapNorWalkFar) {
  // A single probe shows that the search begins at 1 instead of counting up from INT32_MIN.
  area.probes = 0;
  area.SeekFrom(INT32_MIN);
  EXPECT_EQ(area.GetMsgNum(), 1);
  EXPECT_EQ(area.probes, 1);

  // Adding one to INT32_MAX would overflow a signed number; the step has to end at none instead.
  area.SetMsgNum(INT32_MAX);
  area.SeekNext();
  EXPECT_EQ(area.GetMsgNum(), 0);

  // Going down starts at the high number 5, not at INT32_MAX - 1, so the first probe already hits.
  area.probes = 0;
  area.SetMsgNum(INT32_MAX);
  area.SeekPrior();
  EXPECT_EQ(area.GetMsgNum(), 5);
  EXPECT_EQ(area.probes, 1);

  area.SetMsgNum(-7);
  area.SeekPrior();
  EXPECT_EQ(area.GetMsgNum(), 0);
}

TEST(MessageBaseTest, SpelledTakesTheTypedSpellingOfTheConfiguredPart) {
  TestArea area;
  EXPECT_EQ(area.Spelled("NETMAIL/OUT/8.MSG"), "NETMAIL/OUT/8.MSG");
  // The typed path is matched without regard to letter case and replaces the same length at the
  // front, so the ".sqd" of "NETMAIL/OUT.sqd" is kept.
  area.SetTypedSpelling("NetMail/out");
  const struct {
    const char* path;
    const char* spelled;
  } cases[] = {
      {"NETMAIL/OUT", "NetMail/out"},
      {"NETMAIL/OUT/", "NetMail/out/"},
      {"NETMAIL/OUT.sqd", "NetMail/out.sqd"},
      {"NETMAIL", "NETMAIL"},          // shorter than the typed path
      {"OTHER/OUT/X", "OTHER/OUT/X"},  // another path
  };
  for (const auto& c : cases) EXPECT_EQ(area.Spelled(c.path), c.spelled) << c.path;
}

TEST(MessageBaseTest, MailKindFlags) {
  TestArea area;
  area.SetMailKindFlag(kMailEchomail | kMailLocal, true);
  area.SetMailKindFlag(8, true);  // a bit the kinds do not know stays
  // Setting a kind replaces the three kind bits together: echomail and local go, netmail comes,
  // and bit 8 is left alone.
  area.SetMailKind(kKindNetmail);
  EXPECT_TRUE(area.HasMailKindFlag(kMailNetmail | 8));
  EXPECT_FALSE(area.HasMailKindFlag(kMailEchomail));
  EXPECT_FALSE(area.HasMailKindFlag(kMailLocal));

  // Kind 3 sets none of the three flags, yet the old netmail flag still has to go.
  area.SetMailKind(3);
  EXPECT_FALSE(area.HasMailKindFlag(kMailNetmail));
  EXPECT_FALSE(area.HasMailKindFlag(kMailEchomail));
  EXPECT_FALSE(area.HasMailKindFlag(kMailLocal));
  EXPECT_TRUE(area.HasMailKindFlag(8));

  area.SetMailKindFlag(8, false);
  area.SetMailKindFlag(kMailEchomail, true);
  // A mask of several bits asks for all of them, and local is missing here. Mask 0 asks for
  // nothing and so holds.
  EXPECT_FALSE(area.HasMailKindFlag(kMailEchomail | kMailLocal));
  EXPECT_TRUE(area.HasMailKindFlag(0));

  area.SetMailKind(kKindLocal);
  EXPECT_TRUE(area.HasMailKindFlag(kMailLocal));
  EXPECT_FALSE(area.HasMailKindFlag(kMailEchomail));
}

// A memory file that reports its destruction.
class TrackedFile : public MemoryFile {
 public:
  // The file keeps a reference, so the flag must outlive it; the test below declares its flags
  // outside the area's block.
  explicit TrackedFile(bool& destroyed) : destroyed_(destroyed) {}
  ~TrackedFile() override { destroyed_ = true; }

 private:
  bool& destroyed_;
};

TEST(MessageBaseTest, TheAreaOwnsItsTextStream) {
  bool first_gone = false;
  bool second_gone = false;
  {
    TestArea area;
    auto first = std::make_unique<TrackedFile>(first_gone);
    // The address is taken before the move, which leaves first null.
    FileObject* first_ptr = first.get();
    area.SetTextStream(std::move(first));
    EXPECT_EQ(area.GetTextStream(), first_ptr);

    area.SetTextStream(std::make_unique<TrackedFile>(second_gone));
    EXPECT_TRUE(first_gone);
    EXPECT_FALSE(second_gone);

    area.SetTextStream(nullptr);
    EXPECT_TRUE(second_gone);
    EXPECT_EQ(area.GetTextStream(), nullptr);

    // The second file has already set this flag. Clearing it makes the final check speak for the
    // third file alone.
    second_gone = false;
    area.SetTextStream(std::make_unique<TrackedFile>(second_gone));
  }
  EXPECT_TRUE(second_gone);  // released with the area
}

TEST(MessageBaseTest, TextOperationsWithoutAMessageDoNothing) {
  TestArea area;
  EXPECT_TRUE(area.TextEof());
  EXPECT_EQ(area.TextPos(), 0);
  EXPECT_EQ(area.TextSize(), 0);
  // Filled with 7 so that a read which leaves the buffer untouched shows. The OR is 0 only when
  // all three bytes were cleared.
  unsigned char bytes[3] = {7, 7, 7};
  area.TextRead(bytes, 3);
  EXPECT_EQ(bytes[0] | bytes[1] | bytes[2], 0);
  ShortString<> line = "old";
  area.ReadTextLine(line);
  EXPECT_TRUE(line.empty());
  EXPECT_FALSE(area.GetKludge("\001MSGID:", line));
  area.SetKludge("\001FLAGS", "\001FLAGS PVT");
  area.AddOriginLine(FtnAddress{1, 2, 3, 0}, "x");
  EXPECT_EQ(area.TextSize(), 0);
}

platform::LocalTime FixedTime() { return {2003, 3, 5, 9, 7, 3, 42}; }

TEST(MessageBaseTest, SetDatesToNowGivesBothDatesTheSameInstant) {
  // The source is shared by the whole process. It is unset before the first ASSERT, which could
  // leave the test early.
  platform::SetClockSource(FixedTime);
  TestArea area;
  area.SetDatesToNow();
  platform::SetClockSource(nullptr);

  ASSERT_EQ(area.written.size(), 1u);
  ASSERT_EQ(area.arrived.size(), 1u);
  const DateTimeRec& w = area.written[0];
  EXPECT_EQ(w.Year, 2003);
  EXPECT_EQ(w.Month, 3);
  EXPECT_EQ(w.Day, 5);
  EXPECT_EQ(w.Hour, 9);
  EXPECT_EQ(w.Minute, 7);
  EXPECT_EQ(w.Second, 3);
  EXPECT_EQ(w.Hundredths, 42);
  const DateTimeRec& a = area.arrived[0];
  EXPECT_TRUE(a.Year == w.Year && a.Month == w.Month && a.Day == w.Day && a.Hour == w.Hour &&
              a.Minute == w.Minute && a.Second == w.Second && a.Hundredths == w.Hundredths);
}

TEST(MessageBaseDeathTest, AnAbstractOperationEndsWithRunError217) {
  const std::vector<std::function<void(MessageBase&)>> calls = {
      [](MessageBase& a) { (void)a.OpenArea("C:\\MAIL"); },
      [](MessageBase& a) { (void)a.OpenMsg(); },
      [](MessageBase& a) { a.GetFrom(); },
      [](MessageBase& a) { (void)a.WriteMsg(); },
      [](MessageBase& a) { a.SetLastRead(0, 1); },
  };
  for (const auto& call : calls) {
    // EXPECT_EXIT runs the call in a child process, so the loop goes on here after the child has
    // ended with code 217.
    TestArea area;
    EXPECT_EXIT(call(area), ::testing::ExitedWithCode(217), "");
  }
}

}  // namespace
}  // namespace qv
