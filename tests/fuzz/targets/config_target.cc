/*
 * Feeds arbitrary bytes line by line to one parser, so each line acts on the settings that earlier
 * lines left, then matches those settings against three fixed headers. Match results are ignored:
 * a run fails by crashing or hanging, not by a wrong answer.
 */
#include <string_view>

#include "app/config_reader.h"
#include "app/relay_settings.h"
#include "app/rules.h"
#include "log/log_file.h"
#include "tests/fuzz/targets/fuzz_targets.h"

namespace qv::fuzz {

namespace {

ScannedHeader Header(const char* from, const char* to, const char* subject, FtnAddress orig,
                     FtnAddress dest) {
  ScannedHeader header;
  header.From = from;
  header.To = to;
  header.Subject = subject;
  header.Orig = orig;
  header.Dest = dest;
  return header;
}

}  // namespace

int FuzzConfigReader(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  RelaySettings settings;
  ConfigParser parser(settings);
  std::size_t start = 0;
  while (start < input.size()) {
    // Without another LF the line runs to the end of the input, and start becomes size + 1, which
    // ends the loop. "a\n\nb" gives "a", "" and "b".
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    std::string_view line = input.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    parser.TakeLine(line);
    start = end + 1;
  }

  // The rules the lines made, as the scan asks them; the log is off.
  LogFile log(ShortString<>(), false, false);
  const ScannedHeader headers[] = {
      Header("SYSOP", "ALL", "RE: TEST", {2, 5030, 9, 0}, {2, 5030, 7, 1}),
      Header("", "", "", {0, 0, 0, 0}, {-1, -1, -1, -1}),
      Header("A*?B", "?", "*", {32767, -32768, 255, 65}, {1, 2, 3, 4}),
  };
  for (const ScannedHeader& header : headers) {
    MatchResult result;
    MatchRules(header, settings, log, result);
  }
  return 0;
}

}  // namespace qv::fuzz
