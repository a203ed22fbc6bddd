/*
 * Runs the integrity check that fits each area's format and prints the findings as text or JSON.
 * RunCheck first vets the names, then hands them one by one to AreaChecker, which collects
 * findings for one area at a time and reports them before the next is read.
 */
#include "app/area/area_name.h"
#include "app/area/command.h"
#include "app/area/findings.h"
#include "app/area/json_line.h"

namespace qv::area {

namespace {

// Runs the check of an area's format and writes what it found.
class AreaChecker {
 public:
  AreaChecker(ToolOutput& out, bool json) : out_(out), json_(json) {}

  // True when the area is sound.
  bool Check(const AreaName& name) {
    AreaType type = AreaType::kInvalid;
    ShortString<> bare;
    SplitAreaPath(name.Spelling(), type, bare);
    Findings findings;
    switch (type) {
      case AreaType::kMsgDir:
        CheckMsgDirArea(bare, findings);
        break;
      case AreaType::kSquish:
        CheckSquishArea(bare, findings);
        break;
      case AreaType::kJam:
        CheckJamArea(bare, findings);
        break;
      // Nothing is checked for this type. RunCheck refuses such names before the first Check.
      case AreaType::kInvalid:
        break;
    }
    Report(name, findings);
    return findings.Sound();
  }

 private:
  void Report(const AreaName& name, const Findings& findings) {
    const std::string typed = name.Typed();
    if (findings.Sound()) {
      out_.Line(json_ ? JsonLine().Text("area", typed).Bool("sound", true).Line() : Visible(typed) + ": sound");
      return;
    }
    for (const Finding& finding : findings.List()) {
      if (json_) {
        JsonLine line;
        line.Text("area", typed);
        // Number 0 marks a finding that belongs to no single message: JSON gets null for it, and
        // the text line goes without the "#" part.
        if (finding.Number != 0) {
          line.Number("number", finding.Number);
        } else {
          line.Null("number");
        }
        out_.Line(line.Text("finding", finding.What).Line());
      } else {
        const std::string where = finding.Number != 0 ? "#" + std::to_string(finding.Number) + ": " : "";
        out_.Line(Visible(typed) + ": " + where + Visible(finding.What));
      }
    }
  }

  ToolOutput& out_;
  bool json_;
};

}  // namespace

int RunCheck(const Arguments& arguments, ToolOutput& out) {
  const Command& command = CommandNamed("check");
  if (arguments.Operands().empty()) return UsageError(out, command, "no AREA given");
  // The names are all vetted before an area is read, so a bad third name ends in a usage error and
  // not after two reports.
  for (const std::string& typed : arguments.Operands()) {
    if (const std::string problem = AreaName(typed).Problem(); !problem.empty()) {
      return UsageError(out, command, Visible(problem));
    }
  }
  AreaChecker checker(out, arguments.Has("--json"));
  bool sound = true;
  // Check stands left of the && so that it still runs after an unsound area. The other way round,
  // the first finding would end the checking.
  for (const std::string& typed : arguments.Operands()) sound = checker.Check(AreaName(typed)) && sound;
  return sound ? kExitOk : kExitFinding;
}

}  // namespace qv::area
