#pragma once

#include <string_view>

#include "app/relay_context.h"
#include "app/relay_settings.h"
#include "util/short_string.h"

namespace qv {

// The line up to, not including, its first ";", with every ch replaced by a
// blank.
ShortString<> CleanConfigLine(const ShortString<>& line, unsigned char ch);

// Takes configuration lines, one physical line at a time, into settings,
// which it first resets to the defaults. Values are taken as written;
// nothing is checked here.
class ConfigParser {
 public:
  explicit ConfigParser(RelaySettings& settings);

  // Only the first 255 bytes of a line count. A line that does not start
  // with a keyword followed by a blank (or a tab) is ignored.
  void TakeLine(std::string_view line);

  // The keyword (as "TO", "NOT_TOUCH") of the first list that was offered a
  // line beyond kMaxListEntries, or nullptr. Such lines are dropped.
  const char* OverflowKeyword() const { return overflow_keyword_; }

 private:
  template <typename Entry>
  void Append(std::vector<Entry>& list, const Entry& entry, const char* keyword);

  RelaySettings& settings_;
  const char* overflow_keyword_ = nullptr;
};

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
