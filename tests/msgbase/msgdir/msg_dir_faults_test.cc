// Faults and resource limits, injected through the file-object factories.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "msgbase/msgdir/msg_dir_base.h"
#include "tests/msgbase/msgdir/msg_test_area.h"
#include "util/file_factories.h"

namespace qv {
namespace {

using test::MessageBytes;
using test::ReadBytes;
using test::SetText;

// Puts a wrapper between the message area and its disk files, so that a test can make one kind of
// operation fail, refuse opens with one mode word, or read back the writes that were passed on.
// Tests steer the wrapper through the global watch, which SetUp clears before it swaps the factory
// in; TearDown restores the saved factory. The last test injects no fault: it runs a long scan in
// a child process that may hold few descriptors.
enum class Fault { kNone, kWrite, kSeek, kTruncate, kFlush };

// What the watched files do and saw.
struct Watch {
  Fault fault = Fault::kNone;
  std::vector<std::int32_t> refused_modes;  // opens with these open-mode words fail
  bool refuse_names = false;                 // unnamed files are made but never linked
  std::vector<std::string> synced;           // each file synced, "named" or "unnamed" at that moment
  // An entry is added just before the write is passed on, so injected failures leave no entry
  // here.
  std::vector<std::pair<std::int32_t, std::uint16_t>> writes;  // position, count
};
Watch watch;
// Set from the return value of SetDiskFileFactory in SetUp; WatchedDiskFile calls it unchecked, so
// the fixture must be set up before a file is opened.
DiskFileFactory real_disk_files = nullptr;

// A disk file that records its writes and fails one kind of operation on
// demand, with the sticky status of the real thing.
class WatchedFile : public FileObject {
 public:
  explicit WatchedFile(std::unique_ptr<FileObject> inner)
      : FileObject(inner->Mode(), inner->Name()), inner_(std::move(inner)) {
    // Reads inner_, as the parameter was emptied by the move. The base initializer may still use
    // the parameter because bases are built before members.
    Status_ = inner_->Status();
  }

  void Read(void* buffer, std::uint16_t count) override {
    inner_->Read(buffer, count);
    Take();
  }
  void Write(const void* buffer, std::uint16_t count) override {
    if (Failing(Fault::kWrite)) return;
    watch.writes.emplace_back(inner_->GetPos(), count);
    inner_->Write(buffer, count);
    Take();
  }
  void Seek(std::int32_t position) override {
    if (Failing(Fault::kSeek)) return;
    inner_->Seek(position);
    Take();
  }
  std::int32_t GetPos() override { return Status_ != 0 ? -1 : inner_->GetPos(); }
  std::int32_t GetSize() override { return Status_ != 0 ? -1 : inner_->GetSize(); }
  void Flush() override {
    if (Failing(Fault::kFlush)) return;
    inner_->Flush();
    Take();
  }
  void Truncate() override {
    if (Failing(Fault::kTruncate)) return;
    inner_->Truncate();
    Take();
  }
  void Reset() override {
    inner_->Reset();
    Status_ = 0;
  }
  NameGiven GiveName(const ShortString<>& name) override {
    if (Status_ != 0) return NameGiven::kFailed;
    const NameGiven given = watch.refuse_names ? NameGiven::kRefused : inner_->GiveName(name);
    if (given == NameGiven::kGiven) named_ = true;
    return given;
  }
  void Sync() override {
    watch.synced.push_back(Mode() == kModeCreateUnnamed && !named_ ? "unnamed" : "named");
    inner_->Sync();
    Take();
  }

 private:
  // Once Status_ is set, this answers true for whatever kind is asked: after a failed Flush, Seek
  // and Write are refused too, even with watch.fault back at kNone, until Reset clears the status.
  bool Failing(Fault fault) {
    if (Status_ == 0 && watch.fault == fault) Status_ = kFileOsError;
    return Status_ != 0;
  }
  void Take() {
    // The first failure is kept; a later success of the inner file cannot clear it.
    if (Status_ == 0) Status_ = inner_->Status();
  }

  std::unique_ptr<FileObject> inner_;
  bool named_ = false;
};

// What an open that failed gives: status -2, nothing done.
class RefusedFile : public FileObject {
 public:
  RefusedFile(const ShortString<>& name, std::int32_t mode) : FileObject(mode, name) {
    Status_ = kFileOpenFailed;
  }
  void Read(void* buffer, std::uint16_t count) override { std::memset(buffer, 0, count); }
  void Write(const void*, std::uint16_t) override {}
  void Seek(std::int32_t) override {}
  std::int32_t GetPos() override { return -1; }
  std::int32_t GetSize() override { return -1; }
  void Flush() override {}
  void Truncate() override {}
  void Reset() override {}
};

std::unique_ptr<FileObject> WatchedDiskFile(const ShortString<>& name, std::int32_t mode) {
  if (std::find(watch.refused_modes.begin(), watch.refused_modes.end(), mode) != watch.refused_modes.end()) {
    return std::make_unique<RefusedFile>(name, mode);
  }
  std::unique_ptr<FileObject> inner = real_disk_files(name, mode);
  if (!inner) return inner;
  return std::make_unique<WatchedFile>(std::move(inner));
}

class MsgDirFaultTest : public test::MsgAreaTest {
 protected:
  void SetUp() override {
    watch = Watch{};
    real_disk_files = SetDiskFileFactory(&WatchedDiskFile);
  }
  void TearDown() override { SetDiskFileFactory(real_disk_files); }
};

TEST_F(MsgDirFaultTest, FailedWriteIsNotASuccess) {
  for (Fault fault : {Fault::kWrite, Fault::kSeek, Fault::kTruncate, Fault::kFlush}) {
    SCOPED_TRACE(static_cast<int>(fault));
    MsgDirBase area;
    ASSERT_TRUE(area.OpenArea(dir_.path()));
    ASSERT_TRUE(area.StartNewMsg());
    SetText(area, "Hello\r");
    // Set only after StartNewMsg, so the message is begun normally and the storing is what fails.
    watch.fault = fault;
    EXPECT_FALSE(area.WriteMsg());
    if (fault != Fault::kTruncate) {  // a header rewrite cuts nothing
      EXPECT_FALSE(area.RewriteMsgHeader());
    }
    watch.fault = Fault::kNone;
    EXPECT_TRUE(area.WriteMsg());  // the sticky failure does not outlive the operation
  }
}

TEST_F(MsgDirFaultTest, NewMessageNeverStoredLeavesNoFile) {
  {
    MsgDirBase area;
    ASSERT_TRUE(area.OpenArea(dir_.path()));
    ASSERT_TRUE(area.StartNewMsg());  // 1.MSG, written below
    SetText(area, "Kept\r");
    ASSERT_TRUE(area.WriteMsg());
    ASSERT_TRUE(area.CloseMsg());
    ASSERT_TRUE(area.StartNewMsg());  // 2.MSG, its write fails
    SetText(area, "Lost\r");
    watch.fault = Fault::kWrite;
    EXPECT_FALSE(area.WriteMsg());
    ASSERT_TRUE(area.CloseMsg());
    EXPECT_FALSE(test::PathExists(File("2.msg")));
    watch.fault = Fault::kNone;
    ASSERT_TRUE(area.StartNewMsg());  // never written either
    area.CloseArea();                 // closing the area gives it up too
  }
  EXPECT_EQ(test::ReadBytes(File("1.msg")).size(), 190u + 5u + 1u);
  // Counts entries of whatever name, so a temporary left by either abandoned message would raise
  // the total above 1.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path())) ++files;
  EXPECT_EQ(files, 1u);
}

TEST_F(MsgDirFaultTest, LastReadOnAShortFileWritesOnlyTheWord) {
  test::WriteBytes(File("lastread"), {0xAA, 0xBB});
  OpenArea();
  area_.SetLastRead(3, 0x1234);
  // Entries are two-byte words, so entry 3 lies at offset 3 * 2 = 6. The file held only bytes 0
  // and 1; bytes 2 to 5 read as zero without a write of their own. A rewrite of the whole file
  // would show up as a further or larger entry.
  EXPECT_EQ(watch.writes, (std::vector<std::pair<std::int32_t, std::uint16_t>>{{6, 2}}));
  EXPECT_EQ(ReadBytes(File("lastread")), (std::vector<std::uint8_t>{0xAA, 0xBB, 0, 0, 0, 0, 0x34, 0x12}));
  EXPECT_EQ(area_.GetLastRead(0), 0xBBAA);
}

TEST_F(MsgDirFaultTest, LastReadFileThatWillNotOpenIsNotRecreated) {
  test::WriteBytes(File("lastread"), {1, 0, 2, 0});
  OpenArea();
  watch.refused_modes = {8};  // write only
  area_.SetLastRead(5, 9);
  EXPECT_EQ(ReadBytes(File("lastread")), (std::vector<std::uint8_t>{1, 0, 2, 0}));
}

TEST_F(MsgDirFaultTest, FailedCreateTakesNoNumber) {
  OpenArea();
  // Neither a file without a name nor one under a hidden name can be made.
  watch.refused_modes = {kModeCreateUnnamed, kModeCreateNew};
  EXPECT_FALSE(area_.StartNewMsg());
  EXPECT_EQ(area_.GetHighMsgNum(), 0);
  EXPECT_EQ(area_.GetTextStream(), nullptr);
  EXPECT_FALSE(test::PathExists(File("1.msg")));
  watch.refused_modes.clear();
  ASSERT_TRUE(area_.StartNewMsg());
  EXPECT_EQ(area_.GetMsgNum(), 1);
}

// A message that is to be durable is synced while it has no name, once; Sync
// then has only the directory left. Otherwise Sync opens it by its name.
TEST_F(MsgDirFaultTest, DurableMessageIsSyncedBeforeItIsNamed) {
  for (const bool durable : {true, false}) {
    SCOPED_TRACE(durable ? "durable" : "not durable");
    test::TempDir dir;
    watch = Watch{};
    MsgDirBase area;
    ASSERT_TRUE(area.OpenArea(ShortString<>(dir.path())));
    area.SetDurableWrites(durable);
    ASSERT_TRUE(area.StartNewMsg());
    SetText(area, "Text\r");
    ASSERT_TRUE(area.WriteMsg());
    EXPECT_EQ(watch.synced, durable ? std::vector<std::string>{"unnamed"} : std::vector<std::string>{});
    ASSERT_TRUE(area.CloseMsg());
    ASSERT_TRUE(area.Sync());
    EXPECT_EQ(watch.synced, std::vector<std::string>{durable ? "unnamed" : "named"});
    EXPECT_EQ(ReadBytes(dir.Join("1.msg")).size(), 190u + 6u);
  }
}

// Where the file system makes no unnamed files, or makes them and will not
// link them, the message goes under a hidden name and then its own, with
// the same bytes, and nothing else is left in the directory.
TEST_F(MsgDirFaultTest, FileSystemWithoutUnnamedFilesGetsTheSameMessages) {
  for (const bool made_but_not_linked : {false, true}) {
    SCOPED_TRACE(made_but_not_linked ? "not linked" : "not made");
    test::TempDir dir;
    watch = Watch{};
    if (made_but_not_linked) {
      watch.refuse_names = true;
    } else {
      watch.refused_modes = {kModeCreateUnnamed};
    }
    MsgDirBase area;
    ASSERT_TRUE(area.OpenArea(ShortString<>(dir.path())));
    for (const char* text : {"One\r", "Two\r"}) {
      ASSERT_TRUE(area.StartNewMsg());
      area.SetTo(ShortString<>("Sysop"));
      SetText(area, text);
      ASSERT_TRUE(area.WriteMsg());
      ASSERT_TRUE(area.CloseMsg());
    }
    area.CloseArea();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"1.msg", "2.msg"}));
    const std::vector<std::uint8_t> second = ReadBytes(dir.Join("2.msg"));
    ASSERT_EQ(second.size(), 190u + 4u + 1u);
    EXPECT_EQ(std::string(second.begin() + 36, second.begin() + 41), "Sysop");
    EXPECT_EQ(std::string(second.begin() + 190, second.end()), std::string("Two\r") + '\0');
  }
}

// Scans, copies and kills over an area of a few thousand messages; answers
// 0 when every step worked.
int ScanUnderTightLimit(const std::string& inbox, const std::string& outbox, int messages) {
  MsgDirBase in;
  MsgDirBase out;
  // The child can report only through its exit status, so each failing step has its own code,
  // apart from the 20 used for setrlimit.
  if (!in.OpenArea(inbox) || !out.CreateArea(outbox)) return 10;
  int seen = 0;
  for (in.SeekFrom(1); in.SeekFound(); in.SeekNext()) {
    ++seen;
    if (!in.OpenMsg()) return 11;  // the previous message is closed here
    if (in.GetFrom() != ("From " + std::to_string(in.GetMsgNum())).c_str()) return 12;
    // Copying comes before killing because message 21, for one, is due for both, and its text
    // stream is needed while it is still open.
    if (seen % 7 == 0) {
      if (!out.StartNewMsg()) return 13;
      out.SetFrom(in.GetFrom());
      out.GetTextStream()->CopyFrom(*in.GetTextStream(), in.TextSize());
      if (!out.WriteMsg() || !out.CloseMsg()) return 14;
    }
    if (seen % 3 == 0) {
      if (!in.CloseMsg() || !in.KillMsg()) return 15;
    }
    // Messages are numbered from 1 without gaps, so seen equals the number. At 300 the message has
    // just been killed, yet its number is still the one stored.
    if (seen % 100 == 0) in.SetLastRead(1, in.GetMsgNum());
  }
  if (in.GetLastRead(1) != messages - messages % 100) return 16;
  return seen == messages ? 0 : 17;
}

TEST_F(MsgDirFaultTest, LongScanDoesNotLeakDescriptors) {
  constexpr int kMessages = 3000;
  for (int n = 1; n <= kMessages; ++n) {
    Put(std::to_string(n) + ".MSG", MessageBytes("From " + std::to_string(n), "Text\r"));
  }
  const std::string outbox = File("out");
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // A leak of one descriptor per message would run out long before the end.
    const rlimit limit{32, 32};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(20);
    // Leaves by _exit so that the child neither returns into the test runner nor runs the
    // fixture's cleanup on the directory it shares with the parent.
    _exit(ScanUnderTightLimit(dir_.path(), outbox, kMessages));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(test::PathExists(File("3.MSG")));
  // 3000 / 7 = 428 copies, numbered from 1 in the new area, so 428.msg is the last one.
  EXPECT_TRUE(test::PathExists(outbox + "/" + std::to_string(kMessages / 7) + ".msg"));
}

}  // namespace
}  // namespace qv
