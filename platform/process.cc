#include "platform/process.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <pthread.h>
#include <unistd.h>

#include "platform/console.h"

namespace qv::platform {
namespace {

ExitProc g_exit_proc = nullptr;
bool g_ending = false;

// Console text written before the end comes out before any report of the
// chain (which writes straight to the handle) and console text of the chain
// after it.
[[noreturn]] void Finish() {
  // Text still buffered at the end must reach the console too: when it
  // cannot, a normal end becomes the console's run-time error, so that cron
  // sees a failure instead of a run that looked fine.
  ExitState& ending = TheExitState();
  if (const int error = TheConsole().TryFlush(); error != 0 && ending.exit_code == 0) {
    ending.exit_code = error;
    ending.error_location = CodeLocation(__builtin_return_address(0));
  }
  g_ending = true;
  while (g_exit_proc != nullptr) {
    const ExitProc proc = g_exit_proc;
    g_exit_proc = nullptr;
    proc();
  }
  TheConsole().ResetColour();
  TheConsole().Flush();
  const ExitState& state = TheExitState();
  if (state.error_location != 0) {
    // No report of the chain took the error: the platform's own line.
    char line[64];
    const int length = std::snprintf(line, sizeof line, "Runtime error %03d at %08X\n", state.exit_code,
                                     static_cast<unsigned>(state.error_location));
    if (length > 0) WriteStdoutRaw(std::string_view(line, static_cast<std::size_t>(length)));
  }
  std::exit(state.exit_code);
}

void HeapExhausted() { RunError(203, CodeLocation(__builtin_return_address(0))); }

}  // namespace

ExitState& TheExitState() {
  static ExitState state;
  return state;
}

ExitProc SetExitProc(ExitProc proc) {
  const ExitProc previous = g_exit_proc;
  g_exit_proc = proc;
  return previous;
}

void EndProgram(int exit_code) {
  TheExitState().exit_code = exit_code;
  TheExitState().error_location = 0;
  Finish();
}

void RunError(int number, std::uint32_t location) {
  TheExitState().exit_code = number;
  TheExitState().error_location = location != 0 ? location : 1;
  Finish();
}

bool ProgramEnding() { return g_ending; }

std::uint32_t CodeLocation(const void* address) {
  const auto low = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) & 0xFFFFFFFFu);
  return low != 0 ? low : 1;
}

void InstallHeapErrorHandler() { std::set_new_handler(HeapExhausted); }

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

namespace {

int known_process_id = 0;  // 0 until asked; a forked child asks again

void ForgetProcessId() { known_process_id = 0; }

}  // namespace

int ProcessId() {
  // Asked for every new message: the system is asked once per process.
  if (known_process_id == 0) {
    static const bool registered = pthread_atfork(nullptr, nullptr, &ForgetProcessId) == 0;
    const int id = static_cast<int>(getpid());
    if (!registered) return id;
    known_process_id = id;
  }
  return known_process_id;
}

}  // namespace qv::platform
