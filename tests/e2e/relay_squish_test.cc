// qv_relay with Squish areas as inboxes and destinations; every area is
// checked as bytes on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/msg_fixture.h"
#include "tests/e2e/squish_fixture.h"

namespace qv::test {
namespace {

using Lines = std::vector<std::string>;

// A same-zone netmail as other programs write it: addresses in the header,
// a MSGID line and no INTL line.
sq::Message SqNetmail(std::string to, std::string serial, sq::Address dest = {2, 5020, 2, 0}) {
  sq::Message message;
  message.From = "Bob";
  message.To = std::move(to);
  message.Subject = "Hello";
  message.Attr = 0x20000 | 0x0001 | 0x0100;  // private, local
  message.Orig = {2, 5020, 1, 0};
  message.Dest = dest;
  // The kludges are joined with nothing between them, since in Squish control information the \x01
  // that opens each one is the only separator. The address in the MSGID is the one set in Orig.
  message.Control = sq::Kludge("MSGID: 2:5020/1 " + serial) + sq::Kludge("PID: X");
  message.Body = "Text of " + serial + "\r";
  return message;
}

bool Contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Message 1 goes to a *.MSG area, message 2 to a Squish area, and message 3 matches no rule. With
// MOVE yes the inbox must then lose exactly the first two, so one run shows both kinds of copy,
// the deletion and the stored state.
TEST_F(RelayTest, SquishInboxIntoMsgAndSquishDestinations) {
  const std::vector<sq::Message> inbox = {SqNetmail("Sysop", "00000001"), SqNetmail("Point", "00000002"),
                                          SqNetmail("Other", "00000003")};
  sq::Write(Path("inbox"), sq::Build(inbox, "INBOX"));

  // The first letter of an area name picks its format, M for *.MSG and S for Squish, and the rest
  // is the path. The rule names are in lower case while the messages say "Sysop" and "Point", so
  // matching must ignore case. The directory sq does not exist yet.
  const RelayRun run = Run("NETMAIL Sinbox\nMOVE yes\nPRIORITY to\nTO sysop, Mout\nTO point, Ssq/point\n");

  ASSERT_EQ(run.ExitCode, 0) << testing::PrintToString(run.Log);
  EXPECT_TRUE(Contains(run.Log, "+ QV 1.08b4 Copy message to destination messagebase - MOUT"));
  EXPECT_TRUE(Contains(run.Log, "+ QV 1.08b4 Copy message to destination messagebase - SSQ/POINT"));
  EXPECT_EQ(run.Console, (Lines{"Scanning INBOX", "3 message(s) scanned", "2 message(s) founded"}));

  // The *.MSG copy: header addresses and names, the kludge lines then the body.
  const MsgFiles msg = ReadMsgDir(Found("out"));
  ASSERT_EQ(msg.size(), 1u);
  const std::vector<std::uint8_t>& file = msg.at(1);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 3), "Bob");
  EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 41), "Sysop");
  EXPECT_EQ(Le16(file, 168), 1);     // origin node
  EXPECT_EQ(Le16(file, 166), 2);     // destination node
  EXPECT_EQ(Le16(file, 172), 5020);  // origin net
  // The *.MSG attribute word has 16 bits, so 0x20000 from the Squish message cannot be in it. The
  // mask checks that private and local both came across and leaves the other bits open.
  EXPECT_EQ(Le16(file, 186) & 0x0101, 0x0101);
  // The message text starts at byte 190, and the last byte of the file is left out of the
  // comparison. Here each kludge line ends in its own "\r", which the Squish control information
  // does not have, so the copy must add them.
  EXPECT_EQ(std::string(file.begin() + 190, file.end() - 1),
            sq::Kludge("MSGID: 2:5020/1 00000001") + "\r" + sq::Kludge("PID: X") + "\rText of 00000001\r");

  // The Squish copy, in an area made on the first copy.
  const std::vector<sq::Stored> copied =
      sq::Messages(sq::Files{ReadBytes(Found("sq/point.sqd")), ReadBytes(Found("sq/point.sqi"))});
  ASSERT_EQ(copied.size(), 1u);
  // A new area numbers from 1: this message was number 2 in the inbox.
  EXPECT_EQ(copied[0].Number, 1u);
  EXPECT_EQ(copied[0].To, "Point");
  EXPECT_EQ(copied[0].From, "Bob");
  EXPECT_EQ(copied[0].Subject, "Hello");
  EXPECT_EQ(copied[0].Orig, (sq::Address{2, 5020, 1, 0}));
  EXPECT_EQ(copied[0].Dest, (sq::Address{2, 5020, 2, 0}));
  // Unlike the *.MSG copy, a Squish copy keeps all three attribute bits, 0x20000 included.
  EXPECT_EQ(copied[0].Attr, 0x20000u | 0x0001 | 0x0100);
  EXPECT_EQ(copied[0].Written, inbox[1].Written);
  EXPECT_EQ(copied[0].Control, inbox[1].Control);
  EXPECT_EQ(copied[0].Body, inbox[1].Body);

  // The inbox keeps message 3; the moved frames are free.
  const sq::Files left = sq::Read(Path("inbox"));
  const std::vector<sq::Stored> kept = sq::Messages(left);
  ASSERT_EQ(kept.size(), 1u);
  // Moving messages 1 and 2 away does not renumber the one that stays.
  EXPECT_EQ(kept[0].Number, 3u);
  EXPECT_EQ(Le32(left.Data, sq::kBaseCount), 1u);
  // The first frame starts right after the 256-byte base header, so the free list begins with the
  // frame of message 1. The last free frame must be a different one, which shows that the frame of
  // message 2 was freed as well.
  EXPECT_EQ(Le32(left.Data, sq::kBaseFirstFree), 256u);
  EXPECT_NE(Le32(left.Data, sq::kBaseLastFree), 256u);
  // Resume state: the lastread entry in the area, the MSGID tail in a
  // directory named by the base name.
  EXPECT_EQ(ReadBytes(Found("inbox.sql")), (std::vector<std::uint8_t>{3, 0, 0, 0}));
  EXPECT_EQ(ReadText(Found("inbox/msgid")), "00000003");
}

TEST_F(RelayTest, MsgInboxIntoASquishAreaMadeOnTheFirstCopy) {
  const MsgFiles files = WriteMsgDir(Path("inbox"), {Netmail("Sysop", "6a1b0001"), Netmail("Sysop", "6a1b0002")});

  // The path mixes both separators on purpose, and neither new nor new/dir exists before the run,
  // so the first copy has to make the directories as well as the area.
  const RelayRun run = Run("NETMAIL Minbox\nMOVE yes\nPRIORITY to\nTO sysop, Snew\\dir/sysop\n");

  ASSERT_EQ(run.ExitCode, 0) << testing::PrintToString(run.Log);
  const sq::Files area{ReadBytes(Found("new/dir/sysop.sqd")), ReadBytes(Found("new/dir/sysop.sqi"))};
  // The base header names the area as configured, with "/" separators.
  EXPECT_EQ(sq::GetText(area.Data, sq::kBaseName, 80), "NEW/DIR/SYSOP");
  // Messages 1 and 2 are stored, so the next free number is 3.
  EXPECT_EQ(Le32(area.Data, sq::kBaseNextNumber), 3u);
  const std::vector<sq::Stored> stored = sq::Messages(area);
  ASSERT_EQ(stored.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const std::vector<std::uint8_t>& original = files.at(static_cast<int>(i + 1));
    EXPECT_EQ(stored[i].Number, i + 1);
    EXPECT_EQ(stored[i].To, "Sysop");
    EXPECT_EQ(stored[i].Orig, (sq::Address{2, 5030, 9, 0}));
    EXPECT_EQ(stored[i].Dest, (sq::Address{2, 5030, 7, 0}));
    // The kludge lines went to the control information, the body stayed.
    const std::string text(original.begin() + 190, original.end() - 1);
    std::string control;
    std::string body = text;
    // Splits the *.MSG text as the relay must: leading lines that start with \x01 go to control
    // without their "\r", and the rest is the body. For example "\x01MSGID: a\r\x01PID: X\rHi\r"
    // gives the control "\x01MSGID: a\x01PID: X" and the body "Hi\r".
    while (!body.empty() && body[0] == '\x01') {
      const std::size_t cr = body.find('\r');
      control += body.substr(0, cr);
      // Removing cr + 1 characters takes the "\r" too, so the next line starts at body[0], where
      // the loop looks for \x01.
      body.erase(0, cr + 1);
    }
    EXPECT_EQ(stored[i].Control, control);
    EXPECT_EQ(stored[i].Body, body);
  }
  EXPECT_TRUE(ReadMsgDir(Path("inbox")).empty());
}

TEST_F(RelayTest, SameZoneNetmailWithoutIntlIsSelectedByItsHeaderAddress) {
  // Both messages are to Carol and differ in destination node, 77 against the default 2, so
  // nothing but the header address can tell them apart.
  sq::Write(Path("inbox"),
            sq::Build({SqNetmail("Carol", "00000001", {2, 5020, 77, 0}), SqNetmail("Carol", "00000002")}));

  const RelayRun run = Run("NETMAIL Sinbox\nMOVE no\nPRIORITY toaddr\nTOADDR 2:5020/77, Sout\n");

  ASSERT_EQ(run.ExitCode, 0) << testing::PrintToString(run.Log);
  EXPECT_TRUE(Contains(run.Log, "\xF9 QV 1.08b4 Found mail to address `2:5020/77`"));
  const std::vector<sq::Stored> copied = sq::Messages(sq::Files{ReadBytes(Found("out.sqd")), ReadBytes(Found("out.sqi"))});
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(copied[0].Orig, (sq::Address{2, 5020, 1, 0}));
  EXPECT_EQ(copied[0].Dest, (sq::Address{2, 5020, 77, 0}));
  EXPECT_EQ(sq::Messages(sq::Read(Path("inbox"))).size(), 2u);  // MOVE no
}

// The three runs share one directory: the state files that one run leaves are the input of the
// next.
TEST_F(RelayTest, SquishInboxResumesAcrossRuns) {
  // Neither message is for sysop. The state must still advance to message 2, because it follows
  // what was scanned, not what was copied.
  sq::Write(Path("inbox"), sq::Build({SqNetmail("Bob", "00000001"), SqNetmail("Bob", "00000002")}));
  const std::string config = "NETMAIL Sinbox\nUSELASTREAD yes\nUSERNUMBER 1\nPRIORITY TO\nTO sysop, Sout\n";

  const RelayRun first = Run(config);
  ASSERT_EQ(first.ExitCode, 0) << testing::PrintToString(first.Log);
  EXPECT_TRUE(Contains(first.Log, "* QV 1.08b4 2 message(s) scanned"));
  // The file is an array of four-byte entries indexed by user number. User 1 has bytes 4 to 7, and
  // the unused entry of user 0 is filled with zeros.
  EXPECT_EQ(ReadBytes(Found("inbox.sql")), (std::vector<std::uint8_t>{0, 0, 0, 0, 2, 0, 0, 0}));
  EXPECT_EQ(ReadText(Found("inbox/msgid")), "00000002");

  // Nothing new: nothing to scan.
  const RelayRun second = Run(config);
  EXPECT_EQ(second.Console, (Lines{"Scanning INBOX", "", "Nothing to scan !"}));

  // A new message written by another program: only it is scanned.
  sq::Files files = sq::Build({SqNetmail("Bob", "00000001"), SqNetmail("Bob", "00000002"),
                               SqNetmail("Sysop", "00000003")});
  // The area is built anew with the same first two serials, so message 2 still ends its MSGID with
  // the stored 00000002. With another serial there the relay could not take it for the message it
  // remembers.
  sq::Write(Path("inbox"), files);
  const RelayRun third = Run(config);
  ASSERT_EQ(third.ExitCode, 0) << testing::PrintToString(third.Log);
  EXPECT_TRUE(Contains(third.Log, "* QV 1.08b4 1 message(s) scanned"));
  EXPECT_EQ(third.Console.back(), "1 message(s) founded");
  EXPECT_EQ(ReadBytes(Found("inbox.sql")), (std::vector<std::uint8_t>{0, 0, 0, 0, 3, 0, 0, 0}));
  EXPECT_EQ(ReadText(Found("inbox/msgid")), "00000003");
}

TEST_F(RelayTest, DamagedSquishAreasEndTheRunAndStayAsTheyWere) {
  struct Case {
    const char* name;
    std::function<void(sq::Files&)> damage;
  };
  const std::vector<Case> cases = {
      {"zero base header", [](sq::Files& f) { std::fill(f.Data.begin(), f.Data.begin() + 256, 0); }},
      {"empty data file", [](sq::Files& f) { f.Data.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    // Message 2 would match the rule, so a run that read on in spite of the damage would show up
    // as a changed inbox.
    sq::Files files = sq::Build({SqNetmail("Other", "00000001"), SqNetmail("Sysop", "00000002")});
    c.damage(files);
    sq::Write(folder.Join("inbox"), files);

    const RelayRun run = RunRelayIn(folder.path(), "NETMAIL Sinbox\nMOVE yes\nPRIORITY to\nTO sysop, Sout\n");

    EXPECT_EQ(run.ExitCode, 255);
    // The error shows the area with its format letter, SINBOX, while the "Scanning" line shows
    // INBOX.
    EXPECT_EQ(run.Console.back(), "Error: unable to open messagebase - SINBOX");
    const sq::Files after = sq::Read(folder.Join("inbox"));
    EXPECT_EQ(after.Data, files.Data);
    EXPECT_EQ(after.Index, files.Index);
  }
}

// A message whose bytes are damaged is passed over with a warning that
// names the area, the number and the damage; the scan goes on, later
// inboxes are scanned, the area stays as it was, and the resume state
// passes it, so runs with MOVE NO copy nothing twice.
TEST_F(RelayTest, ADamagedSquishMessageIsPassedOverWithAWarning) {
  struct Case {
    const char* name;
    std::function<void(sq::Files&)> damage;
    const char* what;
  };
  // Offset of the second frame: base header, frame header, message header, then control and body
  // with one byte more after each. With 32 bytes of control and 17 of body that is 256 + 28 + 238
  // + 32 + 1 + 17 + 1 = 573. The name "x" does not matter, as only the two lengths are used, and
  // they are the same for every eight-digit serial.
  const std::uint32_t second = 256 + 28 + 238 + static_cast<std::uint32_t>(SqNetmail("x", "00000001").Control.size()) +
                               1 + static_cast<std::uint32_t>(SqNetmail("x", "00000001").Body.size()) + 1;
  // Each case harms message 2 alone. Index entries are 12 bytes long and start with the frame
  // offset, so writing at 12 redirects the second entry: 16 lies inside the 256-byte base header,
  // and the data size is the first offset past the end.
  const std::vector<Case> cases = {
      {"frame identifier", [=](sq::Files& f) { PutLe32(f.Data, second, 0); }, "index entry points at no frame"},
      {"index entry into the header", [](sq::Files& f) { PutLe32(f.Index, 12, 16); },
       "index entry points into the base header"},
      {"index entry past the end", [](sq::Files& f) { PutLe32(f.Index, 12, static_cast<std::uint32_t>(f.Data.size())); },
       "index entry points past the end of the data"},
      {"a free frame", [=](sq::Files& f) { PutLe16(f.Data, second + sq::kFrameType, 1); },
       "index entry points at a free frame"},
      {"control length over the limit",
       [=](sq::Files& f) { PutLe32(f.Data, second + sq::kFrameControlLength, 65520); }, "control length over the limit"},
      {"message length past the file", [=](sq::Files& f) { PutLe32(f.Data, second + sq::kFrameMsgLength, 1u << 30); },
       "frame lengths do not fit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    sq::Files files =
        sq::Build({SqNetmail("Sysop", "00000001"), SqNetmail("Sysop", "00000002"), SqNetmail("Sysop", "00000003")});
    c.damage(files);
    sq::Write(folder.Join("inbox"), files);
    sq::Write(folder.Join("later"), sq::Build({SqNetmail("Sysop", "00000004")}));
    // With MOVE no the copied messages stay in the inboxes, so only the resume state keeps rounds
    // 2 and 3 from copying them again.
    const std::string config =
        "NETMAIL Sinbox\nNETMAIL Slater\nMOVE no\nUSELASTREAD yes\nUSERNUMBER 1\nPRIORITY to\nTO sysop, Sout\n";
    const std::string warning = std::string("damaged message 2 of SINBOX passed over: ") + c.what;

    for (int round = 1; round <= 3; ++round) {
      SCOPED_TRACE(round);
      const RelayRun run = RunRelayIn(folder.path(), config);
      ASSERT_EQ(run.ExitCode, 0) << testing::PrintToString(run.Console);
      if (round == 1) {
        // The inbox holds three messages but two are counted as scanned: the damaged one is left
        // out of both counts.
        EXPECT_EQ(run.Console, (Lines{"Scanning INBOX", "Warning: " + warning, "2 message(s) scanned",
                                      "2 message(s) founded", "Scanning LATER", "1 message(s) scanned",
                                      "1 message(s) founded"}));
        EXPECT_TRUE(Contains(run.Log, "? QV 1.08b4 Warning: " + warning)) << testing::PrintToString(run.Log);
      }
      // Every readable message copied once, however many runs.
      const std::vector<sq::Stored> copied =
          sq::Messages(sq::Files{ReadBytes(FileIgnoringCase(folder.Join("out"), ".sqd")),
                                 ReadBytes(FileIgnoringCase(folder.Join("out"), ".sqi"))});
      std::vector<std::string> ids;
      // 25 characters are the \x01 and the 24 of "MSGID: 2:5020/1 00000001", which cuts off the
      // PID kludge behind it.
      for (const sq::Stored& s : copied) ids.push_back(s.Control.substr(0, 25));
      EXPECT_EQ(ids, (std::vector<std::string>{sq::Kludge("MSGID: 2:5020/1 00000001"), sq::Kludge("MSGID: 2:5020/1 00000003"),
                                                sq::Kludge("MSGID: 2:5020/1 00000004")}));
      // The damage is neither repaired nor made worse, in any round.
      const sq::Files after = sq::Read(folder.Join("inbox"));
      EXPECT_EQ(after.Data, files.Data);
      EXPECT_EQ(after.Index, files.Index);
    }
  }
}

TEST_F(RelayTest, DestinationThatIsNotAWholeAreaIsNeverCreatedOver) {
  struct Case {
    const char* name;
    std::string config;
    std::string error;
  };
  sq::Write(Path("inbox"), sq::Build({SqNetmail("Sysop", "00000001")}));
  const sq::Files inbox = sq::Read(Path("inbox"));
  // Data without its index, as another program may leave it.
  WriteBytes(Path("half.sqd"), std::vector<std::uint8_t>(4096, 0x42));
  // Both cases run in the same directory against the same inbox, so the second depends on the
  // first having left everything as it was.
  for (const Case& c : {Case{"half an area", "TO sysop, Shalf\n", "Error: unable to open destination messagebase - SHALF"},
                        Case{"the inbox itself", "TO sysop, Sinbox\n",
                             "Error: unable to open destination messagebase - SINBOX"}}) {
    SCOPED_TRACE(c.name);
    const RelayRun run = Run("NETMAIL Sinbox\nMOVE yes\nPRIORITY to\n" + c.config);
    EXPECT_EQ(run.ExitCode, 255);
    EXPECT_EQ(run.Console.back(), c.error);
    EXPECT_EQ(ReadBytes(Path("half.sqd")), std::vector<std::uint8_t>(4096, 0x42));
    EXPECT_FALSE(PathExists(Found("half.sqi")));
    // MOVE yes must not remove a message whose copy failed.
    EXPECT_EQ(sq::Read(Path("inbox")).Data, inbox.Data);
    EXPECT_EQ(sq::Read(Path("inbox")).Index, inbox.Index);
  }
}

}  // namespace
}  // namespace qv::test
