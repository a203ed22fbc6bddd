// Failing writes: every write, seek, truncate and sync of a run's disk files
// (and every sync of a directory) in turn fails as on a full disk (through
// qv_fault_relay). The run must then
// either finish the move or end with its error, nothing may be lost or left
// damaged, and an undisturbed second run must finish the move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/reliability/known_findings.h"
#include "tests/reliability/pair_param.h"
#include "tests/reliability/relay_process.h"
#include "tests/reliability/scenario.h"
#include "tests/support/temp_dir.h"

namespace qv::test {
namespace {

using FailingWritesTest = PairTest;

// One counted operation of the undisturbed run.
struct Operation {
  char Op;           // w, s, t or y
  std::string File;  // as the relay named it
};

std::vector<Operation> ReadTrace(const std::string& path) {
  std::vector<Operation> operations;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    long number = 0;
    Operation operation{};
    fields >> number >> operation.Op;
    std::getline(fields >> std::ws, operation.File);
    operations.push_back(operation);
  }
  return operations;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool StartsWithAny(const std::string& file, const std::vector<std::string>& prefixes) {
  const std::string name = Lower(file);
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](const std::string& prefix) { return name.rfind(prefix, 0) == 0; });
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether file is the inbox's lastread file: "lastread" of a *.MSG
// directory, the .sql of a Squish area, the .jlr of a JAM area.
bool IsLastReadFile(const std::string& file) {
  const std::string name = Lower(file);
  return EndsWith(name, "/lastread") || EndsWith(name, ".sql") || EndsWith(name, ".jlr");
}

// How a run with one failed operation must end. A failure in a destination
// is the transfer's error; a failed write of the inbox's lastread file is the
// run-time error report (a run-time error number as exit code); any other
// failure in the inbox may end the run with an error or let it go on past
// the message it struck, which the state checks then judge.
std::string WrongEnd(const ProcessEnd& end, const std::string& console, bool in_destination,
                     bool lastread_write) {
  if (!end.Exited) return "ended by signal " + std::to_string(end.Signal);
  if (in_destination) {
    const bool transfer_error = Contains(console, "Error: Cannot write message. Wadda fuck?!") ||
                                Contains(console, "Error: Cannot create message: ") ||
                                Contains(console, "Error: unable to open destination messagebase - ");
    if (end.Code != 255 || !transfer_error) return "exit " + std::to_string(end.Code) + ", not the transfer's error";
  } else if (lastread_write) {
    if (end.Code == 0 || end.Code == 255) return "exit " + std::to_string(end.Code) + ", not a run-time error";
  }
  return {};
}

TEST_P(FailingWritesTest, EachWriteSeekTruncateAndSyncFailsInTurn) {
  const FormatPair pair = GetParam();
  const unsigned long seed = HarnessSeed("failing writes");
  Scenario scenario(pair, static_cast<int>(EnvCount("QV_RELIAB_SWEEP_MESSAGES", 6)), seed);

  TempDir reference;
  scenario.Prepare(reference.path());
  const std::string trace = reference.Join("trace.txt");
  const Findings problems = scenario.RunReference(reference.path(), kFaultRelay, {"none", "wsty", "0", trace});
  ASSERT_TRUE(problems.empty()) << problems;
  const std::vector<Operation> operations = ReadTrace(trace);
  ASSERT_FALSE(operations.empty());

  std::map<std::string, int> swept;  // "destination w" -> points
  for (std::size_t k = 1; k <= operations.size(); ++k) {
    const Operation& operation = operations[k - 1];
    const bool in_destination = StartsWithAny(operation.File, scenario.DestPrefixes());
    const bool lastread_write = operation.Op != 's' && !in_destination && IsLastReadFile(operation.File);
    const std::string side = std::string(in_destination ? "destination " : "inbox ") + operation.Op;
    ++swept[side];
    const std::string point = "seed " + std::to_string(seed) + ", failed operation " + std::to_string(k) + " (" +
                              operation.Op + " " + operation.File + ")";

    TempDir dir;
    scenario.Prepare(dir.path());
    const ProcessEnd end = RunProgram(kFaultRelay, {"fail", "wsty", std::to_string(k), "-", "relay.cfg"},
                                      dir.path(), dir.Join("console.txt"));
    const std::string console = ConsoleOf(dir.Join("console.txt"));
    // Whatever the run did not reach, or passed by, may still be in the inbox.
    Findings findings = scenario.Check(dir.path(), 1, Moved::kAny);
    // A destination failure that the run passes with 0 must have harmed
    // nothing: a header rewritten as the area closes, which the next open
    // repairs.
    const bool harmless = in_destination && end.Exited && end.Code == 0 &&
                          scenario.Check(dir.path(), 0, Moved::kAll).empty();
    if (const std::string wrong = WrongEnd(end, console, in_destination, lastread_write);
        !wrong.empty() && !harmless) {
      findings.push_back({Finding::kWrongEnd, wrong + (in_destination ? " (destination)" : " (inbox)")});
    }
    const Findings unexpected = Unexpected(findings, "failing-writes", pair, side);
    EXPECT_TRUE(unexpected.empty()) << point << ":\n" << unexpected << "console:\n" << console << "log:\n" << LogOf(dir.path());

    // The next run, with nothing failing, repairs what it must and moves the
    // rest; only a message whose kill failed stays, copied, where it was.
    const ProcessEnd second = RunProgram(kRelay, {"relay.cfg"}, dir.path(), dir.Join("console2.txt"));
    Findings after = scenario.CheckStructure(dir.path());
    const Findings contents = scenario.Check(dir.path(), 1, in_destination ? Moved::kAll : Moved::kUnlessCopied);
    after.insert(after.end(), contents.begin(), contents.end());
    if (!second.Exited || second.Code != 0) {
      after.push_back({Finding::kWrongEnd, "second run exit " + std::to_string(second.Code) + ": " +
                                               ConsoleOf(dir.Join("console2.txt"))});
    }
    const Findings unexpected_after = Unexpected(after, "failing-writes", pair, side);
    EXPECT_TRUE(unexpected_after.empty()) << point << ", after the second run:\n" << unexpected_after << "log:\n" << LogOf(dir.path());
  }
  std::printf("failing writes %s: %zu fault points:", PairName(pair).c_str(), operations.size());
  for (const auto& [where, count] : swept) std::printf(" %s %d;", where.c_str(), count);
  std::printf("\n");
  PrintKnownFindings();
}

// The lines of the run's log file (found in any letter case) that report a kill.
int KillLines(const std::string& folder) {
  std::string log;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (Lower(entry.path().filename().string()) == "relay.log") log = ReadText(entry.path().string());
  }
  int count = 0;
  std::istringstream lines(log);
  const std::string text = " QV 1.08b4 moving or kill message";
  for (std::string line; std::getline(lines, line);) {
    count += line.rfind("- ", 0) == 0 && line.size() >= text.size() &&
             line.compare(line.size() - text.size(), text.size(), text) == 0;
  }
  return count;
}

// The operations that no file object sees: each unlink and each write of
// the last-MSGID file fails in turn. A failed kill (an unlink in the inbox)
// leaves its message in place without a kill line, ends the scan of the inbox
// with an error line and the run with exit code 5; a failed unlink of a *.MSG copy's temporary name after the copy got its
// final name changes nothing else; a failed last-MSGID write ends with the
// run-time error report.
TEST_P(FailingWritesTest, EachUnlinkAndLastMsgIdWriteFailsInTurn) {
  const FormatPair pair = GetParam();
  const unsigned long seed = HarnessSeed("failing kills and last-MSGID writes");
  Scenario scenario(pair, static_cast<int>(EnvCount("QV_RELIAB_SWEEP_MESSAGES", 6)), seed);

  TempDir reference;
  scenario.Prepare(reference.path());
  const std::string trace = reference.Join("trace.txt");
  const Findings problems = scenario.RunReference(reference.path(), kFaultRelay, {"none", "ui", "0", trace});
  ASSERT_TRUE(problems.empty()) << problems;
  const std::vector<Operation> operations = ReadTrace(trace);
  const int moved = KillLines(reference.path());
  ASSERT_GT(moved, 0);

  std::map<std::string, int> swept;
  for (std::size_t k = 1; k <= operations.size(); ++k) {
    const Operation& operation = operations[k - 1];
    const bool in_destination = StartsWithAny(operation.File, scenario.DestPrefixes());
    const bool kill = operation.Op == 'u' && !in_destination;
    const std::string side = std::string(in_destination ? "destination " : "inbox ") + operation.Op;
    ++swept[kill ? "kills" : operation.Op == 'u' ? "unlinks of temporary names" : "last-MSGID writes"];
    const std::string point = "seed " + std::to_string(seed) + ", failed operation " + std::to_string(k) + " (" +
                              operation.Op + " " + operation.File + ")";
    TempDir dir;
    scenario.Prepare(dir.path());
    const ProcessEnd end = RunProgram(kFaultRelay, {"fail", "ui", std::to_string(k), "-", "relay.cfg"},
                                      dir.path(), dir.Join("console.txt"));
    const std::string console = ConsoleOf(dir.Join("console.txt"));
    Findings findings;
    if (kill) {
      // A failed kill: the copy is made, the original stays, one message in
      // two places; the scan stops there, with the error on the console.
      findings = scenario.Check(dir.path(), 1, Moved::kAny);
      if (!end.Exited || end.Code != 5 || !Contains(console, "Error: unable to kill message ")) {
        findings.push_back({Finding::kWrongEnd, "exit " + std::to_string(end.Code) + ", not the kill's error 5"});
      }
      if (KillLines(dir.path()) >= moved) findings.push_back({Finding::kWrongEnd, "a kill line for the failed kill"});
    } else if (operation.Op == 'u') {
      // A failed unlink of a temporary name: nothing is amiss.
      findings = scenario.Check(dir.path(), 0, Moved::kAll);
      if (!end.Exited || end.Code != 0) findings.push_back({Finding::kWrongEnd, "a failed unlink ended the run"});
      if (KillLines(dir.path()) != moved) {
        findings.push_back({Finding::kWrongEnd, "kill lines do not match the kills done"});
      }
    } else {
      findings = scenario.Check(dir.path(), 0, Moved::kAll);
      if (!end.Exited || end.Code != 101 || !Contains(console, "Error number 101")) {
        findings.push_back({Finding::kWrongEnd, "exit " + std::to_string(end.Code) + ", not the report of error 101"});
      }
    }
    const Findings unexpected = Unexpected(findings, "failing-writes", pair, side);
    EXPECT_TRUE(unexpected.empty()) << point << ":\n" << unexpected << "console:\n" << console << "log:\n" << LogOf(dir.path());

    // A message whose kill failed counts as one that stayed: the resume state
    // remembers it, and the next run need not scan it again.
    const ProcessEnd second = RunProgram(kRelay, {"relay.cfg"}, dir.path(), dir.Join("console2.txt"));
    Findings after = scenario.Check(dir.path(), kill ? 1 : 0, kill ? Moved::kUnlessCopied : Moved::kAll);
    if (!second.Exited || second.Code != 0) after.push_back({Finding::kWrongEnd, "second run failed"});
    const Findings unexpected_after = Unexpected(after, "failing-writes", pair, side);
    EXPECT_TRUE(unexpected_after.empty()) << point << ", after the second run:\n" << unexpected_after << "log:\n" << LogOf(dir.path());
  }
  std::printf("failing unlinks and last-MSGID writes %s: %zu fault points:", PairName(pair).c_str(),
              operations.size());
  for (const auto& [what, count] : swept) std::printf(" %s %d;", what.c_str(), count);
  std::printf("\n");
  PrintKnownFindings();
}

INSTANTIATE_TEST_SUITE_P(Pairs, FailingWritesTest, testing::ValuesIn(AllFormatPairs()), PairParamName);

}  // namespace
}  // namespace qv::test
