#pragma once

#include <cstdint>

namespace qv::platform {

// The local date and time as the operating system reports it (TZ applies).
struct LocalTime {
  std::uint16_t year = 0;
  std::uint16_t month = 0;  // 1-12
  std::uint16_t day = 0;    // 1-31
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  std::uint16_t hundredths = 0;
};

LocalTime Now();

// Tests make the clock stand still: Now() answers source() until reset with
// nullptr.
using ClockSource = LocalTime (*)();
void SetClockSource(ClockSource source);

}  // namespace qv::platform
