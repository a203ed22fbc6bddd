/*
 * Checks how MatchRules picks a destination for a message header. Rules usually go through
 * ConfigParser into settings_, or are put there directly where the parser's upper-casing would
 * hide what is tested. MatchRules then tries the kinds in Priority order and fills a MatchResult,
 * and a hit also writes a line to the log. The clock stands still so that whole log lines can be
 * compared. The log file lasts for the whole test, so expected lines add up over several matches.
 */
#include "app/rules.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/config_reader.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

// Year, month, day, hour, minute and second as they appear in kLinePrefix: 2001, 3, 5, 7, 4, 9
// gives "05 Mar 01 07:04:09".
platform::LocalTime StandingClock() { return {2001, 3, 5, 7, 4, 9, 0}; }

const std::string kLinePrefix = "\xF9 05 Mar 01 07:04:09 QV 1.08b4 ";

class MatchRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClockSource(StandingClock);
    platform::SetConsoleSink(&console_);
  }
  void TearDown() override {
    platform::SetConsoleSink(nullptr);
    platform::SetClockSource(nullptr);
  }

  // settings_ is not cleared between calls. A later PRIORITY line therefore has to replace the
  // earlier order, or the second half of the NOT_TOUCH test would still match by TO.
  void Configure(const std::vector<std::string>& lines) {
    ConfigParser parser(settings_);
    for (const std::string& line : lines) parser.TakeLine(line);
  }

  // Every call starts with a fresh result, so nothing carries over from an earlier match; tests
  // about carrying over call MatchRules directly.
  MatchResult Match(const ScannedHeader& header) {
    MatchResult result;
    MatchRules(header, settings_, log_, result);
    return result;
  }

  // The log lines after the empty line that opened the log.
  std::vector<std::string> LogLines() const {
    // log_ is still open while the file is read, so the checks need each line to have reached the
    // file already.
    std::istringstream in(test::ReadText(log_path_));
    std::vector<std::string> lines;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
  }

  static ScannedHeader To(const char* name) {
    ScannedHeader header;
    header.To = name;
    return header;
  }

  platform::CapturedConsole console_;
  test::TempDir dir_;
  // Members are built in the order declared: the path needs dir_, and log_ needs the path. They
  // are destroyed in reverse, so the log goes before its directory.
  std::string log_path_ = dir_.Join("rules.log");
  LogFile log_{log_path_, true, true};
  RelaySettings settings_;
};

// With TO first, the TO rule settles the match before NOT_TOUCH is looked at. With NOT_TOUCH
// first, "Sys*" takes "Sysop" and the TO rule is not reached.
TEST_F(MatchRulesTest, NotTouchProtectsOnlyAgainstTheKindsAfterIt) {
  Configure({"PRIORITY TO NOT_TOUCH", "NOT_TOUCH Sysop", "TO Sysop, Msysop"});
  MatchResult result = Match(To("sysop"));
  EXPECT_TRUE(result.Matched);
  EXPECT_FALSE(result.NotTouched);
  EXPECT_FALSE(result.KillOnly);
  EXPECT_EQ(result.CurrentDestination, "MSYSOP");
  EXPECT_EQ(LogLines(), std::vector<std::string>{kLinePrefix + "Found mail to `SYSOP`"});

  Configure({"PRIORITY NOT_TOUCH TO", "NOT_TOUCH Sys*", "TO Sysop, Msysop"});
  result = Match(To("Sysop"));
  EXPECT_FALSE(result.Matched);
  EXPECT_TRUE(result.NotTouched);
  // Still the one line from the first match: a NOT_TOUCH hit is not logged.
  EXPECT_EQ(LogLines().size(), 1u);
}

// One header fits three rules, so the order alone decides. "SUBJ FROM" finds *UPTIME* before
// AREAFIX could kill the message. BOGUS is passed over, as is TOADDR, which has no rules here, and
// TO then matches.
TEST_F(MatchRulesTest, PriorityDecidesWhichKindsAreTriedAndInWhatOrder) {
  ScannedHeader header;
  header.From = "AreaFix";
  header.To = "Sysop";
  header.Subject = "Daily uptime report";
  const std::vector<std::string> rules = {"FROM AREAFIX, kill", "TO SYSOP, MSYSOP",
                                          "SUBJ *UPTIME*, MREPORTS"};
  const struct {
    const char* priority;
    bool matched;
    const char* destination;
    const char* log_text;
  } cases[] = {
      {"PRIORITY FROM TO SUBJ", true, "KILL", "Found mail from `AREAFIX`"},
      {"PRIORITY SUBJ FROM", true, "MREPORTS", "Found mail with subj - `*UPTIME*`"},
      {"PRIORITY BOGUS TOADDR TO", true, "MSYSOP", "Found mail to `SYSOP`"},
      {"PRIORITY FROMADDR TOADDR NOT_TOUCH", false, "", nullptr},
      {"PRIORITY", false, "", nullptr},
  };
  std::vector<std::string> expected_log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.priority);
    std::vector<std::string> lines = rules;
    lines.push_back(c.priority);
    Configure(lines);
    const MatchResult result = Match(header);
    EXPECT_EQ(result.Matched, c.matched);
    EXPECT_EQ(result.CurrentDestination, c.destination);
    EXPECT_EQ(result.KillOnly, std::string(c.destination) == "KILL");
    // A case without a match adds nothing here, so the comparison below also proves that it logged
    // nothing.
    if (c.log_text != nullptr) expected_log.push_back(kLinePrefix + c.log_text);
    EXPECT_EQ(LogLines(), expected_log);
  }
}

// Order in the list counts, not how exact a rule is: SYS* stands before SYSOP and wins. The log
// quotes the rule's pattern, not the name in the message.
TEST_F(MatchRulesTest, FirstMatchingRuleWinsAndOnlyItIsLogged) {
  Configure({"PRIORITY TO", "TO BOSS, MBOSS", "TO SYS*, Mfirst", "TO SYSOP, Msecond", "TO *, Mall"});
  const MatchResult result = Match(To("Sysop"));
  EXPECT_EQ(result.CurrentDestination, "MFIRST");
  EXPECT_EQ(LogLines(), std::vector<std::string>{kLinePrefix + "Found mail to `SYS*`"});

  // An empty name is matched only by a rule of stars (or an empty one).
  EXPECT_EQ(Match(To("")).CurrentDestination, "MALL");
}

TEST_F(MatchRulesTest, AddressRulesExactAndByPattern) {
  Configure({"PRIORITY TOADDR FROMADDR", "TOADDR 2:5020/*, Mnever", "TOADDR 2:5020/*.*, Mnet5020",
             "TOADDR 5020/7, Mzoneless", "FROMADDR 2:5020/100.1, kill"});
  const struct {
    FtnAddress dest;
    FtnAddress orig;
    const char* destination;
    const char* log_text;
  } cases[] = {
      {{2, 5020, 100, 0}, {}, "MNET5020", "Found mail to address `2:5020/*.*`"},
      {{2, 5020, 1, 7}, {}, "MNET5020", "Found mail to address `2:5020/*.*`"},
      {{0, 5020, 7, 0}, {}, "MZONELESS", "Found mail to address `0:5020/7`"},
      {{2, 5021, 7, 0}, {2, 5020, 100, 1}, "KILL", "Found mail from address `2:5020/100.1`"},
      {{1, 5020, 7, 0}, {2, 5020, 100, 0}, nullptr, nullptr},
  };
  std::vector<std::string> expected_log;
  for (const auto& c : cases) {
    ScannedHeader header;
    header.Dest = c.dest;
    header.Orig = c.orig;
    const MatchResult result = Match(header);
    SCOPED_TRACE(FormatAddress(c.dest).str());
    EXPECT_EQ(result.Matched, c.destination != nullptr);
    if (c.destination != nullptr) {
      EXPECT_EQ(result.CurrentDestination, c.destination);
    }
    if (c.log_text != nullptr) expected_log.push_back(kLinePrefix + c.log_text);
    EXPECT_EQ(LogLines(), expected_log);
  }
}

TEST_F(MatchRulesTest, KillInAnyCaseAndResultsStartCleared) {
  settings_.Priority[0] = "TO";
  // Stored without the parser, which would turn "Kill" into "KILL" and leave the caseless
  // comparison untested.
  settings_.ToRules.push_back({"SYSOP", "Kill"});
  MatchResult result;
  MatchRules(To("SYSOP"), settings_, log_, result);
  EXPECT_TRUE(result.KillOnly);
  EXPECT_EQ(result.CurrentDestination, "Kill");

  // Nothing matches: the flags drop, the destination stays as it was.
  MatchRules(To("SOMEONE"), settings_, log_, result);
  EXPECT_FALSE(result.Matched);
  EXPECT_FALSE(result.KillOnly);
  // Since an old destination can remain, a caller has to look at Matched before using it.
  EXPECT_EQ(result.CurrentDestination, "Kill");
  EXPECT_EQ(console_.Text(), "");
}

TEST_F(MatchRulesTest, OnlyTheWordKillKills) {
  settings_.Priority[0] = "TO";
  // The word must agree in full, neither longer nor shorter nor inside another. The byte 0xCB
  // differs from "K" (0x4B) only in its top bit, so a comparison that ignored that bit would fail
  // here.
  const struct {
    const char* destination;
    bool kill;
  } cases[] = {{"KILL", true}, {"kill", true}, {"kIlL", true}, {"KILLS", false}, {"KIL", false},
               {"MKILL", false}, {"K1LL", false}, {"\xCB" "ILL", false}};
  for (const auto& c : cases) {
    settings_.ToRules = {{"SYSOP", c.destination}};
    MatchResult result;
    MatchRules(To("SYSOP"), settings_, log_, result);
    EXPECT_TRUE(result.Matched) << c.destination;
    EXPECT_EQ(result.KillOnly, c.kill) << c.destination;
  }
}

TEST_F(MatchRulesTest, FoundTextQuotesTheWholeSubject) {
  settings_.Priority[0] = "SUBJ";
  // With 24 characters before the subject and a closing quote, the text is 24 + 72 + 1 = 97
  // characters long and must not be cut.
  const std::string subject(72, 'S');
  settings_.SubjRules = {{subject, "Mout"}};
  MatchResult result;
  ScannedHeader header;
  header.Subject = subject;
  MatchRules(header, settings_, log_, result);
  ASSERT_TRUE(result.Matched);
  EXPECT_EQ(result.FoundText, "Found mail with subj - `" + subject + "`");
}

}  // namespace
}  // namespace qv
