#include "app/area/plan_log.h"

#include "app/area/tool_output.h"
#include "platform/process.h"

namespace qv::area {

void PlanLog::Warning(const ShortString<>&, const ShortString<>& text, const std::string&) {
  report_.Resume(inbox_, "Warning: " + text.str());
}

void PlanLog::ReportError(const ShortString<>&, const ShortString<>& text, const std::string&) {
  report_.Stop(inbox_, text.str(), false);
}

void PlanLog::Error(const ShortString<>&, const ShortString<>& text, const std::string&) {
  report_.Stop(inbox_, text.str());
  platform::EndProgram(kExitFinding);
}

void PlanLog::Abort(const ShortString<>&, const ShortString<>& text, std::uint8_t) {
  report_.Stop(inbox_, text.str());
  platform::EndProgram(kExitFinding);
}

}  // namespace qv::area
