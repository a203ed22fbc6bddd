/*
 * Drives MsgDirBase over real files in a scratch directory and checks both what the object answers
 * and the bytes it leaves on disk. Tests usually put raw message files in place, open the area,
 * which scans the directory once, then choose a number with SetMsgNum and open it, or begin a
 * message with StartNewMsg. Setters change the message in memory, and WriteMsg or RewriteMsgHeader
 * brings it to disk. A stored message is a 190-byte header, the text and one NUL, which is where
 * the expected sizes and offsets come from.
 */
#include "msgbase/msgdir/msg_dir_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "msgbase/msgdir/msg_flags_line.h"
#include "platform/clock.h"
#include "tests/msgbase/msgdir/msg_test_area.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

using namespace std::string_view_literals;
using test::Le16;
using test::Le32;
using test::MessageBytes;
using test::PathExists;
using test::ReadBytes;
using test::SetText;
using test::TextOf;

class MsgDirBaseTest : public test::MsgAreaTest {};

// The odd second matters: the date text keeps 3, while the packed time counts in steps of two
// seconds and keeps 2.
platform::LocalTime FixedNow() { return {2003, 3, 5, 9, 7, 3, 42}; }

// Stops the clock at 5 March 2003, 09:07:03 for one test.
class FixedClock {
 public:
  FixedClock() { platform::SetClockSource(&FixedNow); }
  // Runs even when a failed ASSERT leaves the test early, so the stopped clock cannot reach later
  // tests in the same process.
  ~FixedClock() { platform::SetClockSource(nullptr); }
};

// Numbers 1 to 32767 count, with or without leading zeros and in either letter case. "0.MSG",
// "-3.MSG" and "32768.MSG" are out of range, and "5.msg" and "05.MSG" are one message.
TEST_F(MsgDirBaseTest, ScanTakesNumberedFilesAnyCaseAndSkipsTheRest) {
  for (const char* name :
       {"1.MSG", "5.msg", "05.MSG", "007.MSG", "X.MSG", "0.MSG", "-3.MSG", "32768.MSG", "12.TXT"}) {
    // The file name doubles as the From field, so GetFrom later tells which of several spellings
    // was opened.
    Put(name, MessageBytes(name, "text\r"));
  }
  // A directory whose name fits the pattern must not be taken for a message.
  std::filesystem::create_directory(File("9.MSG"));
  OpenArea();
  std::vector<int> found;
  // Probes beyond both ends of the valid range as well, where MsgExists must answer false.
  for (int n = -1; n <= 40000; ++n) {
    if (area_.MsgExists(n)) found.push_back(n);
  }
  EXPECT_EQ(found, (std::vector<int>{1, 5, 7}));
  EXPECT_EQ(area_.GetMsgCount(), 3);
  EXPECT_EQ(area_.GetHighMsgNum(), 7);

  // The new message takes the highest number plus one, 7 + 1 = 8, and counts in the area at once,
  // before there is a file of that name.
  ASSERT_TRUE(area_.StartNewMsg());
  EXPECT_EQ(area_.GetMsgNum(), 8);
  EXPECT_EQ(area_.GetHighMsgNum(), 8);
  EXPECT_EQ(area_.GetMsgCount(), 4);
  EXPECT_FALSE(PathExists(File("8.msg")));  // a message gets its name only when written
  ASSERT_TRUE(area_.WriteMsg());
  EXPECT_TRUE(PathExists(File("8.msg")));

  // Every scanned number opens the file it was found in; the plain spelling
  // wins over "05.MSG", and the pair counts once.
  for (const auto& [number, from] : {std::pair{5, "5.msg"}, std::pair{7, "007.MSG"}}) {
    area_.SetMsgNum(number);
    ASSERT_TRUE(area_.OpenMsg()) << number;
    EXPECT_EQ(area_.GetFrom(), from);
  }
}

// Needs a file system that tells letter case apart, since "7.MSG" and "7.msg" must be two files
// here.
TEST_F(MsgDirBaseTest, EachNumberOpensOneFileWhateverTheLetterCase) {
  // The plain "7.msg" wins over "7.MSG", which wins over another spelling of
  // the number; other tools write "N.MSG", and those are opened as they are.
  for (const char* name : {"7.MSG", "7.msg", "8.Msg", "008.msg", "9.MSG", "10.mSG"}) {
    Put(name, MessageBytes(name, ""));
  }
  OpenArea();
  for (const auto& [number, from] : {std::pair{7, "7.msg"}, std::pair{8, "8.Msg"}, std::pair{9, "9.MSG"},
                                     std::pair{10, "10.mSG"}}) {
    area_.SetMsgNum(number);
    ASSERT_TRUE(area_.OpenMsg()) << number;
    EXPECT_EQ(area_.GetFrom(), from);
    // The message is closed before it is killed, and the kill must remove the very file that was
    // opened, not one rebuilt from the number.
    ASSERT_TRUE(area_.CloseMsg());
    ASSERT_TRUE(area_.KillMsg());
    EXPECT_FALSE(PathExists(File(from))) << from;
  }
  // Numbers 7 and 8 each had two spellings, yet the count reaches 0: a kill drops the number and
  // does not fall back to the other file.
  EXPECT_EQ(area_.GetMsgCount(), 0);
}

TEST_F(MsgDirBaseTest, NewMessageNeverEmptiesAFileMadeBehindTheAreasBack) {
  for (const char* name : {"1.MSG", "5.MSG", "7.MSG"}) Put(name, MessageBytes(name, ""));
  OpenArea();
  // Made after the scan, so the area still believes 7 is the highest number and would give out 8.
  // The existing file has to be noticed when the number is chosen, even though its name is in
  // capitals and the area writes "8.msg".
  const std::vector<std::uint8_t> foreign = MessageBytes("Other program", "Mine\r");
  Put("8.MSG", foreign);
  ASSERT_TRUE(area_.StartNewMsg());
  EXPECT_EQ(area_.GetMsgNum(), 9);
  ASSERT_TRUE(area_.WriteMsg());
  EXPECT_EQ(ReadBytes(File("8.MSG")), foreign);
  // An empty message still has its header and closing NUL: 190 + 0 + 1 = 191.
  EXPECT_EQ(ReadBytes(File("9.msg")).size(), 191u);
}

TEST_F(MsgDirBaseTest, OpeningAnotherAreaGivesUpTheNewMessageOfTheFirst) {
  // An unwritten new message is removed when given up; that must be the
  // file it made, never the message of that number in the area opened next.
  test::TempDir other;
  const std::vector<std::uint8_t> kept = MessageBytes("Other area", "Mine\r");
  test::WriteBytes(other.Join("1.MSG"), kept);
  OpenArea();
  ASSERT_TRUE(area_.StartNewMsg());
  // Opened without closing the first area, so OpenArea itself has to give up the pending message 1
  // before the path changes. Both areas have a message 1, which is what would expose a mix-up.
  ASSERT_TRUE(area_.OpenArea(other.path()));
  EXPECT_FALSE(PathExists(File("1.msg")));
  EXPECT_EQ(area_.GetTextStream(), nullptr);
  area_.CloseArea();
  // Checked after CloseArea, the second moment at which an unwritten message could be removed.
  EXPECT_EQ(ReadBytes(other.Join("1.MSG")), kept);
}

TEST_F(MsgDirBaseTest, NoNumberAbove32767IsGivenOut) {
  Put("32766.MSG", MessageBytes("a", ""));
  OpenArea();
  EXPECT_EQ(area_.GetHighMsgNum(), 32766);
  const std::vector<std::uint8_t> foreign = MessageBytes("late", "");
  // Appears after the scan and takes the last free number. Moving past it, as with 8 and 9 above,
  // would need 32768, so StartNewMsg must fail, leave the file alone and keep no text stream.
  Put("32767.MSG", foreign);
  EXPECT_FALSE(area_.StartNewMsg());
  EXPECT_EQ(ReadBytes(File("32767.MSG")), foreign);
  EXPECT_EQ(area_.GetTextStream(), nullptr);
}

TEST_F(MsgDirBaseTest, PathFormsAndAnEmptyArea) {
  // The same directory with no separator, a slash and a backslash at the end; the stored path must
  // end in a separator in all three cases.
  for (const std::string& path : {dir_.path(), dir_.path() + "/", dir_.path() + "\\"}) {
    SCOPED_TRACE(path);
    MsgDirBase area;
    ASSERT_TRUE(area.OpenArea(path));
    EXPECT_TRUE(area.IsOpened());
    EXPECT_EQ(area.GetMsgCount(), 0);
    EXPECT_EQ(area.GetHighMsgNum(), 0);
    const ShortString<> stored = area.GetPath();
    EXPECT_TRUE(stored[stored.size() - 1] == '/' || stored[stored.size() - 1] == '\\');
  }
  // An empty area has 0 as its highest number, so the first message becomes 1.
  OpenArea();
  ASSERT_TRUE(area_.StartNewMsg());
  EXPECT_EQ(area_.GetMsgNum(), 1);
  ASSERT_TRUE(area_.WriteMsg());
  EXPECT_TRUE(PathExists(File("1.msg")));
}

TEST_F(MsgDirBaseTest, OpenAndCloseFailures) {
  EXPECT_FALSE(area_.OpenArea(File("missing")));
  EXPECT_EQ(area_.GetStatus(), kMsgDirNoDirectory);
  EXPECT_FALSE(area_.IsOpened());
  EXPECT_FALSE(area_.OpenArea(""));
  EXPECT_FALSE(area_.StartNewMsg());  // no area

  // A path with no room for "32767.MSG" after it.
  const std::string deep = File(std::string(247 - dir_.path().size() - 1, 'd'));
  ASSERT_EQ(deep.size(), 247u);
  // The directory really exists, so the refusal comes from the length and not from a missing path:
  // 247 characters, a separator and the nine of "32767.MSG" make 257.
  std::filesystem::create_directory(deep);
  EXPECT_FALSE(area_.OpenArea(deep));
  EXPECT_FALSE(area_.CreateArea(deep));

  Put("2.MSG", MessageBytes("two", ""));
  OpenArea();
  // Two different failures follow. Number 3 was not found by the scan and gives kMsgDirNoMessage;
  // number 2 was found but its file has since gone, which shows only on opening and gives
  // kMsgDirCannotOpen.
  area_.SetMsgNum(3);
  EXPECT_FALSE(area_.OpenMsg());
  EXPECT_EQ(area_.GetStatus(), kMsgDirNoMessage);
  std::filesystem::remove(File("2.MSG"));
  area_.SetMsgNum(2);
  EXPECT_FALSE(area_.OpenMsgHeader());
  EXPECT_EQ(area_.GetStatus(), kMsgDirCannotOpen);
  EXPECT_EQ(area_.GetTextStream(), nullptr);
  // With nothing open, CloseMsg is a failure with its own status, not a silent success.
  EXPECT_FALSE(area_.CloseMsg());
  EXPECT_EQ(area_.GetStatus(), kMsgDirNoneOpen);
}

TEST_F(MsgDirBaseTest, OpenReadsNoFurtherThanTheFile) {
  std::vector<std::uint8_t> no_nul = MessageBytes("From", "Hello\r");
  // MessageBytes ends the text with a NUL; without it the text has to end where the file ends.
  no_nul.pop_back();
  // The row of 190 x bytes is a header with no NUL anywhere: From must stop at the 36 bytes of its
  // field, and the text is empty because the file ends where it would begin.
  const struct {
    std::vector<std::uint8_t> bytes;
    std::string from;
    std::string text;
  } cases[] = {
      {MessageBytes("From", "Hello\r"), "From", "Hello\r"},
      {MessageBytes("From", ""), "From", ""},
      {std::vector<std::uint8_t>(190, 'x'), std::string(36, 'x'), ""},
      {no_nul, "From", "Hello\r"},
  };
  int number = 0;
  for (const auto& c : cases) Put(std::to_string(++number) + ".MSG", c.bytes);
  OpenArea();
  number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(++number);
    area_.SetMsgNum(number);
    ASSERT_TRUE(area_.OpenMsg());
    EXPECT_EQ(area_.GetFrom(), c.from);
    EXPECT_EQ(TextOf(area_), c.text);
    EXPECT_EQ(area_.TextPos(), 0);
  }
}

TEST_F(MsgDirBaseTest, EachMessageReadHasOnlyItsOwnText) {
  // Long and short in turn, one past the first read of a file, so that a
  // text stream kept from one message to the next must give up every byte
  // of the one before.
  const std::string long_text = std::string(40000, 'L') + "\r";
  const std::string texts[] = {long_text, "Short\r", "", long_text.substr(0, 9000), "\x01PID: x\rBody\r"};
  int number = 0;
  for (const std::string& text : texts) Put(std::to_string(++number) + ".MSG", MessageBytes("From", text));
  OpenArea();
  // The second round makes the long first message follow the last one, so each text is also read
  // after a different predecessor.
  for (int round = 0; round < 2; ++round) {
    number = 0;
    for (const std::string& text : texts) {
      SCOPED_TRACE(++number);
      area_.SetMsgNum(number);
      ASSERT_TRUE(area_.OpenMsg());
      EXPECT_EQ(TextOf(area_), text);
      // What lies past the end reads as zeros, not as the longer text before.
      std::uint8_t past[4] = {0xFF, 0xFF, 0xFF, 0xFF};
      // Starts exactly at the end of the text. The buffer is filled with 0xFF beforehand, so four
      // zeros can only come from the read.
      area_.TextSeek(static_cast<std::int32_t>(text.size()));
      area_.TextRead(past, sizeof past);
      EXPECT_EQ(std::count(past, past + 4, 0), 4);
      ASSERT_TRUE(area_.CloseMsg());
    }
  }
  area_.SetMsgNum(1);
  ASSERT_TRUE(area_.OpenMsg());
  // Moves from the long message straight to a header-only open, with no CloseMsg between. The
  // 40001 bytes of message 1 must be gone, and "Body" must stay out.
  area_.SetMsgNum(5);
  ASSERT_TRUE(area_.OpenMsgHeader());
  EXPECT_EQ(TextOf(area_), "\x01PID: x\r");
}

TEST_F(MsgDirBaseTest, OpenMsgHeaderKeepsOnlyTheLeadingKludgeLines) {
  // CR LF, NUL and CR line ends; the kludge line after the body stays out.
  Put("1.MSG", MessageBytes("a", "\x01MSGID: 1:2/3 0badcafe\r\n\x01PID: x\0"
                                 "\x01" "FLAGS PVT\rBody\r\x01Late\r"sv));
  Put("2.MSG", MessageBytes("b", "Body first\r\x01PID: x\r"));
  OpenArea();
  area_.SetMsgNum(1);
  ASSERT_TRUE(area_.OpenMsgHeader());
  // Each line comes back ended by a single CR, whichever ending it had in the file. The literal is
  // split before FLAGS because the F would otherwise be read as a further hex digit of the escape.
  EXPECT_EQ(TextOf(area_), "\x01MSGID: 1:2/3 0badcafe\r\x01PID: x\r\x01" "FLAGS PVT\r");
  area_.SetMsgNum(2);
  ASSERT_TRUE(area_.OpenMsgHeader());
  // The first line is already body text, so the kludge line after it does not count as leading.
  EXPECT_EQ(TextOf(area_), "");
}

TEST_F(MsgDirBaseTest, WriteMsgLaysOutTheHeaderTextAndNul) {
  FixedClock clock;
  OpenArea();
  ASSERT_TRUE(area_.StartNewMsg());
  // From has a field of 36 bytes and the subject one of 72. The setters cut to 35 and 71
  // characters so that a closing NUL always fits.
  area_.SetFrom(std::string(40, 'F'));
  area_.SetTo("Sysop");
  area_.SetSubject(std::string(80, 'S'));
  EXPECT_EQ(area_.GetFrom(), std::string(35, 'F'));
  EXPECT_EQ(area_.GetSubject(), std::string(71, 'S'));
  SetText(area_, "Hello\r");
  ASSERT_TRUE(area_.WriteMsg());

  const std::vector<std::uint8_t> bytes = ReadBytes(File("1.msg"));
  ASSERT_EQ(bytes.size(), 190u + 6u + 1u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 36), std::string(35, 'F') + '\0');
  EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 42), std::string("Sysop") + '\0');
  EXPECT_EQ(std::string(bytes.begin() + 72, bytes.begin() + 144), std::string(71, 'S') + '\0');
  EXPECT_EQ(std::string(bytes.begin() + 144, bytes.begin() + 164), std::string("05 Mar 03  09:07:03") + '\0');
  // Date word (day 5, month 3, year 2003) first, then the time word (09:07:02).
  EXPECT_EQ(Le16(bytes, 176), 0x2E65);
  EXPECT_EQ(Le16(bytes, 178), 0x48E1);
  // The arrival date at 180 holds the same moment as the written date at 176. Read as one
  // little-endian value, the time word becomes the upper half.
  EXPECT_EQ(Le32(bytes, 180), 0x48E12E65u);
  // With no address and no attribute set, the node, net and attribute words and the other words
  // listed stay zero.
  for (std::size_t offset : {164, 166, 168, 170, 172, 174, 184, 186, 188}) {
    EXPECT_EQ(Le16(bytes, offset), 0) << offset;
  }
  EXPECT_EQ(std::string(bytes.begin() + 190, bytes.end()), std::string("Hello\r") + '\0');
}

TEST_F(MsgDirBaseTest, WriteMsgAfterShorteningLeavesNoOldBytes) {
  Put("3.MSG", MessageBytes("Keeper", std::string(500, 'L') + "\r"));
  OpenArea();
  area_.SetMsgNum(3);
  ASSERT_TRUE(area_.OpenMsg());
  // Shrinks the text from 501 bytes to 3. Unless WriteMsg cuts the file, the old tail would remain
  // after the new NUL.
  SetText(area_, "Hi\r");
  ASSERT_TRUE(area_.WriteMsg());
  const std::vector<std::uint8_t> bytes = ReadBytes(File("3.MSG"));
  ASSERT_EQ(bytes.size(), 190u + 3u + 1u);
  // From was not set again, so it must survive from the header that OpenMsg read. The rewrite also
  // goes back to "3.MSG" under its own spelling.
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 7), std::string("Keeper") + '\0');
  EXPECT_EQ(std::string(bytes.begin() + 190, bytes.end()), std::string("Hi\r") + '\0');
}

TEST_F(MsgDirBaseTest, RewriteMsgHeaderChangesOnlyTheHeader) {
  Put("4.MSG", MessageBytes("Old", "Text\r"));
  OpenArea();
  area_.SetMsgNum(4);
  ASSERT_TRUE(area_.OpenMsg());
  area_.SetAttr(kAttrReceived, true);
  SetText(area_, "");  // the text is not written by a header rewrite
  ASSERT_TRUE(area_.RewriteMsgHeader());
  const std::vector<std::uint8_t> bytes = ReadBytes(File("4.MSG"));
  ASSERT_EQ(bytes.size(), 190u + 5u + 1u);
  EXPECT_EQ(Le16(bytes, 186), 0x0004);
  EXPECT_EQ(std::string(bytes.begin() + 190, bytes.end()), std::string("Text\r") + '\0');
}

TEST_F(MsgDirBaseTest, AttributeBitsOnDisk) {
  // Each pair is a mask and the header bit it sets. Up to 0x0200 they are equal; from 0x0400 on
  // the bit moves one place up, so 0x0400 gives 0x0800 and 0x4000 gives 0x8000. Mask 0x8000 then
  // has no bit left, and zero, combined, wider and negative masks set nothing.
  const std::pair<std::int32_t, std::uint16_t> table[] = {
      {0x0001, 0x0001}, {0x0002, 0x0002}, {0x0004, 0x0004}, {0x0008, 0x0008}, {0x0010, 0x0010},
      {0x0020, 0x0020}, {0x0040, 0x0040}, {0x0080, 0x0080}, {0x0100, 0x0100}, {0x0200, 0x0200},
      {0x0400, 0x0800}, {0x0800, 0x1000}, {0x1000, 0x2000}, {0x2000, 0x4000}, {0x4000, 0x8000},
      {0x8000, 0x0000}, {0x0003, 0x0000}, {0, 0x0000}, {0x10000, 0x0000}, {-1, 0x0000}, {INT32_MIN, 0x0000}};
  OpenArea();
  for (const auto& [mask, bit] : table) {
    SCOPED_TRACE(mask);
    // A fresh message for each mask, so that a bit from the row before cannot hide a wrong
    // mapping.
    ASSERT_TRUE(area_.StartNewMsg());
    area_.SetAttr(mask, true);
    EXPECT_EQ(area_.GetAttr(mask), bit != 0);
    ASSERT_TRUE(area_.WriteMsg());
    const std::vector<std::uint8_t> bytes = ReadBytes(File(std::to_string(area_.GetMsgNum()) + ".msg"));
    EXPECT_EQ(Le16(bytes, 186), bit);
    area_.SetAttr(mask, false);
    EXPECT_FALSE(area_.GetAttr(mask));
  }
}

TEST_F(MsgDirBaseTest, ClearingInAnEmptyTextClearsTheHeaderBitAndWritesNoLine) {
  OpenArea();
  ASSERT_TRUE(area_.StartNewMsg());
  for (const std::int32_t mask : {kAttrPrivate, kAttrFileRequest, kAttrReceived}) {
    SCOPED_TRACE(mask);
    area_.SetAttr(mask, true);
    // Takes away any FLAGS line that setting the attribute wrote. Clearing then finds no line to
    // edit and must neither skip the header bit nor leave an empty line behind.
    SetText(area_, "");
    area_.SetAttr(mask, false);
    EXPECT_FALSE(area_.GetAttr(mask));
    EXPECT_EQ(TextOf(area_), "");
  }
}

TEST_F(MsgDirBaseTest, FlagsLineFollowsTheNamedAttributes) {
  const std::string kludges = "\x01MSGID: 1:2/3 0badcafe\r";
  OpenArea();
  ASSERT_TRUE(area_.StartNewMsg());
  area_.SetAttr(kAttrFileRequest, true);
  // The line is written even when the text is empty.
  EXPECT_EQ(TextOf(area_), "\x01" "FLAGS FRQ\r");

  // Replaces the text while the header bit stays set, so setting the attribute again has to
  // restore the missing line. It belongs after the leading kludge lines and before the body.
  SetText(area_, kludges + "Body\r");
  area_.SetAttr(kAttrFileRequest, true);
  area_.SetAttr(kAttrFileRequest, true);  // not repeated
  EXPECT_TRUE(area_.GetAttr(kAttrFileRequest));
  EXPECT_EQ(TextOf(area_), kludges + "\x01" "FLAGS FRQ\rBody\r");
  area_.SetAttr(kAttrPrivate, true);
  // A further name joins the existing line, after the one set earlier, instead of starting a
  // second line.
  EXPECT_EQ(TextOf(area_), kludges + "\x01" "FLAGS FRQ PVT\rBody\r");
  area_.SetAttr(kAttrFileRequest, false);
  EXPECT_EQ(TextOf(area_), kludges + "\x01" "FLAGS PVT\rBody\r");
  area_.SetAttr(kAttrPrivate, false);
  EXPECT_EQ(TextOf(area_), kludges + "Body\r");  // no name left: the line goes

  area_.SetAttr(kAttrLocal, true);  // no FLAGS name: only the header changes
  area_.SetAttr(kAttrInTransit, true);
  EXPECT_EQ(TextOf(area_), kludges + "Body\r");
  ASSERT_TRUE(area_.WriteMsg());
  // Only the local and in-transit bits are left; the private and file request bits cleared above
  // must not come back.
  EXPECT_EQ(Le16(ReadBytes(File("1.msg")), 186), 0x0120);
}

TEST_F(MsgDirBaseTest, DatesWrittenAndArrived) {
  std::vector<std::uint8_t> bytes = MessageBytes("a", "");
  const std::string text = "Fri  1 Jan 99 12:34";
  std::copy(text.begin(), text.end(), bytes.begin() + 144);
  // The upper half, 0x6DAF, is 13 * 2048 + 45 * 32 + 15, the time with halved seconds; the lower,
  // 0x2798, is 19 * 512 + 12 * 32 + 24, the date.
  test::PutLe32(bytes, 180, 0x6DAF2798);  // 24 December 1999, 13:45:30
  Put("1.MSG", bytes);
  OpenArea();
  area_.SetMsgNum(1);
  ASSERT_TRUE(area_.OpenMsg());
  DateTimeRec when;
  // The written date is read from the text at offset 144, the arrival date from the packed value
  // at 180. The two differ in the file so that a mix-up shows.
  area_.GetDateWritten(when);
  EXPECT_EQ((std::vector<int>{when.Day, when.Month, when.Year, when.Hour, when.Minute, when.Second}),
            (std::vector<int>{1, 1, 1999, 12, 34, 0}));
  area_.GetDateArrived(when);
  EXPECT_EQ((std::vector<int>{when.Day, when.Month, when.Year, when.Hour, when.Minute, when.Second}),
            (std::vector<int>{24, 12, 1999, 13, 45, 30}));

  DateTimeRec set;
  set.Day = 5;
  set.Month = 3;
  set.Year = 2003;
  set.Hour = 9;
  set.Minute = 7;
  set.Second = 3;
  area_.SetDateWritten(set);
  area_.GetDateWritten(when);
  EXPECT_EQ(when.Second, 3);  // the text keeps odd seconds
  // A different day keeps the two dates apart, as the record still holds day 5 from the read
  // before.
  set.Day = 6;
  area_.SetDateArrived(set);
  area_.GetDateArrived(when);
  EXPECT_EQ(when.Day, 6);
  EXPECT_EQ(when.Second, 2);  // the packed form does not
  ASSERT_TRUE(area_.RewriteMsgHeader());
  bytes = ReadBytes(File("1.MSG"));
  EXPECT_EQ(std::string(bytes.begin() + 144, bytes.begin() + 164), std::string("05 Mar 03  09:07:03") + '\0');
  // SetDateWritten filled both forms, the text at 144 and the packed value at 176; the arrival
  // date has only its packed value, one day later.
  EXPECT_EQ(Le32(bytes, 176), 0x48E12E65u);
  EXPECT_EQ(Le32(bytes, 180), 0x48E12E66u);
}

TEST_F(MsgDirBaseTest, AddressesComeFromTheHeaderAndTheKludgeLines) {
  std::vector<std::uint8_t> bytes = MessageBytes("a", "Body\r");
  test::PutLe16(bytes, 166, 3);  // destination node
  test::PutLe16(bytes, 168, 6);  // origin node
  test::PutLe16(bytes, 172, 5);  // origin net
  test::PutLe16(bytes, 174, 2);  // destination net
  Put("1.MSG", bytes);
  Put("2.MSG", MessageBytes("b", "\x01INTL 1:20/30 4:50/60\r\x01" "FMPT 7\rBody\r"));
  OpenArea();
  area_.SetMsgNum(1);
  ASSERT_TRUE(area_.OpenMsg());
  FtnAddress orig;
  FtnAddress dest;
  area_.GetOrigDestAddr(orig, dest);
  // The header words hold net and node but no zone, so without a kludge line the default zone 2 is
  // used.
  EXPECT_EQ(FormatAddress(orig), "2:5/6");
  EXPECT_EQ(FormatAddress(dest), "2:2/3");
  area_.SetMsgNum(2);
  ASSERT_TRUE(area_.OpenMsg());
  area_.GetOrigAddr(orig);
  area_.GetDestAddr(dest);
  // INTL names the destination first and the origin second, and FMPT adds the origin's point. The
  // net and node in the line replace the header's.
  EXPECT_EQ(FormatAddress(orig), "4:50/60.7");
  EXPECT_EQ(FormatAddress(dest), "1:20/30");

  area_.SetMailKind(kKindNetmail);
  ASSERT_TRUE(area_.StartNewMsg());
  area_.SetOrigDestAddr({3, 400, 500, 0}, {1, 100, 200, 9}, false);
  ASSERT_TRUE(area_.WriteMsg());
  bytes = ReadBytes(File("3.msg"));
  // Nodes are stored destination first, nets origin first, so 200 and 500 are followed by 400 and
  // 100. Zones and points do not fit these words and go into the INTL and TOPT lines.
  EXPECT_EQ(Le16(bytes, 166), 200);
  EXPECT_EQ(Le16(bytes, 168), 500);
  EXPECT_EQ(Le16(bytes, 172), 400);
  EXPECT_EQ(Le16(bytes, 174), 100);
  const std::string text(bytes.begin() + 190, bytes.end());
  EXPECT_NE(text.find("\x01INTL 1:100/200 3:400/500\r"), std::string::npos) << text;
  EXPECT_NE(text.find("\x01TOPT 9\r"), std::string::npos) << text;
}

// The header's net and node and the INTL, FMPT and TOPT lines say where a
// message comes from, whatever the order of the lines; a MSGID names where
// its identifier was made and gives no more than a zone nothing else gives.
TEST_F(MsgDirBaseTest, AMsgIdGivesOnlyAZoneNoOtherLineGivesInEitherOrder) {
  // The zone of a MSGID applies to the origin alone: with 3:633/1.4 and no INTL line, the origin
  // gets zone 3 and the destination keeps the default 2. A MSGID without a zone, such as 633/2,
  // must not undo a zone that another one gave.
  const struct {
    std::vector<std::string> lines;  // kludge lines without 0x01, in one order
    const char* orig;
    const char* dest;
  } cases[] = {
      // Gated mail: the MSGID names the system it came from.
      {{"INTL 1:234/1 1:234/5", "MSGID: 3:633/1 5e000003"}, "1:234/5", "1:234/1"},
      // A boss sends on its point's mail from its own address.
      {{"INTL 1:234/1 1:234/5", "MSGID: 1:234/5.7 5e000006"}, "1:234/5", "1:234/1"},
      {{"INTL 1:234/1 1:234/5", "FMPT 3", "MSGID: 1:234/9.7 5e000007"}, "1:234/5.3", "1:234/1"},
      // No INTL line: the zone is the MSGID's, net, node and point are not.
      {{"MSGID: 3:633/1.4 5e000008", "TOPT 2"}, "3:234/5", "2:234/1.2"},
      {{"FMPT 6", "MSGID: 3:633/1.4 5e000009"}, "3:234/5.6", "2:234/1"},
      // Neither: the default zone.
      {{"MSGID: 633/1 5e00000a"}, "2:234/5", "2:234/1"},
      // Two MSGID lines: each gives what it names, in text order.
      {{"MSGID: 3:633/1 5e00000b", "MSGID: 633/2 5e00000c"}, "3:234/5", "2:234/1"},
  };
  std::vector<std::string> texts;
  for (const auto& c : cases) {
    // Every case yields two texts, as listed and reversed, so texts 2k and 2k + 1 belong to case
    // k; the check below finds its case with i / 2.
    for (const bool reversed : {false, true}) {
      std::vector<std::string> lines = c.lines;
      if (reversed) std::reverse(lines.begin(), lines.end());
      std::string text;
      for (const std::string& line : lines) text += "\x01" + line + "\r";
      texts.push_back(text + "Body\r");
    }
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::vector<std::uint8_t> bytes = MessageBytes("a", texts[i]);
    test::PutLe16(bytes, 166, 1);    // destination node
    test::PutLe16(bytes, 168, 5);    // origin node
    test::PutLe16(bytes, 172, 234);  // origin net
    test::PutLe16(bytes, 174, 234);  // destination net
    Put(std::to_string(i + 1) + ".MSG", bytes);
  }
  OpenArea();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    area_.SetMsgNum(static_cast<std::int32_t>(i + 1));
    ASSERT_TRUE(area_.OpenMsg());
    const auto& c = cases[i / 2];
    // Nines in every part, so that a part the call leaves unset shows up in the formatted address.
    FtnAddress orig{9, 9, 9, 9};
    FtnAddress dest{9, 9, 9, 9};
    area_.GetOrigDestAddr(orig, dest);
    EXPECT_EQ(FormatAddress(orig), c.orig);
    EXPECT_EQ(FormatAddress(dest), c.dest);
    area_.GetOrigAddr(orig);
    area_.GetDestAddr(dest);
    EXPECT_EQ(FormatAddress(orig), c.orig);
    EXPECT_EQ(FormatAddress(dest), c.dest);
  }
}

TEST_F(MsgDirBaseTest, KillMsgDeletesTheFileOnce) {
  for (const char* name : {"1.MSG", "2.MSG", "007.MSG"}) Put(name, MessageBytes(name, ""));
  OpenArea();
  area_.SetMsgNum(2);
  EXPECT_TRUE(area_.KillMsg());
  EXPECT_FALSE(PathExists(File("2.MSG")));
  EXPECT_FALSE(area_.MsgExists(2));
  EXPECT_EQ(area_.GetMsgCount(), 2);
  // The number left the area with the first kill, so a second one has nothing to delete.
  EXPECT_FALSE(area_.KillMsg());
  area_.SetMsgNum(7);
  EXPECT_TRUE(area_.KillMsg());
  EXPECT_FALSE(PathExists(File("007.MSG")));
  std::filesystem::remove(File("1.MSG"));
  area_.SetMsgNum(1);
  EXPECT_FALSE(area_.KillMsg());  // the file went elsewhere: the number stays
  EXPECT_TRUE(area_.MsgExists(1));
  // Message 7 was killed above, yet the highest number stays 7: unlike the count, it does not go
  // down with a kill.
  EXPECT_EQ(area_.GetHighMsgNum(), 7);
}

TEST_F(MsgDirBaseTest, LastReadWords) {
  OpenArea();
  EXPECT_EQ(area_.GetLastRead(0), 0);  // no file
  area_.SetLastRead(3, 0x1234);
  // The file is a row of 16-bit little-endian words, so index 3 lies at offset 6. Creating it
  // fills the words before with zeros.
  EXPECT_EQ(ReadBytes(File("lastread")), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0x34, 0x12}));
  EXPECT_EQ(area_.GetLastRead(3), 0x1234);
  EXPECT_EQ(area_.GetLastRead(0), 0);
  EXPECT_EQ(area_.GetLastRead(4), 0);  // beyond the end
  EXPECT_EQ(area_.GetLastRead(-1), 0);
  area_.SetLastRead(1, 70000);
  // Values outside 16 bits are held at the limits and do not wrap: 70000 becomes 65535 and -5
  // becomes 0.
  EXPECT_EQ(area_.GetLastRead(1), 65535);
  area_.SetLastRead(0, -5);
  EXPECT_EQ(area_.GetLastRead(0), 0);
  // Writing the lower indexes replaced words in place, so the file keeps its four words.
  EXPECT_EQ(ReadBytes(File("lastread")).size(), 8u);
}

}  // namespace
}  // namespace qv
