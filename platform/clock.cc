#include "platform/clock.h"

#include <time.h>

namespace qv::platform {
namespace {

ClockSource g_source = nullptr;

// The broken-down form of the last second read. Every log line asks for the
// time, and converting a second costs more than the rest of the line; the
// time zone is read once per run, so the same second always breaks down the
// same way.
struct BrokenDownSecond {
  bool known = false;
  time_t second = 0;
  struct tm local {};
};

thread_local BrokenDownSecond g_last;

const struct tm& BreakDown(time_t second) {
  if (!g_last.known || g_last.second != second) {
    g_last.local = {};
    localtime_r(&second, &g_last.local);
    g_last.second = second;
    g_last.known = true;
  }
  return g_last.local;
}

}  // namespace

LocalTime Now() {
  if (g_source != nullptr) return g_source();
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  const struct tm& local = BreakDown(now.tv_sec);
  LocalTime time;
  time.year = static_cast<std::uint16_t>(local.tm_year + 1900);
  time.month = static_cast<std::uint16_t>(local.tm_mon + 1);
  time.day = static_cast<std::uint16_t>(local.tm_mday);
  time.hour = static_cast<std::uint16_t>(local.tm_hour);
  time.minute = static_cast<std::uint16_t>(local.tm_min);
  time.second = static_cast<std::uint16_t>(local.tm_sec);
  time.hundredths = static_cast<std::uint16_t>(now.tv_nsec / 10'000'000);
  return time;
}

void SetClockSource(ClockSource source) { g_source = source; }

}  // namespace qv::platform
