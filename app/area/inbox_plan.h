#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/area/dry_run_report.h"
#include "app/scan_observer.h"
#include "msgbase/message_base.h"

namespace qv::area {

// The plan of one inbox: what the relay's own scan decided, told to it as
// a ScanObserver, put together with what the inbox holds, and reported in
// message order.
class InboxPlan : public ScanObserver {
 public:
  explicit InboxPlan(const std::string& inbox) : inbox_(inbox) {}

  // Before the plan: every message of the open inbox, so that those the
  // scan does not look at can be told too.
  void Survey(MessageBase& area);

  void Resume(std::string_view note) override { notes_.emplace_back(note); }
  void Start(std::int32_t number, bool nothing_to_scan) override;
  void Message(std::int32_t number, const ScannedHeader& header, const MatchResult& match, bool left_alone,
               bool killed) override;
  void ResumeState(std::int32_t lastread, const ShortString<8>& msgid) override {
    state_ = std::make_pair(lastread, msgid.str());
  }
  // What the scan logged on the way: a warning, or the error that ends its
  // inbox (whole_run: the whole run) at the message it had reached.
  void Note(std::string_view note) { notes_.emplace_back(note); }
  void Stopped(std::string_view error, bool whole_run) { stop_ = std::make_pair(std::string(error), whole_run); }

  // Everything, in order: the resume decision, each message, where the scan
  // stopped, the resume state and the count of selected messages.
  void Report(DryRunReport& report) const;

 private:
  // What the survey saw of a message.
  struct Seen {
    std::string From;
    std::string To;
    std::string Subject;
    std::string Orig;
    std::string Dest;
    bool Opens = false;
  };

  PlannedMessage Stayed(std::int32_t number, const Seen& seen, std::string why) const;

  std::string inbox_;
  std::map<std::int32_t, Seen> survey_;
  std::vector<std::string> notes_;
  std::int32_t start_ = 1;
  bool nothing_to_scan_ = false;
  std::map<std::int32_t, PlannedMessage> planned_;
  std::optional<std::pair<std::int32_t, std::string>> state_;
  std::optional<std::pair<std::string, bool>> stop_;
};

}  // namespace qv::area
