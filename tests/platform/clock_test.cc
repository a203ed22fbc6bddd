#include "platform/clock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <time.h>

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

// Readings within one second share its broken-down form; the next second
// must still show, exactly as the system breaks it down.
TEST(ClockTest, ReadingsFollowTheSystemAcrossASecondBoundary) {
  SetClockSource(nullptr);
  const std::time_t start = std::time(nullptr);
  int seconds_seen = 0;
  int last_second = -1;
  while (seconds_seen < 2 && std::time(nullptr) < start + 3) {
    struct timespec before {};
    struct timespec after {};
    clock_gettime(CLOCK_REALTIME, &before);
    const LocalTime now = Now();
    clock_gettime(CLOCK_REALTIME, &after);
    if (before.tv_sec != after.tv_sec) continue;
    struct tm expected {};
    localtime_r(&before.tv_sec, &expected);
    ASSERT_EQ(now.year, expected.tm_year + 1900);
    ASSERT_EQ(now.month, expected.tm_mon + 1);
    ASSERT_EQ(now.day, expected.tm_mday);
    ASSERT_EQ(now.hour, expected.tm_hour);
    ASSERT_EQ(now.minute, expected.tm_min);
    ASSERT_EQ(now.second, expected.tm_sec);
    if (now.second != last_second) {
      last_second = now.second;
      ++seconds_seen;
    }
  }
  EXPECT_EQ(seconds_seen, 2);
}

}  // namespace
}  // namespace qv::platform
