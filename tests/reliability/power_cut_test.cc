// A power cut at any point of a move: the relay's changes to files and
// directories are recorded (qv_fault_relay record), every disk state a cut
// may leave is built by the model of power_cut.h, and on each the check must
// find every message whole in the inbox or in its destination, and so must
// it after the next run of the relay there, which must end with 0. With the syncs left out (a
// switch of qv_fault_relay alone) some pair must lose messages: that shows
// the model can see what the syncs prevent.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <string>

#include "tests/reliability/pair_param.h"
#include "tests/reliability/power_cut.h"
#include "tests/reliability/relay_process.h"
#include "tests/reliability/scenario.h"
#include "tests/support/temp_dir.h"

namespace qv::test {
namespace {

using PowerCutTest = PairTest;

// What the cuts of one pair came to.
struct CutTally {
  std::size_t CutPoints = 0;
  std::size_t States = 0;
  std::size_t Syncs = 0;          // in the recorded run
  int LostAtCut = 0;              // messages neither in the inbox nor in a destination
  int StatesLosing = 0;
  int LostAfterNextRun = 0;
  int DamagedCopies = 0;          // extra copies that are not whole; the original is kept
  int NextRunsFailed = 0;
  Findings Problems;              // anything else, with the cut that gave it

  void Print(const char* what, const FormatPair& pair) const {
    std::printf("power cut%s %s: %zu cut points, %zu disk states, %zu syncs; %d messages lost at a cut "
                "(%d states), %d after the next run; %d damaged extra copies, %d next runs failed\n",
                what, PairName(pair).c_str(), CutPoints, States, Syncs, LostAtCut, StatesLosing,
                LostAfterNextRun, DamagedCopies, NextRunsFailed);
  }
};

int Count(const Findings& findings, Finding kind) {
  int n = 0;
  for (const FindingReport& f : findings) n += f.Kind == kind;
  return n;
}

// Everything but lost messages and damaged extra copies, which are counted.
void Keep(const Findings& findings, const std::string& where, Findings& problems) {
  for (const FindingReport& f : findings) {
    if (f.Kind != Finding::kLost && f.Kind != Finding::kDamagedCopy) problems.push_back({f.Kind, where + f.Detail});
  }
}

// Records one move of the scenario's inbox, then tries every state of every
// cut point. syncs false: the relay with its syncs left out.
CutTally SweepCuts(const FormatPair& pair, int messages, unsigned long seed, bool syncs) {
  CutTally tally;
  Scenario scenario(pair, messages, seed);
  TempDir reference;
  scenario.Prepare(reference.path());
  const Findings reference_problems = scenario.RunReference(reference.path());
  EXPECT_TRUE(reference_problems.empty()) << reference_problems;

  TempDir recorded;
  TempDir outside;
  scenario.Prepare(recorded.path());
  PowerCutModel model(recorded.path(), {"relay.log"});
  const std::string journal = outside.Join("journal");
  const ProcessEnd end = RunProgram(kFaultRelay, {"record", syncs ? "-" : "n", "0", journal, "relay.cfg"},
                                    recorded.path(), outside.Join("console.txt"));
  EXPECT_TRUE(end.Exited && end.Code == 0) << ConsoleOf(outside.Join("console.txt"));
  EXPECT_TRUE(model.Load(journal));
  tally.Syncs = model.Syncs();

  // Each message may have one copy more than itself in flight: a copy
  // synced before a kill that the cut took back.
  const int in_flight = messages;
  std::set<std::uint64_t> seen;
  for (std::size_t k = 0; k <= model.Changes(); ++k) {
    ++tally.CutPoints;
    for (const PowerCutModel::DiskState& state : model.StatesAt(k, seen)) {
      ++tally.States;
      const std::string where = "seed " + std::to_string(seed) + " cut " + std::to_string(k) + ": ";
      TempDir dir;
      PowerCutModel::Materialize(state, dir.path());
      const Findings at_cut = scenario.Check(dir.path(), in_flight, Moved::kAny);
      const int lost = Count(at_cut, Finding::kLost);
      tally.LostAtCut += lost;
      tally.StatesLosing += lost > 0;
      tally.DamagedCopies += Count(at_cut, Finding::kDamagedCopy);
      Keep(at_cut, where + "at the cut, ", tally.Problems);

      const ProcessEnd next = RunProgram(kRelay, {"relay.cfg"}, dir.path(), dir.Join("console2.txt"));
      if (!next.Exited || next.Code != 0) {
        ++tally.NextRunsFailed;
        tally.Problems.push_back({Finding::kWrongEnd, where + "next run: " + std::to_string(next.Code) + " " +
                                                          ConsoleOf(dir.Join("console2.txt"))});
      }
      const Findings after = scenario.Check(dir.path(), in_flight, Moved::kUnlessCopied);
      tally.LostAfterNextRun += Count(after, Finding::kLost);
      Keep(after, where + "after the next run, ", tally.Problems);
    }
  }
  return tally;
}

// The states are many and short-lived, and their syncs are the model's
// business, not the disk's: on a memory file system when there is one and
// the caller named no other place.
void UseMemoryTempDirs() {
  if (PathExists("/dev/shm")) setenv("TMPDIR", "/dev/shm", 0);
}

TEST_P(PowerCutTest, NoCutLosesAMessage) {
  UseMemoryTempDirs();
  const FormatPair pair = GetParam();
  const unsigned long seed = HarnessSeed("power cut");
  const CutTally tally = SweepCuts(pair, static_cast<int>(EnvCount("QV_RELIAB_POWERCUT_MESSAGES", 3)), seed, true);
  tally.Print("", pair);
  EXPECT_GT(tally.Syncs, 0u);
  EXPECT_EQ(tally.LostAtCut, 0);
  EXPECT_EQ(tally.LostAfterNextRun, 0);
  // A next run that fails on what a cut left fails every run after it the
  // same way: the node is stuck, which is as bad as a lost message.
  EXPECT_EQ(tally.NextRunsFailed, 0);
  // Other damage that loses nothing is counted, not failed: a damaged extra
  // copy, or a message whose bytes a cut kept only in part, which the scan
  // passes over.
  if (!tally.Problems.empty()) {
    std::printf("power cut %s: %zu findings that lose nothing, the first:\n  %s: %s\n", PairName(pair).c_str(),
                tally.Problems.size(), FindingName(tally.Problems.front().Kind),
                tally.Problems.front().Detail.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, PowerCutTest, testing::ValuesIn(AllFormatPairs()), PairParamName);

// The model sees what the syncs prevent: without them some pair loses mail.
TEST(PowerCutSelfTest, WithoutSyncsSomePairLosesMessages) {
  UseMemoryTempDirs();
  const unsigned long seed = HarnessSeed("power cut without syncs");
  // CI stops at the first pair that loses; the long run sweeps them all.
  const long enough = EnvCount("QV_RELIAB_POWERCUT_LOSING_PAIRS", 1);
  int losing_pairs = 0;
  for (const FormatPair& pair : AllFormatPairs()) {
    if (!MissingFormat(pair).empty()) continue;
    if (losing_pairs >= enough) break;
    const CutTally tally = SweepCuts(pair, static_cast<int>(EnvCount("QV_RELIAB_POWERCUT_MESSAGES", 2)), seed, false);
    tally.Print(" without syncs", pair);
    EXPECT_EQ(tally.Syncs, 0u);
    losing_pairs += tally.LostAtCut > 0;
  }
  EXPECT_GT(losing_pairs, 0);
}

}  // namespace
}  // namespace qv::test
