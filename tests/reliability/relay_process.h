#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qv::test {

// How a relay process ended.
struct ProcessEnd {
  bool Exited = false;  // by exit (Code) rather than by a signal (Signal)
  int Code = -1;
  int Signal = 0;
};

// Starts program with args in folder, its standard output and error going
// to the file out (created anew). Returns the process id.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& folder, const std::string& out);
ProcessEnd WaitProgram(pid_t pid);
ProcessEnd RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& folder, const std::string& out);

// The shipped relay and the one with a fault plan (fault_relay/).
inline const std::string kRelay = QV_RELAY_PATH;
inline const std::string kFaultRelay = QV_FAULT_RELAY_PATH;

// Seeds and counts for the harnesses: the environment variable when set
// (the long run by hand sets them), otherwise the small value for CI.
long EnvCount(const char* name, long fallback);
// QV_RELIAB_SEED when set, otherwise a fresh one; printed either way so a
// failing trial can be replayed.
unsigned long HarnessSeed(const char* harness);

}  // namespace qv::test
