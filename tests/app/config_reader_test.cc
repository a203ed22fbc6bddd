/*
 * Checks how configuration lines become RelaySettings: by feeding lines straight to a
 * ConfigParser, by calling the line cleaner alone, and by letting ReadConfig read a file. The
 * large test is a table whose rows pair input lines with a check on the result; each row is parsed
 * into fresh settings, so rows do not affect one another. The other tests cover defaults, list
 * limits and a file with CR LF line ends.
 */
#include "app/config_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

// The parser writes into the settings object it was built on, so the result is complete once the
// last line is taken; no closing call is needed.
RelaySettings Parse(const std::vector<std::string>& lines) {
  RelaySettings settings;
  ConfigParser parser(settings);
  for (const std::string& line : lines) parser.TakeLine(line);
  return settings;
}

std::vector<std::string> Texts(const std::vector<ShortString<>>& list) {
  std::vector<std::string> texts;
  for (const ShortString<>& text : list) texts.push_back(text.str());
  return texts;
}

// The ASSERT macros return from the function they stand in, so check returns nothing, and a failed
// one ends only its own row: the next rows still run.
struct ConfigCase {
  const char* what;
  std::vector<std::string> lines;
  std::function<void(const RelaySettings&)> check;
};

TEST(ConfigParserTest, TakesLinesAsTheKeywordTableSays) {
  const std::string long_name(40, 'n');
  const ConfigCase cases[] = {
      {"an indented NETMAIL line is ignored, a tab after the keyword is a blank",
       {"  NETMAIL Mone", "NETMAIL\tMtwo", "NETMAIL  \t Mthree  "},
       [](const RelaySettings& s) {
         // The first line is dropped because its keyword does not start in the first column. The
         // tab and blanks around the other two values are not kept.
         EXPECT_EQ(Texts(s.NetmailInboxes), (std::vector<std::string>{"MTWO", "MTHREE"}));
       }},
      {"TOADDR is never a TO line, FROMADDR never a FROM line",
       {"TOADDR 2:5020/1, Ma", "FROMADDR 2:5020/2, Mb"},
       [](const RelaySettings& s) {
         EXPECT_TRUE(s.ToRules.empty());
         EXPECT_TRUE(s.FromRules.empty());
         ASSERT_EQ(s.ToAddrRules.size(), 1u);
         ASSERT_EQ(s.FromAddrRules.size(), 1u);
       }},
      {"a semicolon ends a SUBJ line and takes its destination along",
       {"SUBJ hello; world, Mdest"},
       [](const RelaySettings& s) {
         ASSERT_EQ(s.SubjRules.size(), 1u);
         // The cut at the semicolon comes before the split at the comma, so only "SUBJ hello" is
         // left and the rule has no destination.
         EXPECT_EQ(s.SubjRules[0].Subject, "HELLO");
         EXPECT_EQ(s.SubjRules[0].Destination, "");
       }},
      {"a lower-case TO line is upper-cased and the blanks around the comma go",
       {"to  sysop ,  mdest , more", "FROM areafix", "from ,x"},
       [](const RelaySettings& s) {
         ASSERT_EQ(s.ToRules.size(), 1u);
         EXPECT_EQ(s.ToRules[0].Name, "SYSOP");
         // Only the first comma splits: "mdest , more" stays whole as the destination, inner
         // blanks included.
         EXPECT_EQ(s.ToRules[0].Destination, "MDEST , MORE");
         ASSERT_EQ(s.FromRules.size(), 2u);
         EXPECT_EQ(s.FromRules[0].Name, "AREAFIX");
         EXPECT_EQ(s.FromRules[0].Destination, "");
         // With nothing before the comma, the text after it becomes both name and destination.
         EXPECT_EQ(s.FromRules[1].Name, "X");
         EXPECT_EQ(s.FromRules[1].Destination, "X");
       }},
      {"NOT_TOUCH keeps commas; names are cut to 36 characters",
       {"NOT_TOUCH Private, Person", "NOT_TOUCH " + long_name, "TO " + long_name + ", Mx"},
       [](const RelaySettings& s) {
         const std::string cut(36, 'N');
         ASSERT_EQ(s.NotTouchNames.size(), 2u);
         EXPECT_EQ(s.NotTouchNames[0], "PRIVATE, PERSON");
         // 40 letters went in and the first 36 stay, in upper case. The limit holds for NOT_TOUCH
         // and TO names alike.
         EXPECT_EQ(s.NotTouchNames[1], cut);
         ASSERT_EQ(s.ToRules.size(), 1u);
         EXPECT_EQ(s.ToRules[0].Name, cut);
         EXPECT_EQ(s.ToRules[0].Destination, "MX");
       }},
      {"a later PRIORITY line replaces all six positions",
       {"PRIORITY  to  from", "PRIORITY subj"},
       [](const RelaySettings& s) {
         EXPECT_EQ(s.Priority[0], "SUBJ");
         for (std::size_t i = 1; i < 6; ++i) EXPECT_EQ(s.Priority[i], "") << i;
       }},
      {"PRIORITY takes six words and cuts each to 9 characters",
       {"PRIORITY NOT_TOUCH TO SUBJ FROM TOADDR FROMADDR_X SEVENTH"},
       [](const RelaySettings& s) {
         EXPECT_EQ(s.Priority[0], "NOT_TOUCH");
         EXPECT_EQ(s.Priority[4], "TOADDR");
         // The sixth word has ten characters, so FROMADDR_X loses its X; the seventh word is
         // dropped.
         EXPECT_EQ(s.Priority[5], "FROMADDR_");
       }},
      {"USERNUMBER reads a whole number or gives 0",
       {"USERNUMBER 12a", "USELASTREAD yes"},
       [](const RelaySettings& s) {
         EXPECT_EQ(s.UserNumber, 0);
         EXPECT_TRUE(s.UseLastRead);
       }},
      {"USERNUMBER with a number; the last scalar line wins",
       {"USERNUMBER 7", "USERNUMBER  $1F ", "LOG first.log", "LOG second.log"},
       [](const RelaySettings& s) {
         // The dollar sign marks a hexadecimal number: 1 * 16 + 15 = 31. It replaces the 7 of the
         // line before.
         EXPECT_EQ(s.UserNumber, 31);
         EXPECT_EQ(s.LogFileName, "SECOND.LOG");
       }},
      {"yes in any case is true, anything else false",
       {"MOVE yEs", "UNSENT Y", "DON'T_TOUCH_LOCAL_AND_UNSENT_MAIL YES ; comment", "USELASTREAD yes"
        , "USELASTREAD no"},
       [](const RelaySettings& s) {
         EXPECT_TRUE(s.MoveMessages);
         EXPECT_FALSE(s.ClearSentOnCopy);
         EXPECT_TRUE(s.DontTouchLocalUnsent);
         EXPECT_FALSE(s.UseLastRead);
       }},
      {"a keyword without its blank, an empty line and unknown words are ignored",
       {"MOVE", "", "; MOVE YES", "NETMAILX Ma", "LOG", "WHATEVER yes"},
       [](const RelaySettings& s) {
         EXPECT_FALSE(s.MoveMessages);
         EXPECT_TRUE(s.NetmailInboxes.empty());
         EXPECT_EQ(s.LogFileName, "");
       }},
      {"exact and pattern address rules",
       {"TOADDR 2:5020/100.1, Mexact", "TOADDR 5020/7,Mnozone", "FROMADDR 2:5020/*.*, kill",
        "TOADDR 1:2/3.4.5.6.7.8.9.10.11.12, Mlong"},
       [](const RelaySettings& s) {
         ASSERT_EQ(s.ToAddrRules.size(), 3u);
         const AddressRule& exact = s.ToAddrRules[0];
         EXPECT_EQ(exact.Address.Zone, 2);
         EXPECT_EQ(exact.Address.Net, 5020);
         EXPECT_EQ(exact.Address.Node, 100);
         EXPECT_EQ(exact.Address.Point, 1);
         EXPECT_EQ(exact.Text, "2:5020/100.1");
         EXPECT_EQ(exact.Destination, "MEXACT");
         EXPECT_EQ(s.ToAddrRules[1].Address.Zone, 0);
         EXPECT_EQ(s.ToAddrRules[1].Address.Node, 7);
         // The rule text holds 20 characters: 1:2/3.4.5.6.7.8.9.10 is exactly that long, and
         // ".11.12" falls off.
         EXPECT_EQ(s.ToAddrRules[2].Text, "1:2/3.4.5.6.7.8.9.10");
         ASSERT_EQ(s.FromAddrRules.size(), 1u);
         const AddressRule& pattern = s.FromAddrRules[0];
         // A star turns the rule into a pattern: the numeric address stays 0 and the parts are
         // kept as text instead, so Net is the string "5020".
         EXPECT_EQ(pattern.Address.Zone, 0);
         EXPECT_EQ(pattern.Address.Net, 0);
         EXPECT_EQ(pattern.Pattern.Net, "5020");
         EXPECT_EQ(pattern.Pattern.Point, "*");
         EXPECT_EQ(pattern.Text, "2:5020/*.*");
         EXPECT_EQ(pattern.Destination, "KILL");
       }},
      {"code page 866 small letters become capitals",
       {"TO \xA0\xAF\xE0\xEF\xF1, m\xE5"},
       [](const RelaySettings& s) {
         ASSERT_EQ(s.ToRules.size(), 1u);
         // In hexadecimal, A0 to AF go down by 20 and E0 to EF by 50, while F1 becomes F0: A0
         // gives 80, E0 gives 90. Upper-casing only ASCII letters would leave these bytes alone.
         EXPECT_EQ(s.ToRules[0].Name, "\x80\x8F\x90\x9F\xF0");
         EXPECT_EQ(s.ToRules[0].Destination, "M\x95");
       }},
      {"every configured path keeps its typed spelling beside the upper-cased value",
       {"NetMail\tM/Fido/In ", "To sysop , M/Fido/Out;x", "From a,KiLL", "Subj hi, S/Fido/Sq",
        "ToAddr 2:5020/1, J/Fido/Jam", "FromAddr 2:*/*, m\\Fido\\Msg", "Log  /var/log/Relay.log  "},
       [](const RelaySettings& s) {
         EXPECT_EQ(Texts(s.NetmailInboxes), (std::vector<std::string>{"M/FIDO/IN"}));
         // On a case-sensitive file system the upper-cased path would name another file, so the
         // typed form is kept as well, at the same index as in NetmailInboxes.
         EXPECT_EQ(Texts(s.NetmailSpellings), (std::vector<std::string>{"M/Fido/In"}));
         ASSERT_EQ(s.ToRules.size(), 1u);
         EXPECT_EQ(s.ToRules[0].Destination, "M/FIDO/OUT");
         EXPECT_EQ(s.ToRules[0].DestinationSpelling, "M/Fido/Out");
         ASSERT_EQ(s.FromRules.size(), 1u);
         EXPECT_EQ(s.FromRules[0].Destination, "KILL");
         EXPECT_EQ(s.FromRules[0].DestinationSpelling, "KiLL");
         ASSERT_EQ(s.SubjRules.size(), 1u);
         EXPECT_EQ(s.SubjRules[0].DestinationSpelling, "S/Fido/Sq");
         ASSERT_EQ(s.ToAddrRules.size(), 1u);
         EXPECT_EQ(s.ToAddrRules[0].DestinationSpelling, "J/Fido/Jam");
         ASSERT_EQ(s.FromAddrRules.size(), 1u);
         EXPECT_EQ(s.FromAddrRules[0].Destination, "M\\FIDO\\MSG");
         EXPECT_EQ(s.FromAddrRules[0].DestinationSpelling, "m\\Fido\\Msg");
         EXPECT_EQ(s.LogFileName, "/VAR/LOG/RELAY.LOG");
         EXPECT_EQ(s.LogFileSpelling, "/var/log/Relay.log");
       }},
      {"only the first 255 bytes of a line count",
       {"LOG " + std::string(251, 'a') + "bbbb;", "NETMAIL " + std::string(300, 'x')},
       [](const RelaySettings& s) {
         // "LOG " takes 4 of the 255 bytes, which leaves 251 for the name: the b's and the
         // semicolon lie beyond. NETMAIL and its blank take 8, which leaves 247.
         EXPECT_EQ(s.LogFileName, std::string(251, 'A'));
         ASSERT_EQ(s.NetmailInboxes.size(), 1u);
         EXPECT_EQ(s.NetmailInboxes[0], std::string(247, 'X'));
       }},
  };
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.what);
    c.check(Parse(c.lines));
  }
}

TEST(ConfigParserTest, DefaultsComeBackAndListsStopAt100) {
  RelaySettings settings;
  // Old values are put in first, to show that building the parser resets the settings before any
  // line is taken.
  settings.MoveMessages = true;
  settings.Priority[0] = "TO";
  settings.NetmailInboxes.push_back("MOLD");
  ConfigParser parser(settings);
  EXPECT_FALSE(settings.MoveMessages);
  EXPECT_EQ(settings.Priority[0], "");
  EXPECT_TRUE(settings.NetmailInboxes.empty());
  EXPECT_EQ(parser.OverflowKeyword(), nullptr);

  // The hundredth entry still fits, so no overflow is reported yet.
  for (int i = 1; i <= 100; ++i) parser.TakeLine("NOT_TOUCH NAME" + std::to_string(i));
  EXPECT_EQ(parser.OverflowKeyword(), nullptr);
  for (int i = 1; i <= 102; ++i) parser.TakeLine("TO A" + std::to_string(i) + ", MX");
  parser.TakeLine("NOT_TOUCH ONE MORE");
  // A101 and A102 were dropped. The first list that overflowed stays the one reported, although
  // NOT_TOUCH ran over later.
  EXPECT_EQ(std::string(parser.OverflowKeyword()), "TO");
  ASSERT_EQ(settings.ToRules.size(), 100u);
  EXPECT_EQ(settings.ToRules.back().Name, "A100");
  EXPECT_EQ(settings.NotTouchNames.size(), 100u);
}

TEST(CleanConfigLineTest, CutsAtTheFirstSemicolonAndReplacesTheCharacter) {
  EXPECT_EQ(CleanConfigLine("", '\t'), "");
  // Nothing is trimmed: the leading tab stays as a blank.
  EXPECT_EQ(CleanConfigLine("\tA\tB;\tC;D", '\t'), " A B");
  EXPECT_EQ(CleanConfigLine(";all comment", '\t'), "");
  EXPECT_EQ(CleanConfigLine("A-B-C", '-'), "A B C");
}

TEST(ReadConfigTest, ReadsAFileOfCrLfLinesAndAnUnendedLastLine) {
  test::TempDir dir;
  const std::string path = dir.Join("relay.cfg");
  // The 4 bytes of "LOG " and 260 blanks put the second NETMAIL past byte 255 of its line, so it
  // must show up neither as a log name nor as an inbox. The last line has no line end and must
  // still count.
  test::WriteText(path,
                  "NETMAIL Mnetmail\r\n"
                  "LOG " + std::string(260, ' ') + "NETMAIL Mhidden\r\n"
                  "PRIORITY TO\r\n"
                  "TO sysop, Msysop");
  platform::CapturedConsole console;
  platform::SetConsoleSink(&console);
  const char* argv[] = {"qv_relay", path.c_str(), "ignored"};
  RelayContext context;
  ReadConfig(3, argv, context);
  // Detached before the assertions: a failed ASSERT returns at once, and the sink must not outlive
  // the local console it points to.
  platform::SetConsoleSink(nullptr);

  EXPECT_EQ(Texts(context.Settings.NetmailInboxes), std::vector<std::string>{"MNETMAIL"});
  EXPECT_EQ(context.Settings.LogFileName, "");
  ASSERT_EQ(context.Settings.ToRules.size(), 1u);
  EXPECT_EQ(context.Settings.ToRules[0].Destination, "MSYSOP");
  ASSERT_NE(context.Log, nullptr);
  EXPECT_EQ(console.Text(), "");
}

}  // namespace
}  // namespace qv
