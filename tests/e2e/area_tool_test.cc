// qv_area list, show and post, and its usage, run as the real binary on
// areas of every format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/area_formats.h"
#include "tests/e2e/area_tool_run.h"
#include "tests/e2e/msg_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_snapshot.h"

namespace qv::test {
namespace {

// Gives a test a directory of its own for one format, with no area in it until the test writes or
// posts one. The tool runs inside dir_, which is why Typed gives a relative name such as "Sarea"
// while Path gives the place for the fixture code.
class AreaToolTest : public testing::TestWithParam<AreaFormat> {
 protected:
  // The area "area" of the format, as the command line names it.
  std::string Typed() const { return std::string(1, GetParam().Letter) + "area"; }
  std::string Path() const { return dir_.Join("area"); }
  ToolRun Run(const std::vector<std::string>& args, const std::string& input = "") const {
    return RunAreaTool(dir_.path(), args, input);
  }

  TempDir dir_;
};

// The first message keeps the default route, listed as 2:5030/9 to 2:5030/7. The second replaces
// it: net and node of the origin, then of the destination, so 2:5020/1 to 2:5030/7. The tests
// below expect these addresses.
std::vector<NetMessage> TwoMessages() {
  NetMessage first = Net("Sysop", "0000abcd", "John Doe");
  first.Subject = "Hello there";
  NetMessage second = Net("Mary Jones", "0000abce", "Bob Brown");
  second.Subject = "Uptime";
  second.Path = Route{5020, 1, 5030, 7};
  return {first, second};
}

TEST_P(AreaToolTest, ListGivesALinePerMessageAndChangesNothing) {
  WriteArea(GetParam(), Path(), TwoMessages());
  const TreeSnapshot before = TreeSnapshot::Of(dir_.path());

  const ToolRun text = Run({"list", "-u", "1", Typed()});
  EXPECT_EQ(text.ExitCode, 0) << text.Err;
  EXPECT_EQ(text.Err, "");
  const std::vector<std::string> lines = text.OutLines();
  // A heading, two messages and the lastread line that -u asks for make 4. The JSON run below has
  // no -u and prints no heading, so it gives 2 lines.
  ASSERT_EQ(lines.size(), 4u) << text.Out;
  EXPECT_EQ(lines[0], "-- " + Typed() + ": 2 message(s)");
  // The line is matched in parts, which leaves open what stands between the number and the names.
  EXPECT_NE(lines[1].find("#1  "), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("John Doe (2:5030/9) -> Sysop (2:5030/7)  \"Hello there\""), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("Bob Brown (2:5020/1) -> Mary Jones (2:5030/7)  \"Uptime\""), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], "lastread of user 1: 0");

  const ToolRun json = Run({"list", "--json", Typed()});
  EXPECT_EQ(json.ExitCode, 0);
  const std::vector<std::string> objects = json.OutLines();
  ASSERT_EQ(objects.size(), 2u) << json.Out;
  const std::string& object = objects[1];
  EXPECT_EQ(object.front(), '{');
  EXPECT_EQ(object.back(), '}');
  // Members are looked up one by one, so neither their order nor further members matter.
  for (const std::string& member : {"\"area\":\"" + Typed() + "\"", std::string("\"number\":2"),
                                   std::string("\"from\":\"Bob Brown\""), std::string("\"orig\":\"2:5020/1\""),
                                   std::string("\"dest\":\"2:5030/7\""), std::string("\"subject\":\"Uptime\"")}) {
    EXPECT_NE(object.find(member), std::string::npos) << member << " in " << object;
  }
  EXPECT_TRUE(before == TreeSnapshot::Of(dir_.path()));
}

TEST_P(AreaToolTest, ShowGivesTheHeaderAndTheWholeTextWithKludgesAsCaretA) {
  std::vector<NetMessage> messages = TwoMessages();
  WriteArea(GetParam(), Path(), messages);
  const ToolRun run = Run({"show", Typed(), "2"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_TRUE(HasLineWith(run.Out, "From:       Bob Brown (2:5020/1)")) << run.Out;
  EXPECT_TRUE(HasLineWith(run.Out, "To:         Mary Jones (2:5030/7)"));
  EXPECT_TRUE(HasLineWith(run.Out, "Subject:    Uptime"));
  EXPECT_TRUE(HasLineWith(run.Out, "^AMSGID: 2:5020/1 0000abce")) << run.Out;
  EXPECT_TRUE(HasLineWith(run.Out, "Hello, Mary Jones!"));
  EXPECT_EQ(run.Out.find('\x01'), std::string::npos);

  // The area holds only numbers 1 and 2. A well-formed command for a message that is not there is
  // a failure with exit 1, not wrong usage with exit 2.
  const ToolRun missing = Run({"show", Typed(), "7"});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_EQ(missing.Err, "qv_area: " + Typed() + ": no message #7\n");
}

TEST_P(AreaToolTest, PostStoresANetmailThatTheAreaCodeOfAnotherReaderFinds) {
  const std::string body = "First line\nSecond line with \x1b escape\n";
  // No area exists yet: post creates it, and its first message gets number 1. The lower-case pvt
  // is accepted and comes back as Pvt below.
  const ToolRun run = Run({"post", Typed(), "--from", "Test Robot", "--to", "Sysop", "--subject", "Ping",
                           "--orig", "2:5020/1.3", "--dest", "2:5030/7", "--attr", "pvt,Local"},
                          body);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, "posted #1 to " + Typed() + "\n");
  // Read back from the bytes on disk by the tests' own reader.
  const std::vector<AreaMessage> stored = ReadArea(GetParam(), Path());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].From, "Test Robot");
  EXPECT_EQ(stored[0].To, "Sysop");
  EXPECT_EQ(stored[0].Subject, "Ping");
  // The line feeds of the input are stored as CR, while the escape byte is stored unchanged; show
  // is what turns it into ^[.
  EXPECT_EQ(stored[0].Body, "First line\rSecond line with \x1b escape\r");
  // A new serial after the origin address.
  ASSERT_EQ(stored[0].MsgId.size(), std::string("2:5020/1.3 ").size() + 8) << stored[0].MsgId;
  // The serial cannot be known beforehand, so only the shape is tested: 11 characters up to and
  // including the blank, then 8 of serial, 19 in total.
  EXPECT_EQ(stored[0].MsgId.rfind("2:5020/1.3 ", 0), 0u);

  // Shown back through the area code: the point address, the attributes,
  // the escape byte made visible.
  const ToolRun shown = Run({"show", Typed(), "1"});
  EXPECT_TRUE(HasLineWith(shown.Out, "From:       Test Robot (2:5020/1.3)")) << shown.Out;
  EXPECT_TRUE(HasLineWith(shown.Out, "Attributes: Pvt Local")) << shown.Out;
  EXPECT_TRUE(HasLineWith(shown.Out, "Second line with ^[ escape"));
  EXPECT_EQ(RunAreaTool(dir_.path(), {"check", Typed()}).ExitCode, 0);
}

// The format's name becomes the end of the test name, so a failure tells which format it concerns.
// These names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Formats, AreaToolTest, testing::ValuesIn(AllAreaFormats()),
                         [](const testing::TestParamInfo<AreaFormat>& format) { return std::string(format.param.Name); });

TEST(AreaToolUsageTest, WrongUsageIsExitTwoAndFailuresExitOneWithPrefixedErrors) {
  const TempDir dir;
  // Only a *.MSG area is written. The usage cases thus name an area that exists, while Sarea, with
  // the same path, is still no area.
  WriteArea(kMsgFormat, dir.Join("area"), TwoMessages());
  const std::vector<std::string> post = {"post", "Marea", "--from", "a", "--to", "b", "--subject", "c", "--orig",
                                         "2:5020/1", "--dest", "2:5020/2"};
  // Puts options behind a complete post command. In the case with 36 characters --from therefore
  // appears twice, and the expected error is about the second value. The lambda refers to post, so
  // it must not outlive it.
  const auto with = [&post](std::vector<std::string> extra) {
    std::vector<std::string> args = post;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  // Exit 2 stands for a command line that is wrong in itself, exit 1 for a well-formed one whose
  // area or configuration file does not exist.
  const struct {
    std::vector<std::string> args;
    int exit_code;
    std::string error;  // the first line of standard error
  } cases[] = {
      {{}, 2, "qv_area: no command given; \"qv_area --help\" lists them"},
      {{"frob"}, 2, "qv_area: unknown command frob; \"qv_area --help\" lists them"},
      {{"list"}, 2, "qv_area: list: no AREA given"},
      {{"list", "--bogus", "Marea"}, 2, "qv_area: list: unknown option --bogus"},
      {{"list", "-u"}, 2, "qv_area: list: option -u needs a value"},
      {{"list", "-u", "x", "Marea"}, 2, "qv_area: list: -u takes a user number from 0 to 65535"},
      {{"list", "Xarea"}, 2,
       "qv_area: list: Xarea: not an area (a letter M, F or * for *.MSG, S for Squish, J for JAM, then the path)"},
      {{"show", "Marea", "one"}, 2, "qv_area: show: one is no message number"},
      {{"check"}, 2, "qv_area: check: no AREA given"},
      {{"post", "Marea", "--from", "a"}, 2, "qv_area: post: --to is needed"},
      {with({"--attr", "Pvt,Bogus"}), 2, "qv_area: post: --attr: unknown attribute Bogus"},
      {{"post", "Marea", "--from", "a", "--to", "b", "--subject", "c", "--orig", "nowhere", "--dest", "2:5020/2"}, 2,
       "qv_area: post: --orig: not an address (zone:net/node[.point]): nowhere"},
      {with({"--from", std::string(36, 'x')}), 2, "qv_area: post: --from takes at most 35 characters"},
      {{"dryrun"}, 2, "qv_area: dryrun: exactly one CONFIG is needed"},
      {{"list", "Mnothing"}, 1, "qv_area: Mnothing: no such area"},
      {{"show", "Sarea", "1"}, 1, "qv_area: Sarea: no such area"},
      {{"dryrun", "none.cfg"}, 1, "qv_area: none.cfg: no such configuration file"},
  };
  for (const auto& c : cases) {
    const ToolRun run = RunAreaTool(dir.path(), c.args);
    std::string trace;
    for (const std::string& arg : c.args) trace += arg + " ";
    EXPECT_EQ(run.ExitCode, c.exit_code) << trace;
    // Only the first line is compared, so more text may follow it. Without a line end find gives
    // npos, and substr then takes the whole text.
    EXPECT_EQ(run.Err.substr(0, run.Err.find('\n')), c.error) << trace;
    EXPECT_EQ(run.Out, "") << trace;
  }
}

TEST(AreaToolUsageTest, HelpOnTheProgramAndOnEveryCommand) {
  const TempDir dir;
  const ToolRun program = RunAreaTool(dir.path(), {"--help"});
  EXPECT_EQ(program.ExitCode, 0);
  for (const char* command : {"list", "show", "check", "post", "dryrun"}) {
    // The two blanks in front look for the command as an entry of the list, not as a word within a
    // sentence.
    EXPECT_TRUE(HasLineWith(program.Out, std::string("  ") + command)) << command;
    const ToolRun help = RunAreaTool(dir.path(), {command, "--help"});
    EXPECT_EQ(help.ExitCode, 0) << command;
    // Position 0 makes the usage line the very start of the output. Help that was asked for is a
    // result, so it goes to standard output and standard error stays empty.
    EXPECT_EQ(help.Out.rfind(std::string("usage: qv_area ") + command, 0), 0u) << help.Out;
    EXPECT_EQ(help.Err, "");
  }
}

}  // namespace
}  // namespace qv::test
