#include "util/memory_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qv {
namespace {

std::vector<unsigned char> Pattern(std::size_t n, unsigned seed = 1) {
  std::vector<unsigned char> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>((i * 7 + seed) % 251);
  return bytes;
}

void WriteAll(FileObject& file, const std::vector<unsigned char>& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t n = std::min<std::size_t>(bytes.size() - done, 60000);
    file.Write(bytes.data() + done, static_cast<std::uint16_t>(n));
    done += n;
  }
}

std::vector<unsigned char> ReadAt(FileObject& file, std::int32_t position, std::uint16_t count) {
  std::vector<unsigned char> bytes(count, 0xEE);
  file.Seek(position);
  file.Read(bytes.data(), count);
  return bytes;
}

TEST(MemoryFileTest, StartsEmptyWithOneBlock) {
  MemoryFile file;
  EXPECT_EQ(file.GetSize(), 0);
  EXPECT_EQ(file.GetPos(), 0);
  EXPECT_EQ(file.Capacity(), 0);
  EXPECT_EQ(file.BlockCount(), 1u);
  EXPECT_EQ(file.Status(), 0);
  EXPECT_EQ(file.Mode(), 0);
  EXPECT_TRUE(file.Name().empty());
}

TEST(MemoryFileTest, GrowsOnlyWhenAWritePassesCapacity) {
  const std::vector<unsigned char> bytes = Pattern(8192);
  MemoryFile one_then_rest;
  one_then_rest.Write(bytes.data(), 1);
  EXPECT_EQ(one_then_rest.GetSize(), 1);
  EXPECT_EQ(one_then_rest.Capacity(), 8192);
  one_then_rest.Write(bytes.data() + 1, 8191);
  EXPECT_EQ(one_then_rest.GetSize(), 8192);
  EXPECT_EQ(one_then_rest.Capacity(), 8192);
  EXPECT_EQ(one_then_rest.BlockCount(), 1u);

  MemoryFile at_once;
  at_once.Write(bytes.data(), 8192);
  EXPECT_EQ(at_once.Capacity(), 16384);
  EXPECT_EQ(at_once.BlockCount(), 2u);
  EXPECT_EQ(ReadAt(at_once, 0, 8192), bytes);
}

TEST(MemoryFileTest, TruncateShrinksToOneBlockOfCapacity) {
  MemoryFile file;
  WriteAll(file, Pattern(20000));
  EXPECT_EQ(file.Capacity(), 24576);
  file.Seek(0);
  file.Truncate();
  EXPECT_EQ(file.GetSize(), 0);
  EXPECT_EQ(file.Capacity(), 8192);
  EXPECT_EQ(file.BlockCount(), 2u);  // a full block and an emptied last one
  // It grows again from there (the emptied block is refilled), and nothing of
  // the old text comes back.
  file.Seek(9000);
  file.Write("x", 1);
  EXPECT_EQ(file.Capacity(), 16384);
  EXPECT_EQ(file.BlockCount(), 2u);
  EXPECT_EQ(file.GetSize(), 9001);
  EXPECT_EQ(ReadAt(file, 0, 9000), std::vector<unsigned char>(9000, 0));
}

TEST(MemoryFileTest, ContentSurvivesGrowingAcrossBlocks) {
  const std::vector<unsigned char> bytes = Pattern(70000, 3);
  MemoryFile file;
  for (std::size_t done = 0; done < bytes.size(); done += 1000) {
    file.Write(bytes.data() + done, static_cast<std::uint16_t>(std::min<std::size_t>(1000, bytes.size() - done)));
  }
  EXPECT_EQ(file.GetSize(), 70000);
  EXPECT_EQ(file.Capacity(), (70000 / 8192 + 1) * 8192);
  EXPECT_EQ(file.BlockCount(), static_cast<std::size_t>(70000 / 8192 + 1));
  std::vector<unsigned char> back(bytes.size());
  file.Seek(0);
  file.Read(back.data(), 60000);
  file.Read(back.data() + 60000, 10000);
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(file.GetPos(), 70000);

  file.Seek(10000);
  file.Truncate();
  EXPECT_EQ(file.Capacity(), 16384);
  EXPECT_EQ(file.BlockCount(), 3u);  // two full blocks and an emptied last one
  std::vector<unsigned char> kept(10000);
  file.Seek(0);
  file.Read(kept.data(), 10000);
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), bytes.begin()));
}

TEST(MemoryFileTest, SeekPastSizeThenWriteExtendsWithZeros) {
  MemoryFile file;
  file.Write("abc", 3);
  file.Seek(10);
  file.Write("z", 1);
  EXPECT_EQ(file.GetSize(), 11);
  const std::vector<unsigned char> expected = {'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 'z'};
  EXPECT_EQ(ReadAt(file, 0, 11), expected);
}

TEST(MemoryFileTest, TruncateInsideABlockClearsTheCutBytes) {
  MemoryFile file;
  file.Write("abcdef", 6);
  file.Seek(2);
  file.Truncate();
  EXPECT_EQ(file.GetSize(), 2);
  // Bytes between Size and Capacity read as 0, also the ones cut off.
  const std::vector<unsigned char> expected = {'a', 'b', 0, 0, 0, 0};
  EXPECT_EQ(ReadAt(file, 0, 6), expected);
}

// Bytes that were cut off must never come back: not when the file grows
// again by a write past its end, by a cut past its end, or across blocks
// that were shrunk and grown again.
TEST(MemoryFileTest, CutBytesNeverReappear) {
  struct Case {
    const char* name;
    std::int32_t cut;     // Truncate here after writing 10,000 pattern bytes
    std::int32_t regrow;  // then this
    bool by_write;        // a one-byte write at regrow, or a Truncate there
  };
  const Case cases[] = {
      {"write past the end in the block", 2, 6, true},
      {"cut past the end in the block", 2, 6, false},
      {"write past the end in a later block", 100, 9000, true},
      {"cut past the end in a later block", 100, 9000, false},
      {"write over a block border", 8190, 8200, true},
  };
  const std::vector<unsigned char> bytes = Pattern(10000, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFile file;
    WriteAll(file, bytes);
    file.Seek(c.cut);
    file.Truncate();
    file.Seek(c.regrow);
    if (c.by_write) {
      file.Write("z", 1);
    } else {
      file.Truncate();
    }
    const std::int32_t size = c.regrow + (c.by_write ? 1 : 0);
    ASSERT_EQ(file.GetSize(), size);
    std::vector<unsigned char> expected(bytes.begin(), bytes.begin() + c.cut);
    expected.resize(static_cast<std::size_t>(c.regrow), 0);
    if (c.by_write) expected.push_back('z');
    EXPECT_EQ(ReadAt(file, 0, static_cast<std::uint16_t>(size)), expected);
    // And past the end, up to the capacity, nothing but zeros.
    const std::int32_t rest = file.Capacity() - size;
    EXPECT_EQ(ReadAt(file, size, static_cast<std::uint16_t>(rest)), std::vector<unsigned char>(static_cast<std::size_t>(rest), 0));
  }
}

// Blocks of a file that is gone serve the next files with what they held:
// none of it may show through a later file, in its first block or a later
// one, whether its bytes are skipped by a seek, cut in or read past the end.
TEST(MemoryFileTest, ANewFileShowsNothingOfTheFilesBeforeIt) {
  const std::vector<unsigned char> old_bytes = Pattern(3 * MemoryFile::kBlockSize, 5);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    {
      std::vector<MemoryFile> gone(4);
      for (MemoryFile& file : gone) WriteAll(file, old_bytes);
    }
    MemoryFile file;
    file.Write("ab", 2);
    file.Seek(9000);
    file.Write("z", 1);
    file.Seek(12000);
    file.Truncate();
    std::vector<unsigned char> expected(12000, 0);
    expected[0] = 'a';
    expected[1] = 'b';
    expected[9000] = 'z';
    EXPECT_EQ(ReadAt(file, 0, 12000), expected);
    const std::int32_t rest = file.Capacity() - file.GetSize();
    EXPECT_EQ(ReadAt(file, 12000, static_cast<std::uint16_t>(rest)),
              std::vector<unsigned char>(static_cast<std::size_t>(rest), 0));
  }
}

TEST(MemoryFileTest, ReadPastTheBlocksEndsEarlyWithZeros) {
  MemoryFile file;
  file.Write("abc", 3);
  // Capacity 8192: a read from 8190 gets two bytes of the block, then stops.
  std::vector<unsigned char> bytes = ReadAt(file, 8190, 10);
  EXPECT_EQ(bytes, std::vector<unsigned char>(10, 0));
  EXPECT_EQ(file.GetPos(), 8192);
  bytes = ReadAt(file, 100000, 4);
  EXPECT_EQ(bytes, std::vector<unsigned char>(4, 0));
  EXPECT_EQ(file.GetPos(), 100000);
}

// One WriteChunks of many blocks' worth leaves what Writes of 1,024 bytes
// would: the bytes in place across block borders, the size grown, the
// position after them; at a bad position or past the largest size, nothing.
TEST(MemoryFileTest, WriteChunksLandsAsChunkByChunkWritesWould) {
  const std::vector<unsigned char> bytes = Pattern(70000, 9);
  MemoryFile whole;
  MemoryFile chunked;
  for (MemoryFile* file : {&whole, &chunked}) file->Write("H", 1);
  whole.WriteChunks(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  for (std::size_t done = 0; done < bytes.size(); done += kCopyChunk) {
    chunked.Write(bytes.data() + done, static_cast<std::uint16_t>(std::min<std::size_t>(kCopyChunk, bytes.size() - done)));
  }
  for (MemoryFile* file : {&whole, &chunked}) {
    EXPECT_EQ(file->GetSize(), 70001);
    EXPECT_EQ(file->GetPos(), 70001);
    std::vector<unsigned char> back(bytes.size());
    file->Seek(1);
    file->Read(back.data(), 60000);
    file->Read(back.data() + 60000, 10000);
    EXPECT_EQ(back, bytes);
  }
  EXPECT_EQ(whole.Capacity(), chunked.Capacity());

  MemoryFile bad;
  bad.Seek(-5);
  bad.WriteChunks(bytes.data(), 3000);
  bad.Seek(INT32_MAX - 1000);
  bad.WriteChunks(bytes.data(), 3000);
  EXPECT_EQ(bad.GetSize(), 0);
}

// One ReadChunks gives the bytes and the position that Reads of 1,024 bytes
// would: inside the size, across it (zeros past it), across the end of the
// blocks (the position stops there), beyond them, and at a bad position.
TEST(MemoryFileTest, ReadChunksReadsAsChunkByChunkReadsWould) {
  MemoryFile file;
  WriteAll(file, Pattern(20000, 5));
  file.Seek(17000);
  file.Truncate();  // size 17,000 in a capacity of 24,576
  struct Case {
    std::int32_t position;
    std::int32_t count;
  };
  const Case cases[] = {{0, 17000}, {100, 5000}, {16000, 3000}, {20000, 10000}, {30000, 2000}, {-5, 3000}, {8191, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.position << ", " << c.count << " bytes");
    std::vector<unsigned char> whole(static_cast<std::size_t>(c.count), 0xEE);
    std::vector<unsigned char> chunked(static_cast<std::size_t>(c.count), 0xDD);
    file.Seek(c.position);
    file.ReadChunks(whole.data(), c.count);
    const std::int32_t after_whole = file.GetPos();
    file.Seek(c.position);
    file.FileObject::ReadChunks(chunked.data(), c.count);
    EXPECT_EQ(after_whole, file.GetPos());
    EXPECT_EQ(whole, chunked);
  }
}

TEST(MemoryFileTest, BadPositionsAreHarmless) {
  MemoryFile file;
  file.Write("abc", 3);
  file.Seek(-5);
  file.Write("xyz", 3);
  EXPECT_EQ(ReadAt(file, -5, 3), std::vector<unsigned char>(3, 0));
  file.Seek(INT32_MAX - 1);
  file.Write("xyz", 3);
  EXPECT_EQ(file.GetSize(), 3);
  EXPECT_EQ(file.Capacity(), 8192);
  const std::vector<unsigned char> expected = {'a', 'b', 'c'};
  EXPECT_EQ(ReadAt(file, 0, 3), expected);
  file.Seek(-1);
  file.Truncate();
  EXPECT_EQ(file.GetSize(), 0);
  EXPECT_EQ(file.Capacity(), 8192);
}

// A source that records the chunk sizes asked of it. It reads chunked
// batches as any file object does, chunk by chunk, not in the one pass of a
// memory file, so that every chunk is seen.
class ChunkRecorder : public MemoryFile {
 public:
  void Read(void* buffer, std::uint16_t count) override {
    chunks.push_back(count);
    MemoryFile::Read(buffer, count);
  }
  void ReadChunks(void* buffer, std::int32_t count) override { FileObject::ReadChunks(buffer, count); }
  std::vector<std::uint16_t> chunks;
};

TEST(MemoryFileTest, CopyFromMovesChunksOfAtMost1024) {
  const std::vector<unsigned char> bytes = Pattern(2500, 5);
  ChunkRecorder source;
  WriteAll(source, bytes);
  source.Seek(0);
  MemoryFile target;
  target.Write("H", 1);
  target.CopyFrom(source, 2500);
  EXPECT_EQ(source.chunks, (std::vector<std::uint16_t>{1024, 1024, 452}));
  EXPECT_EQ(target.GetSize(), 2501);
  std::vector<unsigned char> expected = {'H'};
  expected.insert(expected.end(), bytes.begin(), bytes.end());
  EXPECT_EQ(ReadAt(target, 0, 2501), expected);

  source.chunks.clear();
  target.CopyFrom(source, 0);
  EXPECT_TRUE(source.chunks.empty());
  EXPECT_EQ(target.GetSize(), 2501);
  // Room is made as Write makes it, also for no bytes: past the end the size
  // reaches the position, exactly as a Write of 0 bytes there gives.
  target.Seek(9000);
  target.CopyFrom(source, 0);
  EXPECT_TRUE(source.chunks.empty());
  EXPECT_EQ(target.GetSize(), 9000);
  EXPECT_EQ(target.Capacity(), 16384);
}

// From a plain memory file the bytes are copied in one step; the answer is
// the one chunk by chunk copying gives: from the source's position, zeros
// for what lies past its end, the source left after what was copied, and
// the same from a source that spans blocks.
TEST(MemoryFileTest, CopyFromAMemoryFileGivesWhatChunksWould) {
  struct Case {
    const char* name;
    std::size_t source_size;
    std::int32_t from;
    std::int32_t count;
  };
  const Case cases[] = {
      {"inside one block", 3000, 100, 2500},
      {"up to the end", 3000, 1000, 2000},
      {"past the end", 3000, 2000, 1500},
      {"across blocks", 20000, 8000, 9000},
      {"from a bad position", 3000, -5, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<unsigned char> bytes = Pattern(c.source_size, 9);
    MemoryFile source;
    WriteAll(source, bytes);
    ChunkRecorder reference_source;
    WriteAll(reference_source, bytes);
    MemoryFile target;
    MemoryFile reference;
    for (MemoryFile* file : {&target, &reference}) file->Write("HEAD", 4);
    source.Seek(c.from);
    reference_source.Seek(c.from);
    target.CopyFrom(source, c.count);
    reference.CopyFrom(reference_source, c.count);
    EXPECT_EQ(source.GetPos(), reference_source.GetPos());
    ASSERT_EQ(target.GetSize(), reference.GetSize());
    EXPECT_EQ(target.GetPos(), reference.GetPos());
    const auto size = static_cast<std::uint16_t>(reference.GetSize());
    EXPECT_EQ(ReadAt(target, 0, size), ReadAt(reference, 0, size));
  }
}

TEST(MemoryFileTest, CopyFromMakesRoomForTheWholeCountFirst) {
  MemoryFile source;
  WriteAll(source, Pattern(20000));
  source.Seek(0);
  MemoryFile target;
  target.CopyFrom(source, 20000);
  EXPECT_EQ(target.Capacity(), 24576);
  EXPECT_EQ(target.GetSize(), 20000);
}

// A file read and written front to back in small steps, the way lines are:
// each step must find its block without walking the chain from the first
// one. 16 M one-byte steps, each stepping back inside the window it read as
// a line reader does, take some 30 billion block visits with such a walk and
// a moment without. The test measures no time: a walk shows as a test that
// runs into its time limit.
TEST(MemoryFileTest, SmallStepsFrontToBackAndBackInsideAWindow) {
  MemoryFile file;
  constexpr std::int32_t kSize = 16 * 1024 * 1024;
  const std::vector<unsigned char> chunk = Pattern(1000);
  for (std::int32_t at = 0; at < kSize;) {
    const auto n = static_cast<std::uint16_t>(std::min<std::int32_t>(kSize - at, 1000));
    file.Write(chunk.data(), n);
    at += n;
  }
  ASSERT_EQ(file.GetSize(), kSize);
  file.Seek(0);
  unsigned char window[32];
  std::uint64_t sum = 0;
  for (std::int32_t pos = 0; pos < kSize; ++pos) {
    file.Seek(pos);
    file.Read(window, sizeof window);  // then back to the next byte
    sum += window[0];
    ASSERT_EQ(window[0], chunk[static_cast<std::size_t>(pos) % chunk.size()]) << pos;
  }
  EXPECT_GT(sum, 0u);
  // Writing one byte at a time in place, and a step back to the start.
  file.Seek(kSize - 3);
  file.Write("xyz", 3);
  EXPECT_EQ(ReadAt(file, kSize - 3, 3), (std::vector<unsigned char>{'x', 'y', 'z'}));
  EXPECT_EQ(ReadAt(file, 0, 2), (std::vector<unsigned char>{chunk[0], chunk[1]}));
  file.Seek(8192);
  file.Truncate();
  EXPECT_EQ(file.Capacity(), 16384);
  EXPECT_EQ(ReadAt(file, 8190, 2), (std::vector<unsigned char>{chunk[8190 % 1000], chunk[8191 % 1000]}));
}

TEST(MemoryFileDeathTest, ResetIsRunTimeError217) {
  MemoryFile file;
  EXPECT_EXIT(file.Reset(), testing::ExitedWithCode(217), "");
}

}  // namespace
}  // namespace qv
