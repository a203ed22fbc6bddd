#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "util/file_object.h"

namespace qv {

// Reads one text line from the stream's position: bytes up to a CR or NUL
// (a LF right after either belongs to the line end) or the end of the
// stream. Stores at most capacity - 1 of them and a 0 byte in buffer (with
// capacity 0 nothing is stored; buffer may then be null); the rest of a
// longer line is consumed and dropped. The stream is left at the start of
// the next line; at its end (or when it fails) nothing is consumed.
// Answers the number of bytes stored. The stream is read in windows (the
// first of a line 128 bytes, the others 1024) and never past its size.
std::size_t ReadLineFrom(FileObject& stream, char* buffer, std::uint16_t capacity);

// The whole text of a stream as one run of bytes, read from its start: in
// place when the stream keeps its bytes in one piece (a memory text of one
// block), copied otherwise, on the stack when it is small. The stream is left
// at its end; a failing stream gives zeros, which read as line ends.
class WholeText {
 public:
  explicit WholeText(FileObject& stream);
  WholeText(const WholeText&) = delete;
  WholeText& operator=(const WholeText&) = delete;

  std::string_view view() const { return view_; }

 private:
  static constexpr std::size_t kStackText = 4096;

  std::string_view view_;
  std::unique_ptr<char[]> large_;
  char small_[kStackText];
};

// Whether a line of the text starts at `at`: at its start, after a CR or
// NUL, or after the LF that belongs to one.
inline bool LineStartsAt(std::string_view text, std::size_t at) {
  const auto ends_line = [text](std::size_t i) { return text[i] == '\r' || text[i] == 0; };
  return at == 0 || ends_line(at - 1) || (at > 1 && text[at - 1] == '\n' && ends_line(at - 2));
}

// Hands take every kludge line of the stream's text (a line whose first
// byte is 0x01), cut to its first limit bytes, the lines split as
// ReadLineFrom splits them. Only kludge lines cost anything: the text is
// taken once, whole, from its start, and searched from one 0x01 to the next,
// of which those that start a line are taken. The stream is left at its end.
// A template, so that the walk and what it hands each line to are one piece
// of code with no call between them.
template <typename Take>
void ForEachKludgeLine(FileObject& stream, std::size_t limit, Take&& take) {
  const WholeText whole(stream);
  const std::string_view text = whole.view();
  const char* const bytes = text.data();
  const std::size_t end = text.size();
  for (std::size_t at = 0; at < end; ++at) {
    const void* found = std::memchr(bytes + at, 0x01, end - at);
    if (found == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(found) - bytes);
    if (!LineStartsAt(text, at)) continue;
    const char* line = bytes + at;
    const std::size_t room = std::min(end - at, limit);
    const void* cr = std::memchr(line, '\r', room);
    std::size_t length = cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - line) : room;
    if (const void* nul = std::memchr(line, 0, length); nul != nullptr) {
      length = static_cast<std::size_t>(static_cast<const char*>(nul) - line);
    }
    take(std::string_view(line, length));
  }
}

// Walks the lines of a stream from its position to its end, each line as
// ReadLineFrom would give it, but reads the stream in windows of many lines:
// a walk over a whole text costs about one copy of it instead of a read, a
// seek and a copy per line. The stream must not change during the walk. A
// stream that does not move on as it is read ends the walk after the line
// it gave, so no walk can stall.
class LineWalker {
 public:
  explicit LineWalker(FileObject& stream);
  LineWalker(const LineWalker&) = delete;
  LineWalker& operator=(const LineWalker&) = delete;

  // Stores the next line in buffer as ReadLineFrom does and answers true, or
  // answers false at the end and leaves buffer as it is.
  bool Next(char* buffer, std::uint16_t capacity, std::size_t& stored);
  // Where the line Next gave last began, and where the next one begins.
  std::int32_t LineStart() const { return line_start_; }
  std::int32_t Position() const { return position_; }
  // Puts the stream where the same ReadLineFrom calls would have left it.
  void Finish();

 private:
  static constexpr std::int32_t kWindowSize = 4096;

  // Reads the window from the given position.
  void Fill(std::int32_t from);

  FileObject& stream_;
  const std::int32_t size_;
  std::int32_t position_;
  std::int32_t line_start_;
  bool stuck_ = false;
  bool ended_ = false;
  std::int32_t window_start_ = 0;
  std::int32_t window_length_ = 0;
  unsigned char window_[kWindowSize];
};

}  // namespace qv
