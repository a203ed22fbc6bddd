// A Squish area through SquishBase, checked against the bytes on disk.

#include "msgbase/squish/squish_base.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/squish_fixture.h"
#include "tests/msgbase/squish/squish_test_area.h"
#include "util/file_factories.h"

namespace qv {
namespace {

using test::Le16;
using test::Le32;
using test::SetText;
using test::TextOf;
namespace sq = test::sq;

using SquishBaseTest = test::SquishAreaTest;

// Compares the whole 256-byte base header, so a byte not set in the expected block must be zero on
// disk too.
TEST_F(SquishBaseTest, CreatedAreaIsAHeaderAndAnEmptyIndex) {
  const std::string stem = dir_.Join("new/dir/NETMAIL");
  // Cuts the seven letters of NETMAIL off the stem and puts the typed form in their place. It has
  // to come before CreateArea, which picks the file names.
  area_.SetTypedSpelling(stem.substr(0, stem.size() - 7) + "NetMail");
  ASSERT_TRUE(area_.CreateArea(stem));
  EXPECT_TRUE(area_.IsOpened());
  EXPECT_EQ(area_.GetPath(), stem + ".");
  EXPECT_EQ(area_.GetHighMsgNum(), 0);
  EXPECT_EQ(area_.GetMsgCount(), 0);
  area_.CloseArea();

  // The base name keeps the typed spelling, the extensions are lower case.
  const std::string spelled = dir_.Join("new/dir/NetMail");
  const sq::Files files = sq::Read(spelled);
  std::vector<std::uint8_t> expected(256, 0);
  test::PutLe16(expected, sq::kBaseLength, 256);
  test::PutLe32(expected, sq::kBaseNextNumber, 1);
  // The name field takes at most 79 characters of the path. It holds the stem as passed to
  // CreateArea, not the typed spelling that the files carry.
  const std::string name = stem.substr(0, 79);  // the path the area works with
  std::copy(name.begin(), name.end(), expected.begin() + sq::kBaseName);
  test::PutLe32(expected, sq::kBaseEndOfData, 256);
  test::PutLe32(expected, sq::kBaseMaxMsgs, 65535);
  test::PutLe16(expected, sq::kBaseKeepDays, 32767);
  test::PutLe16(expected, sq::kBaseHeaderSize, 238);
  EXPECT_EQ(files.Data, expected);
  EXPECT_TRUE(files.Index.empty());
  // Creating an area makes no last-read file; LastReadEntries shows it appearing with the first
  // SetLastRead.
  EXPECT_FALSE(test::PathExists(spelled + ".sql"));
  // The directory listing gives the spelling really on disk. Whichever of the two files comes
  // first, its first eight characters must be the same.
  EXPECT_EQ(std::filesystem::directory_iterator(dir_.Join("new/dir"))->path().filename().string().substr(0, 8),
            "NetMail.");

  // The upper-case stem has to find the files spelled NetMail. In the empty area the first new
  // message gets number 1.
  ASSERT_TRUE(area_.OpenArea(stem));
  ASSERT_TRUE(area_.StartNewMsg());
  EXPECT_EQ(area_.GetMsgNum(), 1);
}

// Pins the layout of one stored message. The frame header takes 28 bytes and its content 243: 238
// of message header, 1 NUL ending the empty control information, 3 of text and 1 closing NUL. The
// file is thus 256 + 28 + 243 = 527 bytes long.
TEST_F(SquishBaseTest, FirstMessageLiesAt256) {
  ASSERT_TRUE(area_.CreateArea(Stem()));
  ASSERT_TRUE(area_.StartNewMsg());
  area_.SetFrom("Alice");
  area_.SetTo("Sysop");
  area_.SetSubject("Hello");
  area_.SetAttr(kAttrPrivate, true);
  area_.SetAttr(kAttrFileRequest, true);
  area_.SetAttr(kAttrFileUpdateRequest, true);
  area_.SetDateWritten(DateTimeRec{10, 20, 30, 0, 24, 12, 2026});
  SetText(area_, "Hi\r");
  ASSERT_TRUE(area_.WriteMsg());
  area_.CloseMsg();
  area_.CloseArea();

  const sq::Files files = OnDisk();
  ASSERT_EQ(files.Data.size(), 256u + 28 + 243);
  EXPECT_EQ(Le32(files.Data, sq::kBaseEndOfData), 256u + 28 + 243);
  EXPECT_EQ(Le32(files.Data, sq::kBaseFirstFrame), 256u);
  EXPECT_EQ(Le32(files.Data, sq::kBaseLastFrame), 256u);
  EXPECT_EQ(Le32(files.Data, sq::kBaseCount), 1u);
  EXPECT_EQ(Le32(files.Data, sq::kBaseNextNumber), 2u);
  EXPECT_EQ(Le32(files.Data, 256 + sq::kFrameId), sq::kFrameIdValue);
  EXPECT_EQ(Le32(files.Data, 256 + sq::kFrameLength), 243u);
  EXPECT_EQ(Le32(files.Data, 256 + sq::kFrameMsgLength), 243u);
  EXPECT_EQ(Le32(files.Data, 256 + sq::kFrameControlLength), 1u);
  EXPECT_EQ(Le16(files.Data, 256 + sq::kFrameType), 0u);
  const std::vector<sq::Stored> stored = sq::Messages(files);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].FrameOffset, 256u);
  EXPECT_EQ(stored[0].Number, 1u);
  EXPECT_EQ(stored[0].Hash, sq::Hash("Sysop"));
  // 0x20000 comes from the area itself, the other three bits from the SetAttr calls above: 0x28801
  // in all.
  EXPECT_EQ(stored[0].Attr, 0x20000u | 0x1 | 0x800 | 0x8000);
  EXPECT_EQ(stored[0].From, "Alice");
  EXPECT_EQ(stored[0].Subject, "Hello");
  EXPECT_EQ(stored[0].HeaderNumber, 1u);
  // The date is in the low word and the time in the high word, both in DOS packing. 24 Dec 2026 is
  // (46 << 9) + (12 << 5) + 24 = 0x5D98; 10:20:30 is (10 << 11) + (20 << 5) + 15 = 0x528F, as
  // seconds are stored halved.
  EXPECT_EQ(stored[0].Written, 0x528F5D98u);
  EXPECT_EQ(stored[0].DateText, "24 Dec 26  10:20:30");
  EXPECT_EQ(stored[0].Control, "");
  EXPECT_EQ(stored[0].Body, "Hi\r");
}

TEST_F(SquishBaseTest, ForeignAreaReadsAsKludgeLinesThenBody) {
  sq::Message message;
  message.From = "Bob";
  message.To = "Sysop";
  message.Subject = "Test";
  message.Attr = 0x20000 | 0x0200 | 0x1000 | 0x80000;  // hold, return-receipt request, an unknown bit
  message.Control = sq::Kludge("MSGID: 1:2/3 12345678") + sq::Kludge("PID: X");
  message.Body = "Line one\rLine two\r";
  sq::Message header_only;
  header_only.Control = sq::Kludge("MSGID: 1:2/3 87654321") + sq::Kludge("CHRS: LATIN-1 2");
  header_only.Body = "";
  Put(sq::Build({message, header_only}, "AREA"));

  ASSERT_TRUE(area_.OpenArea(Stem()));
  area_.SeekFrom(1);
  ASSERT_EQ(area_.GetMsgNum(), 1);
  ASSERT_TRUE(area_.OpenMsg());
  // Each kludge gains a CR that is not stored in the control information, and the body follows
  // unchanged.
  EXPECT_EQ(TextOf(area_), "\x01MSGID: 1:2/3 12345678\r\x01PID: X\rLine one\rLine two\r");
  EXPECT_EQ(area_.GetFrom(), "Bob");
  EXPECT_EQ(area_.GetTo(), "Sysop");
  EXPECT_EQ(area_.GetSubject(), "Test");
  EXPECT_TRUE(area_.GetAttr(kAttrHold));
  EXPECT_TRUE(area_.GetAttr(kAttrReturnReceiptRequest));
  // A request for a receipt (0x1000) must not read as the receipt itself (0x2000).
  EXPECT_FALSE(area_.GetAttr(kAttrIsReturnReceipt));
  DateTimeRec when;
  area_.GetDateWritten(when);
  EXPECT_EQ(when.Year, 2026);
  EXPECT_EQ(when.Month, 12);
  EXPECT_EQ(when.Minute, 20);
  EXPECT_TRUE(area_.CloseMsg());
  // The first call closed the message, so a second one has nothing to close and says so.
  EXPECT_FALSE(area_.CloseMsg());

  area_.SeekNext();
  ASSERT_EQ(area_.GetMsgNum(), 2);
  ASSERT_TRUE(area_.OpenMsgHeader());
  // The literal is split after \x01 because C is a hex digit and would otherwise be taken into the
  // escape. The same holds wherever A, B or C follows a 0x01 in these tests.
  EXPECT_EQ(TextOf(area_), "\x01MSGID: 1:2/3 87654321\r\x01" "CHRS: LATIN-1 2\r");
  area_.CloseMsg();
  area_.CloseArea();
  // Reading changes nothing.
  EXPECT_EQ(OnDisk().Data, sq::Build({message, header_only}, "AREA").Data);
}

// Control information as other programs store it becomes kludge lines: a
// line begins at every 0x01 and ends in one CR, NULs add nothing, a line is
// cut to 16,383 bytes, other bytes (a CR, an unled start) are kept as they
// are. The header-only open gives the same lines.
TEST_F(SquishBaseTest, ControlInformationBecomesKludgeLines) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string control;  // as stored, before its final NUL
    std::string text;     // the kludge lines read from it
  };
  // In the long case the 0x01 counts towards the 16,383 bytes, so 16,382 letters remain. The rest
  // of that line is dropped, and the next 0x01 starts a line of its own. The s suffix keeps the
  // NULs inside the literal, which would otherwise end at the first one.
  const Case cases[] = {
      {"none", "", ""},
      {"two kludges", "\x01" "A\x01" "B", "\x01" "A\r\x01" "B\r"},
      {"a start without 0x01", "X\x01" "A", "X\r\x01" "A\r"},
      {"NULs inside and before", "\0\0\x01" "A\0B\x01" "C"s, "\x01" "AB\r\x01" "C\r"},
      {"empty kludges", "\x01\x01", "\x01\r\x01\r"},
      {"a CR inside", "\x01" "A\rB", "\x01" "A\rB\r"},
      {"a long kludge", "\x01" + std::string(20000, 'L') + "\x01" "B", "\x01" + std::string(16382, 'L') + "\r\x01" "B\r"},
  };
  std::vector<sq::Message> messages;
  for (const Case& c : cases) {
    sq::Message m;
    m.Control = c.control;
    m.Body = "Body\r";
    messages.push_back(m);
  }
  Put(sq::Build(messages));
  ASSERT_TRUE(area_.OpenArea(Stem()));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    // Numbers start at 1 in the built area, so case i is message i + 1.
    area_.SeekFrom(static_cast<std::int32_t>(i + 1));
    ASSERT_TRUE(area_.OpenMsg());
    EXPECT_EQ(TextOf(area_), cases[i].text + "Body\r");
    // Opened again without a CloseMsg in between: the header-only text must replace the full one,
    // with no body left behind.
    ASSERT_TRUE(area_.OpenMsgHeader());
    EXPECT_EQ(TextOf(area_), cases[i].text);
    area_.CloseMsg();
  }
}

// A new message's leading kludge lines go to the control information
// without their line ends, which end as a text line does (CR or NUL, a LF
// right after either belonging to it); the body starts at the first line
// that is not a kludge, and holds the rest byte for byte.
TEST_F(SquishBaseTest, LeadingKludgeLinesGoToTheControlInformation) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string text;
    std::string control;  // as stored, without its NUL
    std::string body;
  };
  // In the NUL case the LF after the second NUL belongs to the line end, so the body is just X. In
  // the lone LF case the second 0x01 stands inside the first line, so the whole text is one
  // kludge. An empty first line already counts as body, which keeps the kludge after it out of the
  // control information.
  const Case cases[] = {
      {"empty", "", "", ""},
      {"kludges and body", "\x01" "A\r\x01" "B\rBody\r", "\x01" "A\x01" "B", "Body\r"},
      {"CR LF ends", "\x01" "A\r\nBody", "\x01" "A", "Body"},
      {"NUL ends", "\x01" "A\0\x01" "B\0\nX"s, "\x01" "A\x01" "B", "X"},
      {"a lone LF ends nothing", "\x01" "A\n\x01" "B\r", "\x01" "A\n\x01" "B", ""},
      {"a kludge at the end without a line end", "\x01" "A\r\x01" "B", "\x01" "A\x01" "B", ""},
      {"an empty first line", "\r\x01" "A\r", "", "\r\x01" "A\r"},
      {"kludges after the body stay in it", "Hi\r\x01Via x\r", "", "Hi\r\x01Via x\r"},
      {"a long kludge is cut", "\x01" + std::string(20000, 'L') + "\rX", "\x01" + std::string(16382, 'L'), "X"},
  };
  ASSERT_TRUE(area_.CreateArea(Stem()));
  // One message per case, in table order, so that stored[i] below belongs to cases[i].
  for (const Case& c : cases) {
    ASSERT_TRUE(area_.StartNewMsg());
    SetText(area_, c.text);
    ASSERT_TRUE(area_.WriteMsg());
    area_.CloseMsg();
  }
  area_.CloseArea();
  const std::vector<sq::Stored> stored = sq::Messages(OnDisk());
  ASSERT_EQ(stored.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(stored[i].Control, cases[i].control);
    EXPECT_EQ(stored[i].Body, cases[i].body);
  }
}

TEST_F(SquishBaseTest, KilledFrameHeadsTheFreeListAndIsReused) {
  ASSERT_TRUE(area_.CreateArea(Stem()));
  for (const char* to : {"One", "Two", "Three"}) Store(area_, to, std::string(to) + " text\r");
  area_.SeekFrom(2);
  ASSERT_TRUE(area_.OpenMsg());
  area_.CloseMsg();
  ASSERT_TRUE(area_.KillMsg());
  area_.SeekNext();  // the kill steps back, so the walk goes on with 3
  EXPECT_EQ(area_.GetMsgNum(), 3);

  // SeekFrom goes to the first number not below the one asked for, so with 2 gone it lands on 3.
  area_.SeekFrom(2);
  EXPECT_EQ(area_.GetMsgNum(), 3);
  EXPECT_FALSE(area_.MsgExists(2));
  // The highest number and the count part ways after a kill: 3 is still the last number in the
  // index, but only two messages are left.
  EXPECT_EQ(area_.GetHighMsgNum(), 3);
  EXPECT_EQ(area_.GetMsgCount(), 2);
  area_.CloseArea();

  sq::Files files = OnDisk();
  // Two entries of 12 bytes: the kill takes the entry out of the index rather than marking it.
  ASSERT_EQ(files.Index.size(), 24u);
  const std::vector<sq::Stored> left = sq::Messages(files);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].Number, 1u);
  EXPECT_EQ(left[1].Number, 3u);
  // The first frame starts at 256 and takes 28 + 238 + 1 + 9 + 1 = 277 bytes, so the second starts
  // at 533. As the only free frame it is both head and tail of the free list.
  const std::uint32_t second = 256 + 28 + 238 + 1 + 9 + 1;  // after "One text\r"
  EXPECT_EQ(Le32(files.Data, sq::kBaseFirstFree), second);
  EXPECT_EQ(Le32(files.Data, sq::kBaseLastFree), second);
  EXPECT_EQ(Le16(files.Data, second + sq::kFrameType), 1u);
  EXPECT_EQ(Le32(files.Data, second + sq::kFrameNext), 0u);
  EXPECT_EQ(Le32(files.Data, second + sq::kFrameLength), 238u + 1 + 9 + 1);
  // The message list skips it both ways.
  EXPECT_EQ(Le32(files.Data, 256 + sq::kFrameNext), left[1].FrameOffset);
  EXPECT_EQ(Le32(files.Data, left[1].FrameOffset + sq::kFramePrev), 256u);
  // Kept from before the new messages: the place where an appended frame must start.
  const std::uint32_t end = Le32(files.Data, sq::kBaseEndOfData);

  // A fourth message that fits takes the frame; a longer one is appended.
  ASSERT_TRUE(area_.OpenArea(Stem()));
  // Needs 238 + 1 + 5 + 1 = 245 bytes and the free frame holds 249, so it fits with four to spare.
  Store(area_, "Four", "Fits\r");
  // Needs 238 + 1 + 30 + 1 = 270 bytes. Message 4 has already emptied the free list, so this one
  // goes to the end of the data.
  Store(area_, "Five", "Five is longer than the frame\r");
  EXPECT_EQ(TextOfNumber(area_, 4), "Fits\r");
  area_.CloseArea();
  files = OnDisk();
  const std::vector<sq::Stored> now = sq::Messages(files);
  ASSERT_EQ(now.size(), 4u);
  // The index runs by message number, not by place in the file: message 4 comes after 3 although
  // its frame lies before it.
  EXPECT_EQ(now[2].FrameOffset, second);
  EXPECT_EQ(now[2].Number, 4u);
  EXPECT_EQ(Le32(files.Data, second + sq::kFrameLength), 238u + 1 + 9 + 1);  // keeps its whole length
  EXPECT_EQ(Le32(files.Data, sq::kBaseFirstFree), 0u);
  EXPECT_EQ(Le32(files.Data, sq::kBaseLastFree), 0u);
  EXPECT_EQ(now[3].FrameOffset, end);
  EXPECT_EQ(Le32(files.Data, sq::kBaseEndOfData), end + 28 + 238 + 1 + 30 + 1);
  EXPECT_EQ(Le32(files.Data, sq::kBaseLastFrame), end);
  // Frames are linked in the order they were stored, so the one before message 5 is the reused
  // frame of message 4.
  EXPECT_EQ(Le32(files.Data, end + sq::kFramePrev), second);
}

// Three entries with gaps in their numbers: 3 at index offset 0, 7 at 12 and 9 at 24. A location
// is a byte offset into the index, not a number.
TEST_F(SquishBaseTest, WalkingTheIndex) {
  sq::Message message;
  std::vector<sq::Message> messages(3, message);
  messages[0].Number = 3;
  messages[1].Number = 7;
  messages[2].Number = 9;
  Put(sq::Build(messages));
  ASSERT_TRUE(area_.OpenArea(Stem()));
  EXPECT_EQ(area_.GetHighMsgNum(), 9);
  area_.SeekFrom(4);
  EXPECT_EQ(area_.GetMsgNum(), 7);
  EXPECT_EQ(area_.GetMsgLoc(), 12);
  area_.SeekPrior();
  EXPECT_EQ(area_.GetMsgNum(), 3);
  area_.SeekPrior();
  EXPECT_FALSE(area_.SeekFound());
  // A step back from before the first message stays there and does not wrap to the end.
  area_.SeekPrior();
  EXPECT_FALSE(area_.SeekFound());
  area_.SetMsgLoc(24);
  EXPECT_EQ(area_.GetMsgNum(), 9);
  // Off the end, and then from the first message again.
  area_.SeekNext();
  EXPECT_FALSE(area_.SeekFound());
  area_.SeekNext();
  EXPECT_EQ(area_.GetMsgNum(), 3);
  area_.SeekFrom(10);
  EXPECT_FALSE(area_.SeekFound());
  // Refused in turn: an offset inside an entry, a negative one, the one just past the third entry,
  // and one far beyond the file.
  for (const std::int32_t bad : {5, -12, 36, 1 << 30}) {
    area_.SetMsgLoc(bad);
    EXPECT_FALSE(area_.SeekFound()) << bad;
  }
  EXPECT_TRUE(area_.MsgExists(7));
  EXPECT_FALSE(area_.MsgExists(8));
  EXPECT_FALSE(area_.MsgExists(0));
}

TEST_F(SquishBaseTest, LastReadEntries) {
  ASSERT_TRUE(area_.CreateArea(Stem()));
  EXPECT_EQ(area_.GetLastRead(0), 0);
  area_.SetLastRead(1, 700);
  // Entry n is four bytes, low byte first, at offset 4 * n. Writing entry 1 first fills entry 0
  // with zeros; 700 is 0x02BC, hence BC 02.
  EXPECT_EQ(test::ReadBytes(Stem() + ".sql"), (std::vector<std::uint8_t>{0, 0, 0, 0, 0xBC, 0x02, 0, 0}));
  EXPECT_EQ(area_.GetLastRead(1), 700);
  // An entry past the end of the file reads as 0, as does a negative index below.
  EXPECT_EQ(area_.GetLastRead(5), 0);
  // Writing an earlier entry must neither cut the file nor touch the entries behind it.
  area_.SetLastRead(0, 5);
  EXPECT_EQ(area_.GetLastRead(1), 700);
  EXPECT_EQ(area_.GetLastRead(0), 5);
  EXPECT_EQ(area_.GetLastRead(-1), 0);
  area_.SetLastRead(0x7FFFFFFF, 1);  // beyond any offset: nothing
  EXPECT_EQ(test::ReadBytes(Stem() + ".sql").size(), 8u);
}

TEST_F(SquishBaseTest, ExistingFilesAreFoundIgnoringCase) {
  Put(sq::Build({sq::Message{}}));
  // With upper-case extensions in place the area has to write to these files and not start a
  // lower-case pair beside them.
  std::filesystem::rename(Stem() + ".sqd", dir_.Join("AREA.SQD"));
  std::filesystem::rename(Stem() + ".sqi", dir_.Join("AREA.SQI"));
  ASSERT_TRUE(area_.OpenArea(dir_.Join("AREA")));
  Store(area_, "Sysop", "Hi\r");
  area_.SetLastRead(0, 2);
  area_.CloseArea();
  EXPECT_EQ(sq::Messages(sq::Read(dir_.Join("AREA"), ".SQD", ".SQI")).size(), 2u);
  EXPECT_FALSE(test::PathExists(Stem() + ".sqd"));
  // No last-read file existed to be matched, so the new one gets the lower-case extension.
  EXPECT_TRUE(test::PathExists(dir_.Join("AREA.sql")));
}

// While the area is open, a second open for writing fails on both files, but a reader that denies
// nothing to others gets in. Closing the area lifts the lock.
TEST_F(SquishBaseTest, AnOpenAreaKeepsWritersOut) {
  ASSERT_TRUE(area_.CreateArea(Stem()));
  for (const char* extension : {".sqd", ".sqi"}) {
    SCOPED_TRACE(extension);
    EXPECT_NE(NewDiskFile(Stem() + extension, kModeWrite)->Status(), 0);
    EXPECT_EQ(NewDiskFile(Stem() + extension, kModeRead | kShareDenyNone)->Status(), 0);
  }
  area_.CloseArea();
  EXPECT_EQ(NewDiskFile(Stem() + ".sqd", kModeWrite)->Status(), 0);
}

// Overlong fields are cut without an error: 35 characters for the names, 71 for the subject.
// Addresses keep 16 bits for each part, so -1 is stored as 0xFFFF and -2 as 0xFFFE.
TEST_F(SquishBaseTest, NamesAreCutAndAddressesKeepTheirLow16Bits) {
  ASSERT_TRUE(area_.CreateArea(Stem()));
  ASSERT_TRUE(area_.StartNewMsg());
  area_.SetFrom(std::string(50, 'f'));
  area_.SetTo(std::string(50, 't'));
  area_.SetSubject(std::string(100, 's'));
  area_.SetOrigDestAddr(FtnAddress{-1, 5020, 1, 0}, FtnAddress{2, -2, 2, 7}, true);
  ASSERT_TRUE(area_.WriteMsg());
  // Closed without a CloseMsg first: WriteMsg has already stored the message, so it must still be
  // on disk.
  area_.CloseArea();
  const std::vector<sq::Stored> stored = sq::Messages(OnDisk());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].From, std::string(35, 'f'));
  EXPECT_EQ(stored[0].To, std::string(35, 't'));
  EXPECT_EQ(stored[0].Subject, std::string(71, 's'));
  EXPECT_EQ(stored[0].Orig, (sq::Address{0xFFFF, 5020, 1, 0}));
  EXPECT_EQ(stored[0].Dest, (sq::Address{2, 0xFFFE, 2, 7}));
}

}  // namespace
}  // namespace qv
