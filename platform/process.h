#pragma once

#include <cstdint>

namespace qv::platform {

// How the program ends. Every end goes through EndProgram or RunError: the
// console is flushed (so that its text comes before any report), the exit
// procedures run (the run-time error report is one), the console is flushed
// again, and the process exits with the exit code the procedures left.

// The state an exit procedure sees and may change.
struct ExitState {
  int exit_code = 0;               // 0 normal, 255 fatal error, else run-time error number
  std::uint32_t error_location = 0;  // non-zero exactly when ending on a run-time error
};
ExitState& TheExitState();

// Exit procedures form a chain: installing one returns the procedure that
// was installed before, which the new one puts back (SetExitProc) when it
// has done its work. Before a procedure runs, the slot is emptied; the chain
// runs until the slot stays empty.
using ExitProc = void (*)();
ExitProc SetExitProc(ExitProc proc);

// Normal end or an end with a chosen code (255 for the log's Error).
[[noreturn]] void EndProgram(int exit_code);

// Ends the program on run-time error `number` at `location` (never 0; 1
// when no code address is at hand; 0 is taken as 1). When the location is
// still set after the exit procedures ran, the default one-line report
// "Runtime error NNN at XXXXXXXX" (number in decimal, at least three digits;
// location in eight upper-case hexadecimal digits; LF) is written straight
// to standard output before the exit.
[[noreturn]] void RunError(int number, std::uint32_t location);

// True once EndProgram or RunError has begun: a console that fails then is
// not reported again.
bool ProgramEnding();

// RunError at the code address of the caller of the function that calls it.
#define QV_RUN_ERROR(number) \
  ::qv::platform::RunError((number), ::qv::platform::CodeLocation(__builtin_return_address(0)))

// A non-zero 32-bit location for a code address (its low 32 bits, or 1).
std::uint32_t CodeLocation(const void* address);

// Makes an exhausted heap end the program with run-time error 203.
void InstallHeapErrorHandler();

// Makes a write past the file-size limit (ulimit -f) fail with an error, as
// on a full disk, instead of killing the program in the middle of a copy.
void IgnoreFileSizeSignal();

// This process's id, for names that must differ between running programs.
int ProcessId();

}  // namespace qv::platform
