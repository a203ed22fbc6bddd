/*
 * Checks that a copy which cannot be written ends the run with an error, and leaves the inbox
 * message intact and no partial file in the destination. The test stores one *.MSG message, then
 * opens it in a child process, swaps the disk file factory for one whose files refuse writes, and
 * calls CopyMessage. The parent afterwards looks at what the child left on disk.
 */
#include "app/transfer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/area_open.h"
#include "platform/console.h"
#include "tests/support/stderr_console.h"
#include "tests/support/temp_dir.h"
#include "util/file_factories.h"

namespace qv {
namespace {

using test::StderrConsole;

// A disk file that refuses every write, as a full disk would.
class NoWriteFile : public FileObject {
 public:
  // The base class is initialized before inner_, so inner is still valid when its mode and name
  // are read.
  explicit NoWriteFile(std::unique_ptr<FileObject> inner)
      : FileObject(inner->Mode(), inner->Name()), inner_(std::move(inner)) {
    KeepInnerStatus();
  }
  void Read(void* buffer, std::uint16_t count) override {
    inner_->Read(buffer, count);
    KeepInnerStatus();
  }
  void Write(const void*, std::uint16_t) override { Status_ = kFileShortWrite; }
  void Seek(std::int32_t position) override {
    inner_->Seek(position);
    KeepInnerStatus();
  }
  std::int32_t GetPos() override { return inner_->GetPos(); }
  std::int32_t GetSize() override { return inner_->GetSize(); }
  void Flush() override { inner_->Flush(); }
  void Truncate() override { inner_->Truncate(); }
  void Reset() override {
    inner_->Reset();
    KeepInnerStatus();
  }

 private:
  void KeepInnerStatus() {
    // The first error sticks: a Seek or Reset that succeeds after a refused write must not hide
    // the failure from the code that checks the status later.
    if (Status_ == kFileOk) Status_ = inner_->Status();
  }
  std::unique_ptr<FileObject> inner_;
};

// Null until the child stores the factory it replaced; NoWriteDiskFile needs it to open the real
// file.
DiskFileFactory real_disk_files = nullptr;
std::unique_ptr<FileObject> NoWriteDiskFile(const ShortString<>& name, std::int32_t mode) {
  return std::make_unique<NoWriteFile>(real_disk_files(name, mode));
}

TEST(TransferTest, MessageThatCannotBeWrittenEndsTheRunAndStaysInTheInbox) {
  InstallFileFactories();
  test::TempDir dir;
  const std::string inbox_dir = dir.Join("netmail");
  std::filesystem::create_directory(inbox_dir);
  std::vector<std::uint8_t> message(190, 0);
  const std::string text = "\x01MSGID: 2:5030/1 00000001\rHello\r";
  message.insert(message.end(), text.begin(), text.end());
  // The zero byte ends the text that follows the 190-byte header.
  message.push_back(0);
  test::WriteBytes(inbox_dir + "/1.msg", message);

  // The inbox message is opened before the factory is swapped, so the refusal hits the
  // destination. Exit codes 1 and 2 mark a failed setup, apart from the expected 255. The swap
  // happens in the child, so the parent has nothing to restore.
  EXPECT_EXIT(
      {
        StderrConsole to_stderr;
        platform::SetConsoleSink(&to_stderr);
        LogFile log("", false, false);
        std::unique_ptr<MessageBase> inbox;
        if (!OpenMessageArea(inbox, ShortString<>("M" + inbox_dir))) std::exit(1);
        inbox->SeekFrom(1);
        if (!inbox->OpenMsg()) std::exit(2);
        real_disk_files = SetDiskFileFactory(NoWriteDiskFile);
        DestinationAreas destinations;
        CopyMessage(*inbox, ScannedHeader{}, ShortString<>("M" + dir.Join("out")), destinations,
                    RelaySettings{}, log);
      },
      testing::ExitedWithCode(255), "Error: Cannot write message. Wadda fuck\\?!");
  EXPECT_EQ(test::ReadBytes(inbox_dir + "/1.msg"), message);
  // The destination was created, but keeps no broken copy.
  EXPECT_TRUE(std::filesystem::is_directory(dir.Join("out")));
  EXPECT_TRUE(std::filesystem::is_empty(dir.Join("out")));
}

}  // namespace
}  // namespace qv
