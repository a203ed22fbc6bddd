// A move kills the original only after its copy is on stable storage: the
// destination's files that the copy wrote are synced first, a sync that
// fails keeps the original, and a run that kills nothing after a copy (MOVE
// NO) or copies nothing (KILL) syncs nothing.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/inbox_scan.h"
#include "platform/console.h"
#include "tests/support/stderr_console.h"
#include "tests/support/temp_dir.h"
#include "util/file_factories.h"

namespace qv {
namespace {

// What a disk file was asked to do, in the order of the whole run.
struct FileEvent {
  char Op;                 // 'w' write or cut, 's' sync
  std::string Name;        // last name, lower case
  bool OriginalThere;      // the inbox message's file existed at that moment
};

std::vector<FileEvent> g_events;
std::string g_original;      // the file of the inbox message being watched
bool g_fail_syncs = false;   // every sync fails, as on a disk that went away
DiskFileFactory g_real_disk_files = nullptr;

// The directory and last name of a path, lower case: "dest/1.msg".
std::string LastName(const ShortString<>& path) {
  std::string name = path.str();
  const std::size_t slash = name.find_last_of("/\\");
  const std::size_t dir = slash == std::string::npos || slash == 0 ? std::string::npos : name.find_last_of("/\\", slash - 1);
  name = name.substr(dir == std::string::npos ? 0 : dir + 1);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// A disk file that records its writes and syncs and otherwise forwards.
class RecordingFile : public FileObject {
 public:
  explicit RecordingFile(std::unique_ptr<FileObject> inner)
      : FileObject(inner->Mode(), inner->Name()), inner_(std::move(inner)) {}

  void Read(void* buffer, std::uint16_t count) override {
    inner_->Read(buffer, count);
    Status_ = inner_->Status();
  }
  void Write(const void* buffer, std::uint16_t count) override {
    Note('w');
    inner_->Write(buffer, count);
    Status_ = inner_->Status();
  }
  void WriteChunks(const void* buffer, std::int32_t count) override {
    Note('w');
    inner_->WriteChunks(buffer, count);
    Status_ = inner_->Status();
  }
  void Seek(std::int32_t position) override {
    inner_->Seek(position);
    Status_ = inner_->Status();
  }
  std::int32_t GetPos() override { return inner_->GetPos(); }
  std::int32_t GetSize() override { return inner_->GetSize(); }
  void Flush() override { inner_->Flush(); }
  void Sync() override {
    Note('s');
    if (g_fail_syncs) {
      Status_ = kFileOsError;
      return;
    }
    inner_->Sync();
    Status_ = inner_->Status();
  }
  void Truncate() override {
    Note('w');
    inner_->Truncate();
    Status_ = inner_->Status();
  }
  void Reset() override {
    inner_->Reset();
    Status_ = inner_->Status();
  }
  NameGiven GiveName(const ShortString<>& name) override { return inner_->GiveName(name); }

 private:
  void Note(char op) {
    g_events.push_back({op, LastName(Name()), std::filesystem::exists(g_original)});
  }
  std::unique_ptr<FileObject> inner_;
};

std::unique_ptr<FileObject> RecordingDiskFile(const ShortString<>& name, std::int32_t mode) {
  std::unique_ptr<FileObject> real = g_real_disk_files(name, mode);
  if (real == nullptr || real->Status() != kFileOk) return real;
  return std::make_unique<RecordingFile>(std::move(real));
}

// A destination file as the checks tell them apart: each file of a Squish
// or JAM destination by its name; a *.MSG copy is written and synced before
// it has its message name (the file is known by its directory then), one
// file either way. Empty for a file of no destination.
std::string DestinationFile(char format, const std::string& name) {
  if (format == 'M') return name.rfind("dest/", 0) == 0 ? "dest/" : "";
  const std::size_t slash = name.find('/');
  const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  return last.rfind("dest.", 0) == 0 ? last : "";
}

class DurableMoveTest : public testing::TestWithParam<char> {
 protected:
  static void SetUpTestSuite() { InstallFileFactories(); }

  void SetUp() override {
    std::filesystem::create_directory(inbox_dir_);
    for (int number = 1; number <= 2; ++number) {
      std::vector<std::uint8_t> message(190, 0);
      const std::string text = "\x01MSGID: 2:5030/1 0000000" + std::to_string(number) + "\rHello\r";
      message.insert(message.end(), text.begin(), text.end());
      message.push_back(0);
      test::WriteBytes(inbox_dir_ + "/" + std::to_string(number) + ".msg", message);
    }
    original_ = test::ReadBytes(inbox_dir_ + "/1.msg");
    g_events.clear();
    g_original = inbox_dir_ + "/1.msg";
    g_fail_syncs = false;
    platform::SetConsoleSink(&console_);
    g_real_disk_files = SetDiskFileFactory(RecordingDiskFile);
  }

  void TearDown() override {
    SetDiskFileFactory(g_real_disk_files);
    platform::SetConsoleSink(nullptr);
  }

  // Every message to the destination of the format; moved when move.
  RelaySettings Rules(bool move, const std::string& destination) const {
    RelaySettings settings;
    settings.MoveMessages = move;
    settings.Priority[0] = "TO";
    settings.ToRules.push_back(NameRule{ShortString<36>("*"), ShortString<>(destination)});
    return settings;
  }
  std::string Destination() const { return std::string(1, GetParam()) + dir_.Join(GetParam() == 'M' ? "dest/" : "dest"); }
  void Scan(const RelaySettings& settings) { ScanInbox(ShortString<>("M" + inbox_dir_), settings, log_); }

  test::TempDir dir_;
  const std::string inbox_dir_ = dir_.Join("netmail");
  std::vector<std::uint8_t> original_;
  platform::CapturedConsole console_;
  LogFile log_{"", false, false};
};

TEST_P(DurableMoveTest, EveryFileTheCopyWroteIsSyncedBeforeTheOriginalIsKilled) {
  Scan(Rules(true, Destination()));

  EXPECT_FALSE(std::filesystem::exists(g_original));  // moved
  // The copy of message 1: every destination file written while the
  // original was there, and synced after its last write, still before the kill.
  std::map<std::string, std::size_t> last_write;
  std::map<std::string, int> syncs;
  for (std::size_t i = 0; i < g_events.size(); ++i) {
    const FileEvent& event = g_events[i];
    const std::string file = DestinationFile(GetParam(), event.Name);
    if (!event.OriginalThere || file.empty()) continue;
    if (event.Op == 'w') last_write[file] = i;
    if (event.Op == 's') {
      ASSERT_EQ(last_write.count(file), 1u) << event.Name << " synced but never written";
      EXPECT_GT(i, last_write[file]) << event.Name;
      ++syncs[file];
    }
  }
  ASSERT_FALSE(last_write.empty());
  for (const auto& [name, at] : last_write) EXPECT_EQ(syncs[name], 1) << name << " written, not synced once";
  // One sync per destination file a copy writes, and none of the inbox.
  std::map<char, std::size_t> files = {{'M', 1}, {'S', 2}, {'J', 3}};
  EXPECT_EQ(syncs.size(), files[GetParam()]);
  int all_syncs = 0;
  for (const FileEvent& event : g_events) {
    all_syncs += event.Op == 's';
    if (event.Op == 's') {
      EXPECT_FALSE(DestinationFile(GetParam(), event.Name).empty()) << event.Name;
    }
  }
  EXPECT_EQ(all_syncs, static_cast<int>(2 * files[GetParam()]));  // two messages moved
}

TEST_P(DurableMoveTest, NothingIsSyncedWhenNothingIsKilledAfterACopy) {
  Scan(Rules(false, Destination()));
  EXPECT_TRUE(std::filesystem::exists(g_original));
  Scan(Rules(true, "KILL"));
  EXPECT_FALSE(std::filesystem::exists(g_original));
  for (const FileEvent& event : g_events) EXPECT_NE(event.Op, 's') << event.Name;
}

TEST_P(DurableMoveTest, FailedSyncKeepsTheOriginalAndEndsTheRunAsAFailedCopy) {
  EXPECT_EXIT(
      {
        test::StderrConsole to_stderr;
        platform::SetConsoleSink(&to_stderr);
        g_fail_syncs = true;
        Scan(Rules(true, Destination()));
        std::exit(0);
      },
      testing::ExitedWithCode(255), "Error: Cannot write message. Wadda fuck\\?!");
  EXPECT_EQ(test::ReadBytes(g_original), original_);
  EXPECT_TRUE(std::filesystem::exists(inbox_dir_ + "/2.msg"));
}

INSTANTIATE_TEST_SUITE_P(Formats, DurableMoveTest, testing::Values('M', 'S', 'J'),
                         [](const testing::TestParamInfo<char>& format) { return std::string(1, format.param); });

}  // namespace
}  // namespace qv
