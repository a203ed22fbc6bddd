/*
 * Checks the text chosen for each run error number, and what the exit procedure prints and changes
 * when the program ends. The exit state and the exit procedure slot are process-wide: the fixture
 * puts a known procedure in the slot and installs the report over it, RunReport plays the end of
 * the program, and each test then looks at what is left in both.
 */
#include "log/run_error_report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/process.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

TEST(RunErrorReportTest, DescribesEachGroupWithItsPrefix) {
  // Most numbers sit at the edge of a group, such as 18 and 19, 106 and 107 or 162 and 163. Number
  // 8 lies inside the first group without a text of its own, so it gets "Unknown Error.", while a
  // number outside the groups gives an empty string.
  const struct {
    int number;
    const char* text;
  } cases[] = {
      {1, "DOS ERROR: Invalid function number."},
      {5, "DOS ERROR: File access denied."},
      {8, "DOS ERROR: Unknown Error."},
      {18, "DOS ERROR: No More Files."},
      {100, "I/O ERROR: Disk read error."},
      {103, "I/O ERROR: File not open."},
      {106, "I/O ERROR: Invalid numeric format."},
      {150, "CRITICAL ERROR: Disk is write-protected."},
      {162, "CRITICAL ERROR: Hardware failure."},
      {200, "CRITICAL ERROR: Division by zero."},
      {203, "CRITICAL ERROR: Heap overflow error."},
      {216, "CRITICAL ERROR: General Protection fault."},
      {0, ""},
      {19, ""},
      {99, ""},
      {107, ""},
      {163, ""},
      {217, ""},
      {255, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunErrorDescription(c.number), c.text) << c.number;
  }
}

// Does nothing; its address shows whether the report put it back into the slot.
void PreviousExitProc() {}

// Runs the report as the end of the program would (the slot emptied first)
// and returns what it wrote to standard output.
std::string RunReport(int exit_code, std::uint32_t location) {
  test::TempDir dir;
  const std::string path = dir.Join("stdout");
  std::fflush(stdout);
  const int saved = dup(1);
  const int capture = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(capture, 1);
  close(capture);

  platform::TheExitState() = {exit_code, location};
  const platform::ExitProc proc = platform::SetExitProc(nullptr);
  EXPECT_EQ(proc, &RunErrorReport);
  // No flush follows this call, so output still held in a stdio buffer when the procedure returns
  // would miss the capture file.
  if (proc != nullptr) proc();

  dup2(saved, 1);
  close(saved);
  return test::ReadText(path);
}

class RunErrorReportRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetExitProc(PreviousExitProc);
    InstallRunErrorReport();
  }
  void TearDown() override {
    platform::SetExitProc(nullptr);
    platform::TheExitState() = {};
  }
};

TEST_F(RunErrorReportRunTest, ReportsAGroupedErrorAndPutsThePreviousProcedureBack) {
  EXPECT_EQ(RunReport(5, 0x00A1B2C3),
            "Error number 005 at 00A1B2C3\nDOS ERROR: File access denied.\n");
  EXPECT_EQ(platform::TheExitState().error_location, 0u);
  EXPECT_EQ(platform::TheExitState().exit_code, 5);
  EXPECT_EQ(platform::SetExitProc(nullptr), &PreviousExitProc);
}

TEST_F(RunErrorReportRunTest, OutsideTheGroupsOnlyTheFirstLineAndTheLocationStays) {
  EXPECT_EQ(RunReport(217, 0xDEADBEEF), "Error number 217 at DEADBEEF\n");
  EXPECT_EQ(platform::TheExitState().error_location, 0xDEADBEEFu);
  // For a number outside the groups the previous procedure is not put back, so the slot is still
  // empty.
  EXPECT_EQ(platform::SetExitProc(nullptr), nullptr);
}

TEST_F(RunErrorReportRunTest, NormalEndAndFatalErrorPrintNothing) {
  for (const int code : {0, 255}) {
    EXPECT_EQ(RunReport(code, 0), "") << code;
    EXPECT_EQ(platform::SetExitProc(nullptr), &PreviousExitProc) << code;
    // RunReport and the check above both empty the slot, so the second code needs the two
    // procedures installed again.
    SetUp();
  }
}

}  // namespace
}  // namespace qv
