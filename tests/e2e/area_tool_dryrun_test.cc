// qv_area dryrun on an inbox of each format: what it says of the
// configuration and of every message, that it writes nothing at all, and
// that the run after it does exactly what it said.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/area_formats.h"
#include "tests/e2e/area_tool_run.h"
#include "tests/e2e/msg_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_snapshot.h"

namespace qv::test {
namespace {

// The configuration after its NETMAIL line: a rule of every kind, and lines
// the reader ignores, one of each kind that leaves the run going.
const char* const kRules =
    "MOVE yes\n"
    "USELASTREAD yes\n"
    "USERNUMBER 1\n"
    "PRIORITY NOT_TOUCH TO FROM SUBJ TOADDR FROMADDR\n"
    "NOT_TOUCH Private Person\n"
    "TO Sysop, Jsysop\n"
    "FROM AreaFix, kill\n"
    "SUBJ *uptime*, Mreports\n"
    "TOADDR 2:5020/*.*, Snet5020\n"
    "FROMADDR 2:5040/1, Mfrom5040\n"
    "FORM Robot, kill\n"
    "TO Bob Mbob\n"
    "TO Alice, Qalice\n"
    "TOADDR 2:5060/*, Mnever\n"
    " SUBJ test, Mtest\n"
    "\xEF\xBB\xBF; the start of a second file pasted in\n";

std::string Config(char letter) {
  // A byte order mark before the first line, as some editors write it: the
  // reader skips it. One further down hides a line.
  return "\xEF\xBB\xBF; test configuration\nNETMAIL " + std::string(1, letter) + "inbox\n" + kRules;
}

std::vector<NetMessage> Inbox() {
  NetMessage to_sysop = Net("Sysop", "00000001");
  NetMessage robot = Net("Alex Smith", "00000002", "AreaFix");
  NetMessage report = Net("Mary Jones", "00000003");
  report.Subject = "Weekly uptime";
  NetMessage to_point = Net("Pete Point", "00000004");
  to_point.Path = Route{5030, 9, 5020, 100};
  NetMessage protected_mail = Net("Private Person", "00000005");
  protected_mail.Path = Route{5030, 9, 5020, 1};
  NetMessage from_5040 = Net("Carol", "00000006");
  from_5040.Path = Route{5040, 1, 5030, 7};
  NetMessage nobody = Net("Nobody Known", "00000007");
  return {to_sysop, robot, report, to_point, protected_mail, from_5040, nobody};
}

// The value of a member of a JSON line as the dry run writes it: a text
// without escapes, or a number.
std::string Member(const std::string& line, const std::string& key) {
  const std::string name = "\"" + key + "\":";
  const std::size_t at = line.find(name);
  if (at == std::string::npos) return "";
  const std::size_t start = at + name.size();
  if (line[start] == '"') return line.substr(start + 1, line.find('"', start + 1) - start - 1);
  return line.substr(start, line.find_first_of(",}", start) - start);
}

std::vector<std::string> OfType(const ToolRun& run, const std::string& type) {
  std::vector<std::string> lines;
  for (const std::string& line : run.OutLines()) {
    if (Member(line, "type") == type) lines.push_back(line);
  }
  return lines;
}

AreaFormat FormatOf(char letter) {
  for (const AreaFormat& format : AllAreaFormats()) {
    if (format.Letter == letter) return format;
  }
  return kMsgFormat;
}

std::multiset<std::string> Recipients(const std::vector<AreaMessage>& messages) {
  std::multiset<std::string> names;
  for (const AreaMessage& message : messages) names.insert(message.To);
  return names;
}

class DryRunTest : public testing::TestWithParam<AreaFormat> {
 protected:
  void SetUp() override {
    WriteArea(GetParam(), dir_.Join("inbox"), Inbox());
    WriteText(dir_.Join("relay.cfg"), Config(GetParam().Letter) + "LOG relay.log\n");
  }
  std::string Typed() const { return std::string(1, GetParam().Letter) + "inbox"; }

  TempDir dir_;
};

TEST_P(DryRunTest, SaysWhatTheReaderIgnoredAndWhatEachMessageGets) {
  const ToolRun run = RunAreaTool(dir_.path(), {"dryrun", "relay.cfg"});
  EXPECT_EQ(run.ExitCode, 1) << run.Err;  // lines were ignored
  EXPECT_EQ(run.Err, "");
  const std::vector<std::string> expected = {
      "relay.cfg:13: unknown keyword FORM: ignored: \"FORM Robot, kill\"",
      "relay.cfg:14: no comma before a destination: a message this rule selects stops the run: \"TO Bob Mbob\"",
      "relay.cfg:15: unknown area letter Q in the destination QALICE (M, F or * *.MSG, S Squish, J JAM): "
      "a message this rule selects stops the run: \"TO Alice, Qalice\"",
      "relay.cfg:16: the address pattern 2:5060/* gives no point: the rule never matches "
      "(2:5020/*.* is every node and point of net 2:5020): \"TOADDR 2:5060/*, Mnever\"",
      "relay.cfg:17: begins with a blank: ignored (a keyword must start the line): \" SUBJ test, Mtest\"",
      "relay.cfg:18: begins with a byte order mark: the keyword is not seen and the line is ignored: "
      "\"\xEF\xBB\xBF\"",
      "destination Jsysop: does not exist yet: the first copy creates it",
      "destination Mreports: does not exist yet: the first copy creates it",
      "destination Snet5020: does not exist yet: the first copy creates it",
      "destination Mnever: does not exist yet: the first copy creates it",
      "destination Mfrom5040: does not exist yet: the first copy creates it",
      "relay.cfg: the log relay.log is not written by a dry run",
      "inbox " + Typed() + ": 7 message(s)",
      "  store lastread msgnumber = 0, then scan all messages",
      "  #1 Nobody -> Sysop \"Nothing\": Found mail to `SYSOP`: move to Jsysop",
      "  #2 AreaFix -> Alex Smith \"Nothing\": Found mail from `AREAFIX`: kill",
      "  #3 Nobody -> Mary Jones \"Weekly uptime\": Found mail with subj - `*UPTIME*`: move to Mreports",
      "  #4 Nobody -> Pete Point \"Nothing\": Found mail to address `2:5020/*.*`: move to Snet5020",
      "  #5 Nobody -> Private Person \"Nothing\": stays: a NOT_TOUCH name",
      "  #6 Nobody -> Carol \"Nothing\": Found mail from address `2:5040/1`: move to Mfrom5040",
      "  #7 Nobody -> Nobody Known \"Nothing\": stays: no rule matches",
  };
  const std::vector<std::string> lines = run.OutLines();
  ASSERT_GE(lines.size(), expected.size() + 2) << run.Out;
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
  // The last message that stays, by its MSGID serial.
  EXPECT_EQ(lines[expected.size()], "  resume state: lastread 7, msgid \"00000007\"");
  EXPECT_EQ(lines[expected.size() + 1], "  5 message(s) founded");
}

TEST_P(DryRunTest, WritesNothingAndTheRunDoesWhatItSaid) {
  const TreeSnapshot before = TreeSnapshot::Of(dir_.path());
  const ToolRun plan = RunAreaTool(dir_.path(), {"dryrun", "--json", "relay.cfg"});
  ASSERT_EQ(plan.ExitCode, 1) << plan.Err;
  EXPECT_TRUE(before == TreeSnapshot::Of(dir_.path())) << "before:\n"
                                                       << before.Describe() << "after:\n"
                                                       << TreeSnapshot::Of(dir_.path()).Describe();

  const RelayRun run = RunRelayIn(dir_.path(), Config(GetParam().Letter));
  ASSERT_EQ(run.ExitCode, 0);

  // Each message is where the plan put it.
  std::multiset<std::string> staying;
  std::map<std::string, std::multiset<std::string>> copied;  // destination -> recipients
  std::vector<std::string> found_texts;
  for (const std::string& line : OfType(plan, "message")) {
    const std::string action = Member(line, "action");
    if (action == "stays" || action == "copy") staying.insert(Member(line, "to"));
    if (action == "copy" || action == "move") copied[Member(line, "destination")].insert(Member(line, "to"));
    if (action != "stays") found_texts.push_back(Member(line, "why"));
  }
  ASSERT_EQ(OfType(plan, "message").size(), 7u) << plan.Out;
  EXPECT_EQ(Recipients(ReadArea(GetParam(), dir_.Join("inbox"))), staying);
  for (const auto& [destination, recipients] : copied) {
    EXPECT_EQ(Recipients(ReadArea(FormatOf(destination[0]), dir_.Join(destination.substr(1)))), recipients)
        << destination;
  }
  // The log found the same mail, by the same rules, in the same order.
  std::vector<std::string> logged;
  for (const std::string& line : run.Log) {
    if (line.rfind("\xF9 QV 1.08b4 ", 0) == 0) logged.push_back(line.substr(std::string("\xF9 QV 1.08b4 ").size()));
  }
  EXPECT_EQ(logged, found_texts);
  EXPECT_TRUE(std::find(run.Console.begin(), run.Console.end(),
                        Member(OfType(plan, "found").at(0), "count") + " message(s) founded") != run.Console.end());

  // The resume state is the one the plan gave.
  const std::vector<std::string> state = OfType(plan, "state");
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(ReadText(PathIgnoringCase(dir_.path(), "inbox/msgid")), Member(state[0], "msgid"));
  const ToolRun lastread = RunAreaTool(dir_.path(), {"list", "--json", "-u", "1", Typed()});
  EXPECT_EQ(Member(lastread.OutLines().back(), "lastread"), Member(state[0], "lastread")) << lastread.Out;

  // Planned again: what stayed is before the resume point now, and the next
  // run reports what the plan says (a JAM inbox scans the empty rest of
  // its numbers, the others have nothing to scan).
  const ToolRun again = RunAreaTool(dir_.path(), {"dryrun", "--json", "relay.cfg"});
  const std::vector<std::string> messages = OfType(again, "message");
  ASSERT_EQ(messages.size(), 2u) << again.Out;
  for (const std::string& line : messages) EXPECT_EQ(Member(line, "why"), "before the resume point") << line;
  const bool nothing = Member(OfType(again, "state").at(0), "written") == "false";
  const RelayRun second = RunRelayIn(dir_.path(), Config(GetParam().Letter));
  EXPECT_TRUE(std::find(second.Console.begin(), second.Console.end(),
                        nothing ? "Nothing to scan !" : "0 message(s) founded") != second.Console.end())
      << again.Out;
}

INSTANTIATE_TEST_SUITE_P(Formats, DryRunTest, testing::ValuesIn(AllAreaFormats()),
                         [](const testing::TestParamInfo<AreaFormat>& format) { return std::string(format.param.Name); });

TEST(DryRunStopTest, ASettingThatStopsTheRunAndAnInboxThatDoesNotOpen) {
  const TempDir dir;
  WriteText(dir.Join("none.cfg"), "NETMAIL Mnetmail\n");
  const ToolRun no_priority = RunAreaTool(dir.path(), {"dryrun", "none.cfg"});
  EXPECT_EQ(no_priority.ExitCode, 1);
  EXPECT_EQ(no_priority.Out, "the run would stop here: Error: Please set priority.\n");

  WriteText(dir.Join("missing.cfg"), "NETMAIL Mnetmail\nPRIORITY TO\nTO Sysop, Msysop\n");
  const TreeSnapshot before = TreeSnapshot::Of(dir.path());
  const ToolRun missing = RunAreaTool(dir.path(), {"dryrun", "missing.cfg"});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_TRUE(HasLineWith(missing.Out, "  the run would stop here: Error: unable to open messagebase - MNETMAIL"))
      << missing.Out;
  EXPECT_TRUE(HasLineWith(missing.Out, "destination Msysop: does not exist yet: the first copy creates it"));
  EXPECT_TRUE(before == TreeSnapshot::Of(dir.path()));
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// A damaged message in the middle of the inbox: the dry run stops, or passes
// it over, where and as the run does, with the plan up to there first.
TEST(DryRunStopTest, ADamagedMessageIsPassedOverInThePlanAsInTheRun) {
  const TempDir dir;
  WriteArea(kSquishFormat, dir.Join("inbox"),
            {Net("Sysop", "00000001"), Net("Sysop", "00000002"), Net("Other", "00000003")});
  std::vector<std::uint8_t> data = ReadBytes(dir.Join("inbox.sqd"));
  const std::uint32_t second = Le32(data, Le32(data, 104) + 4);  // the first frame's next link
  PutLe32(data, second, 0x12345678);                             // no frame identifier
  WriteBytes(dir.Join("inbox.sqd"), data);
  const std::string config = "NETMAIL Sinbox\nPRIORITY TO\nTO Sysop, Msysop\n";
  WriteText(dir.Join("relay.cfg"), config + "LOG relay.log\n");

  const ToolRun plan = RunAreaTool(dir.path(), {"dryrun", "relay.cfg"});
  const std::vector<std::string> lines = plan.OutLines();
  const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("  #1 Nobody -> Sysop \"Nothing\": Found mail to `SYSOP`: copy to Msysop", 0) == 0;
  });
  ASSERT_NE(first, lines.end()) << plan.Out;

  const RelayRun run = RunRelayIn(dir.path(), config);
  std::string error;
  for (const std::string& line : run.Console) {
    if (line.rfind("Error: ", 0) == 0) error = line;
  }
  // The damaged message is passed over and the run goes on: the plan says
  // so too, every warning of the run a note of the plan.
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_TRUE(error.empty()) << error;
  int warnings = 0;
  for (const std::string& line : run.Console) {
    if (line.rfind("Warning: ", 0) == 0) {
      ++warnings;
      EXPECT_TRUE(HasLineWith(plan.Out, "  " + line)) << plan.Out;
    }
  }
  EXPECT_GT(warnings, 0);
  // Message 1 was copied before the damaged one.
  EXPECT_EQ(ReadArea(kMsgFormat, dir.Join("sysop")).size(), 1u);
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

TEST(DryRunLocalTest, LocalUnsentMailStaysAsTheRunLeavesIt) {
  const TempDir dir;
  MsgMessage local = Netmail("Sysop", "00000001");
  local.Attr = kMsgLocal;
  MsgMessage sent = Netmail("Sysop", "00000002");
  sent.Attr = kMsgLocal | kMsgSent;
  WriteMsgDir(dir.Join("inbox"), {local, sent});
  const std::string config =
      "NETMAIL Minbox\nPRIORITY TO\nTO Sysop, Msysop\nMOVE yes\nDON'T_TOUCH_LOCAL_AND_UNSENT_MAIL yes\n";
  WriteText(dir.Join("relay.cfg"), config);
  const ToolRun plan = RunAreaTool(dir.path(), {"dryrun", "relay.cfg"});
  EXPECT_EQ(plan.ExitCode, 0) << plan.Out;
  EXPECT_TRUE(HasLineWith(plan.Out, "  #1 Nobody -> Sysop \"Nothing\": stays: local unsent mail")) << plan.Out;
  EXPECT_TRUE(HasLineWith(plan.Out, "  #2 Nobody -> Sysop \"Nothing\": Found mail to `SYSOP`: move to Msysop"));
  EXPECT_TRUE(HasLineWith(plan.Out, "  resume state: lastread 1, msgid \"00000001\""));

  ASSERT_EQ(RunRelayIn(dir.path(), config).ExitCode, 0);
  EXPECT_EQ(ReadMsgDir(dir.Join("inbox")).size(), 1u);
  EXPECT_EQ(ReadMsgDir(dir.Join("inbox")).count(1), 1u);
  EXPECT_EQ(ReadMsgDir(dir.Join("sysop")).size(), 1u);
}

}  // namespace
}  // namespace qv::test
