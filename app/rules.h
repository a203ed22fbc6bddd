#pragma once

#include "app/relay_settings.h"
#include "log/log_file.h"
#include "util/ftn_address.h"
#include "util/short_string.h"

namespace qv {

// The header fields of the message being scanned.
struct ScannedHeader {
  ShortString<36> From;
  ShortString<36> To;
  ShortString<72> Subject;
  FtnAddress Orig;
  FtnAddress Dest;
};

// What the rules decided for one message; the caller keeps it while the
// message is handled.
struct MatchResult {
  bool Matched = false;
  ShortString<> CurrentDestination;  // left as it was when nothing matched
  ShortString<> DestinationSpelling;  // CurrentDestination as typed
  bool KillOnly = false;             // the destination is "KILL": kill, do not copy
  bool NotTouched = false;           // a NOT_TOUCH name matched first
  ShortString<9> Kind;               // the kind that decided (NOT_TOUCH too), as PRIORITY names it
  ShortString<> FoundText;           // the "Found mail ..." text it logged
};

// Whether a PRIORITY word names one of the six kinds of rule that
// MatchRules tries (NOT_TOUCH, TO, SUBJ, FROM, TOADDR, FROMADDR).
[[nodiscard]] bool IsRuleKind(const ShortString<9>& word);

// Tries the rule kinds in the order of settings.Priority, stopping at the
// first empty position; words that name no kind are skipped. The first rule
// that matches decides, and only it writes a "Found mail ..." log line.
void MatchRules(const ScannedHeader& header, const RelaySettings& settings, LogFile& log,
                MatchResult& result);

}  // namespace qv
