#include "util/memory_file.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "platform/process.h"

namespace qv {

namespace {

// Room is asked for positions up to this end, so that a capacity of the next
// whole block above it still fits in 32 bits.
constexpr std::int64_t kMaxEnd = INT32_MAX - MemoryFile::kBlockSize;

using BlockBytes = std::unique_ptr<unsigned char[]>;

// Set once the spare blocks of this thread are gone: a file dropped after
// them (one held by an object destroyed at exit) frees its own blocks.
thread_local bool spare_blocks_gone = false;

// Full-size blocks of files that are gone, kept for the next files: a run
// makes and drops a text or two for every message, and a block is too large
// for the allocator's fast paths. A few are kept, so a file that grew large
// gives most of its memory back.
class SpareBlocks {
 public:
  SpareBlocks() = default;
  SpareBlocks(const SpareBlocks&) = delete;
  SpareBlocks& operator=(const SpareBlocks&) = delete;
  ~SpareBlocks() { spare_blocks_gone = true; }

  BlockBytes Take() {
    if (count_ == 0) return std::make_unique_for_overwrite<unsigned char[]>(MemoryFile::kBlockSize);
    return std::move(kept_[--count_]);
  }
  void Give(BlockBytes bytes) {
    if (count_ < kKept) kept_[count_++] = std::move(bytes);
  }

 private:
  static constexpr std::size_t kKept = 8;
  BlockBytes kept_[kKept];
  std::size_t count_ = 0;
};

thread_local SpareBlocks spare_blocks;

BlockBytes TakeBlock() {
  if (spare_blocks_gone) return std::make_unique_for_overwrite<unsigned char[]>(MemoryFile::kBlockSize);
  return spare_blocks.Take();
}

void GiveBlock(BlockBytes bytes) {
  if (!spare_blocks_gone) spare_blocks.Give(std::move(bytes));
}

}  // namespace

MemoryFile::MemoryFile() : FileObject(0, ShortString<>()), first_(std::make_unique<Block>()), cursor_(first_.get()) {}

MemoryFile::~MemoryFile() { ReleaseChain(std::move(first_)); }

void MemoryFile::ReleaseChain(std::unique_ptr<Block> chain) {
  // Unlinked one by one: a long chain must not recurse through destructors.
  while (chain != nullptr) {
    if (chain->length == kBlockSize) GiveBlock(std::move(chain->bytes));
    chain = std::move(chain->next);
  }
}

std::size_t MemoryFile::BlockCount() const {
  std::size_t count = 0;
  for (const Block* block = first_.get(); block != nullptr; block = block->next.get()) ++count;
  return count;
}

MemoryFile* MemoryFile::Plain(FileObject& file) {
  return typeid(file) == typeid(MemoryFile) ? static_cast<MemoryFile*>(&file) : nullptr;
}

std::string_view MemoryFile::WholeInOnePiece() const {
  if (Size_ <= 0 || Size_ > first_->length) return {};
  return std::string_view(reinterpret_cast<const char*>(first_->bytes.get()), static_cast<std::size_t>(Size_));
}

void MemoryFile::SetCapacity(std::int32_t n) {
  n = std::max(n, std::int32_t{0});
  const std::int32_t target = (n / kBlockSize + 1) * kBlockSize;
  if (target > Capacity_) {
    Block* last = first_.get();
    while (last->next != nullptr) last = last->next.get();
    for (;;) {
      const std::int32_t need = std::min(target - Capacity_, kBlockSize);
      if (need == 0) break;
      if (last->length < need) {
        // New storage is not cleared: what lies at or past Size reads as 0
        // however it was left (see Read), and a write past Size clears the
        // gap it leaves.
        BlockBytes bytes = need == kBlockSize ? TakeBlock()
                                              : std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(need));
        if (last->length > 0) std::memcpy(bytes.get(), last->bytes.get(), static_cast<std::size_t>(last->length));
        last->bytes = std::move(bytes);
        Capacity_ += need - last->length;
        last->length = need;
      } else {
        last->next = std::make_unique<Block>();
        last = last->next.get();
        last->bytes = need == kBlockSize ? TakeBlock()
                                         : std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(need));
        last->length = need;
        Capacity_ += need;
      }
    }
  } else if (target < Capacity_) {
    // Whole blocks come off the end while the blocks before them already
    // hold the target; the last one kept is cut to what is still missing.
    // One walk finds it, so shrinking a long chain stays linear.
    Block* last = first_.get();
    std::int32_t before = 0;
    while (last->next != nullptr && before + last->length <= target) {
      before += last->length;
      last = last->next.get();
    }
    ReleaseChain(std::move(last->next));
    cursor_ = first_.get();
    cursor_start_ = 0;
    const std::int32_t kept = target - before;
    if (kept != last->length) {
      auto bytes = kept > 0 ? std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(kept)) : nullptr;
      if (kept > 0) std::memcpy(bytes.get(), last->bytes.get(), static_cast<std::size_t>(kept));
      last->bytes = std::move(bytes);
      last->length = kept;
    }
  }
  Capacity_ = target;
}

template <typename Fn>
std::int32_t MemoryFile::ForEachPiece(std::int32_t position, std::int32_t count, Fn fn) {
  Block* block = first_.get();
  std::int32_t start = 0;
  if (position >= cursor_start_) {
    block = cursor_;
    start = cursor_start_;
  }
  // Whole blocks before position are passed; block then holds it, or is
  // null when position lies beyond the last block.
  while (block != nullptr && position - start >= block->length) {
    start += block->length;
    block = block->next.get();
  }
  // The cursor stays on the block where this transfer begins: a reader that
  // steps back into what it has just read (to the end of a line inside a
  // window, say) still finds its block without a walk from the first one.
  if (block != nullptr) {
    cursor_ = block;
    cursor_start_ = start;
  }
  std::int32_t done = 0;
  std::int32_t offset = position - start;
  while (block != nullptr && done < count) {
    const std::int32_t piece = std::min(block->length - offset, count - done);
    if (piece > 0) fn(block->bytes.get() + offset, done, piece);
    done += piece;
    offset = 0;
    start += block->length;
    block = block->next.get();
  }
  return done;
}

bool MemoryFile::MakeRoom(std::int32_t count) {
  const std::int64_t end = std::int64_t{Position_} + count;
  if (Position_ < 0 || end > kMaxEnd) return false;
  if (end > Capacity_) SetCapacity(static_cast<std::int32_t>(end));
  // Bytes skipped by a Seek past the end become part of the file: they are
  // cleared, as the blocks are not.
  if (Position_ > Size_) {
    ForEachPiece(Size_, Position_ - Size_, [](unsigned char* bytes, std::int32_t, std::int32_t piece) {
      std::memset(bytes, 0, static_cast<std::size_t>(piece));
    });
  }
  if (end > Size_) Size_ = static_cast<std::int32_t>(end);
  return true;
}

bool MemoryFile::WriteHere(const void* buffer, std::int32_t count) {
  if (!MakeRoom(count)) return false;
  const auto* source = static_cast<const unsigned char*>(buffer);
  Position_ += ForEachPiece(Position_, count,
                            [source](unsigned char* bytes, std::int32_t done, std::int32_t piece) {
                              std::memcpy(bytes, source + done, static_cast<std::size_t>(piece));
                            });
  return true;
}

void MemoryFile::Write(const void* buffer, std::uint16_t count) { (void)WriteHere(buffer, count); }

void MemoryFile::Read(void* buffer, std::uint16_t count) { ReadHere(buffer, count); }

// As with writes, chunk after chunk would give the same bytes and position:
// each goes on where the last stopped, and all stop at the end of the blocks.
void MemoryFile::ReadChunks(void* buffer, std::int32_t count) {
  if (count > 0) ReadHere(buffer, count);
}

void MemoryFile::ReadHere(void* buffer, std::int32_t count) {
  auto* target = static_cast<unsigned char*>(buffer);
  std::int32_t done = 0;
  if (Position_ >= 0) {
    // What lies at or past Size reads as 0, whatever the blocks hold there.
    const std::int32_t kept = std::clamp(Size_ - Position_, std::int32_t{0}, count);
    done = ForEachPiece(Position_, count,
                        [target, kept](unsigned char* bytes, std::int32_t at, std::int32_t piece) {
                          const std::int32_t real = std::clamp(kept - at, std::int32_t{0}, piece);
                          std::memcpy(target + at, bytes, static_cast<std::size_t>(real));
                          std::memset(target + at + real, 0, static_cast<std::size_t>(piece - real));
                        });
    Position_ += done;
  }
  // A read that ends early leaves no stale bytes in the caller's buffer.
  if (done < count) std::memset(target + done, 0, static_cast<std::size_t>(count - done));
}

// In memory nothing fails part way, so one pass gives what chunk after
// chunk would; only at the largest size would they stop part way.
void MemoryFile::WriteChunks(const void* buffer, std::int32_t count) {
  if (count > 0 && !WriteHere(buffer, count)) FileObject::WriteChunks(buffer, count);
}

void MemoryFile::CopyFrom(FileObject& source, std::int32_t count) {
  // Another memory file whose bytes lie in one piece is copied from where
  // they lie, in one step; what chunk by chunk copying would leave is the
  // same, as nothing in memory fails part way.
  if (MemoryFile* memory = Plain(source); memory != nullptr && memory != this && count > 0) {
    const std::string_view whole = memory->WholeInOnePiece();
    const std::int32_t from = memory->Position_;
    if (from >= 0 && std::int64_t{from} + count <= static_cast<std::int64_t>(whole.size())) {
      if (WriteHere(whole.data() + from, count)) memory->Position_ = from + count;
      return;
    }
  }
  if (!MakeRoom(count)) return;
  FileObject::CopyFrom(source, count);
}

void MemoryFile::Seek(std::int32_t position) { Position_ = position; }

std::int32_t MemoryFile::GetPos() { return Position_; }

std::int32_t MemoryFile::GetSize() { return Size_; }

void MemoryFile::Flush() {}

void MemoryFile::Truncate() {
  const std::int32_t cut = std::max(Position_, std::int32_t{0});
  if (cut > kMaxEnd) return;
  SetCapacity(cut);
  // The bytes cut off stay in the blocks until written again and read as 0;
  // a cut past the end takes in the bytes up to it, cleared.
  if (cut > Size_) {
    ForEachPiece(Size_, cut - Size_, [](unsigned char* bytes, std::int32_t, std::int32_t piece) {
      std::memset(bytes, 0, static_cast<std::size_t>(piece));
    });
  }
  Size_ = cut;
}

void MemoryFile::Reset() { QV_RUN_ERROR(217); }

}  // namespace qv
