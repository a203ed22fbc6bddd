#include "msgbase/line_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "util/memory_file.h"

namespace qv {
namespace {

// Most lines are short: the first window of a line is small, so a walk over
// every line of a text copies little more than the text; a longer line goes
// on in windows of the full size.
constexpr std::int32_t kFirstWindowSize = 128;
constexpr std::int32_t kWindowSize = 1024;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;

// The first CR or NUL among the count bytes, or count when there is none.
std::uint16_t LineEndIn(const unsigned char* bytes, std::uint16_t count) {
  const void* cr = std::memchr(bytes, kCr, count);
  const std::uint16_t before_cr =
      cr != nullptr ? static_cast<std::uint16_t>(static_cast<const unsigned char*>(cr) - bytes) : count;
  const void* nul = std::memchr(bytes, 0, before_cr);
  return nul != nullptr ? static_cast<std::uint16_t>(static_cast<const unsigned char*>(nul) - bytes) : before_cr;
}

}  // namespace

std::size_t ReadLineFrom(FileObject& stream, char* buffer, std::uint16_t capacity) {
  const std::size_t room = capacity > 0 ? capacity - 1u : 0u;
  std::size_t stored = 0;
  if (capacity > 0) buffer[0] = '\0';
  std::int32_t pos = stream.GetPos();
  const std::int32_t size = stream.GetSize();
  if (pos < 0 || size < 0 || pos >= size) return 0;

  unsigned char window[kWindowSize];
  std::int32_t next = size;  // where the next line begins
  std::int32_t window_size = kFirstWindowSize;
  while (pos < size) {
    const auto count = static_cast<std::uint16_t>(std::min(window_size, size - pos));
    window_size = kWindowSize;
    stream.Read(window, count);  // a failing stream gives zeros: a line end
    const std::uint16_t end = LineEndIn(window, count);
    const std::size_t take = std::min<std::size_t>(end, room - stored);
    if (take > 0) std::memcpy(buffer + stored, window, take);
    stored += take;
    if (end < count) {
      next = pos + end + 1;
      if (next < size) {
        unsigned char after = 0;
        if (end + 1 < count) {
          after = window[end + 1];
        } else {
          stream.Read(&after, 1);  // the stream stands at pos + count = next
        }
        if (after == kLf) ++next;
      }
      break;
    }
    pos += count;
  }
  stream.Seek(next);
  if (capacity > 0) buffer[stored] = '\0';
  return stored;
}

WholeText::WholeText(FileObject& stream) {
  stream.Seek(0);
  const std::int32_t size = stream.GetSize();
  if (size <= 0) return;
  // A memory text is read where it lies; the walk over it must still end
  // where a read of it would.
  if (const MemoryFile* memory = MemoryFile::Plain(stream); memory != nullptr) {
    view_ = memory->WholeInOnePiece();
    if (!view_.empty()) {
      stream.Seek(size);
      return;
    }
  }
  char* text = small_;
  if (static_cast<std::size_t>(size) > kStackText) {
    large_ = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(size));
    text = large_.get();
  }
  stream.ReadChunks(text, size);
  view_ = std::string_view(text, static_cast<std::size_t>(size));
}

LineWalker::LineWalker(FileObject& stream)
    : stream_(stream), size_(stream.GetSize()), position_(stream.GetPos()), line_start_(position_) {}

void LineWalker::Fill(std::int32_t from) {
  const std::int32_t count = std::min(kWindowSize, size_ - from);
  stream_.Seek(from);
  stream_.Read(window_, static_cast<std::uint16_t>(count));  // a failing stream gives zeros
  if (stream_.GetPos() != from + count) stuck_ = true;
  window_start_ = from;
  window_length_ = count;
}

bool LineWalker::Next(char* buffer, std::uint16_t capacity, std::size_t& stored) {
  const std::size_t room = capacity > 0 ? capacity - 1u : 0u;
  stored = 0;
  if (ended_ || position_ < 0 || size_ < 0 || position_ >= size_) return false;

  line_start_ = position_;
  std::int32_t at = position_;
  std::int32_t next = size_;  // where the next line begins
  while (at < size_) {
    if (at < window_start_ || at >= window_start_ + window_length_) Fill(at);
    const std::int32_t offset = at - window_start_;
    const auto count = static_cast<std::uint16_t>(window_length_ - offset);
    const std::uint16_t end = LineEndIn(window_ + offset, count);
    const std::size_t take = std::min<std::size_t>(end, room - stored);
    if (take > 0) std::memcpy(buffer + stored, window_ + offset, take);
    stored += take;
    if (end < count) {
      next = at + end + 1;
      if (next < size_) {
        if (next >= window_start_ + window_length_) Fill(next);
        if (window_[next - window_start_] == kLf) ++next;
      }
      break;
    }
    at += count;
  }
  position_ = next;
  if (capacity > 0) buffer[stored] = '\0';
  if (stuck_) ended_ = true;
  return true;
}

void LineWalker::Finish() { stream_.Seek(position_); }

}  // namespace qv
