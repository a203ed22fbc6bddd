// Areas that other accounts can write: links, special files, files still
// being written, runs that die in the middle of a copy, and two runs at once.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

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
using test::PathExists;
using test::ReadBytes;
using test::SetText;

// Every name in the directory.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A disk file that passes everything on, but gives up after a number of
// bytes: a read then fails as the operating system's would, a write ends
// the whole process at once, as kill -9 would.
struct Limits {
  std::int64_t read_bytes = -1;   // reads fail once this many bytes came; -1 never
  std::int64_t write_bytes = -1;  // the process dies once this many bytes went; -1 never
};
Limits limits;
DiskFileFactory real_disk_files = nullptr;

class CutFile : public FileObject {
 public:
  explicit CutFile(std::unique_ptr<FileObject> inner)
      : FileObject(inner->Mode(), inner->Name()), inner_(std::move(inner)) {
    Status_ = inner_->Status();
  }
  void Read(void* buffer, std::uint16_t count) override {
    if (limits.read_bytes >= 0 && read_ + count > limits.read_bytes) {
      std::memset(buffer, 0, count);
      Status_ = kFileOsError;
      return;
    }
    read_ += count;
    inner_->Read(buffer, count);
    Status_ = inner_->Status();
  }
  void Write(const void* buffer, std::uint16_t count) override {
    if (limits.write_bytes >= 0 && written_ + count > limits.write_bytes) {
      // What did go out stays on disk, as after a kill.
      inner_->Write(buffer, static_cast<std::uint16_t>(limits.write_bytes - written_));
      _exit(9);
    }
    written_ += count;
    inner_->Write(buffer, count);
    Status_ = inner_->Status();
  }
  void Seek(std::int32_t position) override { inner_->Seek(position); }
  std::int32_t GetPos() override { return inner_->GetPos(); }
  std::int32_t GetSize() override { return inner_->GetSize(); }
  void Flush() override { inner_->Flush(); }
  void Truncate() override { inner_->Truncate(); }
  void Reset() override {
    inner_->Reset();
    Status_ = 0;
  }
  NameGiven GiveName(const ShortString<>& name) override { return inner_->GiveName(name); }

 private:
  std::unique_ptr<FileObject> inner_;
  std::int64_t read_ = 0;
  std::int64_t written_ = 0;
};

// As on a file system that makes no files without a name: new messages are
// written under hidden names.
bool no_unnamed_files = false;

std::unique_ptr<FileObject> CutDiskFile(const ShortString<>& name, std::int32_t mode) {
  // The directory itself, opened as a file, fails as such a create would.
  if (no_unnamed_files && mode == kModeCreateUnnamed) return real_disk_files(name, kModeReadWrite);
  std::unique_ptr<FileObject> inner = real_disk_files(name, mode);
  if (!inner) return inner;
  return std::make_unique<CutFile>(std::move(inner));
}

class MsgHostileTest : public test::MsgAreaTest {
 protected:
  void SetUp() override {
    limits = Limits{};
    no_unnamed_files = false;
    real_disk_files = SetDiskFileFactory(&CutDiskFile);
  }
  void TearDown() override { SetDiskFileFactory(real_disk_files); }

  void MakeSocket(const std::string& path) {
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(bind(sock, reinterpret_cast<const struct sockaddr*>(&address), sizeof address), 0);
    close(sock);
  }
};

TEST_F(MsgHostileTest, EntriesThatAreNoMessagesHoldTheirNumbers) {
  Put("1.MSG", MessageBytes("one", "Text\r"));
  Put("secret", MessageBytes("secret", "Do not copy\r"));
  ASSERT_EQ(symlink(File("secret").c_str(), File("2.MSG").c_str()), 0);
  ASSERT_EQ(symlink(File("none").c_str(), File("3.MSG").c_str()), 0);
  ASSERT_EQ(mkfifo(File("4.MSG").c_str(), 0666), 0);
  MakeSocket(File("5.MSG"));
  Put("6.MSG", std::vector<std::uint8_t>(189, 'x'));  // a header not yet complete
  Put("7.MSG", {});                                    // just created
  Put("8.MSG", MessageBytes("eight", "Text\r"));
  OpenArea();

  std::vector<int> found;
  for (area_.SeekFrom(1); area_.SeekFound(); area_.SeekNext()) found.push_back(area_.GetMsgNum());
  EXPECT_EQ(found, (std::vector<int>{1, 8}));
  EXPECT_EQ(area_.GetMsgCount(), 2);
  EXPECT_EQ(area_.GetFirstIncompleteNum(), 6);
  for (int n = 2; n <= 7; ++n) {
    area_.SetMsgNum(n);
    EXPECT_FALSE(area_.OpenMsg()) << n;
    EXPECT_FALSE(area_.KillMsg()) << n;
  }
  EXPECT_TRUE(PathExists(File("2.MSG")));

  // New numbers pass every held one; nothing is written over any entry.
  ASSERT_TRUE(area_.StartNewMsg());
  SetText(area_, "New\r");
  ASSERT_TRUE(area_.WriteMsg());
  EXPECT_EQ(area_.GetMsgNum(), 9);
  area_.CloseArea();
  EXPECT_EQ(ReadBytes(File("6.MSG")).size(), 189u);
  EXPECT_EQ(ReadBytes(File("secret")), MessageBytes("secret", "Do not copy\r"));

  // The same holds below the highest message: a held number is never given.
  std::filesystem::remove(File("8.MSG"));
  std::filesystem::remove(File("9.msg"));
  std::filesystem::remove(File("1.MSG"));
  OpenArea();
  ASSERT_TRUE(area_.StartNewMsg());
  ASSERT_TRUE(area_.WriteMsg());
  EXPECT_EQ(area_.GetMsgNum(), 1);
  ASSERT_TRUE(area_.StartNewMsg());
  ASSERT_TRUE(area_.WriteMsg());
  EXPECT_EQ(area_.GetMsgNum(), 8);  // 2 to 7 are held
  area_.CloseArea();
}

TEST_F(MsgHostileTest, SpecialEntryNamedLikeAMessageIsStillHeldWhenTheFilesDiffer) {
  // 5.msg a message and 005.msg a FIFO, or the other way round: the number
  // is the message's either way, and the FIFO is never opened.
  Put("5.msg", MessageBytes("five", "Text\r"));
  ASSERT_EQ(mkfifo(File("005.MSG").c_str(), 0666), 0);
  OpenArea();
  area_.SetMsgNum(5);
  ASSERT_TRUE(area_.OpenMsg());
  EXPECT_EQ(area_.GetFrom(), "five");
  EXPECT_EQ(area_.GetFirstIncompleteNum(), 0);
}

TEST_F(MsgHostileTest, MessageThatCannotBeReadWholeIsLeftOutAndNeverKilled) {
  Put("1.MSG", MessageBytes("one", std::string(5000, 'a') + "\r"));
  Put("2.MSG", MessageBytes("two", "Text\r"));
  OpenArea();
  limits.read_bytes = 190 + 1 + 2048;  // the header and the last byte come, then the text fails
  area_.SetMsgNum(1);
  EXPECT_FALSE(area_.OpenMsg());
  EXPECT_EQ(area_.GetStatus(), kMsgDirCannotOpen);
  EXPECT_EQ(area_.GetTextStream(), nullptr);
  EXPECT_FALSE(area_.MsgExists(1));
  EXPECT_FALSE(area_.KillMsg());
  EXPECT_EQ(area_.GetFirstIncompleteNum(), 1);
  EXPECT_TRUE(PathExists(File("1.MSG")));
  limits = Limits{};
  area_.SetMsgNum(2);
  EXPECT_TRUE(area_.OpenMsg());

  // Cut to less than a header after the area was read: left out likewise.
  ASSERT_EQ(truncate(File("2.MSG").c_str(), 100), 0);
  EXPECT_FALSE(area_.OpenMsg());
  EXPECT_FALSE(area_.MsgExists(2));
}

TEST_F(MsgHostileTest, FilesTooLargeToReadAreLeftOut) {
  // Sparse files: beyond 32 bits the size cannot be told; just below, the
  // text cannot be held. Neither is ever handed out as an empty message.
  Put("1.MSG", {});
  ASSERT_EQ(truncate(File("1.MSG").c_str(), std::int64_t{3} << 30), 0);
  Put("2.MSG", {});
  ASSERT_EQ(truncate(File("2.MSG").c_str(), std::int64_t{INT32_MAX} - 100), 0);
  OpenArea();
  EXPECT_FALSE(area_.MsgExists(1));
  EXPECT_EQ(area_.GetFirstIncompleteNum(), 1);
  area_.SetMsgNum(2);
  EXPECT_FALSE(area_.OpenMsg());
  EXPECT_FALSE(area_.MsgExists(2));
  EXPECT_FALSE(area_.KillMsg());
  EXPECT_TRUE(PathExists(File("2.MSG")));
}

TEST_F(MsgHostileTest, CopyKilledPartWayLeavesNoPartialMessage) {
  Put("1.MSG", MessageBytes("one", "Text\r"));
  const std::string text(20000, 'z');
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "file without a name" : "hidden name");
    no_unnamed_files = !unnamed;
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      MsgDirBase area;
      if (!area.OpenArea(dir_.path()) || !area.StartNewMsg()) _exit(1);
      SetText(area, text);
      limits.write_bytes = 190 + 5000;
      (void)area.WriteMsg();
      _exit(2);  // not reached: the write dies part-way
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 9);

    std::vector<std::string> names = Names(dir_.path());
    if (unnamed) {
      // The partial bytes had no name, and went with the process.
      EXPECT_EQ(names, (std::vector<std::string>{"1.MSG"}));
    } else {
      // Only the hidden temporary holds them; no search lists it.
      ASSERT_EQ(names.size(), 2u);
      EXPECT_EQ(names[0].rfind(".qvnew-", 0), 0u) << names[0];
      EXPECT_EQ(names[1], "1.MSG");
      EXPECT_EQ(ReadBytes(File(names[0])).size(), 190u + 5000u);
    }
    OpenArea();
    EXPECT_EQ(area_.GetMsgCount(), 1);
    area_.CloseArea();
    EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"1.MSG"}));  // the open removed any leftover
  }
}

TEST_F(MsgHostileTest, TemporaryNameLeftByAnEarlierProcessOfTheSameIdIsPassedBy) {
  no_unnamed_files = true;
  OpenArea();
  ASSERT_TRUE(area_.StartNewMsg());
  const std::vector<std::string> during = Names(dir_.path());
  ASSERT_EQ(during.size(), 1u);
  ASSERT_TRUE(area_.CloseMsg());
  // The next names this process would take are there already.
  const std::string name = during[0];
  const std::size_t dash = name.rfind('-');
  const int count = std::stoi(name.substr(dash + 1));
  std::vector<std::string> stale;
  for (int i = 1; i <= 5; ++i) {
    stale.push_back(name.substr(0, dash + 1) + std::to_string(count + i));
    Put(stale.back(), {'o', 'l', 'd'});
  }
  ASSERT_TRUE(area_.StartNewMsg());
  SetText(area_, "New\r");
  ASSERT_TRUE(area_.WriteMsg());
  const std::string written = std::to_string(area_.GetMsgNum()) + ".msg";
  ASSERT_TRUE(area_.CloseMsg());
  EXPECT_EQ(ReadBytes(File(written)).size(), 190u + 5u);  // header, "New\r" and the NUL
  for (const std::string& old : stale) EXPECT_EQ(ReadBytes(File(old)), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(Names(dir_.path()).size(), 6u);
}

TEST_F(MsgHostileTest, NumberTakenWhileWritingGoesToTheNextFreeOne) {
  OpenArea();
  ASSERT_TRUE(area_.StartNewMsg());
  EXPECT_EQ(area_.GetMsgNum(), 1);
  SetText(area_, "Mine\r");
  // Another program writes 1 and 2 meanwhile.
  Put("1.msg", MessageBytes("other", "Theirs\r"));
  Put("2.MSG", MessageBytes("other", "Theirs too\r"));
  ASSERT_TRUE(area_.WriteMsg());
  EXPECT_EQ(area_.GetMsgNum(), 3);
  EXPECT_FALSE(area_.MsgExists(1));
  ASSERT_TRUE(area_.CloseMsg());
  EXPECT_EQ(ReadBytes(File("1.msg")), MessageBytes("other", "Theirs\r"));
  EXPECT_EQ(ReadBytes(File("2.MSG")), MessageBytes("other", "Theirs too\r"));
  const std::vector<std::uint8_t> mine = ReadBytes(File("3.msg"));
  ASSERT_EQ(mine.size(), 190u + 5u + 1u);
  EXPECT_EQ(std::string(mine.begin() + 190, mine.end() - 1), "Mine\r");
  EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"1.msg", "2.MSG", "3.msg"}));
}

TEST_F(MsgHostileTest, ScanHasTheAreaToItselfAndDeliveriesShareIt) {
  const auto open = [&](AreaUse use) {
    auto area = std::make_unique<MsgDirBase>();
    area->SetAreaUse(use);
    const bool opened = area->OpenArea(dir_.path());
    return std::make_pair(opened, std::move(area));
  };
  {
    auto [scanning, scan] = open(AreaUse::kScan);
    ASSERT_TRUE(scanning);
    for (AreaUse use : {AreaUse::kScan, AreaUse::kDeliver}) {
      auto [opened, other] = open(use);
      EXPECT_FALSE(opened);
      EXPECT_EQ(other->GetStatus(), kMsgDirInUse);
    }
    // CreateArea asks the same.
    MsgDirBase creating;
    EXPECT_FALSE(creating.CreateArea(dir_.path()));
    scan->CloseArea();
    auto [after, again] = open(AreaUse::kScan);
    EXPECT_TRUE(after);
  }
  auto [first, one] = open(AreaUse::kDeliver);
  auto [second, two] = open(AreaUse::kDeliver);
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  auto [scanning, scan] = open(AreaUse::kScan);
  EXPECT_FALSE(scanning);

  // A temporary being written by one delivery is left alone by the other's open.
  ASSERT_TRUE(one->StartNewMsg());
  auto [third, three] = open(AreaUse::kDeliver);
  EXPECT_TRUE(third);
  SetText(*one, "Hello\r");
  ASSERT_TRUE(one->WriteMsg());
  EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"1.msg"}));
}

}  // namespace
}  // namespace qv
