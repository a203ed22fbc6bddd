// The INTL, FMPT and TOPT lines a JAM netmail is shown with: written while
// the text is made, they must give the text that adding them to the
// finished text gives, byte for byte, and the same addresses.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "msgbase/jam/jam_base.h"
#include "msgbase/line_reader.h"
#include "util/ftn_address.h"
#include "util/strings.h"
#include "tests/msgbase/jam/jam_test_area.h"

namespace qv::test {
namespace {

constexpr std::uint16_t kJamFlags = 2003;

struct Case {
  std::string name;
  JamTestMessage message;
};

JamTestMessage Message(JamSubfields subfields, std::string body) {
  JamTestMessage m;
  m.Subfields = std::move(subfields);
  m.Body = std::move(body);
  return m;
}

// Appends, so the base subfields stay first and a repeated id, as in the case of two address
// subfields, follows the one already there.
JamSubfields With(JamSubfields base, const JamSubfields& more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

// Both zones and both points are non-zero, so a message that keeps none of the lines needs all
// three: INTL 1:2/3 2:5020/1, FMPT 7 and TOPT 9.
JamSubfields Points() { return Addressed("A", "B", "S", "2:5020/1.7", "1:2/3.9"); }

class JamAddressLinesTest : public JamAreaTest {
 protected:
  // The lines added to the finished text, one search for each: what the
  // text was before they were written in the same pass.
  static std::string AddedToFinishedText(JamBase& area);
};

// Works on the message open in area, whose text must not have generated address lines yet. One
// walk over the kludge lines notes which of the three the message brought itself; the missing ones
// then go in through AddKludge.
std::string JamAddressLinesTest::AddedToFinishedText(JamBase& area) {
  FtnAddress orig;
  FtnAddress dest;
  area.GetOrigDestAddr(orig, dest);
  bool intl = false;
  bool fmpt = false;
  bool topt = false;
  // The prefix alone decides, so INTLx or an INTL with one address also counts as present and
  // keeps a second line out.
  ForEachKludgeLine(*area.GetTextStream(), 255, [&](std::string_view line) {
    intl = intl || line.starts_with("\x01INTL");
    // The literal is split because F is a hex digit and would be read as part of the \x01 escape.
    fmpt = fmpt || line.starts_with("\x01" "FMPT");
    topt = topt || line.starts_with("\x01TOPT");
  });
  // INTL needs a zone on both sides and names the destination first. It leaves out the points,
  // which FMPT and TOPT carry. The order of the calls matters because the result is compared byte
  // for byte.
  if (!intl && orig.Zone != 0 && dest.Zone != 0) {
    area.AddKludge("\x01INTL " + FormatAddress3D(dest) + " " + FormatAddress3D(orig));
  }
  // An origin in zone 0 gets no FMPT even when its point is not 0; TOPT depends on the destination
  // alone.
  if (!fmpt && orig.Zone != 0 && orig.Point != 0) area.AddKludge("\x01" "FMPT " + IntToText(orig.Point));
  if (!topt && dest.Zone != 0 && dest.Point != 0) area.AddKludge("\x01TOPT " + IntToText(dest.Point));
  return Text(area);
}

TEST_F(JamAddressLinesTest, LinesWrittenInOnePassGiveTheTextAndAddressesOfAddingThem) {
  // 317 bytes, past the 255 given to the kludge walk, with both addresses inside the first 16.
  const std::string long_intl = "INTL 3:3/3 4:4/4 " + std::string(300, 'x');
  // A NUL is joined in as a char, because a literal turned into a string would end at it. The
  // cases with other line ends or a 0x01 inside a line test where a line begins, and so whether an
  // address line in it counts.
  const std::vector<Case> cases = {
      {"header addresses only", Message(Points(), "Hi\r")},
      {"with a MSGID", Message(With(Points(), {{kJamMsgId, "2:5020/1 0000abcd"}}), "Hi\r")},
      {"INTL only", Message(With(Points(), {{kJamFtsKludge, "INTL 7:7/7 8:8/8"}}), "Hi\r")},
      {"FMPT without INTL", Message(With(Points(), {{kJamFtsKludge, "FMPT 44"}}), "Hi\r")},
      {"TOPT without INTL", Message(With(Points(), {{kJamFtsKludge, "TOPT 55"}}), "Hi\r")},
      {"all three kept", Message(With(Points(), {{kJamFtsKludge, "TOPT 5"}, {kJamFtsKludge, "INTL 7:7/7 8:8/8"},
                                                 {kJamFtsKludge, "FMPT 4"}}),
                                 "Hi\r")},
      {"INTL without a blank", Message(With(Points(), {{kJamFtsKludge, "INTLx 7:7/7 8:8/8"}}), "Hi\r")},
      {"INTL of one address", Message(With(Points(), {{kJamFtsKludge, "INTL 7:7/7"}}), "Hi\r")},
      {"INTL cut by a NUL",
       Message(With(Points(), {{kJamFtsKludge, std::string("INTL 7:7/7") + '\0' + " 8:8/8"}}), "Hi\r")},
      {"INTL past the line limit", Message(With(Points(), {{kJamFtsKludge, long_intl}}), "Hi\r")},
      {"a CR inside a kludge", Message(With(Points(), {{kJamFtsKludge, "X\r\x01INTL 7:7/7 8:8/8"}}), "Hi\r")},
      {"a CR inside a PATH", Message(With(Points(), {{kJamPath, "1/1\r\x01TOPT 3"}}), "Hi\r")},
      {"body line INTL", Message(With(Points(), {{kJamPid, "p"}}), "Hi\r\x01INTL 5:5/5 6:6/6\rBye\r")},
      {"body starts with FMPT", Message(Points(), "\x01" "FMPT 12\rHi\r")},
      {"body CR LF TOPT", Message(Points(), "Hi\r\n\x01TOPT 6\r")},
      {"body NUL then INTL", Message(Points(), std::string("Hi") + '\0' + "\x01INTL 5:5/5 6:6/6\r")},
      {"body 0x01 inside a line", Message(Points(), "Hi \x01INTL 5:5/5 6:6/6\r")},
      {"body starts with LF", Message(With(Points(), {{kJamPid, "p"}}), "\nHi\r")},
      {"body without its CR, trailing lines",
       Message(With(Points(), {{kJamPid, "p"}, {kJamSeenBy, "1/1"}, {kJamPath, "1/1"}}), "Hi")},
      {"empty body, trailing lines",
       Message(With(Points(), {{kJamPid, "p"}, {kJamTrace, "x"}, {kJamSeenBy, "1/1"}}), "")},
      {"empty body, Via only", Message(With(Points(), {{kJamTrace, "x"}}), "")},
      {"no leading lines, trailing lines", Message(With(Points(), {{kJamTrace, "x"}, {kJamPath, "1/1"}}), "Hi\r")},
      {"no leading lines, empty body", Message(Points(), "")},
      {"FLAGS and kludges", Message(With(Points(), {{kJamFlags, "HUB"}, {kJamFtsKludge, "TZUTC: 0100"}}), "Hi\r")},
      {"damaged origin", Message(Addressed("A", "B", "S", "garbage", "1:2/3.9"), "Hi\r")},
      {"damaged destination", Message(Addressed("A", "B", "S", "2:5020/1.7", ":/."), "Hi\r")},
      {"no destination", Message({{kJamSender, "A"}, {kJamOAddress, "2:5020/1.7"}}, "Hi\r")},
      {"no addresses", Message({{kJamSender, "A"}}, "Hi\r")},
      {"no addresses, INTL kept", Message({{kJamSender, "A"}, {kJamFtsKludge, "INTL 7:7/7.1 8:8/8.2"}}, "Hi\r")},
      {"zone 0 origin, FMPT kept",
       Message(With(Addressed("A", "B", "S", "0:1/1.3", "1:2/3"), {{kJamFtsKludge, "FMPT 9"}}), "Hi\r")},
      {"two address subfields", Message(With(Points(), {{kJamOAddress, "5:6/7.8"}, {kJamDAddress, "9:8/7"}}), "Hi\r")},
  };
  std::vector<JamTestMessage> messages;
  for (const Case& c : cases) messages.push_back(c.message);
  WriteJamFiles(Base(), BuildJamArea(messages));
  JamBase area;
  ASSERT_TRUE(Open(area, Base()));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    // Case 0 is message 1, so the order of the list fixes the numbers.
    const auto number = static_cast<std::int32_t>(i + 1);
    for (const bool with_body : {true, false}) {
      SCOPED_TRACE(with_body ? "whole message" : "header only");
      area.SetMsgNum(number);
      area.SetMailKind(kKindEchomail);  // no address lines yet
      ASSERT_TRUE(with_body ? area.OpenMsg() : area.OpenMsgHeader());
      // The kind changes only after the open. Set before it, the open would write the address
      // lines itself and the expected text would come from the code under test.
      area.SetMailKind(kKindNetmail);
      const std::string expected = AddedToFinishedText(area);
      FtnAddress expected_orig;
      FtnAddress expected_dest;
      // Asked for after the lines were added, since the addresses have to match that state too.
      area.GetOrigAddr(expected_orig);
      area.GetDestAddr(expected_dest);

      // The second open makes the text anew, now as netmail, so the lines compared next come from
      // the open and not from AddKludge.
      area.SetMsgNum(number);
      ASSERT_TRUE(with_body ? area.OpenMsg() : area.OpenMsgHeader());
      EXPECT_EQ(Text(area), expected);
      FtnAddress orig;
      FtnAddress dest;
      area.GetOrigAddr(orig);
      area.GetDestAddr(dest);
      // Compared with their points, which an INTL line made here does not carry.
      EXPECT_EQ(FormatAddress4D(orig), FormatAddress4D(expected_orig));
      EXPECT_EQ(FormatAddress4D(dest), FormatAddress4D(expected_dest));
    }
  }
}

}  // namespace
}  // namespace qv::test
