#include "log/log_file.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "util/date_time.h"

namespace qv {

namespace {

// "m stamp tag" followed by what the operation puts after the tag.
ShortString<> LinePrefix(unsigned char mark, const ShortString<>& tag) {
  ShortString<> line;
  line.Append(mark);
  line += " ";
  line += LogTimeStamp();
  line += " ";
  line += tag;
  return line;
}

// "Warning: " or "Error: " and the text on the console, and with detail on
// standard error.
void ConsoleComplaint(const char* kind, const ShortString<>& text, const std::string& detail) {
  platform::TheConsole().Write(kind);
  platform::TheConsole().WriteLine(text.view());
  platform::WriteDiagnostic(kind + (detail.empty() ? std::string(text.view()) : detail));
}

}  // namespace

ShortString<> LogTimeStamp() {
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

void ConsoleWarning(const ShortString<>& text, const std::string& detail) {
  ConsoleComplaint("Warning: ", text, detail);
}

void ConsoleError(const ShortString<>& text, const std::string& detail) {
  ConsoleComplaint("Error: ", text, detail);
  platform::EndProgram(255);
}

void ConsoleAbort(const ShortString<>& text, std::uint8_t exit_code) {
  platform::TheConsole().WriteLine(text.view());
  platform::EndProgram(exit_code);
}

LogFile::LogFile(const ShortString<>& file_name, bool enabled, bool flush_each_line,
                 const ShortString<>& spelling)
    : file_name_(file_name),
      spelling_(spelling.empty() ? file_name : spelling),
      flush_each_line_(flush_each_line),
      enabled_(enabled) {
  if (!enabled_) return;
  // The log is a file the operator names, and may point elsewhere by a link.
  platform::ClearLastOsError();
  if (file_.OpenAppend(spelling_.view(), platform::WriteLinks::kFollow) != 0 &&
      file_.Create(spelling_.view(), platform::WriteLinks::kFollow) != 0) {
    WarnAboutFile("Unable to create file \"" + file_name_ + "\"",
                  "Unable to create file \"" + std::string(spelling_.view()) + "\"");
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

void LogFile::WriteFileLine(const ShortString<>& line, After after) {
  if (!enabled_) return;
  platform::SetPendingIoError(0);
  platform::ClearLastOsError();
  bool written = false;
  if (file_.IsOpen()) {
    written = file_.WriteLine(line.view()) == 0;
    // The line has reached the file only once it left the buffer.
    if (after == After::kClose) {
      written = file_.Close() == 0 && written;
    } else if (flush_each_line_) {
      written = file_.Flush() == 0 && written;
    }
  }
  platform::SetPendingIoError(0);
  if (!written) {
    WarnAboutFile("Unable to write to file " + file_name_, "Unable to write to file " + std::string(spelling_.view()));
  }
}

// One warning tells the operator; repeating it for every line would bury
// the rest of the console.
void LogFile::WarnAboutFile(const ShortString<>& text, const std::string& detail) {
  if (warned_) return;
  warned_ = true;
  const int reason = platform::LastOsError();
  ConsoleWarning(text, reason != 0 ? detail + ": " + platform::OsErrorText(reason) : detail);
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

void LogFile::Warning(const ShortString<>& tag, const ShortString<>& text, const std::string& detail) {
  WriteFileLine(LinePrefix('?', tag) + " Warning: " + text, After::kFlush);
  ConsoleWarning(text, detail);
}

void LogFile::ReportError(const ShortString<>& tag, const ShortString<>& text, const std::string& detail) {
  WriteFileLine(LinePrefix('!', tag) + " Error: " + text, After::kFlush);
  ConsoleComplaint("Error: ", text, detail);
}

void LogFile::Error(const ShortString<>& tag, const ShortString<>& text, const std::string& detail) {
  WriteFileLine(LinePrefix('!', tag) + " Error: " + text, After::kClose);
  ConsoleError(text, detail);
}

void LogFile::Abort(const ShortString<>& tag, const ShortString<>& text, std::uint8_t exit_code) {
  WriteFileLine(LinePrefix('!', tag) + text, After::kClose);
  ConsoleAbort(text, exit_code);
}

}  // namespace qv
