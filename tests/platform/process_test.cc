/*
 * Checks how a program ends: the chain of exit procedures, the exit code, the run-time error line
 * and the flushing of console text, and also ProcessId and CodeLocation. Each ending runs in the
 * child process of a death test, so the exit procedures and state it sets do not reach later
 * tests. The parent compares the exit code and what arrived on standard error.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <new>

#include "platform/console.h"

namespace qv::platform {
namespace {

using ::testing::ExitedWithCode;

// Exit procedures of the tests tell what they did on standard error, which
// the death tests match; standard output is sent there too.
void Say(const char* text) { (void)!write(STDERR_FILENO, text, std::char_traits<char>::length(text)); }
void StdoutToStderr() { dup2(STDERR_FILENO, STDOUT_FILENO); }

// Keeps the procedure that ProcB displaced, so that ProcB can put it back in the slot and let the
// chain go on.
ExitProc g_before_b = nullptr;

void ProcC() { Say("C"); }

void ProcA() {
  Say("A");
  Say(SetExitProc(ProcC) == nullptr ? "0" : "!");  // the slot was emptied before A ran
}

void ProcB() {
  Say("B");
  SetExitProc(g_before_b);
}

void ProcTakesReport() {
  Say("report;");
  TheExitState().error_location = 0;
}

// Takes effect because the exit code is read after the exit procedures have run.
void ProcChangesCode() { TheExitState().exit_code = 9; }

// ProcB writes B and puts ProcA back; ProcA writes A, finds the slot empty, writes 0 and installs
// ProcC; ProcC writes C and installs nothing, which ends the chain with BA0C.
TEST(ProcessDeathTest, ChainRunsNewestFirstUntilTheSlotStaysEmpty) {
  EXPECT_EXIT(
      {
        SetExitProc(ProcA);
        g_before_b = SetExitProc(ProcB);
        EndProgram(255);
      },
      ExitedWithCode(255), "^BA0C$");
}

TEST(ProcessDeathTest, ExitProcedureMayChangeTheCode) {
  EXPECT_EXIT(
      {
        SetExitProc(ProcChangesCode);
        EndProgram(0);
      },
      ExitedWithCode(9), "");
}

TEST(ProcessDeathTest, RunErrorWithoutReportGetsTheDefaultLineAfterConsoleText) {
  EXPECT_EXIT(
      {
        StdoutToStderr();
        TheConsole().Write("pending text;");
        RunError(42, 0x1234ABCD);
      },
      ExitedWithCode(42), "^pending text;Runtime error 042 at 1234ABCD\n$");
}

TEST(ProcessDeathTest, ReportThatClearsTheLocationSilencesTheDefaultLine) {
  EXPECT_EXIT(
      {
        StdoutToStderr();
        SetExitProc(ProcTakesReport);
        RunError(5, 0);
      },
      ExitedWithCode(5), "^report;$");
}

TEST(ProcessDeathTest, NormalEndFlushesTheConsoleAndPrintsNoReport) {
  EXPECT_EXIT(
      {
        StdoutToStderr();
        TheConsole().WriteLine("End work.");
        EndProgram(0);
      },
      ExitedWithCode(0), "^End work.\n$");
}

TEST(ProcessDeathTest, ExhaustedHeapIsRunTimeError203) {
  // The handler is called directly, so the test does not have to use up real memory.
  EXPECT_EXIT(
      {
        StdoutToStderr();
        InstallHeapErrorHandler();
        std::get_new_handler()();
      },
      ExitedWithCode(203), "Runtime error 203 at ");
}

TEST(ProcessTest, ProcessIdIsTheCallersAlsoInAForkedChild) {
  // Asking before the fork matters: an id remembered from this call would be wrong in the child.
  ASSERT_EQ(ProcessId(), static_cast<int>(getpid()));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(ProcessId() == static_cast<int>(getpid()) ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ProcessId(), static_cast<int>(getpid()));
}

// The low 32 bits are kept and a zero result becomes 1. So 1 shifted left by 32 gives 1, and
// 0x7FFF00401000 gives 0x00401000.
TEST(ProcessTest, CodeLocationIsNeverZero) {
  EXPECT_EQ(CodeLocation(nullptr), 1u);
  EXPECT_EQ(CodeLocation(reinterpret_cast<const void*>(std::uintptr_t{0x12345678})), 0x12345678u);
  if constexpr (sizeof(void*) == 8) {
    EXPECT_EQ(CodeLocation(reinterpret_cast<const void*>(std::uintptr_t{1} << 32)), 1u);
    EXPECT_EQ(CodeLocation(reinterpret_cast<const void*>(std::uintptr_t{0x7FFF00401000})), 0x00401000u);
  }
}

}  // namespace
}  // namespace qv::platform
