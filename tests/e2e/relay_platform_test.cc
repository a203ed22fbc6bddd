// qv_relay as a Unix program: closed standard descriptors, paths through
// symbolic links.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/msg_fixture.h"

namespace qv::test {
namespace {

using Lines = std::vector<std::string>;

Lines SplitLines(const std::string& text) {
  Lines lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Runs the relay in dir with the shell redirections given; the exit code.
int RunWithRedirections(const std::string& dir, const std::string& redirections) {
  const std::string command =
      "cd '" + dir + "' && '" + std::string(QV_RELAY_PATH) + "' relay.cfg " + redirections;
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RelayTest, ClosedStandardDescriptorsLeaveTheLogToLogLines) {
  const std::string config =
      "NETMAIL Mnetmail\nMOVE YES\nPRIORITY TO\nTO SYSOP, Mout\nLOG relay.log\n";
  const std::regex log_line(
      "[^ ] \\d\\d [A-Z][a-z][a-z] \\d\\d \\d\\d:\\d\\d:\\d\\d (QV|Quorvant/LINUX) 1\\.08b4 .*");
  for (const char* redirections : {">&-", "<&- >&- 2>&-", "2>&- >&-"}) {
    SCOPED_TRACE(redirections);
    TempDir dir;
    WriteMsgDir(dir.Join("netmail"), {Netmail("SysOp", "6a1b0001"), Netmail("Point", "6a1b0002")});
    WriteText(dir.Join("relay.cfg"), config);
    EXPECT_EQ(RunWithRedirections(dir.path(), redirections), 0);
    EXPECT_EQ(ReadText(dir.Join("relay.cfg")), config);
    const Lines log = SplitLines(ReadText(dir.Join("relay.log")));
    ASSERT_EQ(log.size(), 9u);  // the empty line of the run, then its eight lines
    EXPECT_EQ(log[0], "");
    for (std::size_t i = 1; i < log.size(); ++i) EXPECT_TRUE(std::regex_match(log[i], log_line)) << log[i];
    EXPECT_EQ(ReadMsgDir(dir.Join("out")).size(), 1u);
  }
}

TEST_F(RelayTest, DotDotAfterALinkCreatesTheAreaWhereItsMessagesGo) {
  // top/lnk points to real/deep: top/lnk/../new is real/new for the kernel,
  // and the area must be made there, not at top/new.
  std::filesystem::create_directories(Path("top"));
  std::filesystem::create_directories(Path("real/deep"));
  std::filesystem::create_directory_symlink("../real/deep", Path("top/lnk"));
  const MsgFiles inbox = WriteMsgDir(Path("netmail"), {Netmail("SysOp", "6a1b0001")});

  const RelayRun run = Run("NETMAIL Mnetmail\nPRIORITY TO\nTO SYSOP, Mtop/lnk/../new\n");

  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Console, (Lines{"Scanning NETMAIL", "1 message(s) scanned", "1 message(s) founded"}));
  EXPECT_EQ(ReadMsgDir(Path("real/new")), (MsgFiles{{1, inbox.at(1)}}));
  EXPECT_FALSE(PathExists(Path("top/new")));
}

TEST_F(RelayTest, OpeningAnAreaReadsItsListingOnlyForTheScan) {
  // Whether an area is there is asked of its one entry: until its first
  // message is opened, the inbox listing is read once, by the scan of its
  // numbers, which finds the leftovers of interrupted copies too. Ten
  // copies read the destination's listing twice: that scan, and the first
  // new name, which must not exist in another letter case. (The lock on a
  // directory opens it too, but reads no listing.)
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  std::vector<MsgMessage> messages;
  for (int i = 1; i <= 50; ++i) messages.push_back(Netmail(i % 5 == 0 ? "SysOp" : "Point", "6a1b0001"));
  WriteMsgDir(Path("netmail"), messages);
  WriteMsgDir(Path("out"), {Netmail("Point", "6a1b0002")});
  WriteText(Path("relay.cfg"), "NETMAIL Mnetmail\nPRIORITY TO\nTO SYSOP, Mout\n");
  const std::string trace = Path("trace.txt");
  // The leak checker of a sanitized build refuses to run under a tracer.
  const std::string command = "cd '" + dir_.path() +
                              "' && ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=openat -o '" +
                              trace + "' '" + std::string(QV_RELAY_PATH) + "' relay.cfg >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  if (!WIFEXITED(status) || !PathExists(trace)) GTEST_SKIP() << "strace cannot trace here";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  struct Area {
    std::string listing;        // the directory opened for reading its entries
    std::string first_message;  // the open of its first message file
    int before_first = 0;
    int in_all = 0;
    bool past_first = false;
  };
  Area areas[] = {{"\"netmail\", O_RDONLY|O_NONBLOCK", "\"netmail/1.msg\""},
                  {"\"out\", O_RDONLY|O_NONBLOCK", "\"out/2.msg\""}};
  for (const std::string& line : SplitLines(ReadText(trace))) {
    for (Area& area : areas) {
      if (line.find(area.first_message) != std::string::npos) area.past_first = true;
      if (line.find(area.listing) == std::string::npos) continue;
      ++area.in_all;
      if (!area.past_first) ++area.before_first;
    }
  }
  EXPECT_EQ(areas[0].before_first, 1);
  EXPECT_EQ(areas[1].in_all, 2);
  EXPECT_EQ(ReadMsgDir(Path("out")).size(), 11u);
}

}  // namespace
}  // namespace qv::test
