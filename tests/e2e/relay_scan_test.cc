// qv_relay on *.MSG inboxes: rules, copies, moves, kills and the reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/msg_fixture.h"

namespace qv::test {
namespace {

using Lines = std::vector<std::string>;
using Words = std::vector<std::uint16_t>;

// The start of a "Found mail" line: its mark is a small bullet in the DOS
// code pages.
const std::string kFound = "\xF9 QV 1.08b4 Found mail ";

// Takes the message by value, so the result of Netmail can be passed straight in and changed as a
// copy. The subject is replaced as well as the sender: a call without a subject sets it to "Hi".
MsgMessage From(MsgMessage message, std::string from, std::string subject = "Hi") {
  message.From = std::move(from);
  message.Subject = std::move(subject);
  return message;
}

// Replaces the whole attribute word instead of adding bits to it, so a caller has to name each
// flag the message should carry.
MsgMessage WithAttr(MsgMessage message, std::uint16_t attr) {
  message.Attr = attr;
  return message;
}

// Matches a whole line exactly and says nothing about its place. Tests where the order of the
// lines matters compare the full log instead.
bool Contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The rule is typed as sysop and the message is addressed to SysOp, so the match has to ignore
// case. Messages 1 to 4 go to other names and must stay in the inbox.
TEST_F(RelayTest, ToRuleMovesMessageFiveIntoANewArea) {
  std::vector<MsgMessage> inbox;
  for (int i = 1; i <= 4; ++i)
    inbox.push_back(Netmail("Point " + std::to_string(i), "6a1b000" + std::to_string(i)));
  // Many flags are set, the sent one among them, so that the byte comparison below notices any bit
  // the copy loses. The configuration has no UNSENT line, so the sent flag must survive too.
  inbox.push_back(WithAttr(Netmail("SysOp", "6a1b0005"), kMsgPrivate | kMsgSent | kMsgLocal |
                                                             kMsgHold | kMsgFileRequest |
                                                             kMsgFileUpdateRequest));
  MsgFiles files = WriteMsgDir(Path("inbox"), inbox);

  const RelayRun run = Run("NETMAIL Minbox\nMOVE yes\nPRIORITY to\nTO sysop, Mmail/sysop\n");

  EXPECT_EQ(run.ExitCode, 0);
  // The full log is compared, which fixes the order as well: the copy is reported before the
  // message is moved or killed.
  EXPECT_EQ(
      run.Log,
      (Lines{"b Quorvant/LINUX 1.08b4 started", "s QV 1.08b4 Scanning INBOX", kFound + "to `SYSOP`",
             "+ QV 1.08b4 Copy message to destination messagebase - MMAIL/SYSOP",
             "- QV 1.08b4 moving or kill message", "* QV 1.08b4 5 message(s) scanned",
             "f QV 1.08b4 1 message(s) founded", "e QV 1.08b4 End work."}));
  EXPECT_EQ(run.Console, (Lines{"Scanning INBOX", "5 message(s) scanned", "1 message(s) founded"}));
  // The area is made on the first copy, and the copy is the inbox file byte
  // for byte: header, attributes, MSGID and text.
  EXPECT_EQ(ReadMsgDir(Found("mail/sysop")), (MsgFiles{{1, files[5]}}));
  // Message 5 is dropped from the expected files only after its bytes have served to check the
  // copy. The other four keep their numbers.
  files.erase(5);
  EXPECT_EQ(ReadMsgDir(Path("inbox")), files);
  // Moving writes the resume state back: message 4, the last one that stayed.
  EXPECT_EQ(ReadLastRead(Path("inbox")), (Words{4}));
  EXPECT_EQ(ReadText(Path("inbox/msgid")), "6a1b0004");
}

struct RuleCase {
  const char* name;
  const char* rules;  // PRIORITY and rule lines
  MsgMessage selected;
  // The log quotes the rule's pattern in upper case, not the text that matched: a message to Alice
  // gives `ALI*`.
  std::string found;  // the "Found mail" line
};

TEST_F(RelayTest, EachRuleKindSelectsItsMessage) {
  // The four address numbers are the sender's net and node, then the receiver's. So {5030, 9,
  // 5020, 100} fits TOADDR 2:5020/100, and {5030, 12, 5030, 7} fits FROMADDR 2:5030/12.
  const std::vector<RuleCase> cases = {
      {"to", "PRIORITY to\nTO ali*, Mout\n", Netmail("Alice", "00000002"), kFound + "to `ALI*`"},
      {"from", "PRIORITY from\nFROM bob brown, Mout\n",
       From(Netmail("Carol", "00000002"), "Bob Brown"), kFound + "from `BOB BROWN`"},
      {"subj", "PRIORITY subj\nSUBJ *uptime*, Mout\n",
       From(Netmail("Carol", "00000002"), "Bob", "Weekly Uptime report"),
       kFound + "with subj - `*UPTIME*`"},
      {"toaddr", "PRIORITY toaddr\nTOADDR 2:5020/100, Mout\n",
       Netmail("Carol", "00000002", {5030, 9, 5020, 100}), kFound + "to address `2:5020/100`"},
      {"toaddr_pattern", "PRIORITY toaddr\nTOADDR 2:502*/*.*, Mout\n",
       Netmail("Carol", "00000002", {5030, 9, 5020, 100}), kFound + "to address `2:502*/*.*`"},
      {"fromaddr", "PRIORITY fromaddr\nFROMADDR 2:5030/12, Mout\n",
       Netmail("Carol", "00000002", {5030, 12, 5030, 7}), kFound + "from address `2:5030/12`"},
  };
  for (const RuleCase& rule : cases) {
    SCOPED_TRACE(rule.name);
    // The case name doubles as a folder name. Each case needs its own folder because all of them
    // use the same inbox and out names.
    const std::string folder = Path(rule.name);
    std::filesystem::create_directory(folder);
    // Message 1 is the control that no rule may select; message 2 is the one the rule is written
    // for.
    MsgFiles files = WriteMsgDir(folder + "/inbox", {Netmail("Nobody", "00000001"), rule.selected});

    const RelayRun run = RunRelayIn(folder, std::string("NETMAIL Minbox\nMOVE yes\n") + rule.rules);

    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_TRUE(Contains(run.Log, rule.found)) << testing::PrintToString(run.Log);
    EXPECT_EQ(run.Console.back(), "1 message(s) founded");
    // Numbering starts afresh in the new area, so inbox message 2 arrives there as message 1.
    EXPECT_EQ(ReadMsgDir(PathIgnoringCase(folder, "out")), (MsgFiles{{1, files[2]}}));
    EXPECT_EQ(ReadMsgDir(folder + "/inbox"), (MsgFiles{{1, files[1]}}));
  }
}

// The rules are the same in both runs and only the PRIORITY order differs. With NOT_TOUCH first,
// the message to Sysop is protected before TO is tried; with TO first, it is copied and moved
// before the protection counts.
TEST_F(RelayTest, NotTouchProtectsOnlyAgainstTheKindsAfterIt) {
  struct Case {
    const char* priority;
    bool copied;
  };
  for (const Case& order : {Case{"NOT_TOUCH TO", false}, Case{"TO NOT_TOUCH", true}}) {
    SCOPED_TRACE(order.priority);
    TempDir folder;
    const MsgFiles files = WriteMsgDir(folder.Join("inbox"), {Netmail("Sysop", "00000001")});

    const RelayRun run = RunRelayIn(
        folder.path(),
        std::string("NETMAIL Minbox\nMOVE yes\nNOT_TOUCH sysop\nTO sysop, Mout\nPRIORITY ") +
            order.priority + "\n");

    EXPECT_EQ(run.ExitCode, 0);
    // The single message is number 1 in the inbox and would be number 1 in the new area, so the
    // same map describes either place.
    EXPECT_EQ(ReadMsgDir(PathIgnoringCase(folder.path(), "out")),
              order.copied ? files : MsgFiles{});
    EXPECT_EQ(ReadMsgDir(folder.Join("inbox")), order.copied ? MsgFiles{} : files);
    // A protected message is not counted as founded.
    EXPECT_EQ(run.Console.back(), order.copied ? "1 message(s) founded" : "0 message(s) founded");
  }
}

TEST_F(RelayTest, MoveNoCopiesAndLeavesTheInboxAndItsStateAlone) {
  const MsgFiles files =
      WriteMsgDir(Path("inbox"), {Netmail("Sysop", "00000001"), Netmail("Sysop", "00000002")});

  const RelayRun run = Run("NETMAIL Minbox\nMOVE no\nPRIORITY TO\nTO sysop, Mout\n");

  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(ReadMsgDir(Found("out")), files);
  EXPECT_EQ(ReadMsgDir(Path("inbox")), files);
  // The copy line is written once per message, even when both go to the same area.
  EXPECT_EQ(std::count(run.Log.begin(), run.Log.end(),
                       "+ QV 1.08b4 Copy message to destination messagebase - MOUT"),
            2);
  EXPECT_FALSE(Contains(run.Log, "- QV 1.08b4 moving or kill message"));
  // Without USELASTREAD and MOVE nothing is written back.
  EXPECT_FALSE(PathExists(Path("inbox/lastread")));
  EXPECT_FALSE(PathExists(Path("inbox/msgid")));
}

// The word kill stands where a destination would. The rule removes its messages even under MOVE
// no, which otherwise leaves the inbox as it was.
TEST_F(RelayTest, KillRuleKillsWithoutCopying) {
  const MsgFiles files = WriteMsgDir(
      Path("inbox"), {From(Netmail("Alice", "00000001"), "AreaFix"),
                      From(Netmail("Bob", "00000002"), "AreaFix"), Netmail("Carol", "00000003")});

  const RelayRun run = Run("NETMAIL Minbox\nMOVE no\nPRIORITY from\nFROM areafix, kill\n");

  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(ReadMsgDir(Path("inbox")), (MsgFiles{{3, files.at(3)}}));
  // Killed messages count as founded, and no copy line comes between the match and the removal.
  EXPECT_EQ(run.Log, (Lines{"b Quorvant/LINUX 1.08b4 started", "s QV 1.08b4 Scanning INBOX",
                            kFound + "from `AREAFIX`", "- QV 1.08b4 moving or kill message",
                            kFound + "from `AREAFIX`", "- QV 1.08b4 moving or kill message",
                            "* QV 1.08b4 3 message(s) scanned", "f QV 1.08b4 2 message(s) founded",
                            "e QV 1.08b4 End work."}));
  // The word kill must not be taken for the name of an area to create.
  EXPECT_FALSE(PathExists(Found("kill")));
}

TEST_F(RelayTest, UnsentClearsOnlyTheSentAttributeOfTheCopy) {
  const std::uint16_t attr = kMsgPrivate | kMsgSent | kMsgLocal | kMsgFileRequest;
  for (const bool unsent : {true, false}) {
    SCOPED_TRACE(unsent ? "UNSENT yes" : "UNSENT no");
    TempDir folder;
    const MsgMessage sent = WithAttr(Netmail("Sysop", "00000001"), attr);
    WriteMsgDir(folder.Join("inbox"), {sent});

    const RelayRun run =
        RunRelayIn(folder.path(), std::string("NETMAIL Minbox\nPRIORITY TO\n") +
                                      "TO sysop, Mout\nUNSENT " + (unsent ? "yes" : "no") + "\n");

    EXPECT_EQ(run.ExitCode, 0);
    // The expected copy is built from the sent message with at most that one bit cleared, so a
    // change to the private, local or file request flags, or to the text, fails the comparison.
    const MsgMessage copy = WithAttr(sent, unsent ? attr & ~kMsgSent : attr);
    EXPECT_EQ(ReadMsgDir(PathIgnoringCase(folder.path(), "out")), (MsgFiles{{1, MsgBytes(copy)}}));
  }
}

// A message is left alone when its local flag is set and its sent flag is clear. That holds for 1
// and 4; message 2 is local but sent, message 3 is not local, and both are moved.
TEST_F(RelayTest, LocalUnsentMailIsLeftAloneButCounted) {
  const MsgFiles files =
      WriteMsgDir(Path("inbox"), {WithAttr(Netmail("Sysop", "00000001"), kMsgLocal),
                                  WithAttr(Netmail("Sysop", "00000002"), kMsgLocal | kMsgSent),
                                  WithAttr(Netmail("Sysop", "00000003"), kMsgPrivate),
                                  WithAttr(Netmail("Sysop", "00000004"), kMsgLocal)});

  const RelayRun run =
      Run("NETMAIL Minbox\nMOVE yes\nPRIORITY TO\nTO sysop, Mout\n"
          "DON'T_TOUCH_LOCAL_AND_UNSENT_MAIL yes\n");

  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(ReadMsgDir(Path("inbox")), (MsgFiles{{1, files.at(1)}, {4, files.at(4)}}));
  EXPECT_EQ(ReadMsgDir(Found("out")), (MsgFiles{{1, files.at(2)}, {2, files.at(3)}}));
  // The skipped messages are part of the 4 scanned but not of the 2 founded.
  EXPECT_EQ(run.Console, (Lines{"Scanning INBOX", "4 message(s) scanned", "2 message(s) founded"}));
  // Without a USERNUMBER line the pointer is the first word of the file; runs with USERNUMBER 1
  // keep it in the second. Message 4 is the last one that stayed.
  EXPECT_EQ(ReadLastRead(Path("inbox")), (Words{4}));
}

// The rule matches but names no area, so the copy fails. The run must stop there, without its
// closing counts, and before MOVE removes the message.
TEST_F(RelayTest, EmptyDestinationEndsTheRunAndLeavesTheMessage) {
  const MsgFiles files = WriteMsgDir(Path("inbox"), {Netmail("Sysop", "00000001")});

  const RelayRun run = Run("NETMAIL Minbox\nMOVE yes\nPRIORITY TO\nTO sysop,\n");

  EXPECT_EQ(run.ExitCode, 255);
  EXPECT_EQ(run.Console,
            (Lines{"Scanning INBOX", "Error: unable to open destination messagebase - "}));
  EXPECT_EQ(run.Log.back(), "! QV 1.08b4 Error: unable to open destination messagebase - ");
  EXPECT_EQ(ReadMsgDir(Path("inbox")), files);
}

TEST_F(RelayTest, FullDestinationCannotCreateTheMessage) {
  const MsgFiles files = WriteMsgDir(Path("inbox"), {Netmail("Sysop", "00000001")});
  // 32767 is the highest number a message may have.
  WriteMsgDir(Path("out"), {});
  // Written by hand to put a message at the top number directly. A further copy would need 32768,
  // so the run has to fail and keep the inbox message.
  WriteBytes(Path("out/32767.msg"), MsgBytes(Netmail("Someone", "00000009")));

  const RelayRun run = Run("NETMAIL Minbox\nMOVE yes\nPRIORITY TO\nTO sysop, Mout\n");

  EXPECT_EQ(run.ExitCode, 255);
  EXPECT_EQ(run.Console.back(), "Error: Cannot create message: 0");
  EXPECT_EQ(ReadMsgDir(Path("inbox")), files);
  EXPECT_EQ(ReadMsgDir(Path("out")).size(), 1u);
}

TEST_F(RelayTest, EachInboxDecidesItsOwnStart) {
  // First inbox: the remembered MSGID no longer matches, so it is scanned
  // whole. Second inbox: exactly as left, nothing new.
  const MsgFiles first =
      WriteMsgDir(Path("in1"), {Netmail("Sysop", "00000011"), Netmail("Bob", "00000012")});
  // The second word belongs to user 1 and points to message 2, the last in this inbox.
  WriteLastRead(Path("in1"), {0, 2});
  WriteText(Path("in1/msgid"), "deadbeef");
  WriteMsgDir(Path("in2"), {Netmail("Sysop", "00000021"), Netmail("Bob", "00000022")});
  WriteLastRead(Path("in2"), {0, 2});
  // This is the serial of message 2, where the pointer stands, and nothing follows it, so there is
  // nothing to scan.
  WriteText(Path("in2/msgid"), "00000022");

  const RelayRun run = Run(
      "NETMAIL Min1\nNETMAIL Min2\nUSELASTREAD yes\nUSERNUMBER 1\nPRIORITY TO\nTO sysop, Mout\n");

  EXPECT_EQ(run.ExitCode, 0);
  // The empty line takes the place of the scanned count for the inbox that was not scanned.
  EXPECT_EQ(run.Console, (Lines{"Scanning IN1", "2 message(s) scanned", "1 message(s) founded",
                                "Scanning IN2", "", "Nothing to scan !"}));
  EXPECT_EQ(run.Log, (Lines{"b Quorvant/LINUX 1.08b4 started", "s QV 1.08b4 Scanning IN1",
                            "i QV 1.08b4 store MSGiD <> new MSGiD => scan all messages",
                            kFound + "to `SYSOP`",
                            "+ QV 1.08b4 Copy message to destination messagebase - MOUT",
                            "* QV 1.08b4 2 message(s) scanned", "f QV 1.08b4 1 message(s) founded",
                            "s QV 1.08b4 Scanning IN2", "  QV 1.08b4 Nothing to scan !",
                            "e QV 1.08b4 End work."}));
  // The second inbox also holds a message to Sysop. Its absence here shows that the rescan of the
  // first inbox did not carry over.
  EXPECT_EQ(ReadMsgDir(Found("out")), (MsgFiles{{1, first.at(1)}}));
  EXPECT_EQ(ReadText(Path("in1/msgid")), "00000012");
  EXPECT_EQ(ReadText(Path("in2/msgid")), "00000022");
}

}  // namespace
}  // namespace qv::test
