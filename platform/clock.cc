/*
 * Supplies the local date and time to hundredths, from the system clock or from a replacement
 * function installed beforehand.
 */
#include "platform/clock.h"

#include <time.h>

namespace qv::platform {
namespace {

ClockSource g_source = nullptr;

}  // namespace

LocalTime Now() {
  if (g_source != nullptr) return g_source();
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local {};
  localtime_r(&now.tv_sec, &local);
  LocalTime time;
  // tm counts years from 1900 and months from 0.
  time.year = static_cast<std::uint16_t>(local.tm_year + 1900);
  time.month = static_cast<std::uint16_t>(local.tm_mon + 1);
  time.day = static_cast<std::uint16_t>(local.tm_mday);
  time.hour = static_cast<std::uint16_t>(local.tm_hour);
  time.minute = static_cast<std::uint16_t>(local.tm_min);
  time.second = static_cast<std::uint16_t>(local.tm_sec);
  // Whole hundredths, cut and not rounded: 987,654,321 ns gives 98, so the range is 0 to 99.
  time.hundredths = static_cast<std::uint16_t>(now.tv_nsec / 10'000'000);
  return time;
}

void SetClockSource(ClockSource source) { g_source = source; }

}  // namespace qv::platform
