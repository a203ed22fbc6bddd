#pragma once

#include <string>
#include <string_view>

#include "platform/os_file.h"

namespace qv::platform {

// A text file of lines, for the configuration, the log and the last-MSGID
// file. Results are 0 or a run-time error number (os_file.h). Lines written
// end with LF; lines read end at LF, with a CR before the LF dropped, and at
// the end of the file (a last line without LF counts).
class TextFile {
 public:
  [[nodiscard]] int OpenRead(std::string_view path);
  // Opens an existing file for appending at its end. Both writing opens
  // refuse a symbolic link as the last component unless links is kFollow.
  [[nodiscard]] int OpenAppend(std::string_view path, WriteLinks links = WriteLinks::kRefuse);
  // Creates the file new, empty, for writing.
  [[nodiscard]] int Create(std::string_view path, WriteLinks links = WriteLinks::kRefuse);

  // Reads the next line, whole, without its line end. At the end of the
  // file eof is true and line is empty.
  [[nodiscard]] int ReadLine(std::string& line, bool& eof);
  // The first line of what the file holds in its first limit bytes: reads
  // no further than that, whatever the file is (a device that never ends, a
  // file without line ends), so the cost is bounded by limit. The line ends
  // at LF (a CR before it dropped) or after limit bytes. Only for a file
  // just opened for reading.
  [[nodiscard]] int ReadFirstLine(std::string& line, std::size_t limit);
  [[nodiscard]] int Write(std::string_view text);
  [[nodiscard]] int WriteLine(std::string_view text);
  // Pushes what is buffered to the operating system.
  [[nodiscard]] int Flush();
  // Flushes and closes; closing a closed file is 0.
  int Close();

  bool IsOpen() const { return file_.IsOpen(); }

  // Misuse answers 103 (not open), 104 (ReadLine on a file opened for
  // writing) and 105 (writing to a file opened for reading).

 private:
  OsFile file_;
  std::string buffer_;       // read-ahead or unwritten text
  std::size_t read_pos_ = 0;
  bool writing_ = false;
  bool at_end_ = false;
};

// The pending I/O error of the program: set where a failed operation leaves
// one behind, taken (and cleared) by whoever checks it: PendingIoError
// answers it and puts 0 in its place.
int PendingIoError();
void SetPendingIoError(int error);

}  // namespace qv::platform
