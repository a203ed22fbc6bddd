#pragma once

#include <string_view>

#include "app/relay_context.h"
#include "app/relay_settings.h"
#include "util/short_string.h"

namespace qv {

// The line up to, not including, its first ";", with every ch replaced by a
// blank.
ShortString<> CleanConfigLine(const ShortString<>& line, unsigned char ch);

// Where the configuration reader says what it left out. The reader ignores
// such lines in silence, as it must; a dry run wants to hear of them.
class ConfigDiagnostics {
 public:
  virtual ~ConfigDiagnostics() = default;
  // Line line_number (counted from 1) was ignored, or taken with something
  // lost: text is the line as the reader took it (cut to 255 bytes, comment
  // and tabs gone), why says what was lost and what the run does instead.
  virtual void Ignored(std::int32_t line_number, std::string_view text, std::string_view why) = 0;
};

// Takes configuration lines, one physical line at a time, into settings,
// which it first resets to the defaults. Values are taken as written;
// nothing is checked here. A diagnostics sink, when given, hears of every
// line or part of one that is ignored or cut; what is read is the same
// with or without it.
class ConfigParser {
 public:
  explicit ConfigParser(RelaySettings& settings, ConfigDiagnostics* diagnostics = nullptr);

  // Only the first 255 bytes of a line count. A line that does not start
  // with a keyword followed by a blank (or a tab) is ignored.
  void TakeLine(std::string_view line);

  // The keyword (as "TO", "NOT_TOUCH") of the first list that was offered a
  // line beyond kMaxListEntries, or nullptr. Such lines are dropped.
  const char* OverflowKeyword() const { return overflow_keyword_; }

 private:
  template <typename Entry>
  void Append(std::vector<Entry>& list, const Entry& entry, const char* keyword);
  // Tells the diagnostics sink, if any, why the line being taken lost something.
  void Report(std::string_view why);

  RelaySettings& settings_;
  ConfigDiagnostics* diagnostics_;
  const char* overflow_keyword_ = nullptr;
  std::int32_t line_number_ = 0;
  ShortString<> typed_line_;  // the line being taken, for the diagnostics
};

// Reads every line of the named file into parser. Answers 0, or the
// run-time error number of the open, read or close that failed.
[[nodiscard]] int ReadConfigFile(const ShortString<>& name, ConfigParser& parser);

// The text of the first check that the settings fail, in the order the
// relay makes them (a list that overflowed, then the settings themselves),
// or empty when they are usable. overflow_keyword as ConfigParser gives it.
ShortString<> SettingsProblem(const RelaySettings& settings, const char* overflow_keyword);

// Reads the configuration file named by argv[1] into context.Settings,
// creates context.Log, logs the start-up line and checks the settings.
// Returns only when the settings are usable; otherwise the program ends:
// no argument prints the usage (exit 0), a missing file an error (exit 255,
// no log), a file that cannot be opened or read a run-time error. A list
// keyword with more than kMaxListEntries lines and each failed check end
// with the log's Error (exit 255) after the start-up line, so that they
// reach the log; the overflow is reported before the checks.
void ReadConfig(int argc, const char* const* argv, RelayContext& context);

}  // namespace qv
