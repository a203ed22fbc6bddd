#pragma once

#include <array>
#include <cstdio>
#include <map>
#include <string>

#include "tests/reliability/scenario.h"

namespace qv::test {

// Faults the harnesses find today in code that is being reworked elsewhere.
// A finding listed here is printed (as "KNOWN FINDING") and counted, but
// does not fail its test; delete the entry when the fix lands and the
// harness holds the line from then on. Nothing else is tolerated.
struct KnownFinding {
  const char* Harness;  // "crash", "failing-writes", "concurrent"
  char Inbox;           // the pair it shows in; '*' for any format
  char Dest;
  Finding Kind;
  const char* Point;  // where the fault was injected ("inbox s": a seek on an
                      // inbox file); "" for any point
  const char* Detail;  // a text the finding's detail contains; "" for any
  const char* What;
};

inline constexpr std::array<KnownFinding, 0> kKnownFindings{};

// How often each listed finding was seen since the last PrintKnownFindings.
inline std::map<std::string, int>& KnownFindingCounts() {
  static std::map<std::string, int> counts;
  return counts;
}

// Prints the counts (one line per kind, with the first detail seen) and
// starts them again.
inline void PrintKnownFindings() {
  for (const auto& [what, count] : KnownFindingCounts()) std::printf("KNOWN FINDING x%d: %s\n", count, what.c_str());
  KnownFindingCounts().clear();
}

// The findings that no entry lists; the listed ones are counted.
inline Findings Unexpected(const Findings& findings, const char* harness, const FormatPair& pair,
                           const std::string& point = "") {
  Findings unexpected;
  for (const FindingReport& finding : findings) {
    bool known = false;
    for (const KnownFinding& entry : kKnownFindings) {
      known = known || (std::string(entry.Harness) == harness &&
                        (entry.Inbox == '*' || entry.Inbox == pair.Inbox) &&
                        (entry.Dest == '*' || entry.Dest == pair.Dest) && entry.Kind == finding.Kind &&
                        point.rfind(entry.Point, 0) == 0 &&
                        finding.Detail.find(entry.Detail) != std::string::npos);
    }
    if (known) {
      ++KnownFindingCounts()[std::string(harness) + " " + PairName(pair) + ": " + FindingName(finding.Kind)];
    } else {
      unexpected.push_back(finding);
    }
  }
  return unexpected;
}

}  // namespace qv::test
