#pragma once

#include <string>

#include "app/area/dry_run_report.h"
#include "log/log_file.h"

namespace qv::area {

// The log a planned scan writes to: nothing reaches a file or the console.
// Warnings become notes of the inbox's plan; an error that ends the inbox
// is reported as where its scan would stop, and a fatal one ends the dry
// run there too, with a finding.
class PlanLog : public LogFile {
 public:
  explicit PlanLog(DryRunReport& report) : LogFile(ShortString<>(), false, false), report_(report) {}

  // The inbox being planned, for the report.
  void SetInbox(const std::string& inbox) { inbox_ = inbox; }

  void Show(unsigned char, const ShortString<>&, const ShortString<>&) override {}
  void ShowPlain(const ShortString<>&) override {}
  void Warning(const ShortString<>& tag, const ShortString<>& text, const std::string& detail) override;
  void ReportError(const ShortString<>& tag, const ShortString<>& text, const std::string& detail) override;
  [[noreturn]] void Error(const ShortString<>& tag, const ShortString<>& text, const std::string& detail) override;
  [[noreturn]] void Abort(const ShortString<>& tag, const ShortString<>& text, std::uint8_t exit_code) override;

 private:
  DryRunReport& report_;
  std::string inbox_;
};

}  // namespace qv::area
