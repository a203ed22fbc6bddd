#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/patterns.h"
#include "util/ftn_address.h"
#include "util/short_string.h"

namespace qv {

// The most entries one list keyword may add.
inline constexpr std::size_t kMaxListEntries = 100;

// TO and FROM rules: a name or wildcard pattern and where a match goes.
struct NameRule {
  ShortString<36> Name;
  ShortString<> Destination;  // an area path with its type letter, or "KILL"
  ShortString<> DestinationSpelling{};  // Destination as typed (empty: as Destination)
};

struct SubjRule {
  ShortString<72> Subject;
  ShortString<> Destination;
  ShortString<> DestinationSpelling{};
};

// TOADDR and FROMADDR rules. An exact rule holds a non-empty Address; a
// pattern rule holds an all-zero Address and its Pattern.
struct AddressRule {
  FtnAddress Address;
  AddressPattern Pattern;
  ShortString<20> Text;  // the address text as written, for log lines
  ShortString<> Destination;
  ShortString<> DestinationSpelling{};
};

// The configuration of a run, filled once and read-only afterwards. Every
// text is upper case, as the rules, log and console lines use it; each
// configured path also keeps its spelling as typed (a ...Spelling twin of the
// same length), which the names created for it take. Lists keep
// configuration order and hold at most kMaxListEntries entries.
struct RelaySettings {
  std::vector<ShortString<>> NetmailInboxes;
  std::vector<ShortString<>> NetmailSpellings;  // NetmailInboxes as typed, in the same order
  std::vector<NameRule> ToRules;
  std::vector<NameRule> FromRules;
  std::vector<AddressRule> ToAddrRules;
  std::vector<AddressRule> FromAddrRules;
  bool MoveMessages = false;
  std::vector<ShortString<36>> NotTouchNames;
  std::vector<SubjRule> SubjRules;
  bool UseLastRead = false;
  std::int32_t UserNumber = 0;
  std::array<ShortString<9>, 6> Priority;  // rule kinds in the order they are tried
  bool DontTouchLocalUnsent = false;
  bool ClearSentOnCopy = false;
  ShortString<> LogFileName;  // empty: no log file
  ShortString<> LogFileSpelling;
};

}  // namespace qv
