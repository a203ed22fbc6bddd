/*
 * Runs a program as a child process and reports how it ended, and reads the harness settings from
 * the environment. RunProgram chains StartProgram and WaitProgram; a caller that must act while
 * the child runs uses the two apart and then owes the wait, which also reaps the child.
 */
#include "tests/reliability/relay_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace qv::test {

pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& folder, const std::string& out) {
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Opened before chdir, so a relative out is taken from the caller's folder, whereas a relative
    // program path is looked up in folder.
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit skips the exit handlers and the unflushed stdio buffers that fork copied from the
    // parent.
    if (fd < 0 || chdir(folder.c_str()) != 0) _exit(126);
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
    execv(program.c_str(), argv.data());
    // The console file is where a harness looks when a run ends wrongly.
    dprintf(1, "cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    _exit(127);
  }
  return pid;
}

ProcessEnd WaitProgram(pid_t pid) {
  ProcessEnd end;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // An interrupted wait is repeated; any other error returns the defaults, neither exited nor
    // signalled, with Code -1.
    if (errno != EINTR) return end;
  }
  if (WIFEXITED(status)) {
    end.Exited = true;
    end.Code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.Signal = WTERMSIG(status);
  }
  return end;
}

ProcessEnd RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& folder, const std::string& out) {
  return WaitProgram(StartProgram(program, args, folder, out));
}

long EnvCount(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return std::strtol(text, nullptr, 10);
}

unsigned long HarnessSeed(const char* harness) {
  const char* text = std::getenv("QV_RELIAB_SEED");
  const unsigned long seed = text != nullptr && *text != '\0'
                                 ? std::strtoul(text, nullptr, 10)
                                 : static_cast<unsigned long>(std::random_device{}());
  std::printf("%s: seed %lu (replay with QV_RELIAB_SEED=%lu)\n", harness, seed, seed);
  return seed;
}

}  // namespace qv::test
