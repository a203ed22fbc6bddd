// qv_relay remembering where it stopped: the lastread pointer and the
// last-MSGID file of a *.MSG inbox, over one or more runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/area_formats.h"
#include "tests/e2e/msg_fixture.h"

namespace qv::test {
namespace {

using Lines = std::vector<std::string>;
using Words = std::vector<std::uint16_t>;

// User 1 keeps its place; messages to Sysop are copied to OUT.
const std::string kResume =
    "NETMAIL Minbox\nUSELASTREAD yes\nUSERNUMBER 1\nPRIORITY TO\nTO sysop, Mout\n";

// The "i" lines of a run, in order.
Lines Decisions(const RelayRun& run) {
  Lines decisions;
  std::copy_if(run.Log.begin(), run.Log.end(), std::back_inserter(decisions),
               [](const std::string& line) { return line.rfind("i ", 0) == 0; });
  return decisions;
}

std::string Scanned(int count) {
  return "* QV 1.08b4 " + std::to_string(count) + " message(s) scanned";
}

bool Contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(RelayTest, LastReadZeroScansEvenAnEmptyInboxAndWritesTheStateBack) {
  WriteMsgDir(Path("inbox"), {});

  const RelayRun run = Run(kResume);

  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Log,
            (Lines{"b Quorvant/LINUX 1.08b4 started", "s QV 1.08b4 Scanning INBOX",
                   "i QV 1.08b4 store lastread msgnumber = 0, then scan all messages", Scanned(0),
                   "f QV 1.08b4 0 message(s) founded", "e QV 1.08b4 End work."}));
  // No progress count: an empty line in its place.
  EXPECT_EQ(run.Console, (Lines{"Scanning INBOX", "", "0 message(s) founded"}));
  EXPECT_EQ(ReadBytes(Path("inbox/lastread")), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_TRUE(PathExists(Path("inbox/msgid")));
  EXPECT_EQ(ReadText(Path("inbox/msgid")), "");
}

TEST_F(RelayTest, RememberedMessageUnchangedAndNothingNewWritesNothing) {
  const MsgFiles files =
      WriteMsgDir(Path("inbox"), {Netmail("Sysop", "00000001"), Netmail("Bob", "00000002")});
  WriteLastRead(Path("inbox"), {7, 2});
  // A line end after the serial: any rewrite would drop it.
  WriteText(Path("inbox/msgid"), "00000002\n");

  const RelayRun run = Run(kResume);

  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Log, (Lines{"b Quorvant/LINUX 1.08b4 started", "s QV 1.08b4 Scanning INBOX",
                            "  QV 1.08b4 Nothing to scan !", "e QV 1.08b4 End work."}));
  EXPECT_EQ(run.Console, (Lines{"Scanning INBOX", "", "Nothing to scan !"}));
  EXPECT_EQ(ReadLastRead(Path("inbox")), (Words{7, 2}));
  EXPECT_EQ(ReadText(Path("inbox/msgid")), "00000002\n");
  EXPECT_EQ(ReadMsgDir(Path("inbox")), files);
  EXPECT_FALSE(PathExists(Found("out")));
}

TEST_F(RelayTest, DifferentMsgIdTailRescansTheWholeInbox) {
  const MsgFiles files = WriteMsgDir(
      Path("inbox"),
      {Netmail("Sysop", "00000001"), Netmail("Bob", "00000002"), Netmail("Carol", "00000003")});
  WriteLastRead(Path("inbox"), {0, 2});
  WriteText(Path("inbox/msgid"), "deadbeef");

  const RelayRun run = Run(kResume);

  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(Decisions(run), (Lines{"i QV 1.08b4 store MSGiD <> new MSGiD => scan all messages"}));
  EXPECT_TRUE(Contains(run.Log, Scanned(3)));
  EXPECT_EQ(ReadMsgDir(Found("out")), (MsgFiles{{1, files.at(1)}}));
  EXPECT_EQ(ReadLastRead(Path("inbox")), (Words{0, 3}));
  EXPECT_EQ(ReadText(Path("inbox/msgid")), "00000003");
}

TEST_F(RelayTest, NewMessageAfterTheRememberedOneIsTheOnlyOneScanned) {
  const MsgFiles files = WriteMsgDir(
      Path("inbox"),
      {Netmail("Sysop", "00000001"), Netmail("Bob", "00000002"), Netmail("Sysop", "00000003")});
  WriteLastRead(Path("inbox"), {0, 2});
  WriteText(Path("inbox/msgid"), "00000002");

  const RelayRun run = Run(kResume);

  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(Decisions(run),
            (Lines{"i QV 1.08b4 store MSGiD = new MSGiD, but found next msg, then Lastread+1"}));
  EXPECT_TRUE(Contains(run.Log, Scanned(1)));
  EXPECT_EQ(run.Console, (Lines{"Scanning INBOX", "1 message(s) scanned", "1 message(s) founded"}));
  EXPECT_EQ(ReadMsgDir(Found("out")), (MsgFiles{{1, files.at(3)}}));
  // Copied but not moved: message 3 stays and is the one remembered.
  EXPECT_EQ(ReadLastRead(Path("inbox")), (Words{0, 3}));
  EXPECT_EQ(ReadText(Path("inbox/msgid")), "00000003");
}

TEST_F(RelayTest, MessageAfterAGapAtTheLastReadNumberIsScanned) {
  // Message 2 was the remembered one and is gone; message 3, from another
  // node, happens to end its MSGID with the same serial. The scan goes on
  // after the lastread number, so message 3 is not taken for one seen.
  for (const bool move : {false, true}) {
    SCOPED_TRACE(move ? "MOVE yes" : "MOVE no");
    TempDir folder;
    const std::string inbox = folder.Join("inbox");
    const MsgFiles files =
        WriteMsgDir(inbox, {Netmail("Bob", "00000001"), Netmail("Carol", "12345678"),
                            Netmail("Sysop", "12345678", {5030, 12, 5030, 7})});
    std::filesystem::remove(inbox + "/2.msg");
    WriteLastRead(inbox, {0, 2});
    WriteText(inbox + "/msgid", "12345678");

    const RelayRun run = RunRelayIn(folder.path(), kResume + (move ? "MOVE yes\n" : ""));

    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(Decisions(run), Lines{});
    EXPECT_EQ(run.Console,
              (Lines{"Scanning INBOX", "1 message(s) scanned", "1 message(s) founded"}));
    EXPECT_EQ(ReadMsgDir(PathIgnoringCase(folder.path(), "out")), (MsgFiles{{1, files.at(3)}}));
    // Moved, message 3 cannot be the one to resume from: the next run
    // starts from the first message.
    EXPECT_EQ(ReadLastRead(inbox), (Words{0, static_cast<std::uint16_t>(move ? 0 : 3)}));
    EXPECT_EQ(ReadText(inbox + "/msgid"), move ? "" : "12345678");
  }
}

TEST_F(RelayTest, WithoutMovingThreeRunsCopyEachSelectedMessageOnce) {
  MsgFiles inbox = WriteMsgDir(
      Path("inbox"),
      {Netmail("Sysop", "00000001"), Netmail("Bob", "00000002"), Netmail("Sysop", "00000003")});

  const RelayRun first = Run(kResume);
  const RelayRun second = Run(kResume);
  inbox[4] = MsgBytes(Netmail("Sysop", "00000004"));
  inbox[5] = MsgBytes(Netmail("Bob", "00000005"));
  WriteBytes(Path("inbox/4.msg"), inbox[4]);
  WriteBytes(Path("inbox/5.msg"), inbox[5]);
  const RelayRun third = Run(kResume);

  EXPECT_EQ(first.Console.back(), "2 message(s) founded");
  EXPECT_EQ(second.Console.back(), "Nothing to scan !");
  EXPECT_TRUE(Contains(third.Log, Scanned(2)));
  EXPECT_EQ(third.Console.back(), "1 message(s) founded");
  EXPECT_EQ(ReadMsgDir(Found("out")),
            (MsgFiles{{1, inbox.at(1)}, {2, inbox.at(3)}, {3, inbox.at(4)}}));
  EXPECT_EQ(ReadMsgDir(Path("inbox")), inbox);
}

TEST_F(RelayTest, MovedMessagesLeaveTheStateOnAMessageThatStayed) {
  MsgFiles inbox = WriteMsgDir(
      Path("inbox"),
      {Netmail("Bob", "00000001"), Netmail("Carol", "00000002"), Netmail("Sysop", "00000003")});
  const std::string config = kResume + "MOVE yes\n";

  // The last message is moved: the state names message 2, which stayed.
  const RelayRun first = Run(config);
  EXPECT_EQ(ReadLastRead(Path("inbox")), (Words{0, 2}));
  EXPECT_EQ(ReadText(Path("inbox/msgid")), "00000002");
  // A new message, moved too: the state stays on the message resumed from.
  WriteBytes(Path("inbox/3.msg"), MsgBytes(Netmail("Sysop", "00000004")));
  const RelayRun second = Run(config);
  EXPECT_EQ(ReadLastRead(Path("inbox")), (Words{0, 2}));
  EXPECT_EQ(ReadText(Path("inbox/msgid")), "00000002");
  const RelayRun third = Run(config);

  EXPECT_TRUE(Contains(first.Log, Scanned(3)));
  EXPECT_TRUE(Contains(second.Log, Scanned(1)));
  EXPECT_EQ(third.Console.back(), "Nothing to scan !");
  inbox.erase(3);
  EXPECT_EQ(ReadMsgDir(Path("inbox")), inbox);
  EXPECT_EQ(ReadMsgDir(Found("out")).size(), 2u);
}

TEST_F(RelayTest, FatalCopyLeavesTheMessageAndTheStateButEarlierMovesStay) {
  const MsgFiles inbox =
      WriteMsgDir(Path("inbox"), {Netmail("Sysop", "00000001"), Netmail("Bob", "00000002"),
                                  Netmail("Carol", "00000003"), Netmail("Sysop", "00000004")});
  WriteLastRead(Path("inbox"), {0, 3});
  WriteText(Path("inbox/msgid"), "deadbeef");

  // Carol's rule names an area of no known type.
  const RelayRun run = Run(kResume + "MOVE yes\nTO carol, Xnowhere\n");

  EXPECT_EQ(run.ExitCode, 255);
  EXPECT_EQ(run.Console.back(), "Error: unable to open destination messagebase - XNOWHERE");
  EXPECT_EQ(run.Log.back(), "! QV 1.08b4 Error: unable to open destination messagebase - XNOWHERE");
  EXPECT_EQ(ReadMsgDir(Found("out")), (MsgFiles{{1, inbox.at(1)}}));
  EXPECT_EQ(ReadMsgDir(Path("inbox")),
            (MsgFiles{{2, inbox.at(2)}, {3, inbox.at(3)}, {4, inbox.at(4)}}));
  EXPECT_EQ(ReadLastRead(Path("inbox")), (Words{0, 3}));
  EXPECT_EQ(ReadText(Path("inbox/msgid")), "deadbeef");
}

// A lastread pointer that cannot be stored (here a directory has its name)
// would make every run resume from a wrong place unnoticed: the run ends
// with the write error. The pointer is first stored, as 0, before the scan,
// so nothing has been moved then.
TEST_F(RelayTest, ALastReadPointerThatCannotBeStoredEndsWithTheWriteError) {
  struct Case {
    AreaFormat Format;
    const char* LastRead;
  };
  for (const Case& c : {Case{kMsgFormat, "inbox/lastread"}, Case{kSquishFormat, "inbox.sql"}}) {
    SCOPED_TRACE(c.Format.Name);
    TempDir dir;
    const std::vector<NetMessage> inbox = {Net("SysOp", "0c000001"), Net("Other", "0c000002")};
    WriteArea(c.Format, dir.Join("inbox"), inbox);
    std::filesystem::create_directory(dir.Join(c.LastRead));

    const RelayRun run = RunRelayIn(dir.path(), std::string("NETMAIL ") + c.Format.Letter +
                                                    "inbox\nUSELASTREAD yes\nUSERNUMBER 1\nMOVE yes\n"
                                                    "PRIORITY TO\nTO sysop, Mout\n");
    EXPECT_EQ(run.ExitCode, 101);
    EXPECT_TRUE(std::any_of(run.Console.begin(), run.Console.end(), [](const std::string& line) {
      return line.rfind("Error number 101 at ", 0) == 0;
    })) << ::testing::PrintToString(run.Console);
    EXPECT_TRUE(ReadArea(kMsgFormat, PathIgnoringCase(dir.path(), "out")).empty());
    EXPECT_EQ(ReadArea(c.Format, dir.Join("inbox")), (std::vector<AreaMessage>{Expected(inbox[0]), Expected(inbox[1])}));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Join(c.LastRead)));
  }
}

}  // namespace
}  // namespace qv::test
