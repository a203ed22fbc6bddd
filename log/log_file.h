#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text_file.h"
#include "util/short_string.h"

namespace qv {

// Marks of the log lines that are not plain letters.
inline constexpr unsigned char kMarkFoundMail = 249;  // a small bullet in the DOS code pages
inline constexpr unsigned char kMarkBlank = ' ';

// The local date and time as "DD Mon YY HH:MM:SS".
ShortString<> LogTimeStamp();

// Console parts of the log operations. ConsoleError and ConsoleAbort end the
// program. A warning or an error also goes to standard error, where cron
// mails it: "qv_relay: Warning: " or "qv_relay: Error: " and detail, the
// text with its paths as the configuration typed them and the operating
// system's reason where there is one; an empty detail means the text.
void ConsoleWarning(const ShortString<>& text, const std::string& detail = {});
[[noreturn]] void ConsoleError(const ShortString<>& text, const std::string& detail = {});
[[noreturn]] void ConsoleAbort(const ShortString<>& text, std::uint8_t exit_code);

// The program's log. When enabled, every operation appends one line (mark,
// time stamp, tag, text; at most 255 bytes, LF-ended) to the file; a log that
// cannot be created or written gives one console warning in the run, and the
// run goes on. Nothing that fails in here leaves a pending I/O error behind. The console parts happen
// whether or not the log is enabled.
class LogFile {
 public:
  // Opens the file for appending, creating it when it is missing, and writes
  // one empty line, all only when enabled. A file that can be neither opened
  // nor created gives one console warning; the object stays enabled.
  // spelling is file_name as the configuration typed it: the file is opened
  // and created by it, while warnings name file_name. Empty means file_name.
  LogFile(const ShortString<>& file_name, bool enabled, bool flush_each_line,
          const ShortString<>& spelling = {});
  virtual ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Logs the line and writes the text alone as a console line.
  virtual void Show(unsigned char mark, const ShortString<>& tag, const ShortString<>& text);
  // Logs the text alone and writes it as a console line.
  virtual void ShowPlain(const ShortString<>& text);
  // Logs the line; nothing on the console.
  virtual void Log(unsigned char mark, const ShortString<>& tag, const ShortString<>& text);
  // Logs "? stamp tag Warning: text"; console "Warning: text". detail is
  // for standard error, as for ConsoleWarning.
  virtual void Warning(const ShortString<>& tag, const ShortString<>& text, const std::string& detail = {});
  // Logs "! stamp tag Error: text" and shows "Error: text" (detail as for
  // ConsoleError); the run goes on: for an error that ends one inbox.
  virtual void ReportError(const ShortString<>& tag, const ShortString<>& text, const std::string& detail = {});
  // Logs "! stamp tag Error: text", closes the file; console "Error: text";
  // exit code 255.
  [[noreturn]] virtual void Error(const ShortString<>& tag, const ShortString<>& text,
                                  const std::string& detail = {});
  // Logs "! stamp " + tag + text, closes the file; console text; the exit code.
  [[noreturn]] virtual void Abort(const ShortString<>& tag, const ShortString<>& text,
                                  std::uint8_t exit_code);

 private:
  enum class After { kFlush, kClose };
  // Writes "mark stamp tag", between and text as one line, when enabled.
  void WriteEntry(unsigned char mark, const ShortString<>& tag, std::string_view between, const ShortString<>& text,
                  After after);
  // Writes one line when enabled and warns when it did not reach the file.
  void WriteFileLine(const ShortString<>& line, After after);
  // The warning about the log file itself, given once in a run.
  void WarnAboutFile(const ShortString<>& text, const std::string& detail);

  ShortString<> file_name_;
  ShortString<> spelling_;  // file_name_ as typed, for standard error
  platform::TextFile file_;
  bool flush_each_line_;
  bool enabled_;
  bool warned_ = false;
  ShortString<> line_;  // the line being written
};

}  // namespace qv
