/*
 * Buffers line-oriented reading and writing over an OsFile. One string, buffer_, serves both
 * directions: it holds read-ahead while writing_ is false and unwritten text while it is true.
 * Each open first closes the previous file, which resets that state, and Close flushes what is
 * still buffered, so written text may reach the system only then.
 */
#include "platform/text_file.h"

namespace qv::platform {
namespace {

constexpr std::size_t kChunkSize = 4096;

// Run-time error numbers of text files used the wrong way.
constexpr int kNotOpen = 103;
constexpr int kNotOpenForInput = 104;
constexpr int kNotOpenForOutput = 105;

int g_pending_io_error = 0;

}  // namespace

int TextFile::OpenRead(std::string_view path) {
  Close();
  return file_.Open(path, OpenKind::kRead, Sharing::kDefault);
}

int TextFile::OpenAppend(std::string_view path, WriteLinks links) {
  Close();
  if (const int error = file_.Open(path, OpenKind::kWrite, Sharing::kDefault, links); error != 0) return error;
  // Seeking to the size puts the first Flush behind the old content. writing_ is set last, so a
  // failure here leaves the object closed and not in writing mode.
  std::int64_t size = 0;
  int error = file_.Size(size);
  if (error == 0) error = file_.Seek(size);
  if (error != 0) {
    file_.Close();
    return error;
  }
  writing_ = true;
  return 0;
}

int TextFile::Create(std::string_view path, WriteLinks links) {
  Close();
  if (const int error = file_.Open(path, OpenKind::kCreate, Sharing::kDefault, links); error != 0) return error;
  writing_ = true;
  return 0;
}

int TextFile::ReadLine(std::string& line, bool& eof) {
  line.clear();
  eof = false;
  if (!file_.IsOpen()) return kNotOpen;
  if (writing_) return kNotOpenForInput;
  for (;;) {
    const std::size_t lf = buffer_.find('\n', read_pos_);
    if (lf != std::string::npos) {
      line.append(buffer_, read_pos_, lf - read_pos_);
      read_pos_ = lf + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return 0;
    }
    // No LF in the rest of the buffer: keep that part and read on. A CR that ends one chunk and
    // the LF that starts the next still meet in line, so the CR is dropped there too.
    line.append(buffer_, read_pos_, std::string::npos);
    buffer_.clear();
    read_pos_ = 0;
    if (at_end_) {
      // A last line without LF is handed out with eof false; the call after it finds nothing and
      // sets eof.
      eof = line.empty();
      return 0;
    }
    buffer_.resize(kChunkSize);
    std::size_t got = 0;
    const int error = file_.Read(buffer_.data(), buffer_.size(), got);
    buffer_.resize(got);
    if (error != 0) return error;
    if (got == 0) at_end_ = true;
  }
}

int TextFile::ReadFirstLine(std::string& line, std::size_t limit) {
  line.clear();
  if (!file_.IsOpen()) return kNotOpen;
  if (writing_) return kNotOpenForInput;
  std::string head(limit, '\0');
  std::size_t got = 0;
  if (const int error = file_.Read(head.data(), head.size(), got); error != 0) return error;
  head.resize(got);
  line = head.substr(0, head.find('\n'));
  // line is shorter than head only when an LF was found, so a CR that merely falls at the limit
  // stays.
  if (line.size() < head.size() && !line.empty() && line.back() == '\r') line.pop_back();
  at_end_ = true;  // nothing further is read from this file
  return 0;
}

int TextFile::Write(std::string_view text) {
  if (!file_.IsOpen()) return kNotOpen;
  if (!writing_) return kNotOpenForOutput;
  buffer_.append(text);
  return buffer_.size() >= kChunkSize ? Flush() : 0;
}

int TextFile::WriteLine(std::string_view text) {
  if (const int error = Write(text); error != 0) return error;
  return Write("\n");
}

int TextFile::Flush() {
  if (!file_.IsOpen()) return kNotOpen;
  if (!writing_) return kNotOpenForOutput;
  std::size_t put = 0;
  const int error = file_.Write(buffer_.data(), buffer_.size(), put);
  buffer_.clear();  // a failed write is reported once, not repeated
  return error;
}

int TextFile::Close() {
  if (!file_.IsOpen()) return 0;
  // Flush needs the file open and writing_ set, so it comes first; its error outranks the one from
  // closing.
  const int flushed = writing_ ? Flush() : 0;
  const int closed = file_.Close();
  buffer_.clear();
  read_pos_ = 0;
  writing_ = false;
  at_end_ = false;
  return flushed != 0 ? flushed : closed;
}

int PendingIoError() {
  const int error = g_pending_io_error;
  g_pending_io_error = 0;
  return error;
}

void SetPendingIoError(int error) { g_pending_io_error = error; }

}  // namespace qv::platform
