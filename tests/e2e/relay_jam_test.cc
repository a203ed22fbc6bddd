// qv_relay with JAM areas as inboxes and destinations, beside the other formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/area_formats.h"
#include "tests/support/jam_bytes.h"

namespace qv::test {
namespace {

using Lines = std::vector<std::string>;
using namespace jam_bytes;

// Writes message areas in one format, runs the relay over them and reads inbox and destination
// back, both as messages and, for JAM, as raw index, header, text and lastread bytes. Net builds
// the input, and Expected gives the form in which the same message should be read back. The raw
// files are read before and after a run where the test must show that records stayed in place.
// This constant is the start of the log line written for a selected message; Count uses it to
// compare the log with the console totals.
const std::string kFound = "\xF9 QV 1.08b4 Found mail ";

// The std::string on the left matters: adding a format letter to a plain literal would move a
// pointer instead of appending the character.
std::string Config(const AreaFormat& inbox, const std::string& rules) {
  return std::string("NETMAIL ") + inbox.Letter + "inbox\n" + rules;
}

// rfind with position 0 can match only at the start of the line, so this is a prefix test and text
// after the prefix may vary.
long Count(const Lines& lines, const std::string& prefix) {
  return std::count_if(lines.begin(), lines.end(),
                       [&prefix](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

TEST_F(RelayTest, EveryInboxFormatCopiesIntoEveryDestinationFormatMadeOnFirstCopy) {
  // Only the middle message is for SysOp, so picking the wrong neighbour or copying too much shows
  // up in the result.
  const std::vector<NetMessage> inbox = {Net("Alice", "0a000001"), Net("SysOp", "0a000002", "Bob"),
                                         Net("Carol", "0a000003")};
  for (const AreaFormat& from : AllAreaFormats()) {
    for (const AreaFormat& to : AllAreaFormats()) {
      SCOPED_TRACE(std::string(from.Name) + " into " + to.Name);
      // A fresh folder for each pair of formats keeps areas and logs of earlier pairs out of the
      // counts, which is why RunRelayIn is called here instead of the fixture's Run.
      TempDir dir;
      WriteArea(from, dir.Join("inbox"), inbox);
      // Taken through the same reader as the check after the run, so the two lists compare like
      // with like.
      const std::vector<AreaMessage> before = ReadArea(from, dir.Join("inbox"));
      ASSERT_EQ(before.size(), 3u);

      const RelayRun run = RunRelayIn(
          dir.path(), Config(from, std::string("PRIORITY to\nTO sysop, ") + to.Letter + "mail/sysop\n"));
      EXPECT_EQ(run.ExitCode, 0);
      EXPECT_EQ(run.Console, (Lines{"Scanning INBOX", "3 message(s) scanned", "1 message(s) founded"}));
      EXPECT_EQ(Count(run.Log, "+ QV 1.08b4 Copy message to destination messagebase - " +
                                   std::string(1, to.Letter) + "MAIL/SYSOP"),
                1);
      // The relay made this area from the upper-cased configuration, so its name on disk has to be
      // looked up without regard to case.
      EXPECT_EQ(ReadArea(to, PathIgnoringCase(dir.path(), "mail/sysop")),
                (std::vector<AreaMessage>{Expected(inbox[1])}));
      // MOVE is off: the inbox keeps every message.
      EXPECT_EQ(ReadArea(from, dir.Join("inbox")), before);
    }
  }
}

TEST_F(RelayTest, MoveOverAJamInboxKillsTheSelectedAndKeepsEveryNumber) {
  std::vector<NetMessage> inbox;
  for (int i = 1; i <= 6; ++i) {
    // Odd numbers go to SysOp and even ones to others, so messages 1, 3 and 5 are selected and 2,
    // 4 and 6 stay between them.
    inbox.push_back(Net(i % 2 == 1 ? "SysOp" : "Other " + std::to_string(i), "0b00000" + std::to_string(i)));
  }
  WriteArea(kJamFormat, Path("inbox"), inbox);
  const JamFiles before = ReadJamFiles(Path("inbox"));

  const RelayRun run = Run(Config(kJamFormat, "MOVE yes\nPRIORITY to\nTO sysop, Mout\n"));
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Console, (Lines{"Scanning INBOX", "6 message(s) scanned", "3 message(s) founded"}));
  EXPECT_EQ(Count(run.Log, kFound), 3);
  EXPECT_EQ(Count(run.Log, "- QV 1.08b4 moving or kill message"), 3);
  EXPECT_EQ(ReadArea(kMsgFormat, Found("out")),
            (std::vector<AreaMessage>{Expected(inbox[0]), Expected(inbox[2]), Expected(inbox[4])}));

  // Killed messages are marked where they are; the others keep their
  // records, and so their numbers.
  const JamFiles after = ReadJamFiles(Path("inbox"));
  // Index records must not be removed: a message's number follows from its place in the index, so
  // a shorter index would renumber the rest.
  ASSERT_EQ(after.Jdx.size(), before.Jdx.size());
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i + 1);
    const std::size_t at = i * kIndexSize;
    // The header offset comes from the index as it was before the run, because a killed message's
    // index record no longer points to its header.
    const std::uint32_t header = Le32(before.Jdx, at + kIndexHdrOffset);
    if (i % 2 == 0) {
      EXPECT_EQ(Le32(after.Jdx, at + kIndexHdrOffset), kNone);
      EXPECT_NE(Le32(after.Jhr, header + kMsgAttribute) & kAttrDeleted, 0u);
    } else {
      EXPECT_EQ(Le32(after.Jdx, at + kIndexHdrOffset), header);
      EXPECT_EQ(Le32(after.Jhr, header + kMsgNumber), i + 1);
      EXPECT_EQ(Le32(after.Jhr, header + kMsgAttribute) & kAttrDeleted, 0u);
    }
  }
  // Six messages less the three killed.
  EXPECT_EQ(Le32(after.Jhr, kFixedActiveMsgs), 3u);
  // Killing leaves the text file untouched, including the text of the killed messages.
  EXPECT_EQ(after.Jdt, before.Jdt);
  EXPECT_EQ(ReadArea(kJamFormat, Path("inbox")),
            (std::vector<AreaMessage>{Expected(inbox[1]), Expected(inbox[3]), Expected(inbox[5])}));
  // The resume state names the last message that stayed: number 6. The
  // last-MSGID file of a JAM inbox lives in a directory of its base name.
  ASSERT_EQ(after.Jlr.size(), 16u);
  // The file is one record of four 32-bit words, and offset 12 is the last of them. It is written
  // here although the configuration has no USELASTREAD line.
  EXPECT_EQ(Le32(after.Jlr, 12), 6u);
  EXPECT_EQ(ReadText(Found("inbox/msgid")), "0b000006");
}

TEST_F(RelayTest, JamInboxResumesAfterTheLastScannedMessage) {
  std::vector<NetMessage> inbox = {Net("SysOp", "0c000001"), Net("Other", "0c000002"),
                                   Net("SysOp", "0c000003")};
  WriteArea(kJamFormat, Path("inbox"), inbox);
  const std::string config =
      Config(kJamFormat, "USELASTREAD yes\nUSERNUMBER 3\nPRIORITY to\nTO sysop, Jout\n");

  RelayRun run = Run(config);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Console, (Lines{"Scanning INBOX", "3 message(s) scanned", "2 message(s) founded"}));
  // Kept for the third run, which needs this resume state again after the area has been rewritten.
  const JamFiles scanned = ReadJamFiles(Path("inbox"));
  ASSERT_EQ(scanned.Jlr.size(), 16u);
  EXPECT_EQ(Le32(scanned.Jlr, 4), 3u);   // user number
  EXPECT_EQ(Le32(scanned.Jlr, 12), 3u);  // the last message scanned
  EXPECT_EQ(ReadText(Found("inbox/msgid")), "0c000003");

  // Nothing new: the scan resumes after message 3, one below the high
  // number, and finds nothing.
  run = Run(config);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Console, (Lines{"Scanning INBOX", "", "0 message(s) founded"}));
  EXPECT_EQ(Count(run.Log, kFound), 0);

  // Another program adds message 4; only it is scanned.
  inbox.push_back(Net("SysOp", "0c000004"));
  WriteArea(kJamFormat, Path("inbox"), inbox);
  // Puts the relay's own lastread record back beside the rewritten area, so the run starts from
  // message 3 and not from the beginning.
  WriteBytes(Path("inbox.jlr"), scanned.Jlr);
  run = Run(config);
  EXPECT_EQ(run.Console, (Lines{"Scanning INBOX", "1 message(s) scanned", "1 message(s) founded"}));
  // The destination adds up over all three runs: two messages from the first, none from the
  // second, one from the third. A repeated scan would show as duplicates.
  EXPECT_EQ(ReadArea(kJamFormat, Path("out")),
            (std::vector<AreaMessage>{Expected(inbox[0]), Expected(inbox[2]), Expected(inbox[3])}));
  EXPECT_EQ(Le32(ReadJamFiles(Path("inbox")).Jlr, 12), 4u);
}

TEST_F(RelayTest, SameZoneNetmailWithoutIntlKeepsItsDestinationInJam) {
  NetMessage message = Net("SysOp", "0d000001");
  // Without INTL the message text names no zone for the destination, yet the stored addresses
  // below must still carry zone 2.
  message.WithoutIntl = true;
  WriteArea(kMsgFormat, Path("inbox"), {message});
  const RelayRun run = Run(Config(kMsgFormat, "PRIORITY to\nTO sysop, Jout\n"));
  EXPECT_EQ(run.ExitCode, 0);
  JamStored stored;
  ASSERT_TRUE(ReadStoredMessage(ReadJamFiles(Path("out")), 0, stored));
  EXPECT_EQ(SubfieldData(stored.Subfields, kJamOAddress), "2:5030/9.0");
  EXPECT_EQ(SubfieldData(stored.Subfields, kJamDAddress), "2:5030/7.0");
  // The MSGID keeps its own spelling without a point, while the two address fields above are
  // written with .0.
  EXPECT_EQ(SubfieldData(stored.Subfields, kJamMsgId), "2:5030/9 0d000001");
  EXPECT_EQ(stored.Body, "Hello, SysOp!\r");
}

// A record that points into another message's subfields names no message:
// nothing is copied from it and no kill writes into the bytes it points at,
// whatever the scan then does with the damaged message.
TEST_F(RelayTest, JamRecordPointingIntoAnotherMessageIsNeitherCopiedNorKilled) {
  const std::vector<NetMessage> inbox = {Net("SysOp", "11000001"), Net("SysOp", "11000002"),
                                         Net("SysOp", "11000003")};
  WriteArea(kJamFormat, Path("inbox"), inbox);
  JamFiles files = ReadJamFiles(Path("inbox"));
  const std::uint32_t third = Le32(files.Jdx, 2 * kIndexSize + kIndexHdrOffset);
  // At message 3's first subfield, a header's attribute falls on the data of
  // its OADDRESS, and its text offset on a small number.
  const std::uint32_t pointed = third + kMsgSize;
  JamStored stored;
  ASSERT_TRUE(ReadStoredMessage(files, 2, stored));
  const auto attribute_at = files.Jhr.begin() + pointed + kMsgAttribute;
  ASSERT_EQ(std::string(attribute_at, attribute_at + 4),
            SubfieldData(stored.Subfields, kJamOAddress).substr(2, 4));
  ASSERT_LT(Le32(files.Jhr, pointed + kMsgTextOffset), files.Jdt.size());
  std::vector<std::uint8_t> record(kIndexSize, 0);
  PutLe32(record, kIndexHdrOffset, pointed);
  files.Jdx.insert(files.Jdx.end(), record.begin(), record.end());
  WriteJamFiles(Path("inbox"), files);

  (void)Run(Config(kJamFormat, "MOVE yes\nPRIORITY to\nTO *, Mout\n"));
  EXPECT_EQ(ReadArea(kMsgFormat, Found("out")),
            (std::vector<AreaMessage>{Expected(inbox[0]), Expected(inbox[1]), Expected(inbox[2])}));
  const JamFiles after = ReadJamFiles(Path("inbox"));
  // Message 3 was killed in its own attribute only; its subfields and the
  // damaged record are as they were.
  const std::size_t subfields_end = third + kMsgSize + Le32(files.Jhr, third + kMsgSubfieldLen);
  const auto subfields = [&](const JamFiles& area) {
    return std::vector<std::uint8_t>(area.Jhr.begin() + third + kMsgSize, area.Jhr.begin() + subfields_end);
  };
  EXPECT_EQ(subfields(after), subfields(files));
  EXPECT_EQ(std::vector<std::uint8_t>(after.Jdx.end() - kIndexSize, after.Jdx.end()), record);
}

// A kill cut between its header write and its record write: the message
// was copied and its header says deleted, but its record and the counts do
// not. The next run copies it no second time and finishes the kill.
TEST_F(RelayTest, KillCutByAnEarlierRunIsFinishedAndTheCountsSayWhatHappened) {
  const std::vector<NetMessage> inbox = {Net("SysOp", "0e000001"), Net("SysOp", "0e000002"),
                                         Net("SysOp", "0e000003")};
  WriteArea(kJamFormat, Path("inbox"), inbox);
  JamFiles cut = ReadJamFiles(Path("inbox"));
  const std::uint32_t second = Le32(cut.Jdx, kIndexSize + kIndexHdrOffset);
  PutLe32(cut.Jhr, second + kMsgAttribute, Le32(cut.Jhr, second + kMsgAttribute) | kAttrDeleted);
  WriteJamFiles(Path("inbox"), cut);
  const std::uint32_t mod_counter = Le32(cut.Jhr, kFixedModCounter);

  const RelayRun run = Run(Config(kJamFormat, "MOVE yes\nPRIORITY to\nTO sysop, Mout\n"));
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Console, (Lines{"Scanning INBOX", "2 message(s) scanned", "2 message(s) founded"}));
  EXPECT_EQ(ReadArea(kMsgFormat, Found("out")),
            (std::vector<AreaMessage>{Expected(inbox[0]), Expected(inbox[2])}));
  const JamFiles after = ReadJamFiles(Path("inbox"));
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(Le32(after.Jdx, i * kIndexSize + kIndexHdrOffset), kNone);
  }
  EXPECT_EQ(Le32(after.Jhr, kFixedActiveMsgs), 0u);
  // Raised for the finished kill, the count it changed and the two kills.
  EXPECT_EQ(Le32(after.Jhr, kFixedModCounter), mod_counter + 4);
}

// BaseMsgNum 0 and numbers from 2^31 on: the relay numbers such an area by
// position, so every message is reached, the resume state holds, and new
// messages get the JAM numbers that follow.
TEST_F(RelayTest, JamAreasBasedAtZeroOrFarUpAreScannedWholeAndTakeCopies) {
  for (const std::uint32_t base : {0u, 0x80000000u}) {
    SCOPED_TRACE(base);
    TempDir dir;
    const std::vector<NetMessage> inbox = {Net("SysOp", "0f000001"), Net("SysOp", "0f000002")};
    WriteArea(kJamFormat, dir.Join("inbox"), inbox);
    JamFiles files = ReadJamFiles(dir.Join("inbox"));
    PutLe32(files.Jhr, kFixedBaseMsgNum, base);
    WriteJamFiles(dir.Join("inbox"), files);
    // An empty destination with the same base.
    WriteJamFiles(dir.Join("out"), BuildJamArea({}, base));

    RelayRun run = RunRelayIn(dir.path(), Config(kJamFormat, "MOVE yes\nPRIORITY to\nTO sysop, Jout\n"));
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Console, (Lines{"Scanning INBOX", "2 message(s) scanned", "2 message(s) founded"}));
    EXPECT_EQ(ReadArea(kJamFormat, dir.Join("out")),
              (std::vector<AreaMessage>{Expected(inbox[0]), Expected(inbox[1])}));
    EXPECT_EQ(ReadArea(kJamFormat, dir.Join("inbox")), std::vector<AreaMessage>{});
    const JamFiles out = ReadJamFiles(dir.Join("out"));
    for (std::uint32_t i = 0; i < 2; ++i) {
      JamStored stored;
      ASSERT_TRUE(ReadStoredMessage(out, i, stored));
      EXPECT_EQ(stored.Number, base + i);
    }

    // A message that stays is remembered: the next run has nothing to scan.
    WriteArea(kJamFormat, dir.Join("inbox"), {Net("Other", "0f000003")});
    files = ReadJamFiles(dir.Join("inbox"));
    PutLe32(files.Jhr, kFixedBaseMsgNum, base);
    WriteJamFiles(dir.Join("inbox"), files);
    const std::string resume =
        Config(kJamFormat, "USELASTREAD yes\nUSERNUMBER 1\nPRIORITY to\nTO sysop, Jout\n");
    run = RunRelayIn(dir.path(), resume);
    EXPECT_EQ(run.Console, (Lines{"Scanning INBOX", "1 message(s) scanned", "0 message(s) founded"}));
    EXPECT_EQ(Le32(ReadJamFiles(dir.Join("inbox")).Jlr, 12), base);  // the JAM number of the message
    run = RunRelayIn(dir.path(), resume);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Console, (Lines{"Scanning INBOX", "", "0 message(s) founded"}));
  }
}

// What a creation cut inside the fixed header leaves: a short .jhr beside an
// empty index and text. A copy into it completes the area.
TEST_F(RelayTest, JamDestinationWithATornFixedHeaderIsCompletedByTheFirstCopy) {
  const std::vector<NetMessage> inbox = {Net("SysOp", "10000001")};
  WriteArea(kMsgFormat, Path("inbox"), inbox);
  JamFiles torn = BuildJamArea({});
  torn.Jhr.resize(100);
  WriteJamFiles(Path("out"), torn);

  const RelayRun run = Run(Config(kMsgFormat, "PRIORITY to\nTO sysop, Jout\n"));
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Console, (Lines{"Scanning INBOX", "1 message(s) scanned", "1 message(s) founded"}));
  EXPECT_EQ(ReadArea(kJamFormat, Path("out")), (std::vector<AreaMessage>{Expected(inbox[0])}));
  const JamFiles out = ReadJamFiles(Path("out"));
  EXPECT_EQ(Le32(out.Jhr, kFixedBaseMsgNum), 1u);
  EXPECT_EQ(Le32(out.Jhr, kFixedActiveMsgs), 1u);
}

}  // namespace
}  // namespace qv::test
