/*
 * Checks what Console writes by putting a capturing sink behind it that plays either a terminal or
 * a pipe, then comparing the whole captured text. The sink is shared by the process and set by
 * pointer, so each test installs its own. Failures that end the program are run as death tests,
 * where the exit code is the result.
 */
#include "platform/console.h"
#include "platform/process.h"

#include <gtest/gtest.h>

namespace qv::platform {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  // The sink is a local of the test body and is already gone when this runs, so the pointer must
  // be dropped before anything writes again.
  void TearDown() override { SetConsoleSink(nullptr); }
  Console console_;
};

TEST_F(ConsoleTest, ElsewhereThanOnATerminalTheFinalCountIsWrittenOnceOnItsOwnLine) {
  CapturedConsole captured(false);
  SetConsoleSink(&captured);
  console_.SetLightGrey();
  console_.WriteLine("Scanning /MAIL/NETIN");
  for (const char* count : {"1 message(s) scanned", "2 message(s) scanned", "3 message(s) scanned"}) {
    // Nothing can be overwritten in a pipe, so the counts 1 and 2 must leave no trace; the third
    // appears once EndLine is called.
    console_.Progress(count);
  }
  console_.EndLine();
  console_.Write("3");
  console_.WriteLine(" message(s) founded");
  console_.EndLine();  // no progress: an empty line
  EXPECT_EQ(captured.Text(), "Scanning /MAIL/NETIN\n3 message(s) scanned\n3 message(s) founded\n\n");
}

TEST_F(ConsoleTest, OnATerminalProgressReturnsTheCursorAndColourIsSet) {
  CapturedConsole captured(true);
  SetConsoleSink(&captured);
  console_.SetLightGrey();
  console_.Progress("9 message(s)");
  console_.Progress("10 message(s)");
  console_.EndLine();
  // Each count is followed by as many backspaces as it has characters, 12 and then 13, so the next
  // one overwrites it from its first column.
  EXPECT_EQ(captured.Text(), "\x1b[0;37m9 message(s)" + std::string(12, '\b') + "10 message(s)" +
                                 std::string(13, '\b') + "\n");
}

TEST_F(ConsoleTest, ColourIsResetOnlyWhereItWasSet) {
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    CapturedConsole captured(terminal);
    SetConsoleSink(&captured);
    // A new console for each round, because whether a colour was set is remembered in the object.
    Console console;
    console.ResetColour();  // nothing set yet
    console.SetLightGrey();
    console.WriteLine("End.");
    console.ResetColour();
    console.ResetColour();  // once is enough
    EXPECT_EQ(captured.Text(), terminal ? "\x1b[0;37mEnd.\n\x1b[0m" : "End.\n");
  }
}

TEST_F(ConsoleTest, TextAfterACountOnATerminalStartsItsOwnLine) {
  CapturedConsole captured(true);
  SetConsoleSink(&captured);
  console_.Progress("3 message(s)");
  console_.WriteLine("Error: disk full");
  console_.EndLine();
  // The newline before the error keeps it from overwriting the count, as the cursor is back at the
  // start of that line.
  EXPECT_EQ(captured.Text(), "3 message(s)" + std::string(12, '\b') + "\nError: disk full\n\n");
}

class FailingSink : public CapturedConsole {
 public:
  int Write(std::string_view) override { return 101; }
};

TEST(ConsoleDeathTest, FailingWriteEndsTheProgramWithItsNumber) {
  // The statement runs in a child process, so neither the exit nor the sink left installed there
  // reaches the other tests.
  EXPECT_EXIT(
      {
        FailingSink failing;
        SetConsoleSink(&failing);
        TheConsole().WriteLine("lost");
      },
      ::testing::ExitedWithCode(101), "");
}

// Takes text but cannot push it out, as standard output on a full disk.
class UnflushableSink : public CapturedConsole {
 public:
  int Flush() override { return 101; }
};

TEST(ConsoleDeathTest, TextLostAtANormalEndMakesTheEndFail) {
  EXPECT_EXIT(
      {
        UnflushableSink failing;
        SetConsoleSink(&failing);
        TheConsole().WriteLine("buffered");
        EndProgram(0);
      },
      ::testing::ExitedWithCode(101), "");
  // An end that already reports failure keeps its own code: the flush error 101 replaced the 0
  // above but does not replace 255.
  EXPECT_EXIT(
      {
        UnflushableSink failing;
        SetConsoleSink(&failing);
        TheConsole().WriteLine("buffered");
        EndProgram(255);
      },
      ::testing::ExitedWithCode(255), "");
}

}  // namespace
}  // namespace qv::platform
