#include <cstdint>

#include "msgbase/message_base.h"
#include "util/date_time.h"
#include "util/strings.h"

namespace qv {
namespace {

constexpr std::uint32_t kSecondsPerDay = 86400;

// The last serial handed out in this run; 0 before the first.
std::uint32_t last_serial = 0;

}  // namespace

std::uint32_t MsgIdSerialValue(const DateTimeRec& when) {
  std::uint32_t v = (static_cast<std::uint32_t>(when.Year) + 10u) * 355u * kSecondsPerDay;
  v += static_cast<std::uint32_t>(when.Month) * 30u * kSecondsPerDay;
  v += static_cast<std::uint32_t>(when.Day) * kSecondsPerDay;
  v += static_cast<std::uint32_t>(when.Hour) * 3600u;
  v += static_cast<std::uint32_t>(when.Minute) * 60u;
  v += static_cast<std::uint32_t>(when.Second);
  return (v << 7) | (static_cast<std::uint32_t>(when.Hundredths) & 0x7Fu);
}

ShortString<> NewMsgIdSerial() {
  DateTimeRec when;
  GetNow(when);
  std::uint32_t v = MsgIdSerialValue(when);
  // Taking the next value instead of waiting also holds when the clock
  // stands still.
  if (v <= last_serial) v = last_serial + 1;
  last_serial = v;
  return HexLong(v);
}

}  // namespace qv
