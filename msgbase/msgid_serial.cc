#include <cstdint>

#include "msgbase/message_base.h"
#include "util/date_time.h"
#include "util/strings.h"

namespace qv {
namespace {

constexpr std::uint32_t kSecondsPerDay = 86400;

// The last serial handed out in this run; 0 before the first.
std::uint32_t last_serial = 0;

// Seconds since a made-up epoch (every year 355 days, every month 30),
// shifted left 7 bits, with the hundredths in the low bits. The arithmetic
// wraps by design.
std::uint32_t SerialFromClock(const DateTimeRec& when) {
  std::uint32_t v = (static_cast<std::uint32_t>(when.Year) + 10u) * 355u * kSecondsPerDay;
  v += static_cast<std::uint32_t>(when.Month) * 30u * kSecondsPerDay;
  v += static_cast<std::uint32_t>(when.Day) * kSecondsPerDay;
  v += static_cast<std::uint32_t>(when.Hour) * 3600u;
  v += static_cast<std::uint32_t>(when.Minute) * 60u;
  v += static_cast<std::uint32_t>(when.Second);
  return (v << 7) | (static_cast<std::uint32_t>(when.Hundredths) & 0x7Fu);
}

}  // namespace

ShortString<> NewMsgIdSerial() {
  DateTimeRec when;
  GetNow(when);
  std::uint32_t v = SerialFromClock(when);
  // Serials only go up within a run, so none repeats: when the clock has not
  // moved on since the last one (or went back), take the next value instead
  // of waiting for a clock that may stand still.
  if (v <= last_serial) v = last_serial + 1;
  last_serial = v;
  return HexLong(v);
}

}  // namespace qv
