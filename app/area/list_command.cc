/*
 * Runs the list command: it checks the options and all operands first, then prints the messages of
 * each area in turn and, with -u, the user's lastread pointer after them. An area or message that
 * does not open is reported as an error and does not end the run; it turns the exit code into
 * kExitFinding.
 */
#include "app/area/area_name.h"
#include "app/area/command.h"
#include "app/area/json_line.h"
#include "app/area/message_summary.h"
#include "util/strings.h"

namespace qv::area {

namespace {

// Lists the messages of areas, one line (or JSON object) each.
class Lister {
 public:
  Lister(ToolOutput& out, bool json, std::int32_t user) : out_(out), json_(json), user_(user) {}

  // False when the area does not open or a message of it does not.
  bool ListArea(const AreaName& name) {
    AreaRef area;
    std::string why;
    if (!name.OpenToRead(area, why)) {
      out_.Error(Visible(why));
      return false;
    }
    area->SetMailKind(kKindNetmail);
    bool all_opened = true;
    // Left out with --json, where the lines written are objects only.
    if (!json_) out_.Line("-- " + Visible(name.Typed()) + ": " + std::to_string(area->GetMsgCount()) + " message(s)");
    for (area->SeekFrom(1); area->SeekFound(); area->SeekNext()) {
      if (!area->OpenMsg()) {
        // The listing goes on after a bad message; the result of the area keeps the failure.
        all_opened = false;
        const std::string damage = area->GetDamage().str();
        out_.Error(Visible(name.Typed()) + ": #" + std::to_string(area->GetMsgNum()) + " does not open" +
                   (damage.empty() ? "" : ": " + Visible(damage)));
        continue;
      }
      const MessageSummary summary = MessageSummary::Of(*area);
      // The summary holds its own strings, so the message can be closed before it is printed.
      area->CloseMsg();
      if (json_) {
        JsonLine line;
        line.Text("area", name.Typed());
        summary.AddTo(line);
        out_.Line(line.Line());
      } else {
        out_.Line(summary.Line());
      }
    }
    if (user_ >= 0) ShowLastRead(name, *area);
    CloseMessageArea(area);
    return all_opened;
  }

 private:
  void ShowLastRead(const AreaName& name, MessageBase& area) {
    const std::int32_t lastread = area.GetLastRead(user_);
    if (json_) {
      out_.Line(JsonLine().Text("area", name.Typed()).Number("user", user_).Number("lastread", lastread).Line());
    } else {
      out_.Line("lastread of user " + std::to_string(user_) + ": " + std::to_string(lastread));
    }
  }

  ToolOutput& out_;
  bool json_;
  std::int32_t user_;
};

}  // namespace

int RunList(const Arguments& arguments, ToolOutput& out) {
  const Command& command = CommandNamed("list");
  if (arguments.Operands().empty()) return UsageError(out, command, "no AREA given");
  // -1 stands for no -u, and ListArea then prints no lastread.
  std::int32_t user = -1;
  if (arguments.Has("-u")) {
    const std::string& text = arguments.Value("-u");
    const std::int32_t number = NumberValue(ShortString<>(text));
    // NumberValue gives 0 for anything but a whole number.
    if (text.empty() || number < 0 || number > 65535 || (number == 0 && text != "0")) {
      return UsageError(out, command, "-u takes a user number from 0 to 65535");
    }
    user = number;
  }
  for (const std::string& typed : arguments.Operands()) {
    if (const std::string problem = AreaName(typed).Problem(); !problem.empty()) {
      return UsageError(out, command, Visible(problem));
    }
  }
  Lister lister(out, arguments.Has("--json"), user);
  bool all = true;
  // ListArea stands left of && so that it runs even when an earlier area failed.
  for (const std::string& typed : arguments.Operands()) all = lister.ListArea(AreaName(typed)) && all;
  return all ? kExitOk : kExitFinding;
}

}  // namespace qv::area
