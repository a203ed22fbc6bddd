/*
 * Checks disk-backed file objects against real files in a temporary directory: what the calls
 * answer through the object, and what bytes end up on disk. A failure shows up as a status that
 * stays set and turns later calls into no-ops until Reset, so the tests ask for the status after
 * the calls they care about. The copy test runs the same CopyFrom twice, once straight from the
 * disk file and once through a wrapper that reads plain chunks, and compares the outcomes.
 */
#include "util/disk_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "tests/support/temp_dir.h"
#include "util/file_factories.h"

namespace qv {
namespace {

class DiskFileTest : public testing::Test {
 protected:
  // A failed open still gives an object, with the failure in its status, so callers can ask for
  // Status() at once. Null is the answer to an unknown mode, which NewDiskFileTest checks without
  // this helper.
  std::unique_ptr<FileObject> Open(const std::string& name, std::int32_t mode) {
    std::unique_ptr<FileObject> file = NewDiskFile(ShortString<>(dir_.Join(name)), mode);
    EXPECT_NE(file, nullptr);
    return file;
  }

  test::TempDir dir_;
};

TEST_F(DiskFileTest, CreateWriteReadBackBytesOnDisk) {
  {
    // The inner block destroys this object before the file is read by path and opened again.
    std::unique_ptr<FileObject> file = Open("a.dat", 1);
    ASSERT_EQ(file->Status(), 0);
    EXPECT_EQ(file->Mode(), 1);
    EXPECT_EQ(file->Name(), dir_.Join("a.dat"));
    file->Write("hello world", 11);
    file->Seek(6);
    // Overwrites in place: 6 + 5 = 11 is the old end, so position and size both come out at 11.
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
  // The filler is not 0, so a zero found later must have been written by Read. The file holds 10
  // of the 1024 bytes asked for, yet even those 10 come back as zeros.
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
  // Neither call gives an answer to check here; the size of 10 and the unchanged text after Reset
  // show that both were ignored.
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
  // The length 8 is spelled out because a string built from the bare literal would end at the NUL.
  // The check after it makes sure the name was not cut to "nul" and created.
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
  // Creates the file and keeps it open, so the refusals below come from sharing and not from a
  // missing file. The unnamed objects below are destroyed at the end of their statements and
  // cannot block the next open.
  std::unique_ptr<FileObject> holder = Open("jam.jhr", 0x2001);
  ASSERT_EQ(holder->Status(), 0);
  EXPECT_EQ(Open("jam.jhr", 0x2002)->Status(), kFileOpenFailed);
  EXPECT_EQ(Open("jam.jhr", 8)->Status(), kFileOpenFailed);
  EXPECT_EQ(Open("jam.jhr", 4)->Status(), 0);
  holder.reset();
  EXPECT_EQ(Open("jam.jhr", 0x2002)->Status(), 0);
}

// A disk file read through the plain Read of each chunk, as a copy reads a
// source that cannot do better: the reference for the one-step read.
class ChunkByChunk : public FileObject {
 public:
  explicit ChunkByChunk(FileObject& inner) : FileObject(inner.Mode(), inner.Name()), inner_(inner) {}
  void Read(void* buffer, std::uint16_t count) override {
    inner_.Read(buffer, count);
    Status_ = inner_.Status();
  }
  void Write(const void* buffer, std::uint16_t count) override { inner_.Write(buffer, count); }
  void Seek(std::int32_t position) override { inner_.Seek(position); }
  std::int32_t GetPos() override { return inner_.GetPos(); }
  std::int32_t GetSize() override { return inner_.GetSize(); }
  void Flush() override {}
  void Truncate() override {}
  void Reset() override { inner_.Reset(); }

 private:
  FileObject& inner_;
};

// Needs a file in a good state: a failed one answers -1 for its size, which the cast would turn
// into a huge length. A size of 3000 is read as 1024, 1024 and 952 bytes, which fit the 16-bit
// count.
std::vector<unsigned char> Contents(FileObject& file) {
  std::vector<unsigned char> bytes(static_cast<std::size_t>(file.GetSize()));
  file.Seek(0);
  for (std::size_t at = 0; at < bytes.size(); at += 1024) {
    file.Read(bytes.data() + at, static_cast<std::uint16_t>(std::min<std::size_t>(1024, bytes.size() - at)));
  }
  return bytes;
}

// Copying from a disk file leaves exactly what 1024-byte chunks leave: the
// whole chunks that were there, then zeros from the chunk that came short,
// with the same status and position, also across many copy buffers.
TEST_F(DiskFileTest, CopyFromGivesWhatChunkByChunkCopyingGives) {
  // The counts sit around the edges: 100 + 69900 ends exactly at byte 70000, 69901 asks for one
  // more, and 33792 is 33 whole chunks.
  const struct {
    std::int32_t length;  // of the source file
    std::int32_t start;   // where the copy starts reading
    std::int32_t count;
    bool failed_before;  // the source's status is already not 0
  } cases[] = {
      {2500, 0, 2500, false},  {2500, 0, 3000, false},   {2500, 0, 0, false},
      {1500, 0, 40960, false}, {70000, 100, 69900, false}, {70000, 100, 69901, false},
      {70000, 0, 33792, false}, {0, 0, 10, false},         {5000, 6000, 100, false},
      {5000, 0, 3000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " " << c.start << " " << c.count);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(c.length));
    // i * 7 alone repeats every 256 bytes, so all 1024-byte chunks would look alike and a
    // misplaced one would pass. The i / 251 term tells them apart: byte 0 is 1, byte 1024 is 5.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251 + 1);
    test::WriteBytes(dir_.Join("src.dat"), bytes);

    std::unique_ptr<FileObject> results[2];
    std::int32_t statuses[2] = {};
    std::int32_t positions[2] = {};
    for (int way = 0; way < 2; ++way) {
      std::unique_ptr<FileObject> disk = Open("src.dat", 4);
      ASSERT_EQ(disk->Status(), 0);
      ChunkByChunk chunked(*disk);
      FileObject& source = way == 0 ? *disk : static_cast<FileObject&>(chunked);
      // A read at the end of the file comes short and sets the sticky status, so the copy starts
      // from a source that has already failed.
      if (c.failed_before) {
        char probe[8];
        source.Seek(c.length);
        source.Read(probe, sizeof probe);
      }
      source.Seek(c.start);
      results[way] = NewMemoryFile(0);
      results[way]->Write("H", 1);
      results[way]->CopyFrom(source, c.count);
      statuses[way] = disk->Status();
      // GetPos answers -1 while the status is set. Without the Reset, both ways would give -1
      // after a short read and the comparison would prove nothing.
      disk->Reset();
      positions[way] = disk->GetPos();
    }
    EXPECT_EQ(statuses[0], statuses[1]);
    EXPECT_EQ(positions[0], positions[1]);
    EXPECT_EQ(Contents(*results[0]), Contents(*results[1]));
    EXPECT_EQ(results[0]->GetSize(), 1 + c.count);
  }

  // Pinned for one case: two whole chunks, then zeros from the short third.
  std::vector<std::uint8_t> bytes(2500, 'a');
  test::WriteBytes(dir_.Join("src.dat"), bytes);
  std::unique_ptr<FileObject> source = Open("src.dat", 4);
  std::unique_ptr<FileObject> target = NewMemoryFile(0);
  target->CopyFrom(*source, 3000);
  // The third chunk asks for 3000 - 2048 = 952 bytes and finds 452. Those 452 are dropped too, so
  // the zeros start at 2048, not at 2500.
  std::vector<unsigned char> expected(2048, 'a');
  expected.resize(3000, 0);
  EXPECT_EQ(Contents(*target), expected);
  EXPECT_EQ(source->Status(), kFileShortRead);
}

// The kinds do not combine: 3 is 1 and 2 together, 5 is 1 and 4. Sharing bits without a kind, as
// in 0x2000, are refused too.
TEST(NewDiskFileTest, OnlyTheKnownKindsGiveAnObject) {
  test::TempDir dir;
  for (const std::int32_t mode : {0, 3, 5, 64, 0x2000, 0x20FF}) {
    EXPECT_EQ(NewDiskFile(ShortString<>(dir.Join("x.dat")), mode), nullptr) << mode;
  }
  EXPECT_FALSE(test::PathExists(dir.Join("x.dat")));
}

}  // namespace
}  // namespace qv
