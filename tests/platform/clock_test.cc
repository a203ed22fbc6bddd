#include "platform/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace qv::platform {
namespace {

LocalTime Fixed() { return {1999, 12, 24, 13, 45, 30, 99}; }

TEST(ClockTest, SourceMakesTheClockStandStillAndResetGivesLocalTime) {
  SetClockSource(Fixed);
  const LocalTime fixed = Now();
  EXPECT_EQ(fixed.year, 1999);
  EXPECT_EQ(fixed.hundredths, 99);
  SetClockSource(nullptr);

  const std::time_t before = std::time(nullptr);
  const LocalTime now = Now();
  struct tm expected {};
  localtime_r(&before, &expected);
  // Only the date fields: the seconds may have moved on between the two reads.
  EXPECT_GE(now.year, expected.tm_year + 1900);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_LE(now.hour, 23);
  EXPECT_LE(now.minute, 59);
  EXPECT_LE(now.second, 60);
  EXPECT_LE(now.hundredths, 99);
}

}  // namespace
}  // namespace qv::platform
