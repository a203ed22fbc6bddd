// Squish areas that are damaged, half made, or written by others: nothing
// is lost, nothing is written over, and every step stays bounded.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "msgbase/area_open.h"
#include "msgbase/squish/squish_base.h"
#include "tests/e2e/squish_fixture.h"
#include "tests/msgbase/squish/squish_test_area.h"
#include "tests/support/area_structure.h"
#include "util/file_factories.h"

namespace qv {
namespace {

using test::Le32;
using test::SetText;
using test::TextOf;
namespace sq = test::sq;

using SquishDamageTest = test::SquishAreaTest;

sq::Message Text(std::string to, std::string body, std::string control = "") {
  sq::Message message;
  message.To = std::move(to);
  message.Body = std::move(body);
  message.Control = std::move(control);
  return message;
}

// Two messages as another program left them.
sq::Files TwoMessages() { return sq::Build({Text("One", "First\r"), Text("Two", "Second\r")}); }

TEST_F(SquishDamageTest, AnAreaIsNeverCreatedOverExistingFiles) {
  struct Case {
    const char* name;
    bool data, index;                  // which files exist
    std::size_t data_size, index_size;  // and how long they are
    bool completed;                    // opened as a new area
  };
  const std::vector<Case> cases = {
      {"data only", true, false, 300, 0, false},
      {"index only", false, true, 0, 12, false},
      {"empty data, full index", true, true, 0, 12, false},
      {"short data", true, true, 100, 0, false},
      {"both empty", true, true, 0, 0, true},
      {"empty data only", true, false, 0, 0, true},
      {"empty index only", false, true, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string stem = dir.Join("NETMAIL");
    if (c.data) test::WriteBytes(stem + ".SQD", std::vector<std::uint8_t>(c.data_size, 0x55));
    if (c.index) test::WriteBytes(stem + ".SQI", std::vector<std::uint8_t>(c.index_size, 0x66));
    SquishBase probe;
    EXPECT_EQ(probe.AreaExists(stem), !c.completed);

    AreaRef area;
    EXPECT_EQ(OpenOrCreateMessageArea(area, "S" + stem), c.completed);
    if (c.completed) {
      ASSERT_TRUE(area->StartNewMsg());
      ASSERT_TRUE(area->WriteMsg());
    }
    CloseMessageArea(area);
    if (!c.completed) {
      // Untouched, and no missing file was made.
      EXPECT_EQ(test::PathExists(stem + ".SQD"), c.data);
      EXPECT_EQ(test::PathExists(stem + ".SQI"), c.index);
      if (c.data) {
        EXPECT_EQ(test::ReadBytes(stem + ".SQD"), std::vector<std::uint8_t>(c.data_size, 0x55));
      }
      if (c.index) {
        EXPECT_EQ(test::ReadBytes(stem + ".SQI"), std::vector<std::uint8_t>(c.index_size, 0x66));
      }
      EXPECT_FALSE(test::PathExists(stem + ".sqd") && !c.data);
    } else {
      SquishBase again;
      ASSERT_TRUE(again.OpenArea(stem));
      EXPECT_EQ(again.GetMsgCount(), 1);
    }
  }
}

TEST_F(SquishDamageTest, AddressesStartFromTheHeader) {
  sq::Message same_zone = Text("Sysop", "Hi\r", sq::Kludge("MSGID: 2:5020/1 12345678"));
  same_zone.Orig = {2, 5020, 1, 0};
  same_zone.Dest = {2, 5020, 2, 0};
  sq::Message routed = Text("Sysop", "Hi\r",
                            sq::Kludge("MSGID: 9:9/9 1") + sq::Kludge("INTL 3:1/2 4:5/6") + sq::Kludge("TOPT 9"));
  routed.Orig = {2, 5020, 1, 3};
  Put(sq::Build({same_zone, routed}));
  ASSERT_TRUE(area_.OpenArea(Stem()));
  struct Case {
    std::int32_t number;
    FtnAddress orig, dest;
  };
  for (const Case& c : {Case{1, {2, 5020, 1, 0}, {2, 5020, 2, 0}}, Case{2, {4, 5, 6, 3}, {3, 1, 2, 9}}}) {
    SCOPED_TRACE(c.number);
    area_.SeekFrom(c.number);
    ASSERT_TRUE(area_.OpenMsg());
    FtnAddress orig, dest, orig_alone, dest_alone;
    area_.GetOrigDestAddr(orig, dest);
    area_.GetOrigAddr(orig_alone);
    area_.GetDestAddr(dest_alone);
    for (const FtnAddress& got : {orig, orig_alone}) EXPECT_EQ(FormatAddress(got), FormatAddress(c.orig));
    for (const FtnAddress& got : {dest, dest_alone}) EXPECT_EQ(FormatAddress(got), FormatAddress(c.dest));
  }

  // A copy as the relay makes one: the given addresses are stored in the
  // header even though the text copied over the new one has no INTL line.
  area_.SeekFrom(1);
  ASSERT_TRUE(area_.OpenMsg());
  const std::string text = TextOf(area_);
  FtnAddress orig, dest;
  area_.GetOrigDestAddr(orig, dest);
  area_.CloseMsg();
  area_.SetMailKind(kKindNetmail);
  ASSERT_TRUE(area_.StartNewMsg());
  area_.SetOrigDestAddr(orig, dest, false);
  SetText(area_, text);
  ASSERT_TRUE(area_.WriteMsg());
  area_.CloseArea();
  const std::vector<sq::Stored> stored = sq::Messages(OnDisk());
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[2].Orig, (sq::Address{2, 5020, 1, 0}));
  EXPECT_EQ(stored[2].Dest, (sq::Address{2, 5020, 2, 0}));
  EXPECT_EQ(stored[2].Control, sq::Kludge("MSGID: 2:5020/1 12345678"));
}

// The address kludges are the lines that start with 0x01, however the
// lines end (CR, CR LF, NUL), and only those: a 0x01 inside a line, after a
// lone LF or after a second LF starts none; a line counts with its first
// 255 bytes. Each case is checked against reading the text line by line.
TEST_F(SquishDamageTest, AddressKludgesAreTheLinesThatStartWithTheirName) {
  const std::string intl = "\x01INTL 3:1/2 4:5/6";
  const struct {
    std::string text;
    const char* dest;  // what the INTL and TOPT lines make of 0:0/0
  } cases[] = {
      {"Hi\r" + intl + "\r", "3:1/2"},
      {"Hi\r\n" + intl + "\r", "3:1/2"},
      {std::string("Hi\0", 3) + intl, "3:1/2"},
      {std::string("Hi\0\n", 4) + intl, "3:1/2"},
      {"Hi\n" + intl, "0:0/0"},
      {"Hi " + intl, "0:0/0"},
      {"Hi\r\n\n" + intl, "0:0/0"},
      {"\r\x01TOPT 7\r\n\x01" "FMPT 8", "0:0/0.7"},
      {intl + "\r\x01INTL 7:7/7 8:8/8\r\x01TOPT 9", "7:7/7.9"},
      {"\x01MSGID: 9:9/9 1\r" + intl, "3:1/2"},
      {"\x01INTL " + std::string(245, ' ') + "3:1/2 4:5/6\r", nullptr},
      {"\x01INTL " + std::string(250, ' ') + "3:1/2 4:5/6\r", nullptr},
  };
  ASSERT_TRUE(area_.CreateArea(Stem()));
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    ASSERT_TRUE(area_.StartNewMsg());
    SetText(area_, c.text);
    FtnAddress orig_lines, dest_lines;
    area_.TextSeek(0);
    while (!area_.TextEof()) {
      ShortString<> line;
      area_.ReadTextLine(line);
      if (line.empty() || line[0] != '\x01' || line.view().starts_with("\x01MSGID:")) continue;
      area_.ParseOrigKludge(line, orig_lines);
      area_.ParseDestKludge(line, dest_lines);
    }
    FtnAddress orig, dest, orig_alone, dest_alone;
    area_.GetOrigDestAddr(orig, dest);
    area_.GetOrigAddr(orig_alone);
    area_.GetDestAddr(dest_alone);
    EXPECT_EQ(area_.TextPos(), area_.TextSize());
    if (c.dest != nullptr) {
      EXPECT_EQ(FormatAddress(dest_lines), c.dest);
    }
    for (const FtnAddress& got : {orig, orig_alone}) EXPECT_EQ(FormatAddress(got), FormatAddress(orig_lines));
    for (const FtnAddress& got : {dest, dest_alone}) EXPECT_EQ(FormatAddress(got), FormatAddress(dest_lines));
  }
}

// Lines that name no address part (Via, PID, a MSGID, lines whose name only
// starts like an address line's) are passed over, and a line whose name
// starts with INTL, FMPT or TOPT counts, wherever in the text it stands.
TEST_F(SquishDamageTest, OnlyAddressLinesCountAmongOtherKludges) {
  const struct {
    std::string text;
    const char* orig;
    const char* dest;
  } cases[] = {
      {"\x01Via 1:1/1 @20270101\r\x01PID: Relay 1\r\x01INTL 3:1/2 4:5/6\r", "4:5/6", "3:1/2"},
      {"\x01MSGID: 9:9/9 1\r\x01" "FMPTX 4\r\x01TOPTS 5\r", "0:0/0.4", "0:0/0.5"},
      {"\x01INTLY 7:7/7 8:8/8\r\x01" "FLAGS PVT\r\x01" "FMP 3\r", "8:8/8", "7:7/7"},
      {"\x01INT 7:7/7 8:8/8\r\x01TOP 2\rText\r\x01INTL 1:1/1 2:2/2\r", "2:2/2", "1:1/1"},
  };
  ASSERT_TRUE(area_.CreateArea(Stem()));
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    ASSERT_TRUE(area_.StartNewMsg());
    SetText(area_, c.text);
    FtnAddress orig, dest;
    area_.GetOrigDestAddr(orig, dest);
    EXPECT_EQ(FormatAddress(orig), c.orig);
    EXPECT_EQ(FormatAddress(dest), c.dest);
  }
}

// Frame lists as they stand on disk: every frame the message list reaches
// is a message frame, every one the free list reaches a free frame, and
// neither walk comes back to a frame.
void ExpectListsSound(const sq::Files& files) {
  const std::vector<std::uint8_t>& d = files.Data;
  ASSERT_GE(d.size(), sq::kBaseSize);
  const std::uint32_t end = Le32(d, sq::kBaseEndOfData);
  EXPECT_LE(end, d.size());
  for (const auto& [head, type] : {std::pair{sq::kBaseFirstFrame, 0}, std::pair{sq::kBaseFirstFree, 1}}) {
    std::uint32_t at = Le32(d, head);
    for (std::size_t steps = 0; at != 0; ++steps) {
      ASSERT_LT(steps, d.size() / sq::kFrameSize) << "list loops";
      ASSERT_TRUE(at >= sq::kBaseSize && at + sq::kFrameSize <= end) << at;
      ASSERT_EQ(Le32(d, at + sq::kFrameId), sq::kFrameIdValue) << at;
      ASSERT_EQ(test::Le16(d, at + sq::kFrameType), type) << at;
      at = Le32(d, at + sq::kFrameNext);
    }
  }
  // Every index entry leads to a whole message frame.
  for (const sq::Stored& s : sq::Messages(files)) EXPECT_EQ(s.Type, 0) << s.Number;
}

// Opening the area mends what an interrupted write left: afterwards its
// lists, counts and index agree byte for byte.
void ExpectWholeOnceOpened(const std::string& stem) {
  {
    SquishBase area;
    ASSERT_TRUE(area.OpenArea(stem));
  }
  EXPECT_EQ(test::AreaStructureFaults('S', stem), std::vector<std::string>{});
  ExpectListsSound(sq::Read(stem));
}

// Fails every mutating operation on the area files from the n-th one on,
// as a full disk does, after taking a copy of the files as they were just
// before it: the state an interruption at that step leaves.
struct FaultPlan {
  int fail_at = 0;  // 0: never
  bool once = false;  // only the fail_at-th operation fails, not those after it
  int seen = 0;
  std::function<void()> snapshot;
};
FaultPlan plan;
DiskFileFactory real_disk_files = nullptr;

class FailingFile : public FileObject {
 public:
  explicit FailingFile(std::unique_ptr<FileObject> inner)
      : FileObject(inner->Mode(), inner->Name()), inner_(std::move(inner)) {
    Status_ = inner_->Status();
  }
  void Read(void* buffer, std::uint16_t count) override {
    inner_->Read(buffer, count);
    Take();
  }
  void Write(const void* buffer, std::uint16_t count) override {
    if (Failing()) return;
    inner_->Write(buffer, count);
    Take();
  }
  // One operation, as the disk file makes it one system call.
  void WriteChunks(const void* buffer, std::int32_t count) override {
    if (Failing()) return;
    inner_->WriteChunks(buffer, count);
    Take();
  }
  void Seek(std::int32_t position) override {
    inner_->Seek(position);
    Take();
  }
  std::int32_t GetPos() override { return Status_ != 0 ? -1 : inner_->GetPos(); }
  std::int32_t GetSize() override { return Status_ != 0 ? -1 : inner_->GetSize(); }
  void Flush() override {}
  void Truncate() override {
    if (Failing()) return;
    inner_->Truncate();
    Take();
  }
  void Reset() override {
    inner_->Reset();
    Status_ = 0;
  }

 private:
  bool Failing() {
    if (Status_ != 0) return true;
    if (plan.fail_at == 0) return false;
    ++plan.seen;
    if (plan.seen == plan.fail_at && plan.snapshot) plan.snapshot();
    if (plan.seen < plan.fail_at || (plan.once && plan.seen > plan.fail_at)) return false;
    Status_ = kFileOsError;
    return true;
  }
  void Take() {
    if (Status_ == 0) Status_ = inner_->Status();
  }
  std::unique_ptr<FileObject> inner_;
};

std::unique_ptr<FileObject> FailingDiskFile(const ShortString<>& name, std::int32_t mode) {
  std::unique_ptr<FileObject> inner = real_disk_files(name, mode);
  if (!inner) return inner;
  return std::make_unique<FailingFile>(std::move(inner));
}

class SquishFaultTest : public test::SquishAreaTest {
 protected:
  void SetUp() override {
    plan = FaultPlan{};
    real_disk_files = SetDiskFileFactory(&FailingDiskFile);
  }
  void TearDown() override { SetDiskFileFactory(real_disk_files); }

  // Messages 1 and 3 stay, 2 is killed: its frame is free.
  sq::Files Start() {
    {
      SquishBase area;
      EXPECT_TRUE(area.CreateArea(Stem()));
      for (const char* to : {"One", "Two", "Three"}) Store(area, to, std::string(to) + " text\r");
      area.SeekFrom(2);
      EXPECT_TRUE(area.OpenMsg());
      area.CloseMsg();
      EXPECT_TRUE(area.KillMsg());
    }
    return OnDisk();
  }

  // The area opens, is whole again once opened, and reads every message it
  // held before.
  void ExpectEarlierMessages(const sq::Files& files, const std::vector<std::pair<int, std::string>>& messages) {
    test::TempDir copy;
    const std::string stem = copy.Join("area");
    sq::Write(stem, files);
    ExpectWholeOnceOpened(stem);
    SquishBase area;
    ASSERT_TRUE(area.OpenArea(stem));
    for (const auto& [number, text] : messages) EXPECT_EQ(TextOfNumber(area, number), text) << number;
    // And takes a new message that does not collide with any of them.
    Store(area, "After", "After\r");
    area.CloseArea();
    const sq::Files after = sq::Read(stem);
    ExpectListsSound(after);
    const std::vector<sq::Stored> stored = sq::Messages(after);
    EXPECT_EQ(stored.size(), messages.size() + 1);
  }
};

TEST_F(SquishFaultTest, AWriteThatFailsAtAnyStepLosesNoMessage) {
  for (const bool fits : {true, false}) {
    const std::string body = fits ? "Four\r" : "Four is too long for the free frame\r";
    bool succeeded = false;
    int failed_steps = 0;
    for (int step = 1; !succeeded && step < 40; ++step) {
      SCOPED_TRACE(std::string(fits ? "reused frame" : "appended frame") + ", failing write " +
                   std::to_string(step));
      plan = FaultPlan{};
      const sq::Files before = Start();
      sq::Files interrupted;
      plan.snapshot = [&] { interrupted = OnDisk(); };
      {
        SquishBase area;
        ASSERT_TRUE(area.OpenArea(Stem()));
        plan.fail_at = step;
        plan.seen = 0;
        ASSERT_TRUE(area.StartNewMsg());
        area.SetTo("Four");
        SetText(area, body);
        succeeded = area.WriteMsg();
        EXPECT_EQ(succeeded, plan.seen < step);
        area.CloseArea();
        plan.fail_at = 0;
      }
      const std::vector<std::pair<int, std::string>> earlier = {{1, "One text\r"}, {3, "Three text\r"}};
      if (succeeded) {
        ExpectEarlierMessages(OnDisk(), {{1, "One text\r"}, {3, "Three text\r"}, {4, body}});
      } else {
        ++failed_steps;
        ExpectEarlierMessages(interrupted, earlier);
        ExpectEarlierMessages(OnDisk(), earlier);
      }
      std::filesystem::remove(Stem() + ".sqd");
      std::filesystem::remove(Stem() + ".sqi");
    }
    EXPECT_TRUE(succeeded);
    // Frame, message header, control, body, NUL, links, base header, index.
    EXPECT_GE(failed_steps, 8);
  }
}

// Opens every message from the first on and kills it, as a scan that moves
// everything does; true when every step worked.
bool MoveEverything(SquishBase& area) {
  int steps = 0;
  for (area.SeekFrom(1); area.SeekFound(); area.SeekNext()) {
    if (++steps > 10 || !area.OpenMsg()) return false;
    area.CloseMsg();
    if (!area.KillMsg()) return false;
  }
  return true;
}

TEST_F(SquishFaultTest, AKillThatFailsAtAnyStepLeavesAWorkingArea) {
  bool succeeded = false;
  int failed_steps = 0;
  for (int step = 1; !succeeded && step < 40; ++step) {
    SCOPED_TRACE("failing write " + std::to_string(step));
    plan = FaultPlan{};
    {
      SquishBase area;
      ASSERT_TRUE(area.CreateArea(Stem()));
      for (const char* to : {"One", "Two", "Three", "Four"}) Store(area, to, std::string(to) + " text\r");
      area.SeekFrom(4);  // a free frame to append to
      ASSERT_TRUE(area.OpenMsg());
      area.CloseMsg();
      ASSERT_TRUE(area.KillMsg());
    }
    sq::Files interrupted;
    plan.snapshot = [&] { interrupted = OnDisk(); };
    {
      SquishBase area;
      ASSERT_TRUE(area.OpenArea(Stem()));
      area.SeekFrom(2);
      ASSERT_TRUE(area.OpenMsg());
      area.CloseMsg();
      plan.fail_at = step;
      plan.seen = 0;
      succeeded = area.KillMsg();
      EXPECT_EQ(succeeded, plan.seen < step);
      area.CloseArea();
      plan.fail_at = 0;
    }
    std::vector<sq::Files> states = {OnDisk()};
    if (!succeeded) {
      ++failed_steps;
      states.push_back(interrupted);
    }
    for (const sq::Files& state : states) {
      test::TempDir copy;
      sq::Write(copy.Join("area"), state);
      ExpectWholeOnceOpened(copy.Join("area"));
      SquishBase area;
      ASSERT_TRUE(area.OpenArea(copy.Join("area")));
      EXPECT_EQ(TextOfNumber(area, 1), "One text\r");
      EXPECT_EQ(TextOfNumber(area, 3), "Three text\r");
      EXPECT_TRUE(MoveEverything(area));
      area.CloseArea();
      const sq::Files moved = sq::Read(copy.Join("area"));
      ExpectListsSound(moved);
      EXPECT_TRUE(moved.Index.empty());
    }
    std::filesystem::remove(Stem() + ".sqd");
    std::filesystem::remove(Stem() + ".sqi");
  }
  EXPECT_TRUE(succeeded);
  // Index entries moved down, index cut, links, frame, base header.
  EXPECT_GE(failed_steps, 5);
}

// A mend is itself cut at each of its writes in turn: the next open finds
// that and finishes it, and no message comes back or goes.
TEST_F(SquishFaultTest, AMendThatIsCutIsFinishedByTheNextOpen) {
  // Four messages; 2 was killed by a run cut after its index entry went,
  // and a removal of 3 was cut before the index was cut (3's place holds
  // 4, and 4 is left twice at the end).
  sq::Files files = sq::Build({Text("One", "First\r"), Text("Two", "Second\r"), Text("Three", "Third\r"),
                               Text("Four", "Fourth\r")});
  std::vector<std::uint8_t> index(files.Index.begin(), files.Index.begin() + 12);  // 1
  index.insert(index.end(), files.Index.begin() + 36, files.Index.end());         // 4
  index.insert(index.end(), files.Index.begin() + 36, files.Index.end());         // 4 again
  files.Index = index;
  int mended_at = 0;
  for (int step = 1; step < 30 && mended_at == 0; ++step) {
    SCOPED_TRACE("failing write " + std::to_string(step));
    Put(files);
    plan = FaultPlan{};
    plan.fail_at = step;
    {
      SquishBase area;
      ASSERT_TRUE(area.OpenArea(Stem()));
    }
    if (plan.seen < step) mended_at = step;
    plan.fail_at = 0;
    ExpectWholeOnceOpened(Stem());
    SquishBase area;
    ASSERT_TRUE(area.OpenArea(Stem()));
    EXPECT_EQ(TextOfNumber(area, 1), "First\r");
    EXPECT_EQ(TextOfNumber(area, 4), "Fourth\r");
    EXPECT_FALSE(area.MsgExists(2));
    EXPECT_FALSE(area.MsgExists(3));
    area.CloseArea();
    EXPECT_EQ(OnDisk().Index.size(), 2 * sq::kEntrySize);
  }
  // The mark, the index, the relinked frames, the base header.
  EXPECT_GE(mended_at, 5);
}

// The numbers a walk from the first message visits.
std::vector<std::int32_t> Walk(SquishBase& area) {
  std::vector<std::int32_t> numbers;
  for (area.SeekFrom(1); area.SeekFound() && numbers.size() < 10; area.SeekNext()) numbers.push_back(area.GetMsgNum());
  return numbers;
}

// A kill whose index cut fails after the entries behind the message were
// moved down over it has removed the message: the last entry is left twice
// side by side. The walk goes on with the entry that took its place, takes
// the twin for one message, and a kill of that message removes both.
TEST_F(SquishFaultTest, AKillWhoseIndexCutFailsLeavesATwinTakenForOneMessage) {
  {
    SquishBase area;
    ASSERT_TRUE(area.CreateArea(Stem()));
    for (const char* to : {"One", "Two", "Three"}) Store(area, to, std::string(to) + " text\r");
  }
  SquishBase area;
  ASSERT_TRUE(area.OpenArea(Stem()));
  area.SeekFrom(1);
  ASSERT_TRUE(area.OpenMsg());
  area.CloseMsg();
  // The moved entries are one write; the cut after it fails.
  plan.fail_at = 2;
  plan.once = true;
  EXPECT_TRUE(area.KillMsg());
  plan.fail_at = 0;
  EXPECT_EQ(OnDisk().Index.size(), 3 * sq::kEntrySize);  // 2, 3, 3
  area.SeekNext();
  EXPECT_EQ(area.GetMsgNum(), 2);
  EXPECT_EQ(Walk(area), (std::vector<std::int32_t>{2, 3}));

  area.SeekFrom(3);
  ASSERT_TRUE(area.OpenMsg());
  area.CloseMsg();
  EXPECT_TRUE(area.KillMsg());
  EXPECT_EQ(Walk(area), (std::vector<std::int32_t>{2}));
  area.CloseArea();
  const sq::Files after = OnDisk();
  ExpectListsSound(after);
  EXPECT_EQ(after.Index.size(), sq::kEntrySize);
  ASSERT_TRUE(area.OpenArea(Stem()));
  EXPECT_EQ(TextOfNumber(area, 2), "Two text\r");
}

// The entries behind a killed message move down in one write. A removal
// stopped at that write leaves the old index; one stopped at the cut after
// it leaves the new one with its last entry twice, side by side, which is
// one message. Either way every entry is whole, even where the tail is
// longer than a copy chunk, and every other message is found under its own
// number.
TEST_F(SquishFaultTest, ARemovalStoppedAtItsWriteOrItsCutLeavesWholeEntries) {
  constexpr int kMessages = 100;  // a tail of more bytes than one copy chunk
  static_assert((kMessages - 1) * sq::kEntrySize > kCopyChunk);
  const struct {
    int fail_at;
    bool killed;
  } cases[] = {{1, false}, {2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fail_at);
    test::TempDir dir;
    const std::string stem = dir.Join("area");
    {
      SquishBase area;
      ASSERT_TRUE(area.CreateArea(stem));
      for (int i = 1; i <= kMessages; ++i) Store(area, "To " + std::to_string(i), "Text " + std::to_string(i) + "\r");
    }
    const std::vector<std::uint8_t> before = sq::Read(stem).Index;
    SquishBase area;
    ASSERT_TRUE(area.OpenArea(stem));
    area.SeekFrom(1);
    ASSERT_TRUE(area.OpenMsg());
    area.CloseMsg();
    plan = FaultPlan{};
    plan.fail_at = c.fail_at;
    plan.once = true;
    EXPECT_EQ(area.KillMsg(), c.killed);
    plan.fail_at = 0;

    // A kill moves the entries after the first down one place; a stop at the
    // cut leaves the last one twice.
    std::vector<std::uint8_t> expected_index = before;
    if (c.killed) {
      ASSERT_GE(before.size(), sq::kEntrySize);
      expected_index.assign(before.begin() + sq::kEntrySize, before.end());
      expected_index.insert(expected_index.end(), before.end() - sq::kEntrySize, before.end());
    }
    EXPECT_EQ(sq::Read(stem).Index, expected_index);

    std::vector<std::int32_t> expected;
    for (int i = c.killed ? 2 : 1; i <= kMessages; ++i) expected.push_back(i);
    std::vector<std::int32_t> walked;
    for (area.SeekFrom(1); area.SeekFound() && walked.size() <= expected.size(); area.SeekNext()) {
      walked.push_back(area.GetMsgNum());
    }
    EXPECT_EQ(walked, expected);
    for (const std::int32_t number : expected) {
      EXPECT_EQ(TextOfNumber(area, number), "Text " + std::to_string(number) + "\r") << number;
    }
  }
}

TEST_F(SquishFaultTest, StartingAMessageWritesNothing) {
  const sq::Files before = Start();
  {
    SquishBase area;
    ASSERT_TRUE(area.OpenArea(Stem()));
    ASSERT_TRUE(area.StartNewMsg());
    EXPECT_EQ(area.GetMsgNum(), 4);
    area.CloseMsg();
    ASSERT_TRUE(area.StartNewMsg());
    EXPECT_EQ(area.GetMsgNum(), 4);
  }
  EXPECT_EQ(OnDisk().Data, before.Data);
  EXPECT_EQ(OnDisk().Index, before.Index);
}

// Damage that must end the operation before its first write.
struct Damage {
  const char* name;
  std::function<void(sq::Files&)> apply;
};

TEST_F(SquishDamageTest, ListDamageStopsWritesAndKillsBeforeTheyWrite) {
  const std::uint32_t second = 256 + 28 + 238 + 1 + 6 + 1;
  // (A last message that is not a frame is mended on opening: see
  // AnOpenMakesWholeWhatACutLeft.)
  const std::vector<Damage> damage = {
      {"next of the first is not a frame", [](sq::Files& f) { test::PutLe32(f.Data, 256 + sq::kFrameNext, 300); }},
      {"prev of the second is not a frame",
       [=](sq::Files& f) { test::PutLe32(f.Data, second + sq::kFramePrev, 300); }},
  };
  for (const Damage& d : damage) {
    SCOPED_TRACE(d.name);
    sq::Files files = TwoMessages();
    d.apply(files);
    Put(files);
    SquishBase area;
    ASSERT_TRUE(area.OpenArea(Stem()));
    ASSERT_TRUE(area.StartNewMsg());
    SetText(area, "New\r");
    const bool wrote = area.WriteMsg();
    area.CloseMsg();
    // Killing reads both neighbours first.
    bool killed_all = true;
    for (const int number : {1, 2}) {
      area.SeekFrom(number);
      ASSERT_TRUE(area.OpenMsg());
      area.CloseMsg();
      const sq::Files now = OnDisk();
      if (area.KillMsg()) {
        Put(now);  // undo, to try the next one on the damaged area
        area.CloseArea();
        ASSERT_TRUE(area.OpenArea(Stem()));
      } else {
        killed_all = false;
        EXPECT_EQ(OnDisk().Data, now.Data);
        EXPECT_EQ(OnDisk().Index, now.Index);
      }
    }
    area.CloseArea();
    if (!wrote) {
      EXPECT_EQ(OnDisk().Data, files.Data);
      EXPECT_EQ(OnDisk().Index, files.Index);
    }
    EXPECT_FALSE(wrote && killed_all);
  }
}

TEST_F(SquishDamageTest, KillingTheFirstMessageLeavesTheBaseHeaderWhole) {
  Put(TwoMessages());
  ASSERT_TRUE(area_.OpenArea(Stem()));
  area_.SeekFrom(1);
  ASSERT_TRUE(area_.OpenMsgHeader());
  area_.CloseMsg();
  ASSERT_TRUE(area_.KillMsg());
  EXPECT_FALSE(area_.KillMsg());  // nothing is open any more
  area_.CloseArea();
  const sq::Files files = OnDisk();
  const std::uint32_t second = 256 + 28 + 238 + 1 + 6 + 1;
  sq::Files expected = TwoMessages();
  test::PutLe32(expected.Data, sq::kBaseCount, 1);
  test::PutLe32(expected.Data, sq::kBaseHigh, 1);
  test::PutLe32(expected.Data, sq::kBaseFirstFrame, second);
  test::PutLe32(expected.Data, sq::kBaseFirstFree, 256);
  test::PutLe32(expected.Data, sq::kBaseLastFree, 256);
  test::PutLe32(expected.Data, second + sq::kFramePrev, 0);
  test::PutLe32(expected.Data, 256 + sq::kFrameNext, 0);
  test::PutLe16(expected.Data, 256 + sq::kFrameType, 1);
  expected.Index.erase(expected.Index.begin(), expected.Index.begin() + 12);
  EXPECT_EQ(files.Data, expected.Data);
  EXPECT_EQ(files.Index, expected.Index);
}

TEST_F(SquishDamageTest, BaseHeaderIsCheckedWhenOpened) {
  const std::vector<Damage> damage = {
      {"empty", [](sq::Files& f) { f.Data.clear(); }},
      {"short", [](sq::Files& f) { f.Data.resize(255); }},
      {"all zero", [](sq::Files& f) { std::fill(f.Data.begin(), f.Data.begin() + 256, 0); }},
      {"length", [](sq::Files& f) { test::PutLe16(f.Data, sq::kBaseLength, 255); }},
      {"end below 256", [](sq::Files& f) { test::PutLe32(f.Data, sq::kBaseEndOfData, 255); }},
      {"end past the file",
       [](sq::Files& f) { test::PutLe32(f.Data, sq::kBaseEndOfData, static_cast<std::uint32_t>(f.Data.size() + 1)); }},
      {"next number 0", [](sq::Files& f) { test::PutLe32(f.Data, sq::kBaseNextNumber, 0); }},
      {"first frame in the header", [](sq::Files& f) { test::PutLe32(f.Data, sq::kBaseFirstFrame, 100); }},
      {"last free past the end", [](sq::Files& f) { test::PutLe32(f.Data, sq::kBaseLastFree, 1u << 30); }},
      {"last frame in the last 27 bytes",
       [](sq::Files& f) { test::PutLe32(f.Data, sq::kBaseLastFrame, static_cast<std::uint32_t>(f.Data.size() - 27)); }},
  };
  for (const Damage& d : damage) {
    SCOPED_TRACE(d.name);
    sq::Files files = TwoMessages();
    d.apply(files);
    Put(files);
    SquishBase area;
    EXPECT_FALSE(area.OpenArea(Stem()));
    EXPECT_EQ(area.GetStatus(), kSquishBadBaseHeader);
    EXPECT_FALSE(area.IsOpened());
    AreaRef ref;
    EXPECT_FALSE(OpenOrCreateMessageArea(ref, "S" + Stem()));
    DisposeMessageArea(ref);
    EXPECT_EQ(OnDisk().Data, files.Data);
    EXPECT_EQ(OnDisk().Index, files.Index);
  }
}

TEST_F(SquishDamageTest, NextNumberPassesTheLastIndexEntry) {
  sq::Files files = TwoMessages();
  test::PutLe32(files.Data, sq::kBaseNextNumber, 2);  // behind message 2
  Put(files);
  ASSERT_TRUE(area_.OpenArea(Stem()));
  EXPECT_EQ(area_.GetHighMsgNum(), 2);
  Store(area_, "Three", "Three\r");
  area_.CloseArea();
  const std::vector<sq::Stored> stored = sq::Messages(OnDisk());
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[2].Number, 3u);
  EXPECT_EQ(Le32(OnDisk().Data, sq::kBaseNextNumber), 4u);
}

TEST_F(SquishDamageTest, OpeningAndClosingWritesNothing) {
  sq::Files files = TwoMessages();
  files.Data[2] = 0x7A;  // reserved bytes are kept
  files.Data[200] = 0x7B;
  Put(files);
  const auto stamp = std::filesystem::last_write_time(Stem() + ".sqd");
  std::filesystem::last_write_time(Stem() + ".sqd", stamp - std::chrono::hours(1));
  ASSERT_TRUE(area_.OpenArea(Stem()));
  area_.SeekFrom(1);
  ASSERT_TRUE(area_.OpenMsg());
  area_.CloseMsg();
  area_.CloseArea();
  EXPECT_EQ(std::filesystem::last_write_time(Stem() + ".sqd"), stamp - std::chrono::hours(1));
  EXPECT_EQ(OnDisk().Data, files.Data);
}

TEST_F(SquishDamageTest, NoOpenMessageNoChange) {
  Put(TwoMessages());
  ASSERT_TRUE(area_.OpenArea(Stem()));
  area_.SeekFrom(1);
  EXPECT_FALSE(area_.KillMsg());  // found, never opened
  EXPECT_EQ(area_.GetStatus(), kSquishNoMessage);
  EXPECT_FALSE(area_.RewriteMsgHeader());
  ASSERT_TRUE(area_.StartNewMsg());
  EXPECT_FALSE(area_.KillMsg());  // a new message is not stored yet
  EXPECT_FALSE(area_.RewriteMsgHeader());
  area_.CloseArea();
  EXPECT_EQ(OnDisk().Data, TwoMessages().Data);
  EXPECT_EQ(OnDisk().Index, TwoMessages().Index);

  // The frame is checked before anything is written.
  const std::uint32_t second = 256 + 28 + 238 + 1 + 6 + 1;
  for (const Damage& d : std::vector<Damage>{
           {"number", [=](sq::Files& f) { test::PutLe32(f.Data, second + 28 + sq::kMsgNumber, 9); }},
           {"type", [=](sq::Files& f) { test::PutLe16(f.Data, second + sq::kFrameType, 1); }},
       }) {
    SCOPED_TRACE(d.name);
    sq::Files files = TwoMessages();
    Put(files);
    SquishBase area;
    ASSERT_TRUE(area.OpenArea(Stem()));
    area.SeekFrom(2);
    ASSERT_TRUE(area.OpenMsg());
    area.CloseMsg();
    d.apply(files);
    Put(files);  // changed under the open area by another program
    EXPECT_FALSE(area.KillMsg());
    EXPECT_EQ(area.GetStatus(), kSquishBadFrame);
    area.CloseArea();
    EXPECT_EQ(OnDisk().Data, files.Data);
    EXPECT_EQ(OnDisk().Index, files.Index);
  }
}

TEST_F(SquishDamageTest, ControlInformationStaysWithinTheLimit) {
  ASSERT_TRUE(area_.CreateArea(Stem()));
  std::string text;
  for (int i = 0; i < 5; ++i) text += sq::Kludge("X" + std::to_string(i) + std::string(15000, 'k')) + "\r";
  const std::string long_kludge = sq::Kludge(std::string(20000, 'L')) + "\r";
  text += "Body\r";
  ASSERT_TRUE(area_.StartNewMsg());
  SetText(area_, text);
  ASSERT_TRUE(area_.WriteMsg());
  area_.CloseMsg();
  ASSERT_TRUE(area_.StartNewMsg());
  SetText(area_, long_kludge + "Body\r");
  ASSERT_TRUE(area_.WriteMsg());
  area_.CloseMsg();

  // Kludges up to the limit go to the control information, the rest stays
  // in the text from a line boundary on; everything reads back.
  EXPECT_EQ(TextOfNumber(area_, 1), text);
  EXPECT_EQ(TextOfNumber(area_, 2), sq::Kludge(std::string(16382, 'L')) + "\rBody\r");
  area_.CloseArea();
  const std::vector<sq::Stored> stored = sq::Messages(OnDisk());
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].Control.size(), 4u * 15003);
  EXPECT_LE(stored[0].Control.size() + 1, 65519u);
  EXPECT_EQ(stored[0].Body, text.substr(4 * 15004));
  EXPECT_EQ(stored[1].Control.size(), 16383u);
}

TEST_F(SquishDamageTest, DamagedFramesFailToOpen) {
  const std::uint32_t second = 256 + 28 + 238 + 1 + 6 + 1;
  struct Case {
    const char* name;
    std::function<void(sq::Files&)> apply;
    std::int32_t status;
    const char* damage;  // what the area says is wrong
  };
  const std::vector<Case> cases = {
      {"identifier", [=](sq::Files& f) { test::PutLe32(f.Data, second, 0x12345678); }, kSquishBadFrame,
       "index entry points at no frame"},
      {"free frame", [=](sq::Files& f) { test::PutLe16(f.Data, second + sq::kFrameType, 1); }, kSquishBadFrame,
       "index entry points at a free frame"},
      {"message longer than frame",
       [=](sq::Files& f) { test::PutLe32(f.Data, second + sq::kFrameMsgLength, 1000); }, kSquishBadFrame,
       "frame lengths do not fit"},
      {"negative control", [=](sq::Files& f) { test::PutLe32(f.Data, second + sq::kFrameControlLength, 0xFFFFFFFF); },
       kSquishBadFrame, "frame lengths do not fit"},
      {"control over the limit",
       [=](sq::Files& f) {
         test::PutLe32(f.Data, second + sq::kFrameControlLength, 65520);
         test::PutLe32(f.Data, second + sq::kFrameMsgLength, 70000);
         test::PutLe32(f.Data, second + sq::kFrameLength, 70000);
       },
       kSquishBadFrame, "control length over the limit"},
      {"message past the file",
       [=](sq::Files& f) {
         test::PutLe32(f.Data, second + sq::kFrameMsgLength, 400);
         test::PutLe32(f.Data, second + sq::kFrameLength, 400);
       },
       kSquishBadFrame, "frame runs past the end of the data"},
      {"frame in the header", [](sq::Files& f) { test::PutLe32(f.Index, 12, 100); }, kSquishFrameFailed,
       "index entry points into the base header"},
      {"frame past the file", [](sq::Files& f) { test::PutLe32(f.Index, 12, 1u << 31); }, kSquishFrameFailed,
       "index entry points past the end of the data"},
      {"frame just past the file", [](sq::Files& f) { test::PutLe32(f.Index, 12, static_cast<std::uint32_t>(f.Data.size())); },
       kSquishFrameFailed, "index entry points past the end of the data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sq::Files files = TwoMessages();
    c.apply(files);
    Put(files);
    SquishBase area;
    ASSERT_TRUE(area.OpenArea(Stem()));
    area.SeekFrom(2);
    ASSERT_EQ(area.GetMsgNum(), 2);
    EXPECT_FALSE(area.OpenMsg());
    EXPECT_EQ(area.GetStatus(), c.status);
    EXPECT_EQ(area.GetDamage().str(), c.damage);
    EXPECT_EQ(area.GetTextStream(), nullptr);
    EXPECT_EQ(TextOfNumber(area, 1), "First\r");
    EXPECT_EQ(area.GetDamage().str(), "");  // a sound open clears it
  }
}

// Opening reads a message in one piece of a fixed size when it fits, in
// two when it does not; the end of the file bounds the message either way.
// Sizes on both sides of that piece, the message last in the file or not:
// it reads whole, and cut by one byte it is a bad frame, header alone or not.
TEST_F(SquishDamageTest, AMessageReadsWholeOrNotAtAllWhereverItEnds) {
  const auto lines = [](std::size_t size) {
    std::string text(size, 'a');
    for (std::size_t at = 69; at < size; at += 70) text[at] = '\r';
    return text;
  };
  // A frame of 268 + body bytes with no control information.
  const struct {
    std::size_t body;
    std::size_t control;
  } cases[] = {{100, 0}, {7923, 0}, {7924, 0}, {7925, 0}, {30000, 0}, {70000, 0}, {10, 9000}, {9000, 9000}};
  for (const auto& c : cases) {
    for (const bool last : {true, false}) {
      SCOPED_TRACE(std::to_string(c.body) + " + " + std::to_string(c.control) + (last ? ", last" : ", not last"));
      const std::string control = c.control > 0 ? sq::Kludge(std::string(c.control - 1, 'k')) : "";
      std::vector<sq::Message> messages = {Text("One", lines(c.body), control)};
      if (!last) messages.push_back(Text("Two", "Second\r"));
      const sq::Files files = sq::Build(messages);
      Put(files);
      const std::string kludges = control.empty() ? "" : control + "\r";
      {
        SquishBase area;
        ASSERT_TRUE(area.OpenArea(Stem()));
        EXPECT_EQ(TextOfNumber(area, 1), kludges + lines(c.body));
        area.SeekFrom(1);
        ASSERT_TRUE(area.OpenMsgHeader());
        EXPECT_EQ(TextOf(area), kludges);
      }
      if (!last) continue;
      sq::Files cut = files;
      cut.Data.pop_back();
      test::PutLe32(cut.Data, sq::kBaseEndOfData, static_cast<std::uint32_t>(cut.Data.size()));
      Put(cut);
      SquishBase area;
      ASSERT_TRUE(area.OpenArea(Stem()));
      area.SeekFrom(1);
      EXPECT_FALSE(area.OpenMsg());
      EXPECT_EQ(area.GetStatus(), kSquishBadFrame);
      area.SeekFrom(1);
      EXPECT_FALSE(area.OpenMsgHeader());
      EXPECT_EQ(area.GetStatus(), kSquishBadFrame);
      EXPECT_EQ(area.GetTextStream(), nullptr);
    }
  }
}

// A kill reads the frames it needs at once where they lie close together
// and one by one where not: neighbours near and far (a long message in
// between), in any order of kills, give whole lists, and the free list
// holds the frames in the order they were killed, linked both ways.
TEST_F(SquishDamageTest, KillsLinkTheirNeighboursNearAndFar) {
  const std::vector<std::string> bodies = {std::string(100, 'a') + "\r", std::string(40000, 'b') + "\r",
                                           std::string(100, 'c') + "\r", std::string(5000, 'd') + "\r",
                                           std::string(100, 'e') + "\r"};
  std::vector<sq::Message> messages;
  for (const std::string& body : bodies) messages.push_back(Text("To", body));
  const sq::Files built = sq::Build(messages);
  std::vector<std::uint32_t> frames;
  for (const sq::Stored& stored : sq::Messages(built)) frames.push_back(stored.FrameOffset);
  const std::vector<std::vector<int>> orders = {
      {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}, {2, 1, 4, 3, 5}, {1, 3, 5, 2, 4}, {3, 2, 4, 1, 5}, {4, 2, 5, 3, 1}};
  for (const std::vector<int>& order : orders) {
    SCOPED_TRACE(::testing::PrintToString(order));
    Put(built);
    SquishBase area;
    ASSERT_TRUE(area.OpenArea(Stem()));
    std::vector<int> left = {1, 2, 3, 4, 5};
    for (const int number : order) {
      area.SeekFrom(number);
      ASSERT_TRUE(area.OpenMsg());
      area.CloseMsg();
      ASSERT_TRUE(area.KillMsg()) << number;
      left.erase(std::find(left.begin(), left.end(), number));
      ExpectListsSound(OnDisk());
      for (const int kept : left) EXPECT_EQ(TextOfNumber(area, kept), bodies[kept - 1]) << kept;
    }
    area.CloseArea();
    const sq::Files after = OnDisk();
    EXPECT_TRUE(after.Index.empty());
    EXPECT_EQ(Le32(after.Data, sq::kBaseFirstFrame), 0u);
    EXPECT_EQ(Le32(after.Data, sq::kBaseLastFrame), 0u);
    EXPECT_EQ(Le32(after.Data, sq::kBaseCount), 0u);
    EXPECT_EQ(Le32(after.Data, sq::kBaseLastFree), frames[order.back() - 1]);
    std::uint32_t at = Le32(after.Data, sq::kBaseFirstFree);
    std::uint32_t before = 0;
    for (const int number : order) {
      ASSERT_EQ(at, frames[number - 1]) << number;
      EXPECT_EQ(Le32(after.Data, at + sq::kFramePrev), before) << number;
      before = at;
      at = Le32(after.Data, at + sq::kFrameNext);
    }
    EXPECT_EQ(at, 0u);
  }
}

TEST_F(SquishDamageTest, AFreeListThatLoopsEndsTheSearch) {
  Put(TwoMessages());
  ASSERT_TRUE(area_.OpenArea(Stem()));
  area_.SeekFrom(1);
  ASSERT_TRUE(area_.OpenMsg());
  area_.CloseMsg();
  ASSERT_TRUE(area_.KillMsg());
  area_.CloseArea();
  sq::Files files = OnDisk();
  test::PutLe32(files.Data, 256 + sq::kFrameNext, 256);  // the free frame leads to itself
  Put(files);
  ASSERT_TRUE(area_.OpenArea(Stem()));
  Store(area_, "Big", std::string(500, 'b') + "\r");  // fits nowhere: appended
  area_.CloseArea();
  EXPECT_EQ(sq::Messages(OnDisk()).back().FrameOffset, files.Data.size());
}

// Every prefix of a data file, and seeded random damage to both files: the
// area opens or refuses, and a full walk that opens every message ends.
void WalkEverything(const std::string& stem) {
  SquishBase area;
  if (!area.OpenArea(stem)) return;
  int steps = 0;
  for (area.SeekFrom(1); area.SeekFound() && steps < 100; area.SeekNext(), ++steps) {
    if (area.OpenMsg()) {
      FtnAddress orig, dest;
      area.GetOrigDestAddr(orig, dest);
      area.CloseMsg();
    }
  }
  EXPECT_LT(steps, 100);
}

TEST_F(SquishDamageTest, UntrustedBytesReadSafely) {
  const sq::Files whole = sq::Build({Text("One", "First\r", sq::Kludge("MSGID: 1:2/3 4") + sq::Kludge("PID: x")),
                                     Text("Two", "Second\r")});
  for (std::size_t size = 0; size < whole.Data.size(); ++size) {
    sq::Files cut = whole;
    cut.Data.resize(size);
    Put(cut);
    WalkEverything(Stem());
  }
  unsigned seed = std::random_device{}();
  if (const char* given = std::getenv("QV_SEED")) seed = static_cast<unsigned>(std::strtoul(given, nullptr, 10));
  std::cout << "QV_SEED=" << seed << "\n";
  std::mt19937 random(seed);
  for (int round = 0; round < 300; ++round) {
    sq::Files damaged = whole;
    for (int flips = 0; flips < 4; ++flips) {
      std::vector<std::uint8_t>& bytes = (random() % 4 == 0) ? damaged.Index : damaged.Data;
      bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
    }
    Put(damaged);
    WalkEverything(Stem());
  }
}

}  // namespace
}  // namespace qv
