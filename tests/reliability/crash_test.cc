// Crash at any instant: the relay is killed while it moves an inbox, then
// every message must still be whole in the inbox or in its destination,
// every area must open and read again, and a second run must finish the move.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "tests/reliability/known_findings.h"
#include "tests/reliability/pair_param.h"
#include "tests/reliability/relay_process.h"
#include "tests/reliability/scenario.h"
#include "tests/support/temp_dir.h"

namespace qv::test {
namespace {

using CrashTest = PairTest;

// What the trials of one test ended with, printed at its end.
struct Tally {
  int Trials = 0;
  int Killed = 0;
  int Finished = 0;
  int Damaged = 0;  // trials that left a damaged or partial copy behind

  void Print(const char* what, const FormatPair& pair) const {
    std::printf("%s %s: %d trials, %d killed, %d finished before the kill, %d left a damaged copy\n",
                what, PairName(pair).c_str(), Trials, Killed, Finished, Damaged);
    PrintKnownFindings();
  }
};

// After the kill (or the end) of a trial: the state it left, then a second,
// undisturbed run that must end with 0 and leave every message moved. True
// when the kill left a damaged copy (counted, and failed unless known).
bool CheckTrial(const Scenario& scenario, const FormatPair& pair, const std::string& folder,
                const ProcessEnd& end, const std::string& trial) {
  const bool finished = end.Exited;
  if (finished) {
    EXPECT_EQ(end.Code, 0) << trial << ConsoleOf(folder + "/console.txt");
  } else {
    EXPECT_EQ(end.Signal, SIGKILL) << trial;
  }
  // Read on a copy: opening an area mends what a cut run left, and that is
  // for the second run to do.
  TempDir copy;
  std::filesystem::copy(folder, copy.path(), std::filesystem::copy_options::recursive);
  const Findings state = scenario.Check(copy.path(), 1, finished ? Moved::kAll : Moved::kAny);
  const bool damaged = std::any_of(state.begin(), state.end(),
                                   [](const FindingReport& f) { return f.Kind == Finding::kDamagedCopy; });
  const Findings after_kill = Unexpected(state, "crash", pair);
  EXPECT_TRUE(after_kill.empty()) << trial << " after the kill:\n" << after_kill;

  const ProcessEnd second = RunProgram(kRelay, {"relay.cfg"}, folder, folder + "/console2.txt");
  EXPECT_TRUE(second.Exited && second.Code == 0)
      << trial << " second run: " << second.Code << "\n" << ConsoleOf(folder + "/console2.txt");
  Findings checked = scenario.CheckStructure(folder);
  const Findings contents = scenario.Check(folder, 1, Moved::kAll);
  checked.insert(checked.end(), contents.begin(), contents.end());
  const Findings after_second = Unexpected(checked, "crash", pair);
  EXPECT_TRUE(after_second.empty()) << trial << " after the second run:\n" << after_second << "log:\n" << LogOf(folder);
  return damaged;
}

TEST_P(CrashTest, KillAfterARandomDelay) {
  const FormatPair pair = GetParam();
  const unsigned long seed = HarnessSeed("crash, random delay");
  const long trials = EnvCount("QV_RELIAB_CRASH_TRIALS", 3);
  Scenario scenario(pair, static_cast<int>(EnvCount("QV_RELIAB_MESSAGES", 200)), seed);

  // The reference run also sets the range of the delays: up to a little more
  // than one whole run takes, so that kills fall everywhere in it.
  TempDir reference;
  scenario.Prepare(reference.path());
  const Findings problems = scenario.RunReference(reference.path());
  ASSERT_TRUE(problems.empty()) << problems;
  long range_us = std::max<long>(1, scenario.ReferenceMicroseconds() * 6 / 5);

  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  Tally tally;
  for (long t = 0; t < trials; ++t) {
    const long delay_us = std::uniform_int_distribution<long>(0, range_us)(random);
    TempDir dir;
    scenario.Prepare(dir.path());
    const pid_t pid = StartProgram(kRelay, {"relay.cfg"}, dir.path(), dir.Join("console.txt"));
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    kill(pid, SIGKILL);
    const ProcessEnd end = WaitProgram(pid);
    ++tally.Trials;
    ++(end.Exited ? tally.Finished : tally.Killed);
    // A run that ended before the delay is shorter than it: later delays
    // stay below, so that the kills keep falling inside runs.
    if (end.Exited) range_us = std::max<long>(1, delay_us);
    tally.Damaged += CheckTrial(scenario, pair, dir.path(), end,
                                "seed " + std::to_string(seed) + " trial " + std::to_string(t) + " delay " +
                                    std::to_string(delay_us) + "us");
  }
  tally.Print("crash, random delay", pair);
}

TEST_P(CrashTest, KillAtEachWrite) {
  const FormatPair pair = GetParam();
  const unsigned long seed = HarnessSeed("crash, k-th write");
  Scenario scenario(pair, static_cast<int>(EnvCount("QV_RELIAB_SWEEP_MESSAGES", 6)), seed);

  // An undisturbed run through the same seam counts the writes to sweep.
  TempDir reference;
  scenario.Prepare(reference.path());
  const std::string trace = reference.Join("trace.txt");
  const Findings problems = scenario.RunReference(reference.path(), kFaultRelay, {"none", "wt", "0", trace});
  ASSERT_TRUE(problems.empty()) << problems;
  std::ifstream in(trace);
  long writes = 0;
  for (std::string line; std::getline(in, line);) ++writes;
  ASSERT_GT(writes, 0);

  Tally tally;
  for (long k = 1; k <= writes; ++k) {
    TempDir dir;
    scenario.Prepare(dir.path());
    const ProcessEnd end = RunProgram(kFaultRelay, {"kill", "wt", std::to_string(k), "-", "relay.cfg"},
                                      dir.path(), dir.Join("console.txt"));
    ++tally.Trials;
    ++(end.Exited ? tally.Finished : tally.Killed);
    EXPECT_FALSE(end.Exited) << "write " << k << " of " << writes << " was not reached";
    tally.Damaged += CheckTrial(scenario, pair, dir.path(), end,
                                "seed " + std::to_string(seed) + " kill at write " + std::to_string(k));
  }
  tally.Print("crash, k-th write", pair);
}

INSTANTIATE_TEST_SUITE_P(Pairs, CrashTest, testing::ValuesIn(AllFormatPairs()), PairParamName);

}  // namespace
}  // namespace qv::test
