/*
 * Pins down how configuration lines become RelaySettings, and what is said about lines that lose
 * something on the way. A ConfigParser is bound to a settings object, resets it, and then fills it
 * one TakeLine at a time, so most tests feed lines in file order and inspect the settings
 * afterwards. An optional ConfigDiagnostics sink hears about dropped or shortened input without
 * changing what is read. The list overflow that the parser remembers is handed, with the settings,
 * to SettingsProblem, which picks the first reason not to start. One test takes the whole path
 * from a file on disk through ReadConfig.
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

// The parser writes through the reference it was given, so the settings are complete after the
// last TakeLine; no closing call is needed.
RelaySettings Parse(const std::vector<std::string>& lines) {
  RelaySettings settings;
  ConfigParser parser(settings);
  for (const std::string& line : lines) parser.TakeLine(line);
  return settings;
}

// Converts to std::string so that a whole list can be compared with a literal vector in one
// expectation, order and length included.
std::vector<std::string> Texts(const std::vector<ShortString<>>& list) {
  std::vector<std::string> texts;
  for (const ShortString<>& text : list) texts.push_back(text.str());
  return texts;
}

// One row of the table: the lines go through a single parser in order, and check sees the settings
// only after the last of them.
struct ConfigCase {
  const char* what;
  std::vector<std::string> lines;
  std::function<void(const RelaySettings&)> check;
};

// Each row is parsed into new settings, so rows cannot influence each other. An ASSERT inside a
// check returns from that lambda only: it guards the indexing that follows it, while the later
// rows still run.
TEST(ConfigParserTest, TakesLinesAsTheKeywordTableSays) {
  const std::string long_name(40, 'n');
  const ConfigCase cases[] = {
      {"an indented NETMAIL line is ignored, a tab after the keyword is a blank",
       {"  NETMAIL Mone", "NETMAIL\tMtwo", "NETMAIL  \t Mthree  "},
       [](const RelaySettings& s) {
         // The first line begins with blanks, so Mone never gets in; for the third, the mixed
         // blanks and tab on both sides of the value are dropped.
         EXPECT_EQ(Texts(s.NetmailInboxes), (std::vector<std::string>{"MTWO", "MTHREE"}));
       }},
      {"TOADDR is never a TO line, FROMADDR never a FROM line",
       {"TOADDR 2:5020/1, Ma", "FROMADDR 2:5020/2, Mb"},
       [](const RelaySettings& s) {
         // A keyword counts only when a blank follows it; a mere prefix match would file the
         // TOADDR line under TO as well.
         EXPECT_TRUE(s.ToRules.empty());
         EXPECT_TRUE(s.FromRules.empty());
         ASSERT_EQ(s.ToAddrRules.size(), 1u);
         ASSERT_EQ(s.FromAddrRules.size(), 1u);
       }},
      {"a semicolon ends a SUBJ line and takes its destination along",
       {"SUBJ hello; world, Mdest"},
       [](const RelaySettings& s) {
         ASSERT_EQ(s.SubjRules.size(), 1u);
         // The line is cut at the semicolon before the comma is looked for, so what is left is
         // "SUBJ hello": the rule is kept, with an empty destination.
         EXPECT_EQ(s.SubjRules[0].Subject, "HELLO");
         EXPECT_EQ(s.SubjRules[0].Destination, "");
       }},
      {"a lower-case TO line is upper-cased and the blanks around the comma go",
       {"to  sysop ,  mdest , more", "FROM areafix", "from ,x"},
       [](const RelaySettings& s) {
         ASSERT_EQ(s.ToRules.size(), 1u);
         EXPECT_EQ(s.ToRules[0].Name, "SYSOP");
         // Only the first comma splits the line; a second one stays in the destination together
         // with the blanks around it.
         EXPECT_EQ(s.ToRules[0].Destination, "MDEST , MORE");
         ASSERT_EQ(s.FromRules.size(), 2u);
         EXPECT_EQ(s.FromRules[0].Name, "AREAFIX");
         // A rule line without a comma is still a rule, its destination left empty.
         EXPECT_EQ(s.FromRules[0].Destination, "");
         EXPECT_EQ(s.FromRules[1].Name, "X");
         EXPECT_EQ(s.FromRules[1].Destination, "X");
       }},
      {"NOT_TOUCH keeps commas; names are cut to 36 characters",
       {"NOT_TOUCH Private, Person", "NOT_TOUCH " + long_name, "TO " + long_name + ", Mx"},
       [](const RelaySettings& s) {
         // NOT_TOUCH has no destination, so its comma belongs to the name. In the TO line the
         // split comes before the cut: 40 letters shrink to 36 and the destination after the comma
         // survives.
         const std::string cut(36, 'N');
         ASSERT_EQ(s.NotTouchNames.size(), 2u);
         EXPECT_EQ(s.NotTouchNames[0], "PRIVATE, PERSON");
         EXPECT_EQ(s.NotTouchNames[1], cut);
         ASSERT_EQ(s.ToRules.size(), 1u);
         EXPECT_EQ(s.ToRules[0].Name, cut);
         EXPECT_EQ(s.ToRules[0].Destination, "MX");
       }},
      {"a later PRIORITY line replaces all six positions",
       {"PRIORITY  to  from", "PRIORITY subj"},
       [](const RelaySettings& s) {
         // After the first line the positions hold TO and FROM. Overwriting only the words that
         // the second line gives would leave FROM behind in position 1, hence the loop over the
         // rest.
         EXPECT_EQ(s.Priority[0], "SUBJ");
         for (std::size_t i = 1; i < 6; ++i) EXPECT_EQ(s.Priority[i], "") << i;
       }},
      {"PRIORITY takes six words and cuts each to 9 characters",
       {"PRIORITY NOT_TOUCH TO SUBJ FROM TOADDR FROMADDR_X SEVENTH"},
       [](const RelaySettings& s) {
         // NOT_TOUCH is exactly 9 characters and fits; FROMADDR_X has 10 and loses its last one.
         // SEVENTH finds no position and is dropped.
         EXPECT_EQ(s.Priority[0], "NOT_TOUCH");
         EXPECT_EQ(s.Priority[4], "TOADDR");
         EXPECT_EQ(s.Priority[5], "FROMADDR_");
       }},
      {"USERNUMBER reads a whole number or gives 0",
       {"USERNUMBER 12a", "USELASTREAD yes"},
       [](const RelaySettings& s) {
         // The leading digits are not salvaged: 12a gives 0, not 12.
         EXPECT_EQ(s.UserNumber, 0);
         EXPECT_TRUE(s.UseLastRead);
       }},
      {"USERNUMBER with a number; the last scalar line wins",
       {"USERNUMBER 7", "USERNUMBER  $1F ", "LOG first.log", "LOG second.log"},
       [](const RelaySettings& s) {
         // A dollar sign marks hexadecimal: $1F is 1 * 16 + 15 = 31. The blank after it does no
         // harm, and the value replaces the earlier 7.
         EXPECT_EQ(s.UserNumber, 31);
         EXPECT_EQ(s.LogFileName, "SECOND.LOG");
       }},
      {"yes in any case is true, anything else false",
       {"MOVE yEs", "UNSENT Y", "DON'T_TOUCH_LOCAL_AND_UNSENT_MAIL YES ; comment", "USELASTREAD yes"
        , "USELASTREAD no"},
       [](const RelaySettings& s) {
         EXPECT_TRUE(s.MoveMessages);
         // The whole word is compared, so an abbreviation such as Y counts as no.
         EXPECT_FALSE(s.ClearSentOnCopy);
         // The semicolon cut leaves "YES" with a trailing blank, which must not spoil the
         // comparison.
         EXPECT_TRUE(s.DontTouchLocalUnsent);
         EXPECT_FALSE(s.UseLastRead);
       }},
      {"a keyword without its blank, an empty line and unknown words are ignored",
       {"MOVE", "", "; MOVE YES", "NETMAILX Ma", "LOG", "WHATEVER yes"},
       [](const RelaySettings& s) {
         // Neither MOVE line counts: the first has no blank and value after the keyword, the other
         // is cut to nothing at its leading semicolon.
         EXPECT_FALSE(s.MoveMessages);
         EXPECT_TRUE(s.NetmailInboxes.empty());
         EXPECT_EQ(s.LogFileName, "");
       }},
      {"exact and pattern address rules",
       {"TOADDR 2:5020/100.1, Mexact", "TOADDR 5020/7,Mnozone", "FROMADDR 2:5020/*.*, kill",
        "TOADDR 1:2/3.4.5.6.7.8.9.10.11.12, Mlong"},
       [](const RelaySettings& s) {
         // Even the overlong address makes a rule, so the indexes below follow the order of the
         // TOADDR lines.
         ASSERT_EQ(s.ToAddrRules.size(), 3u);
         const AddressRule& exact = s.ToAddrRules[0];
         EXPECT_EQ(exact.Address.Zone, 2);
         EXPECT_EQ(exact.Address.Net, 5020);
         EXPECT_EQ(exact.Address.Node, 100);
         EXPECT_EQ(exact.Address.Point, 1);
         EXPECT_EQ(exact.Text, "2:5020/100.1");
         EXPECT_EQ(exact.Destination, "MEXACT");
         // An address typed without a zone is accepted and leaves the zone at 0.
         EXPECT_EQ(s.ToAddrRules[1].Address.Zone, 0);
         EXPECT_EQ(s.ToAddrRules[1].Address.Node, 7);
         // The text of an address is cut to 20 characters, which here falls just after the "10".
         EXPECT_EQ(s.ToAddrRules[2].Text, "1:2/3.4.5.6.7.8.9.10");
         ASSERT_EQ(s.FromAddrRules.size(), 1u);
         const AddressRule& pattern = s.FromAddrRules[0];
         // A pattern leaves the numeric Address at zero and keeps its parts as text in Pattern,
         // since a part such as * has no number.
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
         // The small letters lie in two runs with different distances to their capitals: 0xA0 to
         // 0xAF lose 0x20, 0xE0 to 0xEF lose 0x50 (so 0xE5 gives 0x95), and 0xF1 pairs with 0xF0.
         // One fixed offset would not do.
         EXPECT_EQ(s.ToRules[0].Name, "\x80\x8F\x90\x9F\xF0");
         EXPECT_EQ(s.ToRules[0].Destination, "M\x95");
       }},
      {"every configured path keeps its typed spelling beside the upper-cased value",
       {"NetMail\tM/Fido/In ", "To sysop , M/Fido/Out;x", "From a,KiLL", "Subj hi, S/Fido/Sq",
        "ToAddr 2:5020/1, J/Fido/Jam", "FromAddr 2:*/*, m\\Fido\\Msg", "Log  /var/log/Relay.log  "},
       [](const RelaySettings& s) {
         // The upper-cased value serves comparisons such as the one with KILL, while the spelling
         // keeps the case that a case-sensitive file system needs. Both pass through the same
         // trimming and semicolon cut, so they differ in case only; for inboxes they sit at the
         // same index of two parallel lists.
         EXPECT_EQ(Texts(s.NetmailInboxes), (std::vector<std::string>{"M/FIDO/IN"}));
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
         // "LOG " takes 4 of the 255 bytes and leaves 251 for the value, so the b's and the
         // semicolon are never seen; "NETMAIL " takes 8 and leaves 247.
         EXPECT_EQ(s.LogFileName, std::string(251, 'A'));
         ASSERT_EQ(s.NetmailInboxes.size(), 1u);
         EXPECT_EQ(s.NetmailInboxes[0], std::string(247, 'X'));
       }},
  };
  for (const ConfigCase& c : cases) {
    // Puts the row's description into each failure message, as the expectations in the lambdas do
    // not say which row they belong to.
    SCOPED_TRACE(c.what);
    c.check(Parse(c.lines));
  }
}

// The settings are filled with leftovers first, to show that constructing the parser alone, before
// any line, brings the defaults back.
TEST(ConfigParserTest, DefaultsComeBackAndListsStopAt100) {
  RelaySettings settings;
  settings.MoveMessages = true;
  settings.Priority[0] = "TO";
  settings.NetmailInboxes.push_back("MOLD");
  ConfigParser parser(settings);
  EXPECT_FALSE(settings.MoveMessages);
  EXPECT_EQ(settings.Priority[0], "");
  EXPECT_TRUE(settings.NetmailInboxes.empty());
  EXPECT_EQ(parser.OverflowKeyword(), nullptr);

  // Exactly 100 entries fill a list without overflowing it; the keyword is remembered only from
  // the 101st on.
  for (int i = 1; i <= 100; ++i) parser.TakeLine("NOT_TOUCH NAME" + std::to_string(i));
  EXPECT_EQ(parser.OverflowKeyword(), nullptr);
  for (int i = 1; i <= 102; ++i) parser.TakeLine("TO A" + std::to_string(i) + ", MX");
  parser.TakeLine("NOT_TOUCH ONE MORE");
  EXPECT_EQ(std::string(parser.OverflowKeyword()), "TO");
  ASSERT_EQ(settings.ToRules.size(), 100u);
  // The earliest 100 entries are kept; later ones do not push them out.
  EXPECT_EQ(settings.ToRules.back().Name, "A100");
  EXPECT_EQ(settings.NotTouchNames.size(), 100u);
}

// The second argument is the character turned into a blank. A leading tab therefore comes out as a
// leading blank, which is not trimmed here, and whatever follows the first semicolon goes, later
// semicolons included.
TEST(CleanConfigLineTest, CutsAtTheFirstSemicolonAndReplacesTheCharacter) {
  EXPECT_EQ(CleanConfigLine("", '\t'), "");
  EXPECT_EQ(CleanConfigLine("\tA\tB;\tC;D", '\t'), " A B");
  EXPECT_EQ(CleanConfigLine(";all comment", '\t'), "");
  EXPECT_EQ(CleanConfigLine("A-B-C", '-'), "A B C");
}

TEST(ReadConfigTest, ReadsAFileOfCrLfLinesAndAnUnendedLastLine) {
  test::TempDir dir;
  const std::string path = dir.Join("relay.cfg");
  // The LOG line has only blanks within its first 255 bytes, so it sets no name; its tail must be
  // skipped up to the line end, or "NETMAIL Mhidden" could be taken as a line of its own. The last
  // line has no line end and must still count.
  test::WriteText(path,
                  "NETMAIL Mnetmail\r\n"
                  "LOG " + std::string(260, ' ') + "NETMAIL Mhidden\r\n"
                  "PRIORITY TO\r\n"
                  "TO sysop, Msysop");
  platform::CapturedConsole console;
  // From here to the reset below, console text is collected in the local object. The sink is taken
  // out before the expectations, so it cannot outlive the object it points to.
  platform::SetConsoleSink(&console);
  const char* argv[] = {"qv_relay", path.c_str(), "ignored"};
  RelayContext context;
  // The path is the argument after the program name; the extra third argument must not disturb the
  // reading.
  ReadConfig(3, argv, context);
  platform::SetConsoleSink(nullptr);

  // A CR kept from the line end would show up here as part of the inbox name.
  EXPECT_EQ(Texts(context.Settings.NetmailInboxes), std::vector<std::string>{"MNETMAIL"});
  EXPECT_EQ(context.Settings.LogFileName, "");
  ASSERT_EQ(context.Settings.ToRules.size(), 1u);
  EXPECT_EQ(context.Settings.ToRules[0].Destination, "MSYSOP");
  // A log object exists after the reading even though no log file name was set.
  ASSERT_NE(context.Log, nullptr);
  EXPECT_EQ(console.Text(), "");
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Keeps what the reader reports, one "line: why" text each.
class KeptDiagnostics : public ConfigDiagnostics {
 public:
  // The reason is copied into a string because a view need not stay valid after the call.
  void Ignored(std::int32_t line_number, std::string_view, std::string_view why) override {
    reports.push_back(std::to_string(line_number) + ": " + std::string(why));
  }
  std::vector<std::string> reports;
};

// The list of reports is compared as a whole, so a row fails on a missing report, on a second one
// for the same line, and on a report for a line that loses nothing.
TEST(ConfigDiagnosticsTest, EachLineThatLosesSomethingIsReportedOnceWithWhy) {
  const struct {
    std::string line;
    std::string why;  // empty: nothing to report
  } cases[] = {
      {"", ""},
      {"; a comment", ""},
      {"   ", ""},
      {"NETMAIL Mnetmail ; the inbox", ""},
      {"TO Sysop, Jsysop", ""},
      {"FROM AreaFix, kill", ""},
      {"TOADDR 2:5020/*.*, Snet", ""},
      {"MOVE no", ""},
      {"\xEF\xBB\xBFNETMAIL Mnetmail", "begins with a byte order mark: the keyword is not seen and the line is ignored"},
      {" NETMAIL Mnetmail", "begins with a blank: ignored (a keyword must start the line)"},
      {"FORM AreaFix, kill", "unknown keyword FORM: ignored"},
      {"MOVE", "the keyword MOVE has no value: ignored"},
      {"NETMAIL Xnetmail", "unknown area letter X in the inbox XNETMAIL (M, F or * *.MSG, S Squish, J JAM): the run stops at this inbox"},
      {"TO Sysop Jsysop", "no comma before a destination: a message this rule selects stops the run"},
      {"SUBJ test,", "no destination: a message this rule selects stops the run"},
      {"FROM Bob, Qbob", "unknown area letter Q in the destination QBOB (M, F or * *.MSG, S Squish, J JAM): a message this rule selects stops the run"},
      {"TO " + std::string(40, 'n') + ", Mx", "the name is cut to 36 characters"},
      {"SUBJ " + std::string(80, 's') + ", Mx", "the subject is cut to 72 characters"},
      {"NOT_TOUCH " + std::string(37, 'p'), "the name is cut to 36 characters"},
      {"TOADDR 2:5020/*, Mx", "the address pattern 2:5020/* gives no point: the rule never matches (2:5020/*.* is every node and point of net 2:5020)"},
      {"FROMADDR 2:50?0, Mx", "the address pattern 2:50?0 gives no zone, net, node, point: the rule never matches (2:5020/*.* is every node and point of net 2:5020)"},
      {"FROMADDR 2:50x0/1, Mx", "the address 2:50X0/1 is neither an address nor an address pattern: the rule never matches"},
      {"MOVE yse", "the value YSE is not YES: taken as no"},
      {"USERNUMBER one", "the value ONE is not a whole number: taken as 0"},
      {"PRIORITY TO FORM SUBJ", "the priority word FORM names no kind of rule: skipped"},
      {"PRIORITY TO FROM SUBJ TOADDR FROMADDR NOT_TOUCH TO", "only six priority words are read: TO and what follows are ignored"},
      {"LOG " + std::string(300, 'l'), "longer than 255 bytes: the rest is not read"},
  };
  for (const auto& c : cases) {
    RelaySettings settings;
    KeptDiagnostics diagnostics;
    ConfigParser parser(settings, &diagnostics);
    // Pushes the tested line to number 2, which shows that comment lines are counted and that the
    // number is not simply 1 for each report.
    parser.TakeLine("; first line");
    parser.TakeLine(c.line);
    const std::vector<std::string> expected = c.why.empty() ? std::vector<std::string>{} : std::vector<std::string>{"2: " + c.why};
    EXPECT_EQ(diagnostics.reports, expected) << c.line;
  }
}

TEST(ConfigDiagnosticsTest, ListsBeyondTheirLimitAreReportedPerLineAndNetmailOnce) {
  RelaySettings settings;
  KeptDiagnostics diagnostics;
  ConfigParser parser(settings, &diagnostics);
  for (int i = 0; i < 101; ++i) parser.TakeLine("NETMAIL M" + std::to_string(i));
  EXPECT_EQ(diagnostics.reports,
            std::vector<std::string>{"101: beyond the 100 NETMAIL lines a list holds: dropped, and the run stops at its start"});
  EXPECT_EQ(std::string(parser.OverflowKeyword()), "NETMAIL");
}

// Runs the same lines through two parsers, one with a sink and one without. Many of the lines are
// faulty on purpose, so that reporting happens right beside the reading it must not alter.
TEST(ConfigDiagnosticsTest, WhatIsReadIsTheSameWithOrWithoutTheSink) {
  const std::vector<std::string> lines = {
      "\xEF\xBB\xBFNETMAIL Ma", "NETMAIL Mnetmail", "TO Sysop, Jsysop", "TO Bob Mbob", "TOADDR 2:5020/*, Sx",
      "FROMADDR 2:5020/1, Sy",   "NOT_TOUCH " + std::string(40, 'p'), "MOVE yse", "PRIORITY TO FORM FROM",
      "USERNUMBER 7",            "LOG Relay.log", " SUBJ x, My", "SUBJ *up*, Mreports"};
  RelaySettings plain;
  ConfigParser plain_parser(plain);
  RelaySettings watched;
  KeptDiagnostics diagnostics;
  ConfigParser watched_parser(watched, &diagnostics);
  for (const std::string& line : lines) {
    plain_parser.TakeLine(line);
    watched_parser.TakeLine(line);
  }
  // Without a single report the two parsers would have done the same work, and the comparisons
  // below would prove nothing.
  EXPECT_FALSE(diagnostics.reports.empty());
  EXPECT_EQ(Texts(watched.NetmailInboxes), Texts(plain.NetmailInboxes));
  ASSERT_EQ(watched.ToRules.size(), plain.ToRules.size());
  for (std::size_t i = 0; i < plain.ToRules.size(); ++i) {
    EXPECT_EQ(watched.ToRules[i].Name, plain.ToRules[i].Name);
    EXPECT_EQ(watched.ToRules[i].Destination, plain.ToRules[i].Destination);
  }
  ASSERT_EQ(watched.ToAddrRules.size(), 1u);
  EXPECT_EQ(watched.ToAddrRules[0].Pattern.Net, plain.ToAddrRules[0].Pattern.Net);
  EXPECT_EQ(watched.FromAddrRules[0].Address.Node, plain.FromAddrRules[0].Address.Node);
  EXPECT_EQ(watched.NotTouchNames, plain.NotTouchNames);
  EXPECT_EQ(watched.MoveMessages, plain.MoveMessages);
  EXPECT_EQ(watched.Priority, plain.Priority);
  EXPECT_EQ(watched.UserNumber, plain.UserNumber);
  EXPECT_EQ(watched.LogFileSpelling, plain.LogFileSpelling);
  // The SUBJ line with a leading blank is ignored, which leaves only the *up* rule to compare.
  ASSERT_EQ(watched.SubjRules.size(), 1u);
  EXPECT_EQ(watched.SubjRules[0].Subject, plain.SubjRules[0].Subject);
}

// Each step repairs just the problem reported before it, so the next message reveals which check
// comes next; swapping two checks in SettingsProblem makes a step fail.
TEST(SettingsProblemTest, TheChecksOfTheStartInTheirOrder) {
  RelaySettings settings;
  // The settings are still empty here, so an overflowed list is reported ahead of the missing
  // inbox.
  EXPECT_EQ(SettingsProblem(settings, "TO"), "Too many TO lines: at most 100 are allowed.");
  EXPECT_EQ(SettingsProblem(settings, nullptr), "Path to netmail inbox not set. Please fix it.");
  settings.NetmailInboxes.push_back("MX");
  // A user number of 0 is refused only in combination with last-read use, which is why the flag is
  // set first.
  settings.UseLastRead = true;
  EXPECT_EQ(SettingsProblem(settings, nullptr), "Please set some number in UserNumber, not ZERO.");
  // 70000 is out of range, yet the missing priority is reported first; the range message appears
  // only once a priority is set.
  settings.UserNumber = 70000;
  EXPECT_EQ(SettingsProblem(settings, nullptr), "Please set priority.");
  settings.Priority[0] = "TO";
  EXPECT_EQ(SettingsProblem(settings, nullptr), "UserNumber must be a number from 0 to 65535.");
  settings.UserNumber = 1;
  // An empty text means that nothing stands in the way of the start.
  EXPECT_EQ(SettingsProblem(settings, nullptr), "");
}

}  // namespace
}  // namespace qv
