// The relay with a fault plan for its disk files, for the reliability tests.
// The shipped program reads nothing but its configuration; this one takes
// the plan from its first arguments:
//   qv_fault_relay <none|kill|fail|record> <ops> <k> <trace file or -> configname
// ops is any of the letters w (write), s (seek), t (truncate), y (sync) of
// the disk files, u (unlink of any file), i (write to the last-MSGID file)
// and y also for the sync of a directory; k
// counts the chosen operations from 1 (0: never). The trace file
// gets one line per counted operation ("n op name"); with "-" none is kept.
// record strikes nothing and writes the journal of every change to files
// and directories (journal.h) into the trace file instead. The letter n
// among ops leaves every sync out (each succeeds and does nothing).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/relay.h"
#include "tests/reliability/fault_relay/fault_file.h"
#include "tests/reliability/fault_relay/journal.h"

int main(int argc, char** argv) {
  using qv::test::FaultAction;
  if (argc < 5) {
    std::fprintf(stderr, "usage: qv_fault_relay <none|kill|fail> <ops> <k> <trace|-> [configname]\n");
    return 2;
  }
  qv::test::FaultPlan& plan = qv::test::TheFaultPlan();
  const std::string action = argv[1];
  plan.Action = action == "kill"     ? FaultAction::kKill
                : action == "fail"   ? FaultAction::kFail
                : action == "record" ? FaultAction::kRecord
                                     : FaultAction::kNone;
  const std::string ops = argv[2];
  plan.CountWrites = ops.find('w') != std::string::npos;
  plan.CountSeeks = ops.find('s') != std::string::npos;
  plan.CountTruncates = ops.find('t') != std::string::npos;
  plan.CountUnlinks = ops.find('u') != std::string::npos;
  plan.CountMsgIdWrites = ops.find('i') != std::string::npos;
  plan.CountSyncs = ops.find('y') != std::string::npos;
  plan.NoSyncs = ops.find('n') != std::string::npos;
  plan.At = std::strtoll(argv[3], nullptr, 10);
  if (plan.Action == FaultAction::kRecord) {
    std::FILE* journal = std::fopen(argv[4], "wb");
    if (journal == nullptr) return 2;
    qv::test::OpenJournal(journal);
  } else if (std::strcmp(argv[4], "-") != 0) {
    plan.Trace = std::fopen(argv[4], "w");
    if (plan.Trace == nullptr) return 2;
    // Flushed by the exit of every end of the program, run-time errors included.
    std::atexit([] { std::fclose(qv::test::TheFaultPlan().Trace); });
  }
  // The relay sees its usual argument list: the program name, then the rest.
  argv[4] = argv[0];
  qv::RunRelay(argc - 4, argv + 4, qv::test::InstallFaultFactories);
}
