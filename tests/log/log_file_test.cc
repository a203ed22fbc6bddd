/*
 * Checks what LogFile writes to disk and to the console, byte for byte, against a clock that
 * stands still. The fixture installs its own clock and console before a test and removes them
 * after it. A test sends lines through a LogFile in a temporary folder, then compares the file and
 * the captured console text. Calls that end the process run in a child, and the log it left is
 * read afterwards.
 */
#include "log/log_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/text_file.h"
#include "tests/support/stderr_console.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

// Kept at namespace scope because the clock source is a plain function without state of its own; a
// test moves the time by assigning here.
platform::LocalTime standing_time;
platform::LocalTime StandingClock() { return standing_time; }

using test::StderrConsole;

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standing_time = {2001, 3, 5, 7, 4, 9, 50};
    platform::SetClockSource(StandingClock);
    platform::SetConsoleSink(&console_);
  }
  // The sink points at console_, a member of this fixture, so it must be unset before the fixture
  // is destroyed.
  void TearDown() override {
    platform::SetConsoleSink(nullptr);
    platform::SetClockSource(nullptr);
  }

  test::TempDir dir_;
  platform::CapturedConsole console_;
};

// The stamp of the time SetUp gives; it holds until a test changes standing_time.
const std::string kStamp = "05 Mar 01 07:04:09";

TEST_F(LogFileTest, TimeStampShowsTwoDigitYearsEitherSideOf2000) {
  EXPECT_EQ(LogTimeStamp(), kStamp);
  standing_time = {1999, 12, 31, 23, 59, 59, 99};
  EXPECT_EQ(LogTimeStamp(), "31 Dec 99 23:59:59");
  standing_time = {2010, 11, 20, 0, 0, 0, 0};
  EXPECT_EQ(LogTimeStamp(), "20 Nov 10 00:00:00");
}

TEST_F(LogFileTest, TimeStampFollowsAChangeOfAnyOneField) {
  // A stamp made once per second must still change when the second is the
  // same and any other field is not.
  const struct {
    platform::LocalTime time;
    const char* stamp;
  } steps[] = {
      {{2001, 3, 5, 7, 4, 9, 99}, "05 Mar 01 07:04:09"},
      {{2001, 3, 5, 7, 5, 9, 0}, "05 Mar 01 07:05:09"},
      {{2001, 3, 5, 8, 5, 9, 0}, "05 Mar 01 08:05:09"},
      {{2001, 3, 6, 8, 5, 9, 0}, "06 Mar 01 08:05:09"},
      {{2001, 4, 6, 8, 5, 9, 0}, "06 Apr 01 08:05:09"},
      {{2002, 4, 6, 8, 5, 9, 0}, "06 Apr 02 08:05:09"},
      {{2002, 13, 6, 8, 5, 9, 0}, "06 ??? 02 08:05:09"},
      {{2002, 4, 6, 8, 5, 10, 0}, "06 Apr 02 08:05:10"},
  };
  for (const auto& step : steps) {
    standing_time = step.time;
    EXPECT_EQ(LogTimeStamp(), step.stamp);
  }
}

TEST_F(LogFileTest, AppendsEveryLayoutAfterOneEmptyLine) {
  const std::string path = dir_.Join("relay.log");
  test::WriteText(path, "old line\n");
  // ShowPlain writes its text alone, without mark, stamp or tag; Warning brings its own mark and
  // prefix.
  const std::string expected =
      "old line\n"
      "\n"
      "s " + kStamp + " QV 1.08b4 Scanning netmail\n"
      "plain text\n"
      "\xF9 " + kStamp + " QV 1.08b4 Found mail to `SYSOP`\n"
      "b " + kStamp + " Quorvant/LINUX 1.08b4 started\n"
      "? " + kStamp + " QV 1.08b4 Warning: careful\n";
  LogFile log(path, true, true);
  log.Show('s', "QV 1.08b4", "Scanning netmail");
  log.ShowPlain("plain text");
  log.Log(kMarkFoundMail, "QV 1.08b4", "Found mail to `SYSOP`");
  log.Log('b', "Quorvant/LINUX 1.08b4", "started");
  log.Warning("QV 1.08b4", "careful");
  // Every line is on disk while the log is still open.
  EXPECT_EQ(test::ReadText(path), expected);
  // The two Log lines are absent: Log writes to the file alone.
  EXPECT_EQ(console_.Text(), "Scanning netmail\nplain text\nWarning: careful\n");
}

TEST_F(LogFileTest, CreatesAMissingFileAndCutsLinesTo255Bytes) {
  const std::string path = dir_.Join("new.log");
  LogFile log(path, true, true);
  log.Log('i', "QV 1.08b4", std::string(255, 'x'));
  // 31 bytes come before the text: mark and blank 2, stamp 18, blank 1, tag 9, blank 1. That
  // leaves 224 x's; the line end is not counted.
  const std::string line = "i " + kStamp + " QV 1.08b4 " + std::string(255 - 31, 'x');
  EXPECT_EQ(test::ReadText(path), "\n" + line + "\n");
  EXPECT_EQ(console_.Text(), "");
}

TEST_F(LogFileTest, UnwritableFileWarnsOnceAndLeavesNoIoError) {
  const std::string path = dir_.Join("missing/relay.log");
  LogFile log(path, true, true);
  log.Log('b', "Quorvant/LINUX 1.08b4", "started");
  log.Show('f', "QV 1.08b4", "1 message(s) founded");
  log.Warning("QV 1.08b4", "careful");
  // Three lines were sent, but the failed create is reported once, ahead of the first.
  EXPECT_EQ(console_.Text(),
            "Warning: Unable to create file \"" + path + "\"\n"
            "1 message(s) founded\n"
            "Warning: careful\n");
  EXPECT_EQ(platform::PendingIoError(), 0);
  EXPECT_FALSE(test::PathExists(path));
}

TEST_F(LogFileTest, DisabledLogTouchesNoFileButStillShows) {
  const std::string path = dir_.Join("relay.log");
  LogFile log(path, false, false);
  log.Log('b', "QV 1.08b4", "started");
  log.Show(kMarkBlank, "QV 1.08b4", "Nothing to scan !");
  EXPECT_FALSE(test::PathExists(path));
  EXPECT_EQ(console_.Text(), "Nothing to scan !\n");
}

using LogFileDeathTest = LogFileTest;

TEST_F(LogFileDeathTest, ErrorLogsClosesAndEndsWith255) {
  const std::string path = dir_.Join("relay.log");
  // The child's memory is lost to this process, so its console goes to stderr, where the pattern
  // is matched.
  EXPECT_EXIT(
      {
        StderrConsole to_stderr;
        platform::SetConsoleSink(&to_stderr);
        LogFile log(path, true, true);
        log.Error("QV 1.08b4", "Please set priority.");
      },
      ::testing::ExitedWithCode(255), "^Error: Please set priority.\nqv_relay: Error: Please set priority.\n$");
  EXPECT_EQ(test::ReadText(path), "\n! " + kStamp + " QV 1.08b4 Error: Please set priority.\n");

  // Without a log the console line and the exit code stay.
  EXPECT_EXIT(
      {
        StderrConsole to_stderr;
        platform::SetConsoleSink(&to_stderr);
        LogFile log("", false, false);
        log.Error("QV 1.08b4", "no log");
      },
      ::testing::ExitedWithCode(255), "^Error: no log\nqv_relay: Error: no log\n$");
}

TEST_F(LogFileDeathTest, AbortPutsNoBlankAfterTheTagAndUsesItsCode) {
  const std::string path = dir_.Join("relay.log");
  // Unlike Error, Abort adds no prefix and shows its text once.
  EXPECT_EXIT(
      {
        StderrConsole to_stderr;
        platform::SetConsoleSink(&to_stderr);
        LogFile log(path, true, true);
        log.Abort("QV 1.08b4", ": gave up", 7);
      },
      ::testing::ExitedWithCode(7), "^: gave up\n$");
  EXPECT_EQ(test::ReadText(path), "\n! " + kStamp + " QV 1.08b4: gave up\n");
}

}  // namespace
}  // namespace qv
