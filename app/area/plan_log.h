#pragma once

#include <string>

#include "app/area/dry_run_report.h"
#include "app/area/inbox_plan.h"
#include "log/log_file.h"

namespace qv::area {

// The log a planned scan writes to: nothing reaches a file or the console.
// Warnings become notes of the inbox's plan, and an error that ends the
// inbox where its scan would stop; a fatal one ends the dry run there too,
// after the plan so far, with a finding.
class PlanLog : public LogFile {
 public:
  explicit PlanLog(DryRunReport& report) : LogFile(ShortString<>(), false, false), report_(report) {}

  // The plan of the inbox being scanned, which hears what is logged.
  void SetPlan(InboxPlan* plan) { plan_ = plan; }

  void Show(unsigned char, const ShortString<>&, const ShortString<>&) override {}
  void ShowPlain(const ShortString<>&) override {}
  void Warning(const ShortString<>& tag, const ShortString<>& text, const std::string& detail) override;
  void ReportError(const ShortString<>& tag, const ShortString<>& text, const std::string& detail) override;
  [[noreturn]] void Error(const ShortString<>& tag, const ShortString<>& text, const std::string& detail) override;
  [[noreturn]] void Abort(const ShortString<>& tag, const ShortString<>& text, std::uint8_t exit_code) override;

 private:
  [[noreturn]] void Stop(const ShortString<>& text);

  DryRunReport& report_;
  InboxPlan* plan_ = nullptr;
};

}  // namespace qv::area
