/*
 * Copies the fields of an open message into plain strings and formats them as a console line or as
 * JSON members. Of has to run between OpenMsg and CloseMsg of the area; the two formatting methods
 * need no area.
 */
#include "app/area/message_summary.h"

#include "app/area/attribute_names.h"
#include "app/area/tool_output.h"
#include "util/date_time.h"
#include "util/ftn_address.h"

namespace qv::area {

MessageSummary MessageSummary::Of(MessageBase& area) {
  MessageSummary summary;
  summary.Number = area.GetMsgNum();
  DateTimeRec written;
  area.GetDateWritten(written);
  summary.Written = DateText(written).str();
  summary.From = area.GetFrom().str();
  summary.To = area.GetTo().str();
  summary.Subject = area.GetSubject().str();
  FtnAddress orig;
  FtnAddress dest;
  area.GetOrigDestAddr(orig, dest);
  summary.Orig = FormatAddress(orig).str();
  summary.Dest = FormatAddress(dest).str();
  summary.Attributes = AttributesOf(area);
  return summary;
}

std::string MessageSummary::Line() const {
  std::string attributes;
  // Each name brings a space before it and the substr below drops the first: names a and b are
  // printed as a b, one space after the subject.
  for (const std::string& name : Attributes) attributes += " " + name;
  return "#" + std::to_string(Number) + "  " + Written + "  " + Visible(From) + " (" + Orig + ") -> " +
         Visible(To) + " (" + Dest + ")  \"" + Visible(Subject) + "\"" + (attributes.empty() ? "" : " ") +
         attributes.substr(attributes.empty() ? 0 : 1);
}

// Texts go in as they are, without Visible, because JsonLine escapes them itself.
void MessageSummary::AddTo(JsonLine& json) const {
  json.Number("number", Number)
      .Text("written", Written)
      .Text("from", From)
      .Text("to", To)
      .Text("subject", Subject)
      .Text("orig", Orig)
      .Text("dest", Dest)
      .List("attributes", Attributes);
}

}  // namespace qv::area
