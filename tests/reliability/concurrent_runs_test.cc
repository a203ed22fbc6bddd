// Two runs at once: several relays started together on the same inbox and
// destinations. Each must finish or stop at an area another run holds, and
// afterwards no message may be lost or copied twice and every area must read.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/reliability/known_findings.h"
#include "tests/reliability/pair_param.h"
#include "tests/reliability/relay_process.h"
#include "tests/reliability/scenario.h"
#include "tests/support/temp_dir.h"

namespace qv::test {
namespace {

using ConcurrentRunsTest = PairTest;

// An end a run may have while another holds an area it needs.
bool AcceptableEnd(const ProcessEnd& end, const std::string& console) {
  if (!end.Exited) return false;
  if (end.Code == 0) return true;
  return end.Code == 255 && (console.find("Error: unable to open messagebase - ") != std::string::npos ||
                             console.find("Error: unable to open destination messagebase - ") != std::string::npos);
}

// The console's "Error: " line, or an empty text.
std::string ErrorLine(const std::string& console) {
  const std::size_t at = console.find("Error: ");
  if (at == std::string::npos) return {};
  return console.substr(at, console.find('\n', at) - at);
}

TEST_P(ConcurrentRunsTest, TwoAndFourRunsOnOneInbox) {
  const FormatPair pair = GetParam();
  const unsigned long seed = HarnessSeed("concurrent runs");
  const long trials = EnvCount("QV_RELIAB_CONCURRENT_TRIALS", 4);
  Scenario scenario(pair, static_cast<int>(EnvCount("QV_RELIAB_CONCURRENT_MESSAGES", 60)), seed);
  TempDir reference;
  scenario.Prepare(reference.path());
  const Findings problems = scenario.RunReference(reference.path());
  ASSERT_TRUE(problems.empty()) << problems;

  for (const int runs : {2, 4}) {
    std::map<std::string, int> ends;  // how the runs ended, by kind
    for (long t = 0; t < trials; ++t) {
      const std::string trial = "seed " + std::to_string(seed) + ", " + std::to_string(runs) + " runs, trial " +
                                std::to_string(t);
      TempDir dir;
      scenario.Prepare(dir.path());
      std::vector<pid_t> pids;
      for (int i = 0; i < runs; ++i) {
        pids.push_back(StartProgram(kRelay, {"relay.cfg"}, dir.path(), dir.Join("console" + std::to_string(i) + ".txt")));
      }
      Findings findings;
      for (int i = 0; i < runs; ++i) {
        const ProcessEnd end = WaitProgram(pids[static_cast<std::size_t>(i)]);
        const std::string console = ConsoleOf(dir.Join("console" + std::to_string(i) + ".txt"));
        const bool acceptable = AcceptableEnd(end, console);
        ++ends["exit " + std::to_string(end.Code) + " " + ErrorLine(console)];
        if (!acceptable) {
          findings.push_back({Finding::kWrongEnd, "run " + std::to_string(i) + " exit " + std::to_string(end.Code) +
                                                      " signal " + std::to_string(end.Signal) + ": " + console});
        }
      }
      const Findings state = scenario.Check(dir.path(), 0, Moved::kAny);
      findings.insert(findings.end(), state.begin(), state.end());
      const Findings unexpected = Unexpected(findings, "concurrent", pair);
      EXPECT_TRUE(unexpected.empty()) << trial << ":\n" << unexpected;

      // What a run that stopped left behind, the next one moves.
      const ProcessEnd last = RunProgram(kRelay, {"relay.cfg"}, dir.path(), dir.Join("console_last.txt"));
      Findings after = scenario.Check(dir.path(), 0, Moved::kAll);
      if (!last.Exited || last.Code != 0) after.push_back({Finding::kWrongEnd, "the run after them failed"});
      const Findings unexpected_after = Unexpected(after, "concurrent", pair);
      EXPECT_TRUE(unexpected_after.empty()) << trial << ", after one more run:\n" << unexpected_after;
    }
    std::printf("concurrent %s, %d runs: %ld trials;", PairName(pair).c_str(), runs, trials);
    for (const auto& [end, count] : ends) std::printf(" %s: %d;", end.c_str(), count);
    std::printf("\n");
    PrintKnownFindings();
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, ConcurrentRunsTest, testing::ValuesIn(AllFormatPairs()), PairParamName);

}  // namespace
}  // namespace qv::test
