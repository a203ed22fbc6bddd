#include "msgbase/jam/jam_base.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/msgbase/jam/jam_test_area.h"
#include "util/file_factories.h"

namespace qv::test {
namespace {

using namespace jam_bytes;

class JamBaseTest : public JamAreaTest {};

TEST_F(JamBaseTest, FreshAreaIsAFixedHeaderAndThreeEmptyFiles) {
  JamBase area;
  EXPECT_FALSE(area.AreaExists(ShortString<>(Base())));
  ASSERT_TRUE(area.CreateArea(ShortString<>(Base())));
  EXPECT_TRUE(area.IsOpened());
  EXPECT_EQ(area.GetPath(), ShortString<>(Base() + "."));
  area.CloseArea();
  EXPECT_FALSE(area.IsOpened());

  const JamFiles files = Files();
  ASSERT_EQ(files.Jhr.size(), kFixedSize);
  EXPECT_EQ(std::string(files.Jhr.begin(), files.Jhr.begin() + 4), std::string("JAM\0", 4));
  // A creation date as seconds since 1970 taken from the running clock; the bound lies in
  // September 2020, so a zero or a packed DOS date of 1980 would fail.
  EXPECT_GT(Le32(files.Jhr, kFixedDateCreated), 1600000000u);
  EXPECT_EQ(Le32(files.Jhr, kFixedModCounter), 0u);
  EXPECT_EQ(Le32(files.Jhr, kFixedActiveMsgs), 0u);
  EXPECT_EQ(Le32(files.Jhr, kFixedPasswordCrc), kNone);
  EXPECT_EQ(Le32(files.Jhr, kFixedBaseMsgNum), 1u);
  // The signature and the five 4-byte fields checked above fill bytes 0 to 23. The remaining 1000
  // bytes are reserved and must be zero.
  EXPECT_EQ(std::vector<std::uint8_t>(files.Jhr.begin() + 24, files.Jhr.end()),
            std::vector<std::uint8_t>(1000, 0));
  for (const char* ext : {".jdx", ".jdt", ".jlr"}) {
    SCOPED_TRACE(ext);
    EXPECT_TRUE(PathExists(Base() + ext));  // lower-case extensions
    EXPECT_EQ(std::filesystem::file_size(Base() + ext), 0u);
  }
  EXPECT_TRUE(area.AreaExists(ShortString<>(Base())));
  // A trailing "." names the same files.
  EXPECT_TRUE(Open(area, Base() + "."));
}

TEST_F(JamBaseTest, OneMessageGivesOneIndexRecordAndIsCountedOnDiskAtOnce) {
  {
    JamBase area;
    ASSERT_TRUE(area.CreateArea(ShortString<>(Base())));
    area.SetMailKind(kKindNetmail);
    ASSERT_TRUE(area.StartNewMsg());
    EXPECT_EQ(area.GetMsgNum(), 2);  // one more than the new message's number
    area.SetTo(ShortString<>("Sysop"));
    SetText(area, "Hi\r");
    ASSERT_TRUE(area.WriteMsg());
    EXPECT_TRUE(area.MsgExists(1));
    EXPECT_EQ(area.GetHighMsgNum(), 2);
    // Counted on disk as soon as it is stored: other programs read the
    // counters while the area is open, and a run cut before its close must
    // not leave them behind the messages.
    EXPECT_EQ(Le32(Files().Jhr, kFixedActiveMsgs), 1u);
    EXPECT_EQ(Le32(Files().Jhr, kFixedModCounter), 1u);
    area.CloseArea();
  }
  const JamFiles files = Files();
  ASSERT_EQ(files.Jdx.size(), kIndexSize);
  EXPECT_EQ(Le32(files.Jdx, kIndexHdrOffset), 1024u);
  EXPECT_EQ(Le32(files.Jdx, kIndexUserCrc), JamCrc("sysop"));
  EXPECT_EQ(Le32(files.Jhr, kFixedActiveMsgs), 1u);
  EXPECT_EQ(Le32(files.Jhr, kFixedModCounter), 1u);
  JamStored stored;
  ASSERT_TRUE(ReadStoredMessage(files, 0, stored));
  EXPECT_EQ(stored.Number, 1u);
  EXPECT_EQ(stored.Attribute, kAttrNetmail);
  EXPECT_EQ(stored.Body, "Hi\r");
  EXPECT_EQ(Le32(files.Jhr, 1024 + kMsgTextOffset), 0u);
  EXPECT_EQ(Le32(files.Jhr, 1024 + kMsgTxtLen), 3u);
}

TEST_F(JamBaseTest, KludgeLinesBecomeSubfieldsAndComeBackBeforeTheBody) {
  JamBase area;
  ASSERT_TRUE(area.CreateArea(ShortString<>(Base())));
  ASSERT_TRUE(Write(area,
                    "\x01MSGID: 1:2/3 abcd\r\x01INTL 1:2/4 1:2/3\r\x01"
                    "FMPT 5\r\x01TOPT 6\r"
                    "\x01PID: qv\r\x01TZUTC: 0300\r\x01"
                    "FLAGS: DIR HUB\rHello\rSEEN-BY: 2/3\r\x01PATH: 2/3\r"
                    "\x01Via 1:2/3 @20260101\r"));
  const JamFiles files = Files();
  JamStored stored;
  ASSERT_TRUE(ReadStoredMessage(files, 0, stored));
  EXPECT_EQ(stored.Body, "Hello\r");  // INTL, FMPT and TOPT are neither text nor subfield
  // With no address given, both come from the kludge lines.
  const JamSubfields expected = {
      {kJamSender, "Sender"},
      {kJamOAddress, "1:2/3.5"},
      {kJamReceiver, "Receiver"},
      {kJamDAddress, "1:2/4.6"},
      {kJamSubject, "Subject"},
      {kJamMsgId, "1:2/3 abcd"},
      {kJamPid, "qv"},
      {kJamFtsKludge, "TZUTC: 0300"},
      {kJamFtsKludge, "FLAGS HUB"},  // DIR is a bit of the header; the rest a plain kludge
      {kJamSeenBy, "2/3"},
      {kJamPath, "2/3"},
      {kJamTrace, "1:2/3 @20260101"},
  };
  EXPECT_EQ(stored.Subfields, expected);
  EXPECT_EQ(stored.MsgIdCrc, JamCrc("1:2/3 abcd"));
  EXPECT_EQ(stored.Attribute, kAttrNetmail | 0x400u);
  EXPECT_EQ(Le32(files.Jhr, 1024 + kMsgReplyCrc), kNone);

  area.SetMailKind(kKindEchomail);  // no address lines are made for echomail
  ASSERT_TRUE(OpenNumber(area, 1));
  EXPECT_EQ(Text(area),
            "\x01MSGID: 1:2/3 abcd\r\x01PID: qv\r\x01TZUTC: 0300\r\x01"
            "FLAGS HUB DIR\rHello\r"
            "\x01Via 1:2/3 @20260101\rSEEN-BY: 2/3\r\x01PATH: 2/3\r");
  EXPECT_EQ(area.GetFrom(), "Sender");
  EXPECT_EQ(area.GetTo(), "Receiver");
  EXPECT_EQ(area.GetSubject(), "Subject");
  ASSERT_TRUE(area.OpenMsgHeader());
  EXPECT_EQ(Text(area),
            "\x01MSGID: 1:2/3 abcd\r\x01PID: qv\r\x01TZUTC: 0300\r\x01"
            "FLAGS HUB DIR\r");
}

// A line ends at a CR or a NUL, with a LF right after either; the body
// keeps each line with one CR, and a kludge line is judged by its first
// 255 bytes.
TEST_F(JamBaseTest, TextLinesSplitAtEveryLineEnd) {
  const std::string long_kludge = "\x01LONG: " + std::string(300, 'x');
  const std::string long_body = "body " + std::string(70000, 'b');
  const struct {
    std::string text;
    std::string body;
    std::string kludge;  // the FTSKLUDGE data, "" for none
  } cases[] = {
      {std::string("a\r\nb\0c\0\nd", 10), "a\rb\rc\rd\r", ""},
      {"x\ny\n\r\n\r", "x\ny\n\r\r", ""},
      {std::string("\r\0\r\n\n", 5), "\r\r\r\n\r", ""},
      {"Hi\r\x01TZ: 1\r\nend", "Hi\rend\r", "TZ: 1"},
      {long_kludge + "\rlast\r", "last\r", long_kludge.substr(1, 254)},
      {long_body + "\r\n\x01" + "A: b\r" + long_body, long_body + "\r" + long_body + "\r", "A: b"},
      // 0x01, SEEN-BY and dashes inside body lines; runs of body lines on
      // either side of a kludge line.
      {"one\rtwo \x01 mid\rthree SEEN-BY: x\r\x01K: v\rfour-\r--\rfive",
       "one\rtwo \x01 mid\rthree SEEN-BY: x\rfour-\r--\rfive\r", "K: v"},
      {"a-b\r-\rSEEN-BY: 1/2\rtail\r", "a-b\r-\rtail\r", ""},
      // A CR LF or a NUL inside a run; a LF at the very start.
      {"a\rb\r\nc\rd\r", "a\rb\rc\rd\r", ""},
      {std::string("ab\rcd\0\ref\r", 10), "ab\rcd\r\ref\r", ""},
      {"\nab\rcd\r", "\nab\rcd\r", ""},
      // Last: a lone 0x01 is an empty kludge line.
      {"SEEN-BYE\r\x01", "SEEN-BYE\r", ""},
  };
  JamBase area;
  ASSERT_TRUE(area.CreateArea(ShortString<>(Base())));
  for (const auto& c : cases) ASSERT_TRUE(Write(area, c.text));
  const JamFiles files = Files();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    JamStored stored;
    ASSERT_TRUE(ReadStoredMessage(files, i, stored));
    EXPECT_EQ(stored.Body, cases[i].body);
    bool found = false;
    EXPECT_EQ(SubfieldData(stored.Subfields, kJamFtsKludge, &found), cases[i].kludge);
    EXPECT_EQ(found, !cases[i].kludge.empty() || i + 1 == std::size(cases));
  }
}

TEST_F(JamBaseTest, FileAttachStoresTheSubjectAndEachFile) {
  JamBase area;
  ASSERT_TRUE(area.CreateArea(ShortString<>(Base())));
  for (const char* subject : {"C:\\FILES\\A.ZIP  B.ZIP ", ""}) {
    area.SetMailKind(kKindNetmail);
    ASSERT_TRUE(area.StartNewMsg());
    area.SetSubject(ShortString<>(subject));
    area.SetAttr(kAttrFileAttached, true);
    SetText(area, "Body\r");
    ASSERT_TRUE(area.WriteMsg());
  }
  const JamFiles files = Files();
  JamStored stored;
  ASSERT_TRUE(ReadStoredMessage(files, 0, stored));
  EXPECT_EQ(stored.Attribute, kAttrNetmail | kAttrFileAttach);
  ASSERT_EQ(stored.Subfields.size(), 6u);
  EXPECT_EQ(stored.Subfields[3],
            (std::pair<std::uint16_t, std::string>{kJamSubject, "C:\\FILES\\A.ZIP  B.ZIP "}));
  EXPECT_EQ(stored.Subfields[4],
            (std::pair<std::uint16_t, std::string>{kJamEnclosedFile, "C:\\FILES\\A.ZIP"}));
  EXPECT_EQ(stored.Subfields[5], (std::pair<std::uint16_t, std::string>{kJamEnclosedFile, "B.ZIP"}));
  // No file named: no enclosed-file subfield.
  ASSERT_TRUE(ReadStoredMessage(files, 1, stored));
  EXPECT_EQ(stored.Subfields.size(), 3u);
}

// A list of changes in one call stores the attribute word the changes one
// by one store: later changes win, masks without a JAM bit change nothing.
TEST_F(JamBaseTest, SetAttrsStoresWhatSetAttrStores) {
  const std::vector<std::vector<AttrChange>> lists = {
      {{qv::kAttrPrivate, true}, {kAttrCrash, true}, {kAttrSent, true}, {kAttrSent, false}},
      {{kAttrHold, true}, {kAttrHold, false}, {kAttrHold, true}, {kAttrAuditRequest, true}},
      {{kAttrIsReturnReceipt, true}, {kAttrSquishOnly, true}, {qv::kAttrPrivate | kAttrCrash, true}},
      {{qv::kAttrPrivate, false}, {kAttrLocal, true}, {0x10000 | kAttrKillSent, true}},
  };
  JamBase area;
  ASSERT_TRUE(area.CreateArea(ShortString<>(Base())));
  for (const auto& changes : lists) {
    for (const bool together : {true, false}) {
      area.SetMailKind(kKindNetmail);
      ASSERT_TRUE(area.StartNewMsg());
      area.SetAttr(qv::kAttrPrivate, true);  // a bit set before the list
      if (together) {
        area.SetAttrs(changes);
      } else {
        for (const AttrChange& change : changes) area.SetAttr(change.Mask, change.On);
      }
      SetText(area, "x\r");
      ASSERT_TRUE(area.WriteMsg());
    }
  }
  const JamFiles files = Files();
  const std::uint32_t expected[] = {0x004 | 0x100, 0x004 | 0x080 | 0x20000, 0x004, 0x001 | 0x020};
  for (std::size_t i = 0; i < lists.size(); ++i) {
    SCOPED_TRACE(i);
    JamStored together;
    JamStored one_by_one;
    ASSERT_TRUE(ReadStoredMessage(files, 2 * i, together));
    ASSERT_TRUE(ReadStoredMessage(files, 2 * i + 1, one_by_one));
    EXPECT_EQ(together.Attribute, one_by_one.Attribute);
    EXPECT_EQ(together.Attribute, kAttrNetmail | expected[i]);
  }
}

TEST_F(JamBaseTest, AttributesAndDatesComeBack) {
  JamBase area;
  ASSERT_TRUE(area.CreateArea(ShortString<>(Base())));
  area.SetMailKind(kKindNetmail);
  ASSERT_TRUE(area.StartNewMsg());
  // The shift visits each single-bit mask between the two constants. Hold is then cleared again,
  // so the test also sees one bit off among neighbours that are on.
  for (std::int32_t mask = kAttrPrivate; mask <= kAttrSquishOnly; mask <<= 1) area.SetAttr(mask, true);
  area.SetAttr(kAttrHold, false);
  const DateTimeRec written{12, 34, 56, 0, 24, 12, 2026};
  area.SetDateWritten(written);
  area.SetDateArrived(DateTimeRec{1, 2, 4, 0, 25, 12, 2026});
  SetText(area, "x\r");
  ASSERT_TRUE(area.WriteMsg());
  ASSERT_TRUE(OpenNumber(area, 1));
  for (std::int32_t mask = kAttrPrivate; mask <= kAttrSquishOnly; mask <<= 1) {
    SCOPED_TRACE(mask);
    // Hold was cleared above; the other three were set but have no bit in the JAM attribute word,
    // so they are lost on writing.
    const bool stored = mask != kAttrHold && mask != kAttrIsReturnReceipt && mask != kAttrFileUpdateRequest &&
                        mask != kAttrSquishOnly;
    EXPECT_EQ(area.GetAttr(mask), stored);
  }
  DateTimeRec when;
  area.GetDateWritten(when);
  EXPECT_EQ(DateText(when), DateText(written));
  area.GetDateArrived(when);
  EXPECT_EQ(DateText(when), "25 Dec 26  01:02:04");
}

TEST_F(JamBaseTest, LastReadAppendsOnceThenRewritesInPlace) {
  JamBase area;
  ASSERT_TRUE(area.CreateArea(ShortString<>(Base())));
  EXPECT_EQ(area.GetLastRead(7), 0);
  area.SetLastRead(2, 5);
  area.SetLastRead(7, 9);
  // Two records of 16 bytes. The next call for user 7 must leave this size alone, as it finds the
  // existing record and overwrites it.
  EXPECT_EQ(Files().Jlr.size(), 32u);
  area.SetLastRead(7, 11);
  const JamFiles files = Files();
  ASSERT_EQ(files.Jlr.size(), 32u);
  EXPECT_EQ(Le32(files.Jlr, 16 + 0), 7u);    // user CRC: the user number
  EXPECT_EQ(Le32(files.Jlr, 16 + 4), 7u);    // user id
  EXPECT_EQ(Le32(files.Jlr, 16 + 8), 11u);   // last read
  EXPECT_EQ(Le32(files.Jlr, 16 + 12), 11u);  // highest read
  // The highest-read field of user 2's record, which the rewrite of the record after it must not
  // touch.
  EXPECT_EQ(Le32(files.Jlr, 12), 5u);
  EXPECT_EQ(area.GetLastRead(7), 11);
  EXPECT_EQ(area.GetLastRead(2), 5);
}

TEST_F(JamBaseTest, CreatedNamesTakeTheTypedSpelling) {
  JamBase area;
  const std::string typed = dir_.Join("Mail/NetMail");
  // Must come before CreateArea, which takes the upper-cased path but names the new files by this
  // spelling.
  area.SetTypedSpelling(ShortString<>(typed));
  ASSERT_TRUE(area.CreateArea(ShortString<>(dir_.Join("MAIL/NETMAIL"))));
  area.CloseArea();
  for (const char* ext : {".jhr", ".jdx", ".jdt", ".jlr"}) {
    SCOPED_TRACE(ext);
    EXPECT_TRUE(PathExists(typed + ext));
  }
  // Found again ignoring case, through the upper-cased path alone.
  JamBase again;
  EXPECT_TRUE(Open(again, dir_.Join("MAIL/NETMAIL")));
}

TEST_F(JamBaseTest, CloseAreaOnAnAreaThatNeverOpenedDoesNothing) {
  JamBase area;
  area.CloseArea();
  // A missing header file has its own status, distinct from the one for a file that exists but
  // cannot be opened.
  EXPECT_FALSE(Open(area, Base()));
  EXPECT_EQ(area.GetStatus(), kJamNoHeaderFile);
  area.CloseArea();
  EXPECT_FALSE(area.IsOpened());
  EXPECT_FALSE(PathExists(Base() + ".jhr"));
}

TEST_F(JamBaseTest, ForeignAreaIsReadAsItIs) {
  // Upper-case names, a MSGID CRC that matches nothing, a password CRC, an
  // empty .jlr, kludges kept as FTSKLUDGE subfields, a subfield longer than
  // a line and a deleted message in place.
  JamTestMessage first;
  first.Subfields = Addressed("Other Tosser", "Sysop", "Foreign", "2:5020/1.0", "2:5020/2.0");
  first.Subfields.emplace_back(kJamMsgId, "2:5020/1 00c0ffee");
  first.Subfields.emplace_back(kJamFtsKludge, "TZUTC: -0500");
  first.Subfields.emplace_back(kJamFtsKludge, "CHRS: CP866 2");
  first.Subfields.emplace_back(kJamPid, std::string(300, 'p'));
  first.Body = "Line one\rLine two\r";
  first.MsgIdCrcOverride = 0x01020304;
  JamTestMessage second = first;
  second.Deleted = true;
  JamTestMessage third = first;  // deleted in its header only
  third.Attribute |= kAttrDeleted;
  const JamFiles files = BuildJamArea({second, first, third}, 1, 0xDEADBEEF);
  WriteJamFiles(Base(), files, ".JHR", ".JDX", ".JDT", ".JLR");

  JamBase area;
  ASSERT_TRUE(Open(area, Base()));
  EXPECT_FALSE(area.MsgExists(1));
  EXPECT_FALSE(area.MsgExists(3));
  EXPECT_EQ(area.GetHighMsgNum(), 4);
  area.SeekFrom(1);
  ASSERT_EQ(area.GetMsgNum(), 2);
  area.SetMailKind(kKindNetmail);
  ASSERT_TRUE(area.OpenMsg());
  EXPECT_EQ(area.GetFrom(), "Other Tosser");
  EXPECT_EQ(Text(area),
            "\x01MSGID: 2:5020/1 00c0ffee\r\x01TZUTC: -0500\r\x01"
            "CHRS: CP866 2\r\x01PID: " +
                std::string(255, 'p') + "\r\x01INTL 2:5020/2 2:5020/1\rLine one\rLine two\r");
  std::uint16_t id = 0;
  ShortString<> data;
  ASSERT_TRUE(area.GetSubfield(8, id, data));
  EXPECT_EQ(id, kJamFtsKludge);
  EXPECT_EQ(data, "CHRS: CP866 2");
  EXPECT_FALSE(area.GetSubfield(10, id, data));
  area.SeekNext();
  EXPECT_FALSE(area.SeekFound());
  EXPECT_EQ(area.GetLastRead(1), 0);
  area.CloseArea();
  // Read as it is, but for the record of the message deleted in its header
  // only: the walk marks it, as a kill does, and the counts follow.
  JamFiles expected = files;
  PutLe32(expected.Jdx, 2 * kIndexSize + kIndexUserCrc, kNone);
  PutLe32(expected.Jdx, 2 * kIndexSize + kIndexHdrOffset, kNone);
  PutLe32(expected.Jhr, kFixedActiveMsgs, 1);
  PutLe32(expected.Jhr, kFixedModCounter, Le32(files.Jhr, kFixedModCounter) + 2);  // the mark, the recount
  const JamFiles after = ReadJamFiles(Base());
  EXPECT_EQ(after.Jhr, expected.Jhr);
  EXPECT_EQ(after.Jdx, expected.Jdx);
  EXPECT_EQ(after.Jdt, files.Jdt);
  EXPECT_FALSE(PathExists(Base() + ".jlr"));  // the existing .JLR was used
}

// The open that follows the walk takes what the walk read only for the
// number it stopped at, and only while nothing was written since.
TEST_F(JamBaseTest, OpenAfterTheWalkReadsTheMessageAsItIsNow) {
  JamBase area;
  ASSERT_TRUE(area.CreateArea(ShortString<>(Base())));
  ASSERT_TRUE(Write(area, "one\r", "A", "First"));
  ASSERT_TRUE(Write(area, "two\r", "B", "Second"));
  area.SeekFrom(1);
  ASSERT_EQ(area.GetMsgNum(), 1);
  area.SetMsgNum(2);
  ASSERT_TRUE(area.OpenMsg());
  EXPECT_EQ(area.GetTo(), "Second");
  EXPECT_NE(Text(area).find("two\r"), std::string::npos);
  area.CloseMsg();

  area.SeekFrom(1);
  ASSERT_EQ(area.GetMsgNum(), 1);
  ASSERT_TRUE(area.KillMsg());
  EXPECT_FALSE(area.OpenMsg());
  area.SeekNext();
  ASSERT_EQ(area.GetMsgNum(), 2);
  ASSERT_TRUE(area.OpenMsg());
  EXPECT_EQ(area.GetTo(), "Second");
}

TEST_F(JamBaseTest, AnOpenAreaCannotBeWrittenByAnotherOpen) {
  JamBase area;
  ASSERT_TRUE(area.CreateArea(ShortString<>(Base())));
  for (const char* ext : {".jhr", ".jdx", ".jdt"}) {
    SCOPED_TRACE(ext);
    // Each file object is a temporary that is gone at the end of its statement, so the probe holds
    // nothing open when the next one runs. Other programs may read these files while the area is
    // open, but not write them.
    EXPECT_NE(NewDiskFile(ShortString<>(Base() + ext), kModeReadWrite)->Status(), 0);
    EXPECT_EQ(NewDiskFile(ShortString<>(Base() + ext), kModeRead)->Status(), 0);
  }
  JamBase second;
  EXPECT_FALSE(Open(second, Base()));
  EXPECT_EQ(second.GetStatus(), kJamHeaderOpenFailed);
  area.CloseArea();
  EXPECT_TRUE(Open(second, Base()));
}

}  // namespace
}  // namespace qv::test
