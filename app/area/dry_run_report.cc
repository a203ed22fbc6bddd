/*
 * Formats the events of a dry run, each as a JSON object and as a text line, of which Emit prints
 * the one that was asked for. Lines come out at once in the order of the calls, so the caller sets
 * the order of the report. The calls share one flag that can be raised but is not lowered again,
 * and AnyFinding() gives it to the caller for the exit code.
 */
#include "app/area/dry_run_report.h"

namespace qv::area {

void DryRunReport::Ignored(std::int32_t line, const std::string& text, const std::string& why) {
  findings_ = true;
  Emit(JsonLine().Text("type", "ignored").Number("line", line).Text("text", text).Text("why", why),
       Visible(config_) + ":" + std::to_string(line) + ": " + Visible(why) + ": \"" + Visible(text) + "\"");
}

void DryRunReport::Setting(const std::string& why, bool finding) {
  // The old value is kept in the expression so that a later note with finding false does not wipe
  // out an earlier finding.
  findings_ = findings_ || finding;
  Emit(JsonLine().Text("type", "setting").Text("why", why).Bool("finding", finding), Visible(config_) + ": " + Visible(why));
}

void DryRunReport::Stop(const std::string& inbox, const std::string& error, bool whole_run) {
  findings_ = true;
  JsonLine json;
  json.Text("type", "stop");
  // An empty inbox means the run stops before it reaches one: JSON gets null, and the text line is
  // not indented as it would be under an inbox line.
  if (inbox.empty()) {
    json.Null("inbox");
  } else {
    json.Text("inbox", inbox);
  }
  json.Text("scope", whole_run ? "run" : "inbox").Text("error", error);
  const std::string what = whole_run ? "the run would stop here" : "the scan of this inbox would stop here";
  Emit(json, (inbox.empty() ? "" : "  ") + what + ": Error: " + Visible(error));
}

void DryRunReport::Destination(const std::string& area, const std::string& state, const std::string& why,
                               bool finding) {
  findings_ = findings_ || finding;
  Emit(JsonLine().Text("type", "destination").Text("area", area).Text("state", state).Text("why", why).Bool("finding", finding),
       "destination " + Visible(area) + ": " + Visible(why));
}

void DryRunReport::Inbox(const std::string& area, std::int32_t messages) {
  Emit(JsonLine().Text("type", "inbox").Text("area", area).Number("messages", messages),
       "inbox " + Visible(area) + ": " + std::to_string(messages) + " message(s)");
}

void DryRunReport::Resume(const std::string& inbox, const std::string& note) {
  Emit(JsonLine().Text("type", "resume").Text("inbox", inbox).Text("note", note), "  " + Visible(note));
}

void DryRunReport::Message(const std::string& inbox, const PlannedMessage& message) {
  JsonLine json;
  json.Text("type", "message")
      .Text("inbox", inbox)
      .Number("number", message.Number)
      .Text("from", message.From)
      .Text("to", message.To)
      .Text("subject", message.Subject)
      .Text("orig", message.Orig)
      .Text("dest", message.Dest)
      .Text("action", message.Action)
      .Text("why", message.Why)
      .Text("kind", message.Kind)
      .Text("destination", message.Destination);
  // The reason comes after "stays" but before any other action. A copy with Why "W" and
  // Destination "D" reads "W: copy to D (the message stays)", and a kill with no destination reads
  // "W: kill".
  std::string what = message.Action == "stays" ? "stays: " + message.Why : message.Why + ": " + message.Action;
  if (!message.Destination.empty()) what += " to " + message.Destination;
  if (message.Action == "copy") what += " (the message stays)";
  Emit(json, "  #" + std::to_string(message.Number) + " " + Visible(message.From) + " -> " + Visible(message.To) +
                 " \"" + Visible(message.Subject) + "\": " + Visible(what));
}

void DryRunReport::ResumeState(const std::string& inbox, std::int32_t lastread, const std::string& msgid) {
  // This and ResumeKept both write the type "state". A JSON reader tells them apart by "written":
  // true comes with lastread and msgid, false with the reason.
  Emit(JsonLine().Text("type", "state").Text("inbox", inbox).Bool("written", true).Number("lastread", lastread).Text("msgid", msgid),
       "  resume state: lastread " + std::to_string(lastread) + ", msgid \"" + Visible(msgid) + "\"");
}

void DryRunReport::ResumeKept(const std::string& inbox, const std::string& why) {
  Emit(JsonLine().Text("type", "state").Text("inbox", inbox).Bool("written", false).Text("why", why),
       "  resume state: " + why);
}

void DryRunReport::Found(const std::string& inbox, std::int32_t count) {
  Emit(JsonLine().Text("type", "found").Text("inbox", inbox).Number("count", count),
       "  " + std::to_string(count) + " message(s) founded");
}

}  // namespace qv::area
