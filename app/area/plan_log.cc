/*
 * Turns what a scan logs into entries of the current inbox plan. Warning and ReportError return to
 * the caller, and without a plan they drop their text; Error and Abort end the program through
 * Stop.
 */
#include "app/area/plan_log.h"

#include "app/area/tool_output.h"
#include "platform/process.h"

namespace qv::area {

void PlanLog::Warning(const ShortString<>&, const ShortString<>& text, const std::string&) {
  if (plan_ != nullptr) plan_->Note("Warning: " + text.str());
}

void PlanLog::ReportError(const ShortString<>&, const ShortString<>& text, const std::string&) {
  if (plan_ != nullptr) plan_->Stopped(text.view(), false);
}

void PlanLog::Error(const ShortString<>&, const ShortString<>& text, const std::string&) {
  Stop(text);
}

void PlanLog::Abort(const ShortString<>&, const ShortString<>& text, std::uint8_t) { Stop(text); }

void PlanLog::Stop(const ShortString<>& text) {
  if (plan_ != nullptr) {
    // The plan has to be reported before EndProgram, or all it gathered would be lost.
    plan_->Stopped(text.view(), true);
    plan_->Report(report_);
  } else {
    report_.Stop("", text.str());
  }
  platform::EndProgram(kExitFinding);
}

}  // namespace qv::area
