// A copy says what the original said, between every pair of formats: the
// attributes, the routing flags, the addresses, the attached files and
// every kind of kludge line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/full_message.h"
#include "tests/e2e/msg_fixture.h"
#include "tests/support/jam_bytes.h"

namespace qv::test {
namespace {

using Lines = std::vector<std::string>;

// The names of the routing flags JAM keeps as bits without a mask.
const std::vector<std::string> kRoutingNames = {"A/S", "IMM", "DIR", "ZON", "TFS", "KFS", "LOK"};

// A netmail from a point in zone 2 to a point in zone 1, with every
// attribute, every routing flag, the confirmation request (which goes with
// the audit request: JAM has one bit for both) and one flag no format has a
// bit for, a file attach of three files, and every kind of kludge line.
FullMessage EveryField() {
  FullMessage m;
  m.From = "Ann Sender";
  m.To = "Bob Receiver";
  m.Subject = "A.ZIP B.ZIP C.ZIP";
  m.Orig = {2, 5020, 1, 5};
  m.Dest = {1, 234, 56, 7};
  for (std::int32_t mask = 0x0001; mask <= 0x4000; mask <<= 1) m.Attributes.insert(mask);
  m.Flags = {kRoutingNames.begin(), kRoutingNames.end()};
  m.Flags.insert("CFM");
  m.Flags.insert("HUB");
  m.Kludges = {"MSGID: 2:5020/1.5 1a2b3c4d", "REPLY: 1:234/56.7 0badcafe", "PID: Editor 1.0", "TZUTC: 0300",
               "CHRS: CP866 2"};
  m.Body = "Hello, Bob!\rThe files are attached.\r";
  m.SeenBy = {"5020/1 2"};
  m.Path = {"5020/1"};
  m.Via = {"2:5020/1 @20261221.093014 Tosser 1.0"};
  return m;
}

std::string Config(const AreaFormat& inbox, const AreaFormat& to) {
  return std::string("NETMAIL ") + inbox.Letter + "inbox\nPRIORITY to\nTO bob receiver, " + to.Letter +
         "mail/bob\n";
}

TEST_F(RelayTest, OneMessageWithEveryFieldIsCopiedWholeFromEveryFormatIntoEveryFormat) {
  for (const AreaFormat& from : AllAreaFormats()) {
    for (const AreaFormat& to : AllAreaFormats()) {
      SCOPED_TRACE(std::string(from.Name) + " into " + to.Name);
      TempDir dir;
      WriteFullArea(from, dir.Join("inbox"), {EveryField()});
      const std::vector<FullMessage> original = ReadFullArea(from, dir.Join("inbox"));
      ASSERT_EQ(original.size(), 1u);
      // What the inbox holds is the message as written, less what its
      // format has no room for.
      EXPECT_EQ(original[0].Written, "2026-12-21 09:30:14");
      FullMessage written = EveryField();
      written.Written = original[0].Written;
      written.Arrived = original[0].Arrived;
      ExpectFaithfulCopy(written, original[0], from);

      const RelayRun run = RunRelayIn(dir.path(), Config(from, to));
      EXPECT_EQ(run.ExitCode, 0);
      EXPECT_EQ(run.Console, (Lines{"Scanning INBOX", "1 message(s) scanned", "1 message(s) founded"}));
      const std::vector<FullMessage> copies = ReadFullArea(to, PathIgnoringCase(dir.path(), "mail/bob"));
      ASSERT_EQ(copies.size(), 1u);
      ExpectFaithfulCopy(original[0], copies[0], to);
      if (to.Letter == 'J') {
        EXPECT_EQ(copies[0].EnclosedFiles, (Lines{"A.ZIP", "B.ZIP", "C.ZIP"}));
        // The routing flags are bits; only the name no bit stands for is
        // left, as the plain kludge line tossers store.
        EXPECT_EQ(copies[0].StoredFlags, "FLAGS HUB");
      }
    }
  }
}

TEST_F(RelayTest, EachRoutingFlagArrivesAsAJamBitAndAsAFlagsNameElsewhere) {
  std::vector<FullMessage> inbox;
  for (const std::string& name : kRoutingNames) {
    FullMessage m;
    m.From = "Ann Sender";
    m.To = "Bob Receiver";
    m.Subject = name;
    m.Orig = {2, 5020, 1, 0};
    m.Dest = {2, 5020, 2, 0};
    m.Flags = {name};
    m.Kludges = {"MSGID: 2:5020/1 0000000" + std::to_string(inbox.size())};
    m.Body = "Hi\r";
    inbox.push_back(m);
  }
  for (const AreaFormat& from : AllAreaFormats()) {
    for (const AreaFormat& to : AllAreaFormats()) {
      SCOPED_TRACE(std::string(from.Name) + " into " + to.Name);
      TempDir dir;
      WriteFullArea(from, dir.Join("inbox"), inbox);
      const RelayRun run = RunRelayIn(dir.path(), Config(from, to));
      EXPECT_EQ(run.ExitCode, 0);
      const std::vector<FullMessage> copies = ReadFullArea(to, PathIgnoringCase(dir.path(), "mail/bob"));
      ASSERT_EQ(copies.size(), kRoutingNames.size());
      for (std::size_t i = 0; i < copies.size(); ++i) {
        const std::string& name = kRoutingNames[i];
        SCOPED_TRACE(name);
        EXPECT_EQ(copies[i].Subject, name);
        EXPECT_EQ(copies[i].Flags, std::set<std::string>{name});
        if (to.Letter == 'J') {
          EXPECT_EQ(copies[i].StoredAttributes, jam_bytes::kAttrNetmail | JamBitOfFlagsName(name));
          EXPECT_FALSE(copies[i].HasStoredFlags);  // no name left: no FLAGS subfield
        } else {
          EXPECT_EQ(copies[i].StoredFlags, "FLAGS " + name);
          EXPECT_EQ(copies[i].StoredAttributes, to.Letter == 'S' ? 0x20000u : 0u);
        }
      }
    }
  }
}

// A confirmation request is CFM in *.MSG and Squish and JAM's
// confirmation bit, which JAM also keeps the audit request in: through JAM
// the name and the attribute come out together, elsewhere each as it was.
TEST_F(RelayTest, CfmArrivesAsTheJamConfirmationBitAndAsAFlagsNameElsewhere) {
  constexpr std::int32_t kAudit = 0x2000;
  std::vector<FullMessage> inbox(2);
  for (FullMessage& m : inbox) {
    m.From = "Ann Sender";
    m.To = "Bob Receiver";
    m.Orig = {2, 5020, 1, 0};
    m.Dest = {2, 5020, 2, 0};
    m.Body = "Hi\r";
  }
  inbox[0].Subject = "by name";
  inbox[0].Flags = {"CFM"};
  inbox[0].Kludges = {"MSGID: 2:5020/1 00000001"};
  inbox[1].Subject = "by attribute";
  inbox[1].Attributes = {kAudit};
  inbox[1].Kludges = {"MSGID: 2:5020/1 00000002"};
  for (const AreaFormat& from : AllAreaFormats()) {
    for (const AreaFormat& to : AllAreaFormats()) {
      SCOPED_TRACE(std::string(from.Name) + " into " + to.Name);
      TempDir dir;
      WriteFullArea(from, dir.Join("inbox"), inbox);
      const RelayRun run = RunRelayIn(dir.path(), Config(from, to));
      EXPECT_EQ(run.ExitCode, 0);
      const std::vector<FullMessage> copies = ReadFullArea(to, PathIgnoringCase(dir.path(), "mail/bob"));
      ASSERT_EQ(copies.size(), 2u);
      const bool through_jam = from.Letter == 'J' || to.Letter == 'J';
      for (std::size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(inbox[i].Subject);
        const bool named = i == 0 || through_jam;
        const bool audit = i == 1 || through_jam;
        EXPECT_EQ(copies[i].Subject, inbox[i].Subject);
        EXPECT_EQ(copies[i].Flags, named ? std::set<std::string>{"CFM"} : std::set<std::string>{});
        EXPECT_EQ(copies[i].Attributes, audit ? std::set<std::int32_t>{kAudit} : std::set<std::int32_t>{});
        if (to.Letter == 'J') {
          EXPECT_EQ(copies[i].StoredAttributes, jam_bytes::kAttrNetmail | JamBitOfFlagsName("CFM"));
          EXPECT_FALSE(copies[i].HasStoredFlags);
        } else {
          EXPECT_EQ(copies[i].StoredFlags, named ? "FLAGS CFM" : "");
          EXPECT_EQ(copies[i].StoredAttributes, (audit ? 0x4000u : 0u) | (to.Letter == 'S' ? 0x20000u : 0u));
        }
      }
    }
  }
}

// A JAM message's addresses are its OADDRESS and DADDRESS subfields, not
// what its MSGID names: for the rules and for every copy.
TEST_F(RelayTest, JamAddressesAreTheStoredOnesForRulesAndCopies) {
  using namespace jam_bytes;
  JamTestMessage point_msgid;
  point_msgid.Subfields = Addressed("Ann", "Bob", "point MSGID", "2:5020/1", "2:5020/2");
  point_msgid.Subfields.emplace_back(kJamMsgId, "2:5020/1.5 0e000001");
  point_msgid.Body = "Hi\r";
  JamTestMessage zone_msgid;
  zone_msgid.Subfields = {{kJamSender, "Ann"}, {kJamReceiver, "Carl"}, {kJamSubject, "zone MSGID"},
                          {kJamOAddress, "2:5020/1"}, {kJamMsgId, "1:234/5 0e000002"}};
  zone_msgid.Body = "Hi\r";
  for (const AreaFormat& to : AllAreaFormats()) {
    SCOPED_TRACE(to.Name);
    TempDir dir;
    WriteJamFiles(dir.Join("inbox"), BuildJamArea({point_msgid, zone_msgid}));
    const std::string dest(1, to.Letter);
    const RelayRun run = RunRelayIn(dir.path(), "NETMAIL Jinbox\nPRIORITY toaddr fromaddr\n"
                                                "TOADDR 2:5020/2, " + dest + "mail/toaddr\n"
                                                "FROMADDR 2:5020/1.5, Mwrong\nFROMADDR 1:234/5, Mwrong\n"
                                                "FROMADDR 2:5020/1, " + dest + "mail/fromaddr\n");
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Console, (Lines{"Scanning INBOX", "2 message(s) scanned", "2 message(s) founded"}));
    EXPECT_FALSE(PathExists(PathIgnoringCase(dir.path(), "wrong")));

    const std::vector<FullMessage> by_to = ReadFullArea(to, PathIgnoringCase(dir.path(), "mail/toaddr"));
    ASSERT_EQ(by_to.size(), 1u);
    EXPECT_EQ(by_to[0].Subject, "point MSGID");
    EXPECT_EQ(by_to[0].Orig, (FullAddress{2, 5020, 1, 0}));
    EXPECT_EQ(by_to[0].Dest, (FullAddress{2, 5020, 2, 0}));
    EXPECT_EQ(by_to[0].Kludges, (Lines{"MSGID: 2:5020/1.5 0e000001"}));
    const std::vector<FullMessage> by_from = ReadFullArea(to, PathIgnoringCase(dir.path(), "mail/fromaddr"));
    ASSERT_EQ(by_from.size(), 1u);
    EXPECT_EQ(by_from[0].Subject, "zone MSGID");
    // Without a destination there is no INTL line, and *.MSG then keeps no zone.
    const FullAddress zone_kept = to.Letter == 'M' ? FullAddress{0, 5020, 1, 0} : FullAddress{2, 5020, 1, 0};
    EXPECT_EQ(by_from[0].Orig, zone_kept);
    EXPECT_EQ(by_from[0].Kludges, (Lines{"MSGID: 1:234/5 0e000002"}));
  }
}

// A *.MSG message comes from its header's net and node with the INTL and
// FMPT lines over them, in either order; a MSGID names where the identifier
// was made and moves none of it: for the rules and for every copy.
TEST_F(RelayTest, MsgAddressesAreTheHeaderAndIntlOnesForRulesAndCopiesNeverTheMsgId) {
  MsgMessage gated;  // the MSGID names the system the mail came from
  gated.To = "Carl";
  gated.Subject = "gated";
  gated.OrigNet = 234;
  gated.OrigNode = 5;
  gated.DestNet = 234;
  gated.DestNode = 1;
  gated.Text = Kludge("INTL 1:234/1 1:234/5") + Kludge("MSGID: 3:633/1 5e000003") + "Hi\r";
  MsgMessage boss;  // a boss sends its point's mail on from its own address
  boss.To = "Bob";
  boss.Subject = "boss";
  boss.OrigNet = 5020;
  boss.OrigNode = 1;
  boss.DestNet = 5020;
  boss.DestNode = 2;
  boss.Text = Kludge("MSGID: 2:5020/1.5 5e000006") + Kludge("INTL 2:5020/2 2:5020/1") + "Hi\r";
  for (const AreaFormat& to : AllAreaFormats()) {
    SCOPED_TRACE(to.Name);
    TempDir dir;
    WriteMsgDir(dir.Join("inbox"), {gated, boss});
    const std::string dest(1, to.Letter);
    const RelayRun run = RunRelayIn(dir.path(), "NETMAIL Minbox\nPRIORITY fromaddr\n"
                                                "FROMADDR 3:633/1, Mwrong\nFROMADDR 2:5020/1.5, Mwrong\n"
                                                "FROMADDR 1:234/5, " + dest + "mail/gated\n"
                                                "FROMADDR 2:5020/1, " + dest + "mail/boss\n");
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Console, (Lines{"Scanning INBOX", "2 message(s) scanned", "2 message(s) founded"}));
    EXPECT_FALSE(PathExists(PathIgnoringCase(dir.path(), "wrong")));

    const std::vector<FullMessage> by_gate = ReadFullArea(to, PathIgnoringCase(dir.path(), "mail/gated"));
    ASSERT_EQ(by_gate.size(), 1u);
    EXPECT_EQ(by_gate[0].Subject, "gated");
    EXPECT_EQ(by_gate[0].Orig, (FullAddress{1, 234, 5, 0}));
    EXPECT_EQ(by_gate[0].Dest, (FullAddress{1, 234, 1, 0}));
    EXPECT_EQ(by_gate[0].Kludges, (Lines{"MSGID: 3:633/1 5e000003"}));
    const std::vector<FullMessage> by_boss = ReadFullArea(to, PathIgnoringCase(dir.path(), "mail/boss"));
    ASSERT_EQ(by_boss.size(), 1u);
    EXPECT_EQ(by_boss[0].Subject, "boss");
    EXPECT_EQ(by_boss[0].Orig, (FullAddress{2, 5020, 1, 0}));
    EXPECT_EQ(by_boss[0].Dest, (FullAddress{2, 5020, 2, 0}));
    EXPECT_EQ(by_boss[0].Kludges, (Lines{"MSGID: 2:5020/1.5 5e000006"}));
  }
}

}  // namespace
}  // namespace qv::test
