/*
 * Prints chosen messages of one area, each as a header block followed by its text, and turns the
 * outcome into an exit code. RunShow checks every operand before it opens the area, so a bad
 * number ends in UsageError with no message printed. It then passes the numbers, in the order
 * typed, to one MessageShower working on the open area. Show positions on a message, opens it,
 * prints it and closes it again before the next.
 */
#include "app/area/area_name.h"
#include "app/area/attribute_names.h"
#include "app/area/command.h"
#include "util/date_time.h"
#include "util/ftn_address.h"
#include "util/strings.h"

namespace qv::area {

namespace {

// Shows whole messages of one open area.
class MessageShower {
 public:
  MessageShower(ToolOutput& out, MessageBase& area) : out_(out), area_(area) {}

  // False when there is no such message or it does not open.
  bool Show(const std::string& typed, std::int32_t number) {
    area_.SeekFrom(number);
    // The number is compared as well because a seek can end on another message: asked for 7 and
    // standing on 9, this reports 7 as missing instead of printing 9.
    if (!area_.SeekFound() || area_.GetMsgNum() != number) {
      out_.Error(Visible(typed) + ": no message #" + std::to_string(number));
      return false;
    }
    if (!area_.OpenMsg()) {
      const std::string damage = area_.GetDamage().str();
      out_.Error(Visible(typed) + ": #" + std::to_string(number) + " does not open" +
                 (damage.empty() ? "" : ": " + Visible(damage)));
      return false;
    }
    Header(typed);
    Text();
    // Pairs with the OpenMsg above; both failure returns come before a message is open, so they
    // need no close.
    area_.CloseMsg();
    return true;
  }

 private:
  void Header(const std::string& typed) {
    FtnAddress orig;
    FtnAddress dest;
    area_.GetOrigDestAddr(orig, dest);
    DateTimeRec written;
    DateTimeRec arrived;
    area_.GetDateWritten(written);
    area_.GetDateArrived(arrived);
    std::string attributes;
    for (const std::string& name : AttributesOf(area_)) attributes += (attributes.empty() ? "" : " ") + name;
    out_.Line("Area:       " + Visible(typed));
    out_.Line("Number:     " + std::to_string(area_.GetMsgNum()));
    out_.Line("From:       " + Visible(area_.GetFrom().str()) + " (" + FormatAddress(orig).str() + ")");
    out_.Line("To:         " + Visible(area_.GetTo().str()) + " (" + FormatAddress(dest).str() + ")");
    out_.Line("Subject:    " + Visible(area_.GetSubject().str()));
    out_.Line("Written:    " + DateText(written).str());
    out_.Line("Arrived:    " + DateText(arrived).str());
    out_.Line("Attributes: " + attributes);
  }

  // Every line of the text; a line longer than the line buffer continues on
  // the next output line, as the area's own line reading hands it out.
  void Text() {
    out_.Line("");
    LineBuffer line;
    area_.TextSeek(0);
    while (!area_.TextEof()) {
      area_.ReadTextLineZ(line.data(), kLineBufferSize);
      out_.Line(Visible(line.data()));
    }
    out_.Line("");
  }

  // Neither reference is owned: RunShow keeps both objects alive and closes the area itself after
  // the last Show.
  ToolOutput& out_;
  MessageBase& area_;
};

}  // namespace

int RunShow(const Arguments& arguments, ToolOutput& out) {
  const Command& command = CommandNamed("show");
  const std::vector<std::string>& operands = arguments.Operands();
  if (operands.size() < 2) return UsageError(out, command, "an AREA and at least one NUMBER are needed");
  const AreaName name(operands[0]);
  if (const std::string problem = name.Problem(); !problem.empty()) return UsageError(out, command, Visible(problem));
  std::vector<std::int32_t> numbers;
  // Operand 0 is the area, so numbers start at 1. Duplicates are kept, and such a message is
  // printed again.
  for (std::size_t i = 1; i < operands.size(); ++i) {
    const std::int32_t number = NumberValue(ShortString<>(operands[i]));
    if (number < 1) return UsageError(out, command, Visible(operands[i]) + " is no message number");
    numbers.push_back(number);
  }
  AreaRef area;
  std::string why;
  if (!name.OpenToRead(area, why)) {
    out.Error(Visible(why));
    return kExitFinding;
  }
  area->SetMailKind(kKindNetmail);
  MessageShower shower(out, *area);
  bool all = true;
  // Show stands left of && so that it runs even after a failure. With 5 missing and 6 present, 6
  // is still printed, and the result stays kExitFinding.
  for (const std::int32_t number : numbers) all = shower.Show(name.Typed(), number) && all;
  CloseMessageArea(area);
  return all ? kExitOk : kExitFinding;
}

}  // namespace qv::area
