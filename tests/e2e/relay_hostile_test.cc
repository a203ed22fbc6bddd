// qv_relay in areas that others can write: links where the resume state
// goes, inbox entries that are no messages, files still being written, a
// file-size limit, messages without MSGID, odd user numbers and two runs on
// one inbox.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/msg_fixture.h"
#include "util/crc32.h"

namespace qv::test {
namespace {

using Lines = std::vector<std::string>;
using Words = std::vector<std::uint16_t>;

// Everything in the inbox goes to OUT.
const std::string kMoveAll = "NETMAIL Minbox\nMOVE yes\nPRIORITY TO\nTO *, Mout\n";
// User 1 keeps its place; mail to Sysop is copied to OUT, nothing is moved.
const std::string kResume =
    "NETMAIL Minbox\nUSELASTREAD yes\nUSERNUMBER 1\nPRIORITY TO\nTO sysop, Mout\n";

bool Contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

MsgMessage Plain(std::string to, std::string text) {
  MsgMessage message;
  message.To = std::move(to);
  message.Text = std::move(text);
  return message;
}

TEST_F(RelayTest, ResumeFilesThatAreLinksAreNeverWrittenThrough) {
  WriteMsgDir(Path("inbox"), {Netmail("Sysop", "00000001")});
  WriteText(Path("precious"), "precious data");
  const std::string precious = Path("precious");

  // A link named lastread: refused, nothing written into its target, and
  // the pointer that could not be stored ends the run with the write error.
  ASSERT_EQ(symlink(precious.c_str(), Path("inbox/lastread").c_str()), 0);
  RelayRun run = Run(kResume);
  EXPECT_EQ(run.ExitCode, 101);
  EXPECT_EQ(ReadText(precious), "precious data");
  EXPECT_TRUE(std::filesystem::is_symlink(Path("inbox/lastread")));

  // msgid a link to a file or a dangling one: the run refuses to write it
  // and ends with the msgid error; a link to a device that never ends, or a
  // FIFO, is not even read (no exhausted heap, no hang). No target is
  // touched or created.
  struct Case {
    std::string target;  // empty: a FIFO
    std::string error;
  };
  const Case cases[] = {{precious, "00000003"},
                        {Path("created"), "00000003"},
                        {"/dev/zero", "00000005"},
                        {"", "00000005"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    std::filesystem::remove(Path("inbox/msgid"));
    if (c.target.empty()) {
      ASSERT_EQ(mkfifo(Path("inbox/msgid").c_str(), 0666), 0);
    } else {
      ASSERT_EQ(symlink(c.target.c_str(), Path("inbox/msgid").c_str()), 0);
    }
    // Resuming at message 1 reads the msgid file before anything else.
    std::filesystem::remove(Path("inbox/lastread"));
    WriteLastRead(Path("inbox"), {0, 1});
    run = Run(kResume);
    EXPECT_EQ(run.ExitCode, 255);
    EXPECT_TRUE(Contains(run.Console, "Error: Unable to open file with last msgid, rc=" + c.error))
        << ::testing::PrintToString(run.Console);
  }
  EXPECT_EQ(ReadText(precious), "precious data");
  EXPECT_FALSE(PathExists(Path("created")));
}

TEST_F(RelayTest, LinksAndSpecialFilesInTheInboxAreNeitherCopiedNorKilled) {
  const MsgFiles files = WriteMsgDir(Path("inbox"), {Plain("Sysop", "One\r")});
  WriteBytes(Path("secret"), MsgBytes(Plain("Root", "secret\r")));
  ASSERT_EQ(symlink(Path("secret").c_str(), Path("inbox/7.msg").c_str()), 0);
  ASSERT_EQ(mkfifo(Path("inbox/2.msg").c_str(), 0666), 0);
  WriteMsgDir(Path("second"), {Plain("Sysop", "Two\r")});

  const RelayRun run = Run("NETMAIL Minbox\nNETMAIL Msecond\nMOVE yes\nPRIORITY TO\nTO *, Mout\n");

  // Both inboxes are worked; only the two real messages go.
  EXPECT_EQ(run.ExitCode, 0) << ::testing::PrintToString(run.Console);
  EXPECT_EQ(run.Console, (Lines{"Scanning INBOX", "1 message(s) scanned", "1 message(s) founded",
                                "Scanning SECOND", "1 message(s) scanned", "1 message(s) founded"}));
  const MsgFiles out = ReadMsgDir(Found("out"));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out.at(1), files.at(1));
  EXPECT_TRUE(std::filesystem::is_symlink(Path("inbox/7.msg")));
  EXPECT_TRUE(std::filesystem::is_fifo(Path("inbox/2.msg")));
  EXPECT_FALSE(PathExists(Path("inbox/1.msg")));
  EXPECT_FALSE(PathExists(Path("second/1.msg")));
}

TEST_F(RelayTest, HalfWrittenMessageWaitsForALaterRun) {
  const MsgMessage late = Netmail("Sysop", "00000003");
  const std::vector<std::uint8_t> late_bytes = MsgBytes(late);
  for (const std::size_t written : {std::size_t{0}, std::size_t{100}, std::size_t{189}}) {
    SCOPED_TRACE(written);
    std::filesystem::remove_all(Path("inbox"));
    std::filesystem::remove_all(Found("out"));
    WriteMsgDir(Path("inbox"), {Netmail("Bob", "00000001"), Netmail("Sysop", "00000002"),
                                Netmail("Carol", "00000004")});
    std::filesystem::rename(Path("inbox/3.msg"), Path("inbox/4.msg"));
    WriteBytes(Path("inbox/3.msg"), {late_bytes.begin(), late_bytes.begin() + static_cast<std::ptrdiff_t>(written)});

    // With MOVE YES as well: the short file is neither copied nor killed,
    // and the resume state stays before it.
    RelayRun run = Run(kResume + "MOVE yes\n");
    EXPECT_EQ(run.ExitCode, 0) << ::testing::PrintToString(run.Console);
    EXPECT_TRUE(Contains(run.Log, "* QV 1.08b4 3 message(s) scanned"));
    EXPECT_EQ(ReadMsgDir(Found("out")).size(), 1u);
    EXPECT_EQ(ReadBytes(Path("inbox/3.msg")).size(), written);
    EXPECT_EQ(ReadLastRead(Path("inbox")), (Words{0, 1}));
    EXPECT_EQ(ReadText(Path("inbox/msgid")), "00000001");

    // Once it is complete, the next run copies it.
    WriteBytes(Path("inbox/3.msg"), late_bytes);
    run = Run(kResume + "MOVE yes\n");
    EXPECT_EQ(run.ExitCode, 0);
    const MsgFiles out = ReadMsgDir(Found("out"));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out.at(2), late_bytes);
    EXPECT_FALSE(PathExists(Path("inbox/3.msg")));
  }
}

TEST_F(RelayTest, CopyCutByAFileSizeLimitFailsCleanly) {
  // 40 KiB of text against a limit of 16 KiB: the write fails as on a full
  // disk; the destination holds no partial message and the original stays.
  const MsgFiles files = WriteMsgDir(Path("inbox"), {Plain("Sysop", std::string(40 * 1024, 'x') + "\r")});
  WriteText(Path("relay.cfg"), kMoveAll + "LOG relay.log\n");
  const std::string command = "cd '" + dir_.path() + "' && ulimit -f 32 && exec '" QV_RELAY_PATH
                              "' relay.cfg > console.txt 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255) << ReadText(Path("console.txt"));
  EXPECT_NE(ReadText(Path("console.txt")).find("Error: Cannot write message."), std::string::npos);
  EXPECT_EQ(ReadMsgDir(Path("inbox")), files);
  ASSERT_TRUE(std::filesystem::is_directory(Found("out")));
  EXPECT_TRUE(std::filesystem::is_empty(Found("out")));
}

std::uint32_t Crc(const MsgMessage& message) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const std::string& field : {message.From, message.To, message.Subject}) {
    for (const char ch : field) crc = Crc32Update(static_cast<std::uint8_t>(ch), crc);
    crc = Crc32Update(0, crc);
  }
  for (const char ch : message.Text) crc = Crc32Update(static_cast<std::uint8_t>(ch), crc);
  return ~crc;
}

std::string Hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

TEST_F(RelayTest, MessageWithoutMsgIdIsRememberedByItsCrc) {
  // Kept mail without MSGID: a tearline last, or a last line with an LF.
  for (const std::string& ending : {std::string("--- SomeWay 1.0\r"), std::string("Bye\r\n")}) {
    SCOPED_TRACE(ending);
    std::filesystem::remove_all(Path("inbox"));
    std::filesystem::remove_all(Found("out"));
    const MsgMessage kept = Plain("Bob", "Hello Bob\r" + ending);
    WriteMsgDir(Path("inbox"), {kept});

    RelayRun run = Run(kResume);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(ReadText(Path("inbox/msgid")), Hex8(Crc(kept)));
    EXPECT_EQ(ReadLastRead(Path("inbox")), (Words{0, 1}));

    // Unchanged, it is found as left: nothing is copied again.
    run = Run(kResume);
    EXPECT_TRUE(Contains(run.Console, "Nothing to scan !")) << ::testing::PrintToString(run.Console);

    // Its number reused for new mail with the same last line: scanned anew.
    WriteMsgDir(Path("inbox"), {Plain("Sysop", "New mail\r" + ending)});
    run = Run(kResume);
    EXPECT_TRUE(Contains(run.Log, "i QV 1.08b4 store MSGiD <> new MSGiD => scan all messages"));
    EXPECT_EQ(ReadMsgDir(Found("out")).size(), 1u);
  }
}

TEST_F(RelayTest, MessageOfManyEmptyLinesIsCopiedWhole) {
  const MsgFiles files = WriteMsgDir(Path("inbox"), {Plain("Sysop", std::string(1 << 20, '\r'))});
  const RelayRun run = Run(kMoveAll);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(ReadMsgDir(Found("out")), files);
}

TEST_F(RelayTest, UserNumberALastReadFileCannotHoldEndsTheRun) {
  WriteMsgDir(Path("inbox"), {Netmail("Sysop", "00000001")});
  for (const char* number : {"-1", "65536", "1000000000", "2147483647", "-2147483648"}) {
    SCOPED_TRACE(number);
    const RelayRun run = Run(kResume + "USERNUMBER " + number + "\n");
    EXPECT_EQ(run.ExitCode, 255);
    EXPECT_EQ(run.Console, (Lines{"Error: UserNumber must be a number from 0 to 65535."}));
    EXPECT_EQ(run.Log.back(), "! QV 1.08b4 Error: UserNumber must be a number from 0 to 65535.");
    EXPECT_FALSE(PathExists(Path("inbox/lastread")));
  }
  // The three checks come first; the bounds themselves are accepted.
  EXPECT_EQ(Run("NETMAIL Minbox\nUSERNUMBER -1\n").Console, (Lines{"Error: Please set priority."}));
  EXPECT_EQ(Run(kResume + "USERNUMBER 65535\n").ExitCode, 0);
  EXPECT_EQ(ReadLastRead(Path("inbox")).size(), 65536u);
}

// Starts one run per configuration at once, each in folder with its own
// console file, and waits for all; answers exit code and console text.
std::vector<std::pair<int, std::string>> RunTogether(const std::string& folder,
                                                     const std::vector<std::string>& configs) {
  std::vector<pid_t> children;
  for (std::size_t i = 0; i < configs.size(); ++i) {
    const std::string name = "run" + std::to_string(i);
    WriteText(folder + "/" + name + ".cfg", configs[i] + "LOG " + name + ".log\n");
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(folder.c_str()) != 0) _exit(120);
      const int out = open((name + ".txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(121);
      const std::string config = name + ".cfg";
      execl(QV_RELAY_PATH, QV_RELAY_PATH, config.c_str(), static_cast<char*>(nullptr));
      _exit(122);
    }
    children.push_back(child);
  }
  std::vector<std::pair<int, std::string>> results;
  for (std::size_t i = 0; i < children.size(); ++i) {
    int status = 0;
    waitpid(children[i], &status, 0);
    results.emplace_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                         ReadText(folder + "/run" + std::to_string(i) + ".txt"));
  }
  return results;
}

// Subject of every message in the folders, counted.
std::map<std::string, int> Subjects(const std::vector<std::string>& dirs) {
  std::map<std::string, int> subjects;
  for (const std::string& dir : dirs) {
    for (const auto& [number, bytes] : ReadMsgDir(dir)) {
      ++subjects[std::string(reinterpret_cast<const char*>(bytes.data()) + 72)];
    }
  }
  return subjects;
}

std::vector<MsgMessage> Numbered(int count) {
  std::vector<MsgMessage> messages;
  for (int n = 1; n <= count; ++n) {
    MsgMessage message = Plain("Sysop", "Text\r");
    message.Subject = "Message " + std::to_string(n);
    messages.push_back(message);
  }
  return messages;
}

TEST_F(RelayTest, RunsStartedTogetherOnOneInboxNeitherLoseNorDouble) {
  constexpr int kMessages = 5;
  std::map<std::string, int> each;
  for (const MsgMessage& message : Numbered(kMessages)) each[message.Subject] = 1;
  for (const int runs : {2, 4}) {
    for (int round = 0; round < 12; ++round) {
      SCOPED_TRACE(std::to_string(runs) + " runs, round " + std::to_string(round));
      std::filesystem::remove_all(Path("inbox"));
      std::filesystem::remove_all(Found("out"));
      WriteMsgDir(Path("inbox"), Numbered(kMessages));
      int finished = 0;
      for (const auto& [code, console] : RunTogether(dir_.path(), std::vector<std::string>(runs, kMoveAll))) {
        if (code == 0) {
          ++finished;
        } else {
          EXPECT_EQ(code, 255);
          EXPECT_NE(console.find("Error: unable to open messagebase - MINBOX"), std::string::npos) << console;
        }
      }
      EXPECT_GE(finished, 1);
      EXPECT_TRUE(ReadMsgDir(Path("inbox")).empty());
      EXPECT_EQ(Subjects({Found("out")}), each);
    }
  }
}

TEST_F(RelayTest, RunDeliveringIntoAnotherRunsInboxIsRefused) {
  // One run moves INBOX into OUT while another moves OUT on into LAST.
  constexpr int kMessages = 5;
  std::map<std::string, int> each;
  for (const MsgMessage& message : Numbered(kMessages)) each[message.Subject] = 1;
  const std::string first = kMoveAll;
  const std::string second = "NETMAIL Mout\nMOVE yes\nPRIORITY TO\nTO *, Mlast\n";
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    std::filesystem::remove_all(Path("inbox"));
    std::filesystem::remove_all(Found("out"));
    std::filesystem::remove_all(Found("last"));
    WriteMsgDir(Path("inbox"), Numbered(kMessages));
    std::filesystem::create_directory(Path("out"));
    const auto results = RunTogether(dir_.path(), {first, second});
    if (results[0].first != 0) {
      EXPECT_EQ(results[0].first, 255);
      EXPECT_NE(results[0].second.find("Error: unable to open destination messagebase - MOUT"), std::string::npos)
          << results[0].second;
    }
    if (results[1].first != 0) {
      EXPECT_EQ(results[1].first, 255);
      EXPECT_NE(results[1].second.find("Error: unable to open messagebase - MOUT"), std::string::npos)
          << results[1].second;
    }
    EXPECT_EQ(Subjects({Path("inbox"), Found("out"), Found("last")}), each);
  }
}

}  // namespace
}  // namespace qv::test
