/*
 * Works out what a relay run would do with a configuration and reports it. Read() fills the
 * settings and must succeed before Run(), which stops at a problem with the settings as a whole,
 * then looks at rules, destinations and the inboxes in turn. Areas are opened for inspection only.
 * One DryRunReport gathers the output of all the steps, and its findings decide the exit code.
 */
#include <algorithm>
#include <set>

#include "app/area/command.h"
#include "app/area/dry_run_report.h"
#include "app/area/inbox_plan.h"
#include "app/area/plan_log.h"
#include "app/config_reader.h"
#include "app/inbox_scan.h"
#include "app/rules.h"
#include "msgbase/area_open.h"
#include "platform/path.h"
#include "util/strings.h"

namespace qv::area {

namespace {

// Hands what the configuration reader ignored on to the report.
class ConfigFindings : public ConfigDiagnostics {
 public:
  explicit ConfigFindings(DryRunReport& report) : report_(report) {}
  void Ignored(std::int32_t line_number, std::string_view text, std::string_view why) override {
    report_.Ignored(line_number, std::string(text), std::string(why));
  }

 private:
  DryRunReport& report_;
};

// A destination as the rules name it, upper-cased, and as typed.
struct NamedArea {
  ShortString<> Upper;
  ShortString<> Spelling;
};

// Format and full path: two spellings of one area give the same key.
std::string AreaKey(const ShortString<>& typed) {
  AreaType type = AreaType::kInvalid;
  ShortString<> bare;
  SplitAreaPath(typed, type, bare);
  std::string full;
  // A path that cannot be resolved is its own key, so it matches only the same text. Otherwise the
  // format number in front keeps a Squish and a JAM base on the same path apart.
  if (type == AreaType::kInvalid || platform::FullPath(bare.view(), full) != 0) return typed.str();
  return std::to_string(static_cast<int>(type)) + full;
}

// The dry run of one configuration: what the reader ignored, what would stop
// the run or its copies, then the plan of every inbox.
class DryRun {
 public:
  DryRun(ToolOutput& out, bool json, const std::string& config)
      : config_(config), report_(out, json, config), log_(report_) {}

  // False when the configuration cannot be read at all (why says so).
  bool Read(std::string& why) {
    const ShortString<> name(config_);
    if (!FileExists(name)) {
      why = Visible(config_) + ": no such configuration file";
      return false;
    }
    // Declared before the parser that holds a pointer to it, so it is destroyed after the parser.
    ConfigFindings findings(report_);
    ConfigParser parser(settings_, &findings);
    if (const int rc = ReadConfigFile(name, parser); rc != 0) {
      why = Visible(config_) + ": cannot be read (run-time error " + std::to_string(rc) + ")";
      return false;
    }
    overflow_keyword_ = parser.OverflowKeyword();
    return true;
  }

  int Run() {
    // Such a problem ends the run before any inbox, so no rule, destination or inbox is looked at
    // after it.
    if (const ShortString<> problem = SettingsProblem(settings_, overflow_keyword_); !problem.empty()) {
      report_.Stop("", problem.str());
      return kExitFinding;
    }
    UntriedRules();
    Destinations();
    if (!settings_.LogFileName.empty()) {
      report_.Setting("the log " + settings_.LogFileSpelling.str() + " is not written by a dry run", false);
    }
    for (std::size_t i = 0; i < settings_.NetmailInboxes.size(); ++i) {
      // An inbox that does not open ends the loop, and the inboxes after it get no plan, as the
      // run would not reach them.
      if (!PlanInbox(i)) break;
    }
    return report_.AnyFinding() ? kExitFinding : kExitOk;
  }

 private:
  // Rules of a kind that PRIORITY does not name before its first empty word.
  void UntriedRules() {
    const std::pair<const char*, std::size_t> kinds[] = {
        {"NOT_TOUCH", settings_.NotTouchNames.size()}, {"TO", settings_.ToRules.size()},
        {"FROM", settings_.FromRules.size()},          {"SUBJ", settings_.SubjRules.size()},
        {"TOADDR", settings_.ToAddrRules.size()},      {"FROMADDR", settings_.FromAddrRules.size()}};
    for (const auto& [kind, count] : kinds) {
      if (count == 0) continue;
      bool tried = false;
      for (const ShortString<9>& word : settings_.Priority) {
        // The first empty word ends the list, even if names follow. With the words TO, FROM,
        // empty, SUBJ and two SUBJ lines in the settings, SUBJ counts as not named and its two
        // lines are reported.
        if (word.empty()) break;
        tried = tried || word == kind;
      }
      if (!tried) {
        report_.Setting("PRIORITY does not name " + std::string(kind) + ": the " + std::to_string(count) + " " +
                            kind + " line(s) are never tried",
                        true);
      }
    }
  }

  std::vector<NamedArea> DestinationList() const {
    std::vector<NamedArea> list;
    const auto add = [&list](const ShortString<>& upper, const ShortString<>& spelling) {
      // Without a typed spelling the upper-cased name stands in, so Spelling is empty only when
      // both are.
      list.push_back({upper, spelling.empty() ? upper : spelling});
    };
    for (const NameRule& rule : settings_.ToRules) add(rule.Destination, rule.DestinationSpelling);
    for (const NameRule& rule : settings_.FromRules) add(rule.Destination, rule.DestinationSpelling);
    for (const SubjRule& rule : settings_.SubjRules) add(rule.Destination, rule.DestinationSpelling);
    for (const AddressRule& rule : settings_.ToAddrRules) add(rule.Destination, rule.DestinationSpelling);
    for (const AddressRule& rule : settings_.FromAddrRules) add(rule.Destination, rule.DestinationSpelling);
    return list;
  }

  // Every destination a copy would not reach; those a copy would create.
  void Destinations() {
    std::set<std::string> inboxes;
    // These keys and those of the destinations below are both made from the names the relay works
    // with, not from the typed spellings. Mixing the two could give one area two keys where letter
    // case matters in paths.
    for (const ShortString<>& inbox : settings_.NetmailInboxes) inboxes.insert(AreaKey(inbox));
    std::set<std::string> seen;
    for (const NamedArea& area : DestinationList()) {
      AreaType type = AreaType::kInvalid;
      ShortString<> bare;
      SplitAreaPath(area.Spelling, type, bare);
      // No destination, KILL and unknown letters were told with their lines.
      if (UpperCase(area.Upper) == "KILL" || type == AreaType::kInvalid || bare.empty()) continue;
      const std::string key = AreaKey(area.Upper);
      // An area named by several rules is judged once, and reported in the spelling of the first
      // rule in the order of DestinationList.
      if (!seen.insert(key).second) continue;
      const std::string typed = area.Spelling.str();
      // This comes before the attempt to open, since an inbox that opens well would otherwise pass
      // as a usable destination.
      if (inboxes.count(key) != 0) {
        report_.Destination(typed, "inbox", "is an inbox of this run: a copy there is refused and stops the run", true);
        continue;
      }
      AreaRef opened;
      if (OpenMessageArea(opened, area.Upper, area.Spelling, AreaUse::kInspect)) {
        CloseMessageArea(opened);
        continue;
      }
      AreaRef probe;
      bool exists = false;
      // Opening has failed by now, which does not tell a damaged area from a missing one. The
      // probe asks for existence alone: an existing area is a finding, and a missing one is a
      // finding only if it cannot be created either.
      if (NewMessageAreaObject(area.Upper, probe)) {
        probe->SetTypedSpelling(bare);
        exists = probe->AreaExists(bare);
      }
      if (exists) {
        report_.Destination(typed, "fails", "exists but does not open: a message a rule sends there stops the run", true);
      } else if (platform::CanCreate(bare.view())) {
        report_.Destination(typed, "create", "does not exist yet: the first copy creates it", false);
      } else {
        report_.Destination(typed, "fails", "does not exist and cannot be created: a message a rule sends there stops the run",
                            true);
      }
    }
  }

  // False when the run would stop at this inbox.
  bool PlanInbox(std::size_t i) {
    const ShortString<>& upper = settings_.NetmailInboxes[i];
    // The list of spellings may be shorter than the list of inboxes; the upper-cased name then
    // serves for both.
    const ShortString<> spelling = i < settings_.NetmailSpellings.size() ? settings_.NetmailSpellings[i] : upper;
    const std::string typed = spelling.str();
    AreaRef inbox;
    if (!OpenMessageArea(inbox, upper, spelling, AreaUse::kInspect)) {
      // The inbox line is written even here, with a count of 0, so that the indented stop line has
      // its heading.
      report_.Inbox(typed, 0);
      report_.Stop(typed, "unable to open messagebase - " + upper.str());
      return false;
    }
    report_.Inbox(typed, inbox->GetMsgCount());
    InboxPlan plan(typed);
    inbox->SetMailKind(kKindNetmail);
    plan.Survey(*inbox);
    // The log points to the plan only while the inbox is scanned. The plan is local to this call,
    // so the pointer is taken back before the plan goes out of scope, and the next inbox sets its
    // own.
    log_.SetPlan(&plan);
    (void)PlanOpenInbox(inbox, upper, settings_, log_, plan, spelling);
    log_.SetPlan(nullptr);
    // The plan is reported once the scan is over, so its lines follow the inbox line written
    // above.
    plan.Report(report_);
    return true;
  }

  std::string config_;
  DryRunReport report_;
  PlanLog log_;
  RelaySettings settings_;
  const char* overflow_keyword_ = nullptr;
};

}  // namespace

int RunDryRun(const Arguments& arguments, ToolOutput& out) {
  const Command& command = CommandNamed("dryrun");
  if (arguments.Operands().size() != 1) return UsageError(out, command, "exactly one CONFIG is needed");
  DryRun dry_run(out, arguments.Has("--json"), arguments.Operands()[0]);
  std::string why;
  // A missing or unreadable configuration counts as a failure and not as wrong usage, so the
  // command's usage line is not shown.
  if (!dry_run.Read(why)) {
    out.Error(why);
    return kExitFinding;
  }
  return dry_run.Run();
}

}  // namespace qv::area
