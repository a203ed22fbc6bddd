/*
 * Writes the run's log lines and the console text that goes with them. The public operations build
 * a line, mostly through LinePrefix, and pass it to WriteFileLine, which alone reports a failed
 * write; the console part follows. Error and Abort close the file first, because the console
 * functions they end in do not return.
 */
#include "log/log_file.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/process.h"
#include "util/date_time.h"

namespace qv {

namespace {

// "m stamp tag" followed by what the operation puts after the tag.
ShortString<> LinePrefix(unsigned char mark, const ShortString<>& tag) {
  // Mark, stamp and the three spaces take 21 bytes, the stamp being 18 long. Those and the tag
  // come off the 255 bytes of a line, so a long text can be cut in the file while the console gets
  // it whole.
  ShortString<> line;
  line.Append(mark);
  line += " ";
  line += LogTimeStamp();
  line += " ";
  line += tag;
  return line;
}

}  // namespace

ShortString<> LogTimeStamp() {
  // The clock is read once, so the date and the time cannot come from different sides of midnight.
  const platform::LocalTime now = platform::Now();
  ShortString<> stamp = TwoDigits(now.day);
  stamp += " ";
  stamp += MonthName(now.month);
  stamp += " ";
  stamp += TwoDigits(YearToTwoDigits(now.year));
  stamp += " ";
  stamp += TwoDigits(now.hour);
  stamp += ":";
  stamp += TwoDigits(now.minute);
  stamp += ":";
  stamp += TwoDigits(now.second);
  return stamp;
}

void ConsoleWarning(const ShortString<>& text) {
  platform::TheConsole().Write("Warning: ");
  platform::TheConsole().WriteLine(text.view());
}

void ConsoleError(const ShortString<>& text) {
  platform::TheConsole().Write("Error: ");
  platform::TheConsole().WriteLine(text.view());
  platform::EndProgram(255);
}

void ConsoleAbort(const ShortString<>& text, std::uint8_t exit_code) {
  platform::TheConsole().WriteLine(text.view());
  platform::EndProgram(exit_code);
}

LogFile::LogFile(const ShortString<>& file_name, bool enabled, bool flush_each_line,
                 const ShortString<>& spelling)
    : file_name_(file_name), flush_each_line_(flush_each_line), enabled_(enabled) {
  if (!enabled_) return;
  // The log is a file the operator names, and may point elsewhere by a link.
  const std::string_view name = spelling.empty() ? file_name_.view() : spelling.view();
  // Appending is tried first, and Create runs only when that fails, so the entries of earlier runs
  // are kept.
  if (file_.OpenAppend(name, platform::WriteLinks::kFollow) != 0 &&
      file_.Create(name, platform::WriteLinks::kFollow) != 0) {
    ConsoleWarning("Unable to create file \"" + file_name_ + "\"");
  }
  // Each run's entries start after an empty line.
  if (file_.IsOpen()) {
    (void)file_.WriteLine("");
    if (flush_each_line_) (void)file_.Flush();
  }
  platform::SetPendingIoError(0);
}

LogFile::~LogFile() {
  if (enabled_) file_.Close();
  platform::SetPendingIoError(0);
}

// A file that is not open leaves written false, so an enabled log that could not be opened warns
// again for every line.
void LogFile::WriteFileLine(const ShortString<>& line, After after) {
  if (!enabled_) return;
  platform::SetPendingIoError(0);
  bool written = false;
  if (file_.IsOpen()) {
    written = file_.WriteLine(line.view()) == 0;
    // The line has reached the file only once it left the buffer.
    if (after == After::kClose) {
      // Close stands before "&& written" so that it runs even when the write failed; Flush below
      // is placed so for the same reason.
      written = file_.Close() == 0 && written;
    } else if (flush_each_line_) {
      written = file_.Flush() == 0 && written;
    }
  }
  platform::SetPendingIoError(0);
  if (!written) ConsoleWarning("Unable to write to file " + file_name_);
}

void LogFile::Show(unsigned char mark, const ShortString<>& tag, const ShortString<>& text) {
  WriteFileLine(LinePrefix(mark, tag) + " " + text, After::kFlush);
  platform::TheConsole().WriteLine(text.view());
}

void LogFile::ShowPlain(const ShortString<>& text) {
  WriteFileLine(text, After::kFlush);
  platform::TheConsole().WriteLine(text.view());
}

void LogFile::Log(unsigned char mark, const ShortString<>& tag, const ShortString<>& text) {
  WriteFileLine(LinePrefix(mark, tag) + " " + text, After::kFlush);
}

void LogFile::Warning(const ShortString<>& tag, const ShortString<>& text) {
  WriteFileLine(LinePrefix('?', tag) + " Warning: " + text, After::kFlush);
  ConsoleWarning(text);
}

// With the log disabled nothing is written, but the program still ends with exit code 255.
void LogFile::Error(const ShortString<>& tag, const ShortString<>& text) {
  WriteFileLine(LinePrefix('!', tag) + " Error: " + text, After::kClose);
  ConsoleError(text);
}

void LogFile::Abort(const ShortString<>& tag, const ShortString<>& text, std::uint8_t exit_code) {
  WriteFileLine(LinePrefix('!', tag) + text, After::kClose);
  ConsoleAbort(text, exit_code);
}

}  // namespace qv
