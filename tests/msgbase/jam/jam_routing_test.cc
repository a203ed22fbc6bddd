// What a JAM message says about where it goes: routing bits shown as FLAGS
// names and taken back from them, addresses from the stored subfields, and
// the files of an attach or request one subfield each.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/jam/jam_base.h"
#include "tests/msgbase/jam/jam_test_area.h"

namespace qv::test {
namespace {

using namespace jam_bytes;

constexpr std::uint32_t kImmediate = 0x00000200;
constexpr std::uint32_t kDirect = 0x00000400;
constexpr std::uint32_t kKillFile = 0x00008000;
constexpr std::uint32_t kFileRequest = 0x00001000;
constexpr std::uint16_t kJamFlags = 2003;
constexpr std::uint16_t kJamEnclosedFreq = 11;

class JamRoutingTest : public JamAreaTest {
 protected:
  void WriteArea(const std::vector<JamTestMessage>& messages) { WriteJamFiles(Base(), BuildJamArea(messages)); }
};

JamTestMessage Stored(std::uint32_t bits, JamSubfields more) {
  JamTestMessage m;
  m.Subfields = Addressed("A", "B", "S", "2:5020/1.0", "2:5020/2.0");
  m.Subfields.emplace_back(kJamMsgId, "2:5020/1 0000abcd");
  m.Subfields.insert(m.Subfields.end(), more.begin(), more.end());
  m.Attribute |= bits;
  m.Body = "Hi\r";
  return m;
}

TEST_F(JamRoutingTest, RoutingBitsWithoutAMaskAreShownAsNamesOfOneFlagsLine) {
  const struct {
    JamTestMessage message;
    std::string text;
  } cases[] = {
      {Stored(kDirect | kKillFile, {{kJamFtsKludge, "TZUTC: 0300"}}),
       "\x01MSGID: 2:5020/1 0000abcd\r\x01TZUTC: 0300\r\x01" "FLAGS DIR KFS\rHi\r"},
      {Stored(kImmediate, {{kJamFlags, "HUB"}, {kJamPid, "x"}}),
       "\x01MSGID: 2:5020/1 0000abcd\r\x01" "FLAGS HUB IMM\r\x01PID: x\rHi\r"},
      // A FLAGS line kept as a plain kludge already naming a bit; a second
      // FLAGS line stays as it is.
      {Stored(kDirect, {{kJamFtsKludge, "FLAGS: DIR HUB"}, {kJamFlags, "XMA"}}),
       "\x01MSGID: 2:5020/1 0000abcd\r\x01" "FLAGS DIR HUB\r\x01" "FLAGS XMA\rHi\r"},
      {Stored(0, {{kJamFlags, "HUB"}}), "\x01MSGID: 2:5020/1 0000abcd\r\x01" "FLAGS HUB\rHi\r"},
      {Stored(0, {}), "\x01MSGID: 2:5020/1 0000abcd\rHi\r"},
  };
  std::vector<JamTestMessage> messages;
  for (const auto& c : cases) messages.push_back(c.message);
  WriteArea(messages);
  JamBase area;
  ASSERT_TRUE(Open(area, Base()));
  area.SetMailKind(kKindEchomail);  // no address lines
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(OpenNumber(area, static_cast<std::int32_t>(i + 1)));
    EXPECT_EQ(Text(area), cases[i].text);
    EXPECT_TRUE(area.GetAttr(qv::kAttrPrivate));
    ASSERT_TRUE(area.OpenMsgHeader());
    EXPECT_EQ(Text(area), cases[i].text.substr(0, cases[i].text.size() - 3));
  }
}

TEST_F(JamRoutingTest, FlagsNamesSetTheirBitsAndLeaveTheLine) {
  JamBase area;
  ASSERT_TRUE(area.CreateArea(ShortString<>(Base())));
  area.SetMailKind(kKindNetmail);
  ASSERT_TRUE(area.StartNewMsg());
  area.SetAttr(qv::kAttrPrivate, true);
  // PVT has its bit, SNT has not (set through SetAttr only): that name stays.
  SetText(area, "\x01" "FLAGS PVT SNT DIR HUB imm\rHi\r");
  ASSERT_TRUE(area.WriteMsg());
  ASSERT_TRUE(Write(area, "\x01" "FLAGS DIR KFS\r\x01PID: x\rHi\r"));

  const JamFiles files = Files();
  JamStored stored;
  ASSERT_TRUE(ReadStoredMessage(files, 0, stored));
  EXPECT_EQ(stored.Attribute, kAttrNetmail | kAttrPrivate | kDirect | kImmediate);
  // What is left is the plain kludge line tossers store.
  bool found = false;
  EXPECT_EQ(SubfieldData(stored.Subfields, kJamFtsKludge, &found), "FLAGS SNT HUB");
  EXPECT_TRUE(found);
  SubfieldData(stored.Subfields, kJamFlags, &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(stored.Body, "Hi\r");
  ASSERT_TRUE(ReadStoredMessage(files, 1, stored));
  EXPECT_EQ(stored.Attribute, kAttrNetmail | kDirect | kKillFile);
  SubfieldData(stored.Subfields, kJamFlags, &found);
  EXPECT_FALSE(found);  // no name left: no line
  SubfieldData(stored.Subfields, kJamFtsKludge, &found);
  EXPECT_FALSE(found);
  EXPECT_FALSE(area.GetAttr(qv::kAttrSent));

  area.SetMailKind(kKindEchomail);
  ASSERT_TRUE(OpenNumber(area, 1));
  EXPECT_EQ(Text(area), "\x01" "FLAGS SNT HUB IMM DIR\rHi\r");
  EXPECT_FALSE(area.GetAttr(qv::kAttrSent));
  // A line of nothing but bits is shown after the kludge lines kept.
  ASSERT_TRUE(OpenNumber(area, 2));
  EXPECT_EQ(Text(area), "\x01PID: x\r\x01" "FLAGS DIR KFS\rHi\r");
}

// CFM is the confirmation bit, which the audit request shares: the name
// sets it whatever the attributes say, and it shows as the name however
// it was set.
TEST_F(JamRoutingTest, CfmIsTheConfirmationBitWhicheverWaySet) {
  constexpr std::uint32_t kConfirm = 0x00020000;
  JamBase area;
  ASSERT_TRUE(area.CreateArea(ShortString<>(Base())));
  area.SetMailKind(kKindNetmail);
  ASSERT_TRUE(Write(area, "\x01" "FLAGS CFM\rHi\r"));
  ASSERT_TRUE(area.StartNewMsg());
  area.SetAttr(kAttrAuditRequest, true);
  SetText(area, "Hi\r");
  ASSERT_TRUE(area.WriteMsg());
  ASSERT_TRUE(Write(area, "\x01" "FLAGS KFS CFM HUB\rHi\r"));

  const JamFiles files = Files();
  const std::string left[] = {"", "", "FLAGS HUB"};
  for (std::size_t i = 0; i < std::size(left); ++i) {
    SCOPED_TRACE(i);
    JamStored stored;
    ASSERT_TRUE(ReadStoredMessage(files, i, stored));
    EXPECT_EQ(stored.Attribute & ~kKillFile, kAttrNetmail | kConfirm);
    bool found = false;
    EXPECT_EQ(SubfieldData(stored.Subfields, kJamFtsKludge, &found), left[i]);
    EXPECT_EQ(found, !left[i].empty());
  }

  area.SetMailKind(kKindEchomail);
  const std::string texts[] = {"\x01" "FLAGS CFM\rHi\r", "\x01" "FLAGS CFM\rHi\r", "\x01" "FLAGS HUB CFM KFS\rHi\r"};
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(OpenNumber(area, static_cast<std::int32_t>(i + 1)));
    EXPECT_EQ(Text(area), texts[i]);
    EXPECT_TRUE(area.GetAttr(kAttrAuditRequest));
  }
}

std::string Orig(JamBase& area) {
  FtnAddress addr{9, 9, 9, 9};
  area.GetOrigAddr(addr);
  return FormatAddress4D(addr).str();
}

std::string Dest(JamBase& area) {
  FtnAddress addr{9, 9, 9, 9};
  area.GetDestAddr(addr);
  return FormatAddress4D(addr).str();
}

TEST_F(JamRoutingTest, AddressesAreTheStoredOnesWithAddressLinesOverThemAndNeverTheMsgId) {
  JamTestMessage point_msgid;
  point_msgid.Subfields = Addressed("A", "B", "S", "2:5020/1", "2:5020/2");
  point_msgid.Subfields.emplace_back(kJamMsgId, "2:5020/1.5 0000abcd");
  point_msgid.Body = "Hi\r";
  JamTestMessage other_zone_msgid;
  other_zone_msgid.Subfields = {{kJamSender, "A"}, {kJamReceiver, "B"}, {kJamOAddress, "2:5020/1"},
                                {kJamMsgId, "1:234/5 0000abce"}};
  other_zone_msgid.Body = "Hi\r";
  JamTestMessage lines_kept = Stored(0, {{kJamFtsKludge, "INTL 1:2/3 3:4/5"},
                                         {kJamFtsKludge, "FMPT 7"},
                                         {kJamFtsKludge, "TOPT 8"}});
  WriteArea({point_msgid, other_zone_msgid, lines_kept});

  JamBase area;
  ASSERT_TRUE(Open(area, Base()));
  area.SetMailKind(kKindNetmail);
  ASSERT_TRUE(OpenNumber(area, 1));
  EXPECT_EQ(Orig(area), "2:5020/1.0");
  EXPECT_EQ(Dest(area), "2:5020/2.0");
  EXPECT_EQ(Text(area), "\x01MSGID: 2:5020/1.5 0000abcd\r\x01INTL 2:5020/2 2:5020/1\rHi\r");  // no FMPT

  ASSERT_TRUE(OpenNumber(area, 2));
  FtnAddress orig{9, 9, 9, 9};
  FtnAddress dest{9, 9, 9, 9};
  area.GetOrigDestAddr(orig, dest);
  EXPECT_EQ(FormatAddress4D(orig), "2:5020/1.0");
  EXPECT_EQ(FormatAddress4D(dest), "0:0/0.0");
  EXPECT_EQ(Text(area), "\x01MSGID: 1:234/5 0000abce\rHi\r");  // no destination known: no INTL

  // Address lines the message kept name the parts they carry, and none is
  // made over them.
  ASSERT_TRUE(OpenNumber(area, 3));
  area.GetOrigDestAddr(orig, dest);
  EXPECT_EQ(FormatAddress4D(orig), "3:4/5.7");
  EXPECT_EQ(FormatAddress4D(dest), "1:2/3.8");
  EXPECT_EQ(Orig(area), "3:4/5.7");
  EXPECT_EQ(Dest(area), "1:2/3.8");
  EXPECT_EQ(Text(area),
            "\x01MSGID: 2:5020/1 0000abcd\r\x01INTL 1:2/3 3:4/5\r\x01" "FMPT 7\r\x01TOPT 8\rHi\r");

  // A new message answers what it was given.
  ASSERT_TRUE(area.StartNewMsg());
  area.SetOrigDestAddr(FtnAddress{2, 5020, 1, 0}, FtnAddress{1, 234, 5, 6}, false);
  SetText(area, "\x01MSGID: 2:5020/1.5 0000abcf\rHi\r");
  EXPECT_EQ(Orig(area), "2:5020/1.0");
  EXPECT_EQ(Dest(area), "1:234/5.6");
}

TEST_F(JamRoutingTest, AFileRequestIsOneSubfieldPerFileWithItsPassword) {
  JamBase area;
  ASSERT_TRUE(area.CreateArea(ShortString<>(Base())));
  area.SetMailKind(kKindNetmail);
  ASSERT_TRUE(area.StartNewMsg());
  area.SetAttr(kAttrFileRequest, true);
  area.SetSubject(ShortString<>("NODELIST.ZIP !secret FILES"));
  SetText(area, "Hi\r");
  ASSERT_TRUE(area.WriteMsg());
  JamStored stored;
  ASSERT_TRUE(ReadStoredMessage(Files(), 0, stored));
  EXPECT_EQ(stored.Attribute, kAttrNetmail | kFileRequest);
  const JamSubfields files(stored.Subfields.end() - 2, stored.Subfields.end());
  EXPECT_EQ(files, (JamSubfields{{kJamEnclosedFreq, "NODELIST.ZIP !secret"}, {kJamEnclosedFreq, "FILES"}}));
  ASSERT_TRUE(OpenNumber(area, 1));
  EXPECT_EQ(area.GetSubject(), "NODELIST.ZIP !secret FILES");
}

}  // namespace
}  // namespace qv::test
