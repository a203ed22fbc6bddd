// qv_relay as cron runs it: kills that cannot be done end an inbox with an
// error instead of doubling copies, warnings and errors reach standard
// error, and the entry point follows the Unix conventions.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/msg_fixture.h"
#include "tests/e2e/squish_fixture.h"

namespace qv::test {
namespace {

using Lines = std::vector<std::string>;

// The user the relay runs as where a test needs one that is not root.
constexpr uid_t kOtherUser = 65534;
const std::string kAsOtherUser = "setpriv --reuid=65534 --regid=65534 --clear-groups";

bool Contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The line that begins with prefix, or "" when none does.
std::string LineStartingWith(const Lines& lines, const std::string& prefix) {
  for (const std::string& line : lines) {
    if (line.rfind(prefix, 0) == 0) return line;
  }
  return "";
}

void Own(const std::string& path, uid_t user) { ASSERT_EQ(chown(path.c_str(), user, user), 0) << path; }

// Hands the folder to the other user so that the relay, run as that user,
// can read its configuration and write its log and destinations. Empty
// when that works; otherwise why the test cannot run here.
std::string PrepareForOtherUser(const std::string& folder) {
  if (geteuid() != 0) return "needs root to give files to another user";
  if (std::system("command -v setpriv >/dev/null 2>&1") != 0) return "setpriv is not installed";
  if (chown(folder.c_str(), kOtherUser, kOtherUser) != 0) return "cannot give the folder away";
  const std::string probe = kAsOtherUser + " test -w '" + folder + "'";
  if (std::system(probe.c_str()) != 0) return "the other user cannot reach " + folder;
  return "";
}

class RelayCronTest : public RelayTest {};

TEST_F(RelayCronTest, StickyInboxWithAnotherUsersMessageEndsBeforeItsCopyOnEveryRun) {
  if (const std::string why = PrepareForOtherUser(dir_.path()); !why.empty()) GTEST_SKIP() << why;
  // A spool directory as a tosser run by another user leaves it: mode 1777,
  // message 2 that user's (which anyone may read and write); message 1 is
  // the relay's own.
  const std::string inbox = Path("netmail");
  const MsgFiles original = WriteMsgDir(inbox, {Netmail("Sysop", "00000001"), Netmail("Sysop", "00000002")});
  ASSERT_EQ(chmod(inbox.c_str(), 01777), 0);
  ASSERT_EQ(chmod((inbox + "/2.msg").c_str(), 0666), 0);
  Own(inbox + "/1.msg", kOtherUser);
  // A later inbox is still scanned.
  WriteMsgDir(Path("other"), {Netmail("Sysop", "00000003")});
  std::filesystem::permissions(Path("other"), std::filesystem::perms::all);
  Own(Path("other/1.msg"), kOtherUser);
  const std::string config = "NETMAIL Mnetmail\nNETMAIL Mother\nMOVE yes\nPRIORITY TO\nTO sysop, Mout\n";

  for (const int round : {1, 2}) {
    SCOPED_TRACE("run " + std::to_string(round));
    const RelayRun run = RunRelayIn(dir_.path(), config, "relay.log", kAsOtherUser);
    EXPECT_EQ(run.ExitCode, 5);
    // The reason names the directory as the configuration does: relative.
    const std::string error =
        "unable to kill in messagebase - MNETMAIL: 2.msg belongs to another user in the sticky directory netmail: "
        "Operation not permitted";
    EXPECT_TRUE(Contains(run.Console, "Error: " + error)) << testing::PrintToString(run.Console);
    EXPECT_TRUE(Contains(run.Log, "! QV 1.08b4 Error: " + error)) << testing::PrintToString(run.Log);
    // Standard error names the inbox as typed.
    EXPECT_EQ(run.Stderr, (Lines{"qv_relay: Error: unable to kill in messagebase - Mnetmail: 2.msg belongs to another "
                                 "user in the sticky directory netmail: Operation not permitted"}));
    // The later inbox: its message moved in the first run.
    EXPECT_EQ(run.Console.back(), round == 1 ? "1 message(s) founded" : "Nothing to scan !");
    // Message 1 moved once, the later inbox's message moved, message 2 never copied.
    EXPECT_EQ(ReadMsgDir(Found("out")).size(), 2u);
    const MsgFiles left = ReadMsgDir(inbox);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.begin()->first, 2);
    EXPECT_EQ(left.begin()->second, original.at(2));
    EXPECT_TRUE(ReadMsgDir(Path("other")).empty());
  }
}

TEST_F(RelayCronTest, RootMayKillInAStickyDirectory) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  const std::string inbox = Path("netmail");
  WriteMsgDir(inbox, {Netmail("Sysop", "00000001")});
  ASSERT_EQ(chmod(inbox.c_str(), 01777), 0);
  Own(inbox + "/1.msg", kOtherUser);
  const RelayRun run = Run("NETMAIL Mnetmail\nMOVE yes\nPRIORITY TO\nTO sysop, Mout\n");
  EXPECT_EQ(run.ExitCode, 0) << testing::PrintToString(run.Console);
  EXPECT_TRUE(run.Stderr.empty()) << testing::PrintToString(run.Stderr);
  EXPECT_TRUE(ReadMsgDir(inbox).empty());
  EXPECT_EQ(ReadMsgDir(Found("out")).size(), 1u);
}

TEST_F(RelayCronTest, ReadOnlyInboxCopiesNothingAndSaysWhy) {
  if (const std::string why = PrepareForOtherUser(dir_.path()); !why.empty()) GTEST_SKIP() << why;
  const std::string inbox = Path("netmail");
  const MsgFiles original = WriteMsgDir(inbox, {Netmail("Other", "00000001"), Netmail("Sysop", "00000002")});
  for (const char* name : {"/1.msg", "/2.msg", ""}) Own(inbox + name, kOtherUser);
  ASSERT_EQ(chmod(inbox.c_str(), 0555), 0);
  const std::string config = "NETMAIL Mnetmail\nMOVE yes\nPRIORITY TO\nTO sysop, Mout\n";

  for (const int round : {1, 2}) {
    SCOPED_TRACE("run " + std::to_string(round));
    const RelayRun run = RunRelayIn(dir_.path(), config, "relay.log", kAsOtherUser);
    EXPECT_EQ(run.ExitCode, 5);
    const std::string reason = "the directory netmail may not be written: Permission denied";
    EXPECT_TRUE(Contains(run.Console, "Error: unable to kill in messagebase - MNETMAIL: " + reason))
        << testing::PrintToString(run.Console);
    EXPECT_EQ(run.Stderr, (Lines{"qv_relay: Error: unable to kill in messagebase - Mnetmail: " + reason}));
    EXPECT_EQ(run.Console.back(), "0 message(s) founded");
    EXPECT_TRUE(ReadMsgDir(Found("out")).empty());
    EXPECT_EQ(ReadMsgDir(inbox), original);
    EXPECT_FALSE(PathExists(inbox + "/msgid"));
  }
}

// A Squish netmail to `to`, its MSGID ending in serial.
sq::Message SqNetmail(std::string to, std::string serial) {
  sq::Message message;
  message.From = "Bob";
  message.To = std::move(to);
  message.Subject = "Hello";
  message.Control = sq::Kludge("MSGID: 2:5020/1 " + serial);
  message.Body = "Text of " + serial + "\r";
  return message;
}

TEST_F(RelayCronTest, SquishKillRefusedForADamagedNeighbourLeavesOneCopyAndTheMessageDone) {
  sq::Files files = sq::Build({SqNetmail("Other", "00000001"), SqNetmail("Sysop", "00000002")});
  const std::uint32_t second = Le32(files.Index, sq::kEntrySize);
  // The back link of message 2 leads nowhere: the message reads, but its
  // kill has no frame before it to relink.
  PutLe32(files.Data, second + sq::kFramePrev, 300);
  sq::Write(Path("inbox"), files);
  const std::string config = "NETMAIL Sinbox\nMOVE yes\nUSELASTREAD yes\nUSERNUMBER 1\nPRIORITY TO\nTO sysop, Mout\n";

  const RelayRun first = Run(config);
  EXPECT_EQ(first.ExitCode, 5);
  const std::string error = LineStartingWith(first.Console, "Error: ");
  // The area's status says what it found: a frame that is no frame.
  EXPECT_EQ(error, "Error: unable to kill message 2 in messagebase - SINBOX: the area refused it, status 0x3007");
  EXPECT_TRUE(Contains(first.Log, "! QV 1.08b4 " + error)) << testing::PrintToString(first.Log);
  EXPECT_EQ(first.Stderr,
            (Lines{"qv_relay: Error: unable to kill message 2 in messagebase - Sinbox: the area refused it, status 0x3007"}));
  EXPECT_EQ(ReadMsgDir(Found("out")).size(), 1u);
  // The resume state passes message 2: its copy exists.
  EXPECT_EQ(ReadText(Found("inbox/msgid")), "00000002");

  const RelayRun second_run = Run(config);
  EXPECT_EQ(second_run.ExitCode, 0);
  EXPECT_EQ(second_run.Console, (Lines{"Scanning INBOX", "", "Nothing to scan !"}));
  EXPECT_EQ(ReadMsgDir(Found("out")).size(), 1u);
  EXPECT_EQ(sq::Read(Path("inbox")).Index, files.Index);
}

TEST_F(RelayCronTest, ErrorsReachStandardErrorWithPathsAsTyped) {
  const RelayRun run = Run("NETMAIL Mmissing/Inbox\nPRIORITY TO\n");
  EXPECT_EQ(run.ExitCode, 255);
  EXPECT_EQ(run.Console, (Lines{"Scanning MISSING/INBOX", "Error: unable to open messagebase - MMISSING/INBOX"}));
  EXPECT_EQ(run.Stderr, (Lines{"qv_relay: Error: unable to open messagebase - Mmissing/Inbox"}));
}

TEST_F(RelayCronTest, ByteOrderMarkBeforeTheFirstKeywordIsSkipped) {
  WriteMsgDir(Path("netmail"), {Netmail("Sysop", "00000001")});
  const RelayRun run = Run("\xEF\xBB\xBFNETMAIL Mnetmail\nPRIORITY TO\nTO sysop, Mout\n");
  EXPECT_EQ(run.ExitCode, 0) << testing::PrintToString(run.Console);
  EXPECT_EQ(run.Console, (Lines{"Scanning NETMAIL", "1 message(s) scanned", "1 message(s) founded"}));
  EXPECT_EQ(ReadMsgDir(Found("out")).size(), 1u);
}

TEST_F(RelayCronTest, OutputThatIsNoTerminalHoldsNothingButTexts) {
  WriteMsgDir(Path("netmail"), {Netmail("Sysop", "00000001"), Netmail("Other", "00000002")});
  const RelayRun run = Run("NETMAIL Mnetmail\nPRIORITY TO\nTO sysop, Mout\n");
  EXPECT_EQ(run.ExitCode, 0);
  for (const std::string& line : run.Console) {
    EXPECT_EQ(line.find_first_of("\x1b\b\r"), std::string::npos) << line;
  }
}

// What a run of qv_relay with these arguments wrote, standard output and
// standard error apart.
struct Output {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

Output RunWithArguments(const std::string& arguments) {
  const TempDir elsewhere;
  const std::string err = elsewhere.Join("stderr");
  const std::string command = ShellQuote(QV_RELAY_PATH) + " " + arguments + " 2>" + ShellQuote(err);
  Output output;
  output.ExitCode = RunCommand(command, output.Out);
  output.Err = ReadText(err);
  return output;
}

TEST(RelayEntryTest, HelpAndVersionAnswerOnStandardOutputAndEndWithZero) {
  const std::string help =
      "Usage: QV_RELAY.EXE configname\n"
      "Copies or moves netmail between *.MSG, Squish and JAM areas by the rules of configname.\n";
  const struct {
    const char* arguments;
    std::string out;
  } cases[] = {
      {"--help", help},
      {"-h", help},
      {"--version", "qv_relay (Quorvant) 1.08b4\n"},
      {"-V", "qv_relay (Quorvant) 1.08b4\n"},
      {"--help ignored.cfg", help},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Output output = RunWithArguments(c.arguments);
    EXPECT_EQ(output.ExitCode, 0);
    EXPECT_EQ(output.Out, c.out);
    EXPECT_EQ(output.Err, "");
  }
}

TEST(RelayEntryTest, OtherOptionsAreConfigurationNamesAsBefore) {
  const Output output = RunWithArguments("--verbose");
  EXPECT_EQ(output.ExitCode, 255);
  EXPECT_NE(output.Out.find("\nError: Unable to open --verbose, rc=00000000\n"), std::string::npos) << output.Out;
  EXPECT_EQ(output.Err, "qv_relay: Error: Unable to open --verbose, rc=00000000: No such file or directory\n");
}

TEST_F(RelayCronTest, LogThatCannotBeWrittenWarnsOnceInTheRun) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  WriteMsgDir(Path("netmail"), {Netmail("Sysop", "00000001")});
  WriteText(Path("relay.cfg"), "NETMAIL M" + Path("netmail") + "\nPRIORITY TO\nTO sysop, M" + Path("out") +
                                   "\nLOG /dev/full\n");
  const Output output = RunWithArguments("'" + Path("relay.cfg") + "'");
  EXPECT_EQ(output.ExitCode, 0);
  EXPECT_EQ(output.Err, "qv_relay: Warning: Unable to write to file /dev/full: No space left on device\n");
  const std::string warning = "Warning: Unable to write to file /DEV/FULL\n";
  const std::size_t first = output.Out.find(warning);
  ASSERT_NE(first, std::string::npos) << output.Out;
  EXPECT_EQ(output.Out.find(warning, first + 1), std::string::npos) << output.Out;
  EXPECT_NE(output.Out.find("1 message(s) founded\n"), std::string::npos);
}

// Runs the relay with standard output on a pseudo-terminal and gives what
// the terminal received.
bool RunOnTerminal(const std::string& folder, std::string& screen, int& exit_code) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
  const char* slave_name = ptsname(master);
  if (slave_name == nullptr) return false;
  const std::string slave_path = slave_name;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    setsid();
    const int slave = open(slave_path.c_str(), O_RDWR);
    if (slave < 0 || chdir(folder.c_str()) != 0) _exit(126);
    dup2(slave, STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    execl(QV_RELAY_PATH, QV_RELAY_PATH, "relay.cfg", static_cast<char*>(nullptr));
    _exit(127);
  }
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got > 0) {
      screen.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child has closed the terminal
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(master);
  exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

TEST_F(RelayCronTest, TerminalGetsItsColourBackAtTheEnd) {
  WriteMsgDir(Path("netmail"), {Netmail("Sysop", "00000001")});
  WriteText(Path("relay.cfg"), "NETMAIL Mnetmail\nPRIORITY TO\nTO sysop, Mout\n");
  std::string screen;
  int exit_code = -1;
  if (!RunOnTerminal(dir_.path(), screen, exit_code)) GTEST_SKIP() << "no pseudo-terminal here";
  EXPECT_EQ(exit_code, 0);
  const std::size_t grey = screen.find("\x1b[0;37m");
  ASSERT_NE(grey, std::string::npos) << screen;
  EXPECT_EQ(screen.rfind("Quorvant/LINUX 1.08b4, ", 0), 0u);
  // The reset comes last, after every text.
  const std::string reset = "\x1b[0m";
  ASSERT_GE(screen.size(), reset.size());
  EXPECT_EQ(screen.substr(screen.size() - reset.size()), reset) << screen;
  EXPECT_NE(screen.find("1 message(s) founded"), std::string::npos);

  // A run that ends on an error resets the colour as well.
  WriteText(Path("relay.cfg"), "NETMAIL Mnetmail\n");
  screen.clear();
  ASSERT_TRUE(RunOnTerminal(dir_.path(), screen, exit_code));
  EXPECT_EQ(exit_code, 255);
  ASSERT_GE(screen.size(), reset.size());
  EXPECT_EQ(screen.substr(screen.size() - reset.size()), reset) << screen;
}

}  // namespace
}  // namespace qv::test
