#include "msgbase/line_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace qv {
namespace {

// Most lines are short: the first window of a line is small, so a walk over
// every line of a text copies little more than the text; a longer line goes
// on in windows of the full size.
constexpr std::int32_t kFirstWindowSize = 128;
constexpr std::int32_t kWindowSize = 1024;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kKludgeByte = 0x01;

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

void ForEachKludgeLine(FileObject& stream, std::size_t limit, const std::function<void(std::string_view)>& take) {
  stream.Seek(0);
  const std::int32_t size = stream.GetSize();
  if (size <= 0) return;
  // Most texts fit on the stack; a longer one gets room of its size.
  constexpr std::int32_t kStackText = 4096;
  char small[kStackText];
  std::unique_ptr<char[]> large;
  char* text = small;
  if (size > kStackText) {
    large = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(size));
    text = large.get();
  }
  stream.ReadChunks(text, size);  // a failing stream gives zeros: line ends
  const auto end = static_cast<std::size_t>(size);
  const auto ends_line = [&](std::size_t at) { return text[at] == kCr || text[at] == 0; };
  for (std::size_t at = 0; at < end; ++at) {
    const void* found = std::memchr(text + at, kKludgeByte, end - at);
    if (found == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(found) - text);
    // A line starts after a CR or NUL, or after the LF that belongs to one.
    if (at > 0 && !ends_line(at - 1) && !(at > 1 && text[at - 1] == kLf && ends_line(at - 2))) continue;
    const char* line = text + at;
    const std::size_t room = std::min(end - at, limit);
    const void* cr = std::memchr(line, kCr, room);
    std::size_t length = cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - line) : room;
    if (const void* nul = std::memchr(line, 0, length); nul != nullptr) {
      length = static_cast<std::size_t>(static_cast<const char*>(nul) - line);
    }
    take(std::string_view(line, length));
  }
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
