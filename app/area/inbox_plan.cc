/*
 * Merges two views of one inbox, what it holds and what the scan decided, into one dry-run report.
 * Survey fills one map by message number while the area is open; the observer calls fill a second
 * map and the resume details as the scan runs. Report copies the second map and adds from the
 * first only numbers that are not in it, so a decision wins over the survey.
 */
#include "app/area/inbox_plan.h"

#include "app/area/message_summary.h"
#include "util/ftn_address.h"

namespace qv::area {

void InboxPlan::Survey(MessageBase& area) {
  for (area.SeekFrom(1); area.SeekFound(); area.SeekNext()) {
    Seen seen;
    // A message that fails to open is still stored, with Opens false, so that Report can tell it
    // was passed by.
    if (area.OpenMsg()) {
      const MessageSummary summary = MessageSummary::Of(area);
      seen = {summary.From, summary.To, summary.Subject, summary.Orig, summary.Dest, true};
      area.CloseMsg();
    }
    survey_[area.GetMsgNum()] = seen;
  }
}

void InboxPlan::Start(std::int32_t number, bool nothing_to_scan) {
  start_ = number;
  nothing_to_scan_ = nothing_to_scan;
}

void InboxPlan::Message(std::int32_t number, const ScannedHeader& header, const MatchResult& match, bool left_alone,
                        bool killed) {
  PlannedMessage planned;
  planned.Number = number;
  planned.From = header.From.str();
  planned.To = header.To.str();
  planned.Subject = header.Subject.str();
  planned.Orig = FormatAddress(header.Orig).str();
  planned.Dest = FormatAddress(header.Dest).str();
  planned.Kind = match.Kind.str();
  // The order of the cases decides: local unsent mail stays even when a rule matches, and so does
  // mail with a NOT_TOUCH name.
  if (left_alone) {
    planned.Action = "stays";
    planned.Why = "local unsent mail (DON'T_TOUCH_LOCAL_AND_UNSENT_MAIL)";
  } else if (match.NotTouched) {
    planned.Action = "stays";
    planned.Why = "a NOT_TOUCH name";
  } else if (!match.Matched) {
    planned.Action = "stays";
    planned.Why = "no rule matches";
  } else {
    planned.Why = match.FoundText.str();
    if (match.KillOnly) {
      planned.Action = "kill";
    } else {
      // The same match is a move when killed is set and a copy when it is not.
      planned.Action = killed ? "move" : "copy";
      planned.Destination = (match.DestinationSpelling.empty() ? match.CurrentDestination : match.DestinationSpelling).str();
    }
  }
  planned_[number] = planned;
}

PlannedMessage InboxPlan::Stayed(std::int32_t number, const Seen& seen, std::string why) const {
  PlannedMessage planned;
  planned.Number = number;
  planned.From = seen.From;
  planned.To = seen.To;
  planned.Subject = seen.Subject;
  planned.Orig = seen.Orig;
  planned.Dest = seen.Dest;
  planned.Action = "stays";
  planned.Why = std::move(why);
  return planned;
}

void InboxPlan::Report(DryRunReport& report) const {
  for (const std::string& note : notes_) report.Resume(inbox_, note);
  // The survey and the plan together, in number order.
  std::map<std::int32_t, PlannedMessage> all = planned_;
  // With start_ at 5 and no plan for 3, 7 and 8: 3 is before the resume point, 7 is told if it
  // does not open, and 8, if it opens, gets no line.
  for (const auto& [number, seen] : survey_) {
    if (all.count(number) != 0) continue;
    if (nothing_to_scan_ || number < start_) {
      all[number] = Stayed(number, seen, "before the resume point");
    } else if (!seen.Opens) {
      all[number] = Stayed(number, seen, "does not open: the scan passes it by");
    }
  }
  std::int32_t found = 0;
  for (const auto& [number, planned] : all) {
    report.Message(inbox_, planned);
    if (planned.Action != "stays") ++found;
  }
  if (stop_) {
    report.Stop(inbox_, stop_->first, stop_->second);
    // A stop of the whole run ends the report without resume state or count; a stop of this inbox
    // alone goes on to them.
    if (stop_->second) return;
  }
  if (nothing_to_scan_) {
    report.ResumeKept(inbox_, "Nothing to scan ! (the lastread pointer and the msgid file stay as they are)");
  } else if (state_) {
    report.ResumeState(inbox_, state_->first, state_->second);
    report.Found(inbox_, found);
  } else {
    report.ResumeKept(inbox_, "not written (neither USELASTREAD nor MOVE is YES)");
    report.Found(inbox_, found);
  }
}

}  // namespace qv::area
