#pragma once

#include <cstdint>
#include <string_view>

#include "util/short_string.h"

namespace qv {

// Local time, no zone; what every format's dates pass through.
struct DateTimeRec {
  std::uint16_t Hour = 0;
  std::uint16_t Minute = 0;
  std::uint16_t Second = 0;
  std::uint16_t Hundredths = 0;
  std::uint16_t Day = 0;
  std::uint16_t Month = 0;
  std::uint16_t Year = 0;
};

void GetNow(DateTimeRec& when);

// Packed stamps. DOS order: date word high, time word low, fields not
// masked. FTS order: time word high, date word low, fields but the month
// masked to their widths. Unpacking leaves Hundredths alone.
std::uint32_t DateTimeToDosStamp(const DateTimeRec& when);
void DosStampToDateTime(std::uint32_t stamp, DateTimeRec& when);
std::uint32_t DateTimeToFtsStamp(const DateTimeRec& when);
void FtsStampToDateTime(std::uint32_t stamp, DateTimeRec& when);

// Julian day numbers (1 January 1970 is 2440588).
std::int32_t DateToDayNumber(const DateTimeRec& when);
void DayNumberToDate(std::int32_t day_number, std::uint16_t& year, std::uint16_t& month,
                     std::uint16_t& day);

// Seconds since 1 January 1970 00:00:00, local time taken as it is. A
// negative count is a moment before 1970 (31 December 1969 23:59:59 for -1),
// never a field out of range; the count of a moment past 2038 wraps as 32-bit
// arithmetic does, so a field that stores it unsigned gets the right value.
void UnixTimeToDateTime(std::int32_t seconds, DateTimeRec& when);
std::int32_t DateTimeToUnixTime(const DateTimeRec& when);

// "Jan".."Dec"; "???" outside 1..12.
ShortString<> MonthName(std::uint16_t month);
// 1..12 for a three-letter name in any ASCII case, else 0.
void MonthFromName(std::string_view name, std::uint16_t& month);

std::int32_t YearToTwoDigits(std::int32_t year);
std::int32_t TwoDigitsToYear(std::int32_t two_digits);

// A number as two characters: "0" before a single digit, longer numbers cut
// to their first two characters.
ShortString<> TwoDigits(std::int32_t value);
// The same two characters into out[0] and out[1], for texts built in place.
void PutTwoDigits(char* out, std::int32_t value);

// The header date text: "DD Mon YY  HH:MM:SS" (two blanks before the time).
ShortString<> DateText(const DateTimeRec& when);

}  // namespace qv
