#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/area/json_line.h"
#include "msgbase/message_base.h"

namespace qv::area {

// What a listing shows of the message an area has open.
struct MessageSummary {
  std::int32_t Number = 0;
  std::string Written;  // "DD Mon YY  HH:MM:SS"
  std::string From;
  std::string To;
  std::string Subject;
  std::string Orig;  // zone:net/node[.point], as the kludge lines make it
  std::string Dest;
  std::vector<std::string> Attributes;

  static MessageSummary Of(MessageBase& area);
  // One console line: number, date, from -> to, addresses, subject, attributes.
  std::string Line() const;
  // The members of the JSON form, after those the caller added.
  void AddTo(JsonLine& json) const;
};

}  // namespace qv::area
