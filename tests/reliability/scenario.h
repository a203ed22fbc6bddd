#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "tests/reliability/area_contents.h"

namespace qv::test {

// An inbox format and the format of both destinations.
struct FormatPair {
  char Inbox;
  char Dest;
};
// All nine pairs of M, S and J.
std::vector<FormatPair> AllFormatPairs();
std::string PairName(const FormatPair& pair);
// Skips (as a reason text) a pair whose formats this build lacks; empty
// when both are built.
std::string MissingFormat(const FormatPair& pair);

// What a check found wrong, by kind.
enum class Finding : std::uint8_t {
  kUnreadable,   // an area does not open, or a message it lists does not open
  kChanged,      // an inbox message differs from what it was
  kDamagedCopy,  // a destination holds a message no uninterrupted run stores
  kLost,         // an original is neither in the inbox nor in a destination
  kDuplicated,   // more copies than the one message in flight may leave
  kNotMoved,     // after a run that ended with 0, an original is still in the inbox
  kWrongEnd,     // an exit code or console text the run must not give
  kUnsound,      // an area's lists, counts or index do not agree (area_structure.h)
};
const char* FindingName(Finding finding);

// Which originals a check expects to have left the inbox (the protected
// ones always stay).
enum class Moved : std::uint8_t {
  kAny,             // none need have left: the run stopped or passed some by
  kUnlessCopied,    // every one but those with a copy: a kill that failed
                    // leaves the message in place, and the resume state
                    // remembers it as one that stayed
  kAll,             // every one
};

struct FindingReport {
  Finding Kind;
  std::string Detail;
};
using Findings = std::vector<FindingReport>;
std::ostream& operator<<(std::ostream& out, const Findings& findings);

// A relay set-up in one folder: an inbox of the pair's inbox format whose
// messages are all moved (half by one TO rule, the rest by a catch-all into
// a second destination) except every fifth, which a NOT_TOUCH name keeps;
// MOVE YES, the resume state in use.
class Scenario {
 public:
  // messages: how many; seed: their recipients, attributes and text lengths.
  Scenario(FormatPair pair, int messages, unsigned long seed);

  // Writes inbox and configuration (relay.cfg) into folder, which must
  // exist and hold nothing of an earlier trial.
  void Prepare(const std::string& folder) const;

  // The originals by MSGID, as the inbox presents them once written;
  // known after Prepare.
  const std::map<std::string, StoredMessage>& Originals() const { return originals_; }

  // One uninterrupted run in folder (after Prepare) of program with args
  // before the configuration name: must end with 0 and move everything.
  // Remembers what it stored, as the reference for Check.
  Findings RunReference(const std::string& folder, const std::string& program = QV_RELAY_PATH,
                        std::vector<std::string> args = {});

  // The state a run in folder left, against originals and reference.
  // in_flight: copies beyond one per message that may be present (1 after a
  // crash, 0 otherwise).
  Findings Check(const std::string& folder, int in_flight, Moved moved) const;

  // The structure of the inbox and of every destination that exists, as
  // their bytes on disk show it; what a whole run must leave.
  Findings CheckStructure(const std::string& folder) const;

  // How long the reference run's process took, start to end, in microseconds.
  long ReferenceMicroseconds() const { return reference_us_; }

  std::string InboxTyped(const std::string& folder) const;
  std::vector<std::string> DestTyped(const std::string& folder) const;
  // The name a file of the area has, as the fault trace shows it, starts
  // with one of these, in some letter case.
  std::vector<std::string> DestPrefixes() const;
  std::string InboxPrefix() const;

 private:
  FormatPair pair_;
  std::vector<StoredMessage> messages_;
  mutable std::map<std::string, StoredMessage> originals_;
  mutable std::set<std::string> kept_;  // MSGIDs of the protected messages
  std::map<std::string, StoredMessage> reference_;
  std::map<std::string, std::string> raw_reference_;  // *.MSG copies as files, by MSGID
  long reference_us_ = 0;
};

// The console text after the banner.
std::string ConsoleOf(const std::string& out_file);
// The relay's log in folder (found in any letter case), for failure messages.
std::string LogOf(const std::string& folder);

}  // namespace qv::test
