#include "util/disk_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/temp_dir.h"
#include "util/file_factories.h"

namespace qv {
namespace {

class DiskFileTest : public testing::Test {
 protected:
  std::unique_ptr<FileObject> Open(const std::string& name, std::int32_t mode) {
    std::unique_ptr<FileObject> file = NewDiskFile(ShortString<>(dir_.Join(name)), mode);
    EXPECT_NE(file, nullptr);
    return file;
  }

  test::TempDir dir_;
};

TEST_F(DiskFileTest, CreateWriteReadBackBytesOnDisk) {
  {
    std::unique_ptr<FileObject> file = Open("a.dat", 1);
    ASSERT_EQ(file->Status(), 0);
    EXPECT_EQ(file->Mode(), 1);
    EXPECT_EQ(file->Name(), dir_.Join("a.dat"));
    file->Write("hello world", 11);
    file->Seek(6);
    file->Write("WORLD", 5);
    EXPECT_EQ(file->GetPos(), 11);
    EXPECT_EQ(file->GetSize(), 11);
    file->Seek(5);
    file->Truncate();
    EXPECT_EQ(file->GetSize(), 5);
    file->Flush();
    EXPECT_EQ(file->Status(), 0);
  }
  EXPECT_EQ(test::ReadText(dir_.Join("a.dat")), "hello");

  std::unique_ptr<FileObject> file = Open("a.dat", 4);
  ASSERT_EQ(file->Status(), 0);
  char buffer[5] = {};
  file->Seek(-3);  // a negative position is the start
  file->Read(buffer, 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(file->Status(), 0);
}

TEST_F(DiskFileTest, CreateEmptiesAnExistingFile) {
  test::WriteText(dir_.Join("b.dat"), "old contents");
  std::unique_ptr<FileObject> file = Open("b.dat", 1);
  ASSERT_EQ(file->Status(), 0);
  EXPECT_EQ(file->GetSize(), 0);
}

TEST_F(DiskFileTest, ShortReadZeroFillsAndSticksUntilReset) {
  test::WriteText(dir_.Join("ten.dat"), "0123456789");
  std::unique_ptr<FileObject> file = Open("ten.dat", 2);
  ASSERT_EQ(file->Status(), 0);
  std::vector<unsigned char> buffer(1024, 0xAA);
  file->Read(buffer.data(), 1024);
  EXPECT_EQ(buffer, std::vector<unsigned char>(1024, 0));
  EXPECT_EQ(file->Status(), kFileShortRead);

  // Sticky: the seek and read are ignored, every answer says failure.
  std::fill(buffer.begin(), buffer.end(), 0xAA);
  file->Seek(0);
  file->Read(buffer.data(), 4);
  EXPECT_EQ(std::vector<unsigned char>(buffer.begin(), buffer.begin() + 4), std::vector<unsigned char>(4, 0));
  EXPECT_EQ(file->Status(), kFileShortRead);
  EXPECT_EQ(file->GetPos(), -1);
  EXPECT_EQ(file->GetSize(), -1);
  file->Write("xx", 2);
  file->Truncate();

  file->Reset();
  EXPECT_EQ(file->Status(), 0);
  file->Seek(0);
  file->Read(buffer.data(), 4);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 4), "0123");
  EXPECT_EQ(file->GetSize(), 10);
  EXPECT_EQ(test::ReadText(dir_.Join("ten.dat")), "0123456789");  // the ignored write left no trace
}

TEST_F(DiskFileTest, OpenFailuresGiveStatusMinus2) {
  for (const std::int32_t mode : {2, 4, 8, 0x2002, 0x2004, 0x2008}) {
    std::unique_ptr<FileObject> file = Open("missing.dat", mode);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Status(), kFileOpenFailed) << mode;
    EXPECT_EQ(file->GetSize(), -1);
  }
  EXPECT_FALSE(test::PathExists(dir_.Join("missing.dat")));
  // Creating in a directory that does not exist fails the same way, and so do
  // a name the platform refuses (a NUL byte).
  EXPECT_EQ(Open("no/such/dir.dat", 1)->Status(), kFileOpenFailed);
  EXPECT_EQ(Open(std::string("nul\0name", 8), 1)->Status(), kFileOpenFailed);
  EXPECT_FALSE(test::PathExists(dir_.Join("nul")));
}

TEST_F(DiskFileTest, WriteOnAReadOnlyOpenIsAnOsError) {
  test::WriteText(dir_.Join("r.dat"), "abc");
  std::unique_ptr<FileObject> file = Open("r.dat", 4);
  ASSERT_EQ(file->Status(), 0);
  file->Write("x", 1);
  EXPECT_EQ(file->Status(), kFileOsError);
  EXPECT_EQ(test::ReadText(dir_.Join("r.dat")), "abc");
}

TEST_F(DiskFileTest, SharingBitsKeepOtherWritersOut) {
  std::unique_ptr<FileObject> holder = Open("jam.jhr", 0x2001);
  ASSERT_EQ(holder->Status(), 0);
  EXPECT_EQ(Open("jam.jhr", 0x2002)->Status(), kFileOpenFailed);
  EXPECT_EQ(Open("jam.jhr", 8)->Status(), kFileOpenFailed);
  EXPECT_EQ(Open("jam.jhr", 4)->Status(), 0);
  holder.reset();
  EXPECT_EQ(Open("jam.jhr", 0x2002)->Status(), 0);
}

TEST(NewDiskFileTest, OnlyTheKnownKindsGiveAnObject) {
  test::TempDir dir;
  for (const std::int32_t mode : {0, 3, 5, 32, 0x2000, 0x20FF}) {
    EXPECT_EQ(NewDiskFile(ShortString<>(dir.Join("x.dat")), mode), nullptr) << mode;
  }
  EXPECT_FALSE(test::PathExists(dir.Join("x.dat")));
}

}  // namespace
}  // namespace qv
