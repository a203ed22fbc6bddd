// The relay with a fault plan for its disk files, for the reliability tests.
// The shipped program reads nothing but its configuration; this one takes
// the plan from its first arguments:
//   qv_fault_relay <none|kill|fail> <ops> <k> <trace file or -> configname
// ops is any of the letters w (write), s (seek), t (truncate) of the disk
// files, u (unlink of any file) and i (write to the last-MSGID file); k
// counts the chosen operations from 1 (0: never). The trace file
// gets one line per counted operation ("n op name"); with "-" none is kept.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/relay.h"
#include "tests/reliability/fault_relay/fault_file.h"

int main(int argc, char** argv) {
  using qv::test::FaultAction;
  if (argc < 5) {
    std::fprintf(stderr, "usage: qv_fault_relay <none|kill|fail> <ops> <k> <trace|-> [configname]\n");
    return 2;
  }
  qv::test::FaultPlan& plan = qv::test::TheFaultPlan();
  const std::string action = argv[1];
  plan.Action = action == "kill" ? FaultAction::kKill : action == "fail" ? FaultAction::kFail : FaultAction::kNone;
  const std::string ops = argv[2];
  plan.CountWrites = ops.find('w') != std::string::npos;
  plan.CountSeeks = ops.find('s') != std::string::npos;
  plan.CountTruncates = ops.find('t') != std::string::npos;
  plan.CountUnlinks = ops.find('u') != std::string::npos;
  plan.CountMsgIdWrites = ops.find('i') != std::string::npos;
  plan.At = std::strtoll(argv[3], nullptr, 10);
  if (std::strcmp(argv[4], "-") != 0) {
    plan.Trace = std::fopen(argv[4], "w");
    if (plan.Trace == nullptr) return 2;
    // Flushed by the exit of every end of the program, run-time errors included.
    std::atexit([] { std::fclose(qv::test::TheFaultPlan().Trace); });
  }
  // The relay sees its usual argument list: the program name, then the rest.
  argv[4] = argv[0];
  qv::RunRelay(argc - 4, argv + 4, qv::test::InstallFaultFactories);
}
