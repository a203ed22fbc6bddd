#pragma once

#include <cstdint>
#include <string>

#include "app/area/json_line.h"
#include "app/area/tool_output.h"
#include "app/rules.h"

namespace qv::area {

// What a stayed or handled message gets, as the dry run tells it.
struct PlannedMessage {
  std::int32_t Number = 0;
  std::string From;
  std::string To;
  std::string Subject;
  std::string Orig;
  std::string Dest;
  std::string Action;       // "copy", "move", "kill" or "stays"
  std::string Why;          // for "stays": why; else the rule's "Found mail ..." text
  std::string Kind;         // the rule kind that decided, empty when none did
  std::string Destination;  // for "copy" and "move"
};

// Writes the dry run's findings and plan as text lines or JSON objects,
// and remembers whether anything was found that the operator must see.
class DryRunReport {
 public:
  DryRunReport(ToolOutput& out, bool json, std::string config) : out_(out), json_(json), config_(std::move(config)) {}

  void Ignored(std::int32_t line, const std::string& text, const std::string& why);
  // Something about the settings as a whole that costs the run (finding) or
  // that the operator should know (not a finding).
  void Setting(const std::string& why, bool finding);
  // The run would end with this error text, at its start (no inbox) or in
  // an inbox; whole_run false: only that inbox's scan ends, the run goes on.
  void Stop(const std::string& inbox, const std::string& error, bool whole_run = true);
  void Destination(const std::string& area, const std::string& state, const std::string& why, bool finding);
  void Inbox(const std::string& area, std::int32_t messages);
  void Resume(const std::string& inbox, const std::string& note);
  void Message(const std::string& inbox, const PlannedMessage& message);
  void ResumeState(const std::string& inbox, std::int32_t lastread, const std::string& msgid);
  // The resume state stays as it is: why.
  void ResumeKept(const std::string& inbox, const std::string& why);
  void Found(const std::string& inbox, std::int32_t count);

  bool AnyFinding() const { return findings_; }

 private:
  void Emit(const JsonLine& json, const std::string& text) { out_.Line(json_ ? json.Line() : text); }

  ToolOutput& out_;
  bool json_;
  std::string config_;
  bool findings_ = false;
};

}  // namespace qv::area
