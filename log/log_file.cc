#include "log/log_file.h"

#include <algorithm>
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "util/date_time.h"

namespace qv {

namespace {

constexpr std::size_t kStampLength = 18;  // "DD Mon YY HH:MM:SS"

bool SameSecond(const platform::LocalTime& a, const platform::LocalTime& b) {
  return a.second == b.second && a.minute == b.minute && a.hour == b.hour && a.day == b.day &&
         a.month == b.month && a.year == b.year;
}

// The stamp of a local time. Every line of a second has the same one: it is
// made once for each second that has lines.
std::string_view StampOf(const platform::LocalTime& now) {
  static bool known = false;
  static platform::LocalTime made_for;
  static char text[kStampLength];
  if (known && SameSecond(made_for, now)) return {text, kStampLength};
  PutTwoDigits(text, now.day);
  text[2] = ' ';
  const ShortString<> month = MonthName(now.month);
  std::copy_n(month.view().begin(), 3, text + 3);
  text[6] = ' ';
  PutTwoDigits(text + 7, YearToTwoDigits(now.year));
  text[9] = ' ';
  PutTwoDigits(text + 10, now.hour);
  text[12] = ':';
  PutTwoDigits(text + 13, now.minute);
  text[15] = ':';
  PutTwoDigits(text + 16, now.second);
  made_for = now;
  known = true;
  return {text, kStampLength};
}

// "Warning: " or "Error: " and the text on the console, and with detail on
// standard error.
void ConsoleComplaint(const char* kind, const ShortString<>& text, const std::string& detail) {
  platform::TheConsole().Write(kind);
  platform::TheConsole().WriteLine(text.view());
  platform::WriteDiagnostic(kind + (detail.empty() ? std::string(text.view()) : detail));
}

}  // namespace

ShortString<> LogTimeStamp() { return ShortString<>(StampOf(platform::Now())); }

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
  line_.Reserve();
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

void LogFile::WriteEntry(unsigned char mark, const ShortString<>& tag, std::string_view between,
                         const ShortString<>& text, After after) {
  if (!enabled_) return;
  // "m stamp tag", then between and the text, cut at 255 bytes as a whole.
  // One line is built at a time, in room kept from line to line.
  const char mark_text = static_cast<char>(mark);
  line_.AssignJoined({std::string_view(&mark_text, 1), " ", StampOf(platform::Now()), " ", tag.view(), between,
                      text.view()});
  WriteFileLine(line_, after);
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
  WriteEntry(mark, tag, " ", text, After::kFlush);
  platform::TheConsole().WriteLine(text.view());
}

void LogFile::ShowPlain(const ShortString<>& text) {
  WriteFileLine(text, After::kFlush);
  platform::TheConsole().WriteLine(text.view());
}

void LogFile::Log(unsigned char mark, const ShortString<>& tag, const ShortString<>& text) {
  WriteEntry(mark, tag, " ", text, After::kFlush);
}

void LogFile::Warning(const ShortString<>& tag, const ShortString<>& text, const std::string& detail) {
  WriteEntry('?', tag, " Warning: ", text, After::kFlush);
  ConsoleWarning(text, detail);
}

void LogFile::ReportError(const ShortString<>& tag, const ShortString<>& text, const std::string& detail) {
  WriteEntry('!', tag, " Error: ", text, After::kFlush);
  ConsoleComplaint("Error: ", text, detail);
}

void LogFile::Error(const ShortString<>& tag, const ShortString<>& text, const std::string& detail) {
  WriteEntry('!', tag, " Error: ", text, After::kClose);
  ConsoleError(text, detail);
}

void LogFile::Abort(const ShortString<>& tag, const ShortString<>& text, std::uint8_t exit_code) {
  WriteEntry('!', tag, "", text, After::kClose);
  ConsoleAbort(text, exit_code);
}

}  // namespace qv
