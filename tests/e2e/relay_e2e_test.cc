// Runs the real qv_relay binary on files in a temporary directory.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace qv {
namespace {

// Tests start the relay as a separate process through RunRelay and compare its exit code, both
// output streams and the log with exact texts. Two things vary between runs and are taken out
// first: kBanner matches the opening lines, so that the banner's suffix is what remains, and
// MaskStamps replaces the log's times. The fixture's helpers build the configuration and name the
// log inside one temporary directory, which has to be filled before the relay starts.
struct RunResult {
  int exit_code = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Standard error is captured in a directory of its own, so the test's directory holds nothing the
// relay did not make; the missing-configuration test relies on that when it expects an empty one.
RunResult RunRelay(const std::vector<std::string>& args) {
  const test::TempDir elsewhere;
  const std::string errors = elsewhere.Join("stderr");
  std::string command = test::ShellQuote(QV_RELAY_PATH);
  // Quoting each argument separately keeps a path with spaces whole. With no arguments the command
  // is the bare program, which is the usage case.
  for (const std::string& arg : args) command += " " + test::ShellQuote(arg);
  command += " 2>" + test::ShellQuote(errors);
  RunResult result;
  result.exit_code = test::RunCommand(command, result.out);
  result.err = test::ReadText(errors);
  return result;
}

// The configuration is upper-cased, so the names the relay reports are too.
std::string Upper(std::string text) {
  // The cast to unsigned char matters: toupper is undefined for negative values other than EOF.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Log time stamps become "<stamp>" once they have the shape DD Mon YY HH:MM:SS.
std::string MaskStamps(const std::string& log) {
  // Only the shape is checked, not the calendar: "b 21 Dec 26 09:30:14 Quorvant" becomes "b
  // <stamp> Quorvant". A stamp of another shape stays in the text and fails the comparison.
  static const std::regex stamp(
      "[0-9]{2} (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{2} "
      "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]");
  return std::regex_replace(log, stamp, "<stamp>");
}

std::vector<std::string> DirectoryNames(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// The rest of the banner line is left open, but the empty line after it is required. Searches use
// match_continuous, so output before the banner fails the test.
const std::regex kBanner("Quorvant/LINUX 1\\.08b4, [^\n]*\n\n");

class RelayE2eTest : public ::testing::Test {
 protected:
  // A configuration file with the given lines; the log goes to relay.log.
  std::string WriteConfig(const std::string& lines) {
    const std::string path = dir_.Join("relay.cfg");
    test::WriteText(path, lines);
    return path;
  }
  // Ends with a line break but does not begin with one, so configuration text put before it must
  // end its own last line.
  std::string LogLine() const { return "LOG " + dir_.Join("relay.log") + "\n"; }
  std::string LogPath() const { return dir_.Join("relay.log"); }
  // An existing, empty *.MSG inbox.
  std::string InboxLine() const {
    // Creating a directory that already exists is no error, so repeated calls are harmless.
    std::filesystem::create_directory(dir_.Join("netmail"));
    return "NETMAIL M" + dir_.Join("netmail") + "\n";
  }

  test::TempDir dir_;
};

TEST_F(RelayE2eTest, WithoutArgumentPrintsTheUsage) {
  const RunResult run = RunRelay({});
  EXPECT_EQ(run.exit_code, 0);
  std::smatch banner;
  // An assertion, because the suffix means nothing without a match. The match points into run.out,
  // which must stay alive and unchanged while banner is used.
  ASSERT_TRUE(std::regex_search(run.out, banner, kBanner, std::regex_constants::match_continuous))
      << run.out;
  EXPECT_EQ(banner.suffix().str(), "Usage: QV_RELAY.EXE configname\n");
}

TEST_F(RelayE2eTest, MissingConfigurationIsAnErrorWithoutLog) {
  const std::string missing = dir_.Join("none.cfg");
  const RunResult run = RunRelay({missing});
  EXPECT_EQ(run.exit_code, 255);
  std::smatch banner;
  ASSERT_TRUE(std::regex_search(run.out, banner, kBanner, std::regex_constants::match_continuous));
  EXPECT_EQ(banner.suffix().str(), "Error: Unable to open " + missing + ", rc=00000000\n");
  EXPECT_EQ(run.err, "qv_relay: Error: Unable to open " + missing + ", rc=00000000: No such file or directory\n");
  EXPECT_TRUE(DirectoryNames(dir_.path()).empty());
}

TEST_F(RelayE2eTest, DirectoryAsConfigurationEndsWithTheRunTimeErrorReport) {
  const std::string config_dir = dir_.Join("config");
  std::filesystem::create_directory(config_dir);
  const RunResult run = RunRelay({config_dir});
  EXPECT_EQ(run.exit_code, 5);
  std::smatch banner;
  ASSERT_TRUE(std::regex_search(run.out, banner, kBanner, std::regex_constants::match_continuous))
      << run.out;
  const std::string report = banner.suffix().str();
  EXPECT_TRUE(std::regex_match(report, std::regex("Error number 005 at [0-9A-F]{8}\n"
                                                  "DOS ERROR: File access denied\\.\n")))
      << report;
  // The pattern above would also accept eight zeros, so a real address is demanded separately.
  EXPECT_EQ(report.find("at 00000000"), std::string::npos);
  EXPECT_TRUE(std::regex_match(run.err, std::regex("qv_relay: Error: run-time error 005 at [0-9A-F]{8} "
                                                   "\\(DOS ERROR: File access denied\\.\\)(: [^\n]*)?\n")))
      << run.err;
}

TEST_F(RelayE2eTest, EachFailedCheckReachesConsoleAndLog) {
  std::string too_many_to;
  // Counts from NAME0 to NAME100, one line over the limit of 100.
  for (int i = 0; i < 101; ++i) too_many_to += "TO NAME" + std::to_string(i) + ", MDEST\n";
  // Some cases break two rules to pin the order of the checks: the empty configuration also lacks
  // a priority but reports the inbox, and the 101 TO lines report their number before the missing
  // priority.
  const struct {
    const char* what;
    std::string config;
    const char* error;
  } cases[] = {
      {"nothing set", "", "Path to netmail inbox not set. Please fix it."},
      {"no inbox", "PRIORITY TO\n", "Path to netmail inbox not set. Please fix it."},
      {"user number not a number", "NETMAIL Mx\nUSELASTREAD Yes\nUSERNUMBER 12a\nPRIORITY TO\n",
       "Please set some number in UserNumber, not ZERO."},
      {"no priority", "NETMAIL Mx\nUSELASTREAD yes\nUSERNUMBER 3\n", "Please set priority."},
      {"101 TO lines", "NETMAIL Mx\n" + too_many_to, "Too many TO lines: at most 100 are allowed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The relay appends to its log, so lines of the previous case would spoil the exact
    // comparison. Removing a file that is not there, as in the first case, is no error.
    std::filesystem::remove(LogPath());
    const RunResult run = RunRelay({WriteConfig(c.config + LogLine())});
    EXPECT_EQ(run.exit_code, 255);
    std::smatch banner;
    ASSERT_TRUE(
        std::regex_search(run.out, banner, kBanner, std::regex_constants::match_continuous));
    EXPECT_EQ(banner.suffix().str(), std::string("Error: ") + c.error + "\n");
    EXPECT_EQ(run.err, std::string("qv_relay: Error: ") + c.error + "\n");
    EXPECT_EQ(MaskStamps(test::ReadText(LogPath())),
              "\nb <stamp> Quorvant/LINUX 1.08b4 started\n"
              "! <stamp> QV 1.08b4 Error: " + std::string(c.error) + "\n");
  }
}

TEST_F(RelayE2eTest, NormalEndAppendsToTheLog) {
  test::WriteText(LogPath(), "earlier run\n");
  const RunResult run = RunRelay({WriteConfig(InboxLine() + "PRIORITY TO\n" + LogLine())});
  EXPECT_EQ(run.exit_code, 0);
  // The empty inbox gets its report: the "Scanning" line, an empty line, "Nothing to scan !".
  const std::string inbox = Upper(dir_.Join("netmail"));
  std::smatch banner;
  ASSERT_TRUE(std::regex_search(run.out, banner, kBanner, std::regex_constants::match_continuous));
  EXPECT_EQ(banner.suffix().str(), "Scanning " + inbox + "\n\nNothing to scan !\n");
  // The old line must survive, with an empty line between it and the new run.
  EXPECT_EQ(MaskStamps(test::ReadText(LogPath())),
            "earlier run\n"
            "\n"
            "b <stamp> Quorvant/LINUX 1.08b4 started\n"
            "s <stamp> QV 1.08b4 Scanning " + inbox + "\n"
            "  <stamp> QV 1.08b4 Nothing to scan !\n"
            "e <stamp> QV 1.08b4 End work.\n");
}

TEST_F(RelayE2eTest, LogInAMissingDirectoryWarnsOnceAndTheRunGoesOn) {
  const std::string log = dir_.Join("missing/relay.log");
  const RunResult run =
      RunRelay({WriteConfig(InboxLine() + "PRIORITY TO\nLOG " + log + "\n")});
  EXPECT_EQ(run.exit_code, 0);
  std::smatch banner;
  ASSERT_TRUE(std::regex_search(run.out, banner, kBanner, std::regex_constants::match_continuous));
  // Comparing the whole suffix also proves that the warning comes once and before the scan.
  EXPECT_EQ(banner.suffix().str(), "Warning: Unable to create file \"" + Upper(log) + "\"\n" +
                                       "Scanning " + Upper(dir_.Join("netmail")) + "\n\nNothing to scan !\n");
  // Standard error names the file as typed and says why.
  EXPECT_EQ(run.err, "qv_relay: Warning: Unable to create file \"" + log + "\": No such file or directory\n");
  // The relay must not make the log's parent directory.
  EXPECT_FALSE(test::PathExists(dir_.Join("missing")));
}

}  // namespace
}  // namespace qv
