#pragma once

#include <cstdint>
#include <string_view>

#include "app/rules.h"
#include "util/short_string.h"

namespace qv {

// What a scan that only plans tells instead of doing it. Such a scan decides
// every message exactly as a real one does, but copies, kills and writes
// nothing (no lastread pointer, no last-MSGID file, not even a new one); its
// inbox is opened for inspection, so the area cannot be changed either.
class ScanObserver {
 public:
  virtual ~ScanObserver() = default;
  // A step of the resume decision, in the words the log gives it.
  virtual void Resume(std::string_view note) = 0;
  // The scan looks at the messages from number on; nothing_to_scan: at none.
  virtual void Start(std::int32_t number, bool nothing_to_scan) = 0;
  // A message the scan looked at: what the rules decided (nothing was tried
  // when left_alone, local unsent mail kept by DON'T_TOUCH_LOCAL_AND_UNSENT_MAIL),
  // and whether the run would kill it.
  virtual void Message(std::int32_t number, const ScannedHeader& header, const MatchResult& match, bool left_alone,
                       bool killed) = 0;
  // The resume state the run would leave: the lastread number and the text
  // of the last-MSGID file.
  virtual void ResumeState(std::int32_t lastread, const ShortString<8>& msgid) = 0;
};

}  // namespace qv
