/*
 * Pins the date and time conversions to known values: packed DOS and FTS stamps, day numbers, Unix
 * seconds, month names, two-digit years and text. Most tests build a record with Make, convert it,
 * and compare numbers or go back and compare with ExpectSameInstant. That helper leaves out
 * Hundredths, which some tests preset and check apart to show whether a conversion touches it.
 */
#include "util/date_time.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace qv {
namespace {

// Casts without range checks, so tests can build impossible dates such as day 40 or month 16.
DateTimeRec Make(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  DateTimeRec when;
  when.Year = static_cast<std::uint16_t>(year);
  when.Month = static_cast<std::uint16_t>(month);
  when.Day = static_cast<std::uint16_t>(day);
  when.Hour = static_cast<std::uint16_t>(hour);
  when.Minute = static_cast<std::uint16_t>(minute);
  when.Second = static_cast<std::uint16_t>(second);
  return when;
}

void ExpectSameInstant(const DateTimeRec& got, const DateTimeRec& want) {
  EXPECT_EQ(got.Year, want.Year);
  EXPECT_EQ(got.Month, want.Month);
  EXPECT_EQ(got.Day, want.Day);
  EXPECT_EQ(got.Hour, want.Hour);
  EXPECT_EQ(got.Minute, want.Minute);
  EXPECT_EQ(got.Second, want.Second);
}

TEST(PackedStampTest, BothOrdersOfOneInstant) {
  const DateTimeRec when = Make(1999, 12, 24, 13, 45, 30);
  // The date half is (1999 - 1980) * 512 + 12 * 32 + 24 = 0x2798 and the time half 13 * 2048 + 45
  // * 32 + 30 / 2 = 0x6DAF. DOS puts the date in the high half, FTS the time.
  EXPECT_EQ(DateTimeToDosStamp(when), 0x27986DAFu);
  EXPECT_EQ(DateTimeToFtsStamp(when), 0x6DAF2798u);

  DateTimeRec back;
  back.Hundredths = 42;
  DosStampToDateTime(0x27986DAFu, back);
  ExpectSameInstant(back, when);
  EXPECT_EQ(back.Hundredths, 42);  // not carried by the stamp, left alone
  DateTimeRec fts_back;
  FtsStampToDateTime(0x6DAF2798u, fts_back);
  ExpectSameInstant(fts_back, when);
}

TEST(PackedStampTest, OddSecondsAndMasking) {
  const DateTimeRec odd = Make(2000, 1, 1, 0, 0, 59);
  // Seconds are stored in units of two, so 59 becomes 29 and the odd second is lost.
  EXPECT_EQ(DateTimeToDosStamp(odd) & 31, 29u);
  EXPECT_EQ((DateTimeToFtsStamp(odd) >> 16) & 31, 29u);

  // A day of 40: FTS masks it to 8; DOS lets it spill into the month bits.
  const DateTimeRec day40 = Make(1980, 1, 40);
  EXPECT_EQ(DateTimeToFtsStamp(day40) & 0xFFFF, 8u + 1 * 32);
  // The fields must be added, not ORed: 32 + 40 = 72 is day 8 of month 2, while 32 | 40 would stay
  // 40.
  EXPECT_EQ(DateTimeToDosStamp(day40) >> 16, 8u + 2 * 32);

  // Neither masks the month: month 16 reaches the year bits in both.
  const DateTimeRec month16 = Make(1980, 16, 1);
  // 16 * 32 = 512 is one whole year unit, so this reads as 1981 with month 0.
  EXPECT_EQ(DateTimeToFtsStamp(month16) & 0xFFFF, 1u + 512);
  EXPECT_EQ(DateTimeToDosStamp(month16) >> 16, 1u + 512);

  // 2108 - 1980 = 128 leaves 0 in the year bits.
  const DateTimeRec y2108 = Make(2108, 3, 4);
  EXPECT_EQ(DateTimeToFtsStamp(y2108) & 0xFFFF, 4u + 3 * 32);
  EXPECT_EQ(DateTimeToDosStamp(y2108) >> 16, 4u + 3 * 32);

  // FTS masks the hour (24 to 31 fit; 33 becomes 1); DOS loses what passes bit 15.
  const DateTimeRec hour33 = Make(1980, 1, 1, 33, 0, 0);
  EXPECT_EQ(DateTimeToFtsStamp(hour33) >> 16, 1u * 2048);
  // 33 * 2048 = 67584, and dropping 65536 leaves 2048, hour 1.
  EXPECT_EQ(DateTimeToDosStamp(hour33) & 0xFFFF, 1u * 2048);
}

TEST(DayNumberTest, KnownDaysAndRoundTrip) {
  // Day numbers are Julian day numbers; 2000-02-29 lies 11016 days after 1970-01-01.
  EXPECT_EQ(DateToDayNumber(Make(1970, 1, 1)), 2440588);
  EXPECT_EQ(DateToDayNumber(Make(2000, 2, 29)), 2451604);
  std::uint16_t y = 0, m = 0, d = 0;
  DayNumberToDate(2451604, y, m, d);
  EXPECT_EQ(y, 2000);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(d, 29);
  // Every day of 1899 to 2101 goes there and back, and the days follow each other.
  std::int32_t previous = DateToDayNumber(Make(1898, 12, 31));
  // The range takes in 1900 and 2100, which are not leap years, and 2000, which is.
  for (std::int32_t n = previous + 1; n <= DateToDayNumber(Make(2101, 12, 31)); ++n) {
    DayNumberToDate(n, y, m, d);
    EXPECT_EQ(DateToDayNumber(Make(y, m, d)), n);
    // ASSERT rather than EXPECT, so a broken conversion stops at the first bad day instead of
    // reporting tens of thousands.
    ASSERT_TRUE(m >= 1 && m <= 12 && d >= 1 && d <= 31) << n;
  }
}

TEST(UnixTimeTest, KnownInstants) {
  EXPECT_EQ(DateTimeToUnixTime(Make(1970, 1, 1)), 0);
  EXPECT_EQ(DateTimeToUnixTime(Make(1999, 12, 31, 23, 59, 59)), 946684799);
  DateTimeRec when;
  when.Hundredths = 7;
  UnixTimeToDateTime(946684800, when);
  ExpectSameInstant(when, Make(2000, 1, 1));
  EXPECT_EQ(when.Hundredths, 7);
  UnixTimeToDateTime(INT32_MAX, when);
  ExpectSameInstant(when, Make(2038, 1, 19, 3, 14, 7));
}

TEST(UnixTimeTest, SecondsBefore1970GiveEarlierValidTimes) {
  DateTimeRec when;
  // Needs division that rounds down: truncating -1 / 86400 gives day 0 and a negative time of day.
  UnixTimeToDateTime(-1, when);
  ExpectSameInstant(when, Make(1969, 12, 31, 23, 59, 59));
  EXPECT_EQ(DateTimeToUnixTime(when), -1);
  UnixTimeToDateTime(-86400, when);
  ExpectSameInstant(when, Make(1969, 12, 31));
}

TEST(UnixTimeTest, WrapsLikeThirtyTwoBitArithmetic) {
  // 2106-02-07 06:28:16 is 2^32 seconds: wraps to 0, as a 32-bit field stores it.
  EXPECT_EQ(DateTimeToUnixTime(Make(2106, 2, 7, 6, 28, 16)), 0);
  // 4102444800 does not fit a signed 32-bit result, which comes back as -192522496; the cast
  // recovers the count.
  EXPECT_EQ(static_cast<std::uint32_t>(DateTimeToUnixTime(Make(2100, 1, 1))), 4102444800u);
}

TEST(MonthTest, NamesAndLookup) {
  EXPECT_EQ(MonthName(1), "Jan");
  EXPECT_EQ(MonthName(12), "Dec");
  EXPECT_EQ(MonthName(0), "???");
  EXPECT_EQ(MonthName(13), "???");
  struct Case {
    const char* name;
    std::uint16_t month;
  };
  // Only a whole three-letter name matches, in any case; longer, shorter or padded text gives 0.
  const Case cases[] = {{"dec", 12}, {"Dec", 12}, {"DEC", 12}, {"jAn", 1}, {"Decem", 0},
                        {"De", 0},   {"", 0},     {"Jun ", 0}, {"XYZ", 0}};
  for (const Case& c : cases) {
    // Preset to a value no case expects, so a lookup that leaves month unset on failure is caught.
    std::uint16_t month = 99;
    MonthFromName(c.name, month);
    EXPECT_EQ(month, c.month) << c.name;
  }
}

TEST(TwoDigitYearTest, Table) {
  EXPECT_EQ(YearToTwoDigits(1999), 99);
  EXPECT_EQ(YearToTwoDigits(2005), 5);
  EXPECT_EQ(YearToTwoDigits(1899), -1);
  // The century turns between 70 and 71: 70 is read as 2070, 71 as 1971.
  EXPECT_EQ(TwoDigitsToYear(70), 2070);
  EXPECT_EQ(TwoDigitsToYear(71), 1971);
  EXPECT_EQ(TwoDigitsToYear(0), 2000);
}

TEST(DateTextTest, PiecesAndTwoDigitItems) {
  EXPECT_EQ(DateText(Make(2003, 3, 5, 9, 7, 3)), "05 Mar 03  09:07:03");
  EXPECT_EQ(DateText(Make(1999, 12, 24, 13, 45, 30)), "24 Dec 99  13:45:30");
  // Text longer than two characters keeps its first two, so 123 gives "12" and -50 gives "-5".
  for (const auto& [value, text] : std::initializer_list<std::pair<std::int32_t, const char*>>{
           {0, "00"}, {7, "07"}, {10, "10"}, {99, "99"}, {100, "10"}, {123, "12"}, {-1, "-1"}, {-50, "-5"}}) {
    EXPECT_EQ(TwoDigits(value), text) << value;
  }
}

// Every field has a different value, so a swapped copy in GetNow would show.
platform::LocalTime FixedClock() { return {2001, 2, 3, 4, 5, 6, 78}; }

TEST(GetNowTest, CopiesEveryFieldOfTheClock) {
  platform::SetClockSource(FixedClock);
  DateTimeRec when;
  GetNow(when);
  // Takes the fixed clock out again so that later tests do not run on it.
  platform::SetClockSource(nullptr);
  ExpectSameInstant(when, Make(2001, 2, 3, 4, 5, 6));
  EXPECT_EQ(when.Hundredths, 78);
}

}  // namespace
}  // namespace qv
