#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "util/file_object.h"

namespace qv {

// A growable in-memory file of blocks of at most kBlockSize bytes. It never
// allocates more than one block at once and grows and shrinks in whole
// blocks: capacity is always (n div 8192 + 1) * 8192 for the last n asked.
// Reads are bounded by the blocks, not by the size; every byte between the
// size and the capacity reads as 0 (also bytes skipped by a Seek past the
// end). The blocks themselves are not cleared when they are made or cut:
// reads mask what lies past the size, and a write past it clears the gap.
// A read that runs past the blocks ends early and zero-fills the rest of
// the buffer. A transfer at a negative position, or one ending beyond what
// a 32-bit position can address, is ignored (a read gives zeros); Truncate at
// a negative position cuts at 0.
class MemoryFile : public FileObject {
 public:
  static constexpr std::int32_t kBlockSize = 8192;

  MemoryFile();
  ~MemoryFile() override;

  void CopyFrom(FileObject& source, std::int32_t count) override;
  void Read(void* buffer, std::uint16_t count) override;
  // One pass over the blocks for the whole count.
  void ReadChunks(void* buffer, std::int32_t count) override;
  void Write(const void* buffer, std::uint16_t count) override;
  // One pass over the blocks for the whole count.
  void WriteChunks(const void* buffer, std::int32_t count) override;
  void Seek(std::int32_t position) override;
  std::int32_t GetPos() override;
  std::int32_t GetSize() override;
  void Flush() override;
  void Truncate() override;
  // Not supplied: ends the program with run-time error 217.
  void Reset() override;

  // The bytes from 0 to the size where they lie, when one block holds them
  // all; empty for an empty file or one whose bytes span blocks. Valid until
  // the next write, cut or destruction.
  std::string_view WholeInOnePiece() const;
  // The file as a MemoryFile when it is one and no variant of it: a variant
  // may read its own way, so only a plain one may be read where its bytes lie.
  static MemoryFile* Plain(FileObject& file);

  std::int32_t Capacity() const { return Capacity_; }
  std::size_t BlockCount() const;

 private:
  struct Block {
    std::unique_ptr<unsigned char[]> bytes;
    std::int32_t length = 0;
    std::unique_ptr<Block> next;
  };

  static void ReleaseChain(std::unique_ptr<Block> chain);
  // Calls fn(bytes, done, piece) for each piece of [position, position +
  // count) that lies inside the blocks, in order, where done is how many
  // bytes came before it; answers how many bytes the pieces covered. The
  // walk starts at the block where the last transfer began when position is
  // not before it, so reading or writing a file front to back costs no walk
  // from the first block.
  template <typename Fn>
  std::int32_t ForEachPiece(std::int32_t position, std::int32_t count, Fn fn);
  void SetCapacity(std::int32_t n);
  // Grows capacity and Size for a transfer of count bytes at Position; false
  // (nothing changed) when Position is negative or the end would pass the
  // largest size a 32-bit position can address.
  bool MakeRoom(std::int32_t count);
  // Read for any count.
  void ReadHere(void* buffer, std::int32_t count);
  // Write for any count: false (nothing written) when MakeRoom is.
  bool WriteHere(const void* buffer, std::int32_t count);

  std::unique_ptr<Block> first_;
  // Where the last transfer began: a block of the chain and the position of
  // its first byte. Blocks before it never change length, so it stays right
  // while the file grows; a shrink puts it back on the first block.
  Block* cursor_ = nullptr;
  std::int32_t cursor_start_ = 0;
  std::int32_t Position_ = 0;
  std::int32_t Capacity_ = 0;
  std::int32_t Size_ = 0;
};

}  // namespace qv
