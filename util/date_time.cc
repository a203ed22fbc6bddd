#include "util/date_time.h"

#include "platform/clock.h"
#include "util/strings.h"

namespace qv {

namespace {

constexpr std::int32_t kUnixEpochDayNumber = 2440588;  // 1 January 1970
constexpr std::int32_t kSecondsPerDay = 86400;

constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kUpperMonthNames[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Going through unsigned makes a negative value wrap modulo 65536: -1 gives 65535.
std::uint16_t Low16(std::int64_t value) { return static_cast<std::uint16_t>(static_cast<std::uint64_t>(value) & 0xFFFF); }

// Floor division and its remainder (0 <= remainder < divisor), so that
// seconds before 1970 give a valid earlier date and time of day.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0 && a < 0) ? 1 : 0); }
// FloorMod(-1, 86400) is -1 - (-1 * 86400) = 86399, the last second of the day before.
std::int64_t FloorMod(std::int64_t a, std::int64_t b) { return a - FloorDiv(a, b) * b; }

}  // namespace

void GetNow(DateTimeRec& when) {
  const platform::LocalTime now = platform::Now();
  when.Hour = now.hour;
  when.Minute = now.minute;
  when.Second = now.second;
  when.Hundredths = now.hundredths;
  when.Day = now.day;
  when.Month = now.month;
  when.Year = now.year;
}

// Seconds are stored halved, so an odd second is lost: 12:34:57 packs as 28 + 34 * 32 + 12 * 2048
// = 25692 and unpacks as 12:34:56. With the date in the high word, stamps of valid dates from 1980
// to 2107 compare in time order as unsigned numbers.
std::uint32_t DateTimeToDosStamp(const DateTimeRec& when) {
  // Fields are not masked: an out-of-range field spills into its neighbour and
  // whatever passes bit 15 is lost.
  const std::uint16_t time_word = Low16(when.Second / 2 + when.Minute * 32 + when.Hour * 2048);
  const std::uint16_t date_word = Low16(when.Day + when.Month * 32 + (std::int32_t{when.Year} - 1980) * 512);
  return (std::uint32_t{date_word} << 16) | time_word;
}

void DosStampToDateTime(std::uint32_t stamp, DateTimeRec& when) {
  const std::uint16_t time_word = static_cast<std::uint16_t>(stamp & 0xFFFF);
  const std::uint16_t date_word = static_cast<std::uint16_t>(stamp >> 16);
  when.Hour = time_word >> 11;
  when.Minute = (time_word >> 5) & 63;
  when.Second = (time_word & 31) * 2;
  when.Year = (date_word >> 9) + 1980;
  when.Month = (date_word >> 5) & 15;
  when.Day = date_word & 31;
}

// The bit fields are those of the DOS stamp with the two words exchanged, so these stamps do not
// sort by time. The year offset wraps at 128: 2108 packs as 0 and reads back as 1980. The month is
// not masked, so 16 or more carries into the year bits.
std::uint32_t DateTimeToFtsStamp(const DateTimeRec& when) {
  // Every field but the month is masked to its width.
  const std::uint16_t time_word =
      Low16(((when.Second / 2) & 31) + (when.Minute & 63) * 32 + (when.Hour & 31) * 2048);
  const std::uint16_t date_word =
      Low16((when.Day & 31) + when.Month * 32 + ((std::int32_t{when.Year} - 1980) & 127) * 512);
  return (std::uint32_t{time_word} << 16) | date_word;
}

void FtsStampToDateTime(std::uint32_t stamp, DateTimeRec& when) {
  const std::uint16_t time_word = static_cast<std::uint16_t>(stamp >> 16);
  const std::uint16_t date_word = static_cast<std::uint16_t>(stamp & 0xFFFF);
  when.Second = (time_word & 31) * 2;
  when.Minute = (time_word >> 5) & 63;
  when.Hour = time_word >> 11;
  when.Day = date_word & 31;
  when.Month = (date_word >> 5) & 15;
  when.Year = (date_word >> 9) + 1980;
}

std::int32_t DateToDayNumber(const DateTimeRec& when) {
  std::int32_t m = when.Month;
  std::int32_t y = when.Year;
  // January and February count as months 13 and 14 of the year before. The leap day then ends the
  // shifted year, and the month formula needs no leap-year case.
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  m -= 3;
  const std::int32_t k = y / 100;
  const std::int32_t a = y % 100;
  // The terms are the days in whole centuries, in the years left over and in the months since
  // March, then the day and the offset of the day count. For 1 January 1970, m = 10, k = 19 and a
  // = 69: 693960 + 25202 + 306 + 1 + 1721119 = 2440588.
  return (146097 * k) / 4 + (1461 * a) / 4 + (153 * m + 2) / 5 + when.Day + 1721119;
}

void DayNumberToDate(std::int32_t day_number, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day) {
  // 64 bits: no day number can overflow the intermediate products.
  const std::int64_t j = (std::int64_t{day_number} - 1721119) * 4 - 1;
  const std::int64_t k = j / 146097;
  // Setting the two low bits moves to the last quarter of the day; the remainder of the century
  // division need not end there.
  const std::int64_t d = (j % 146097) | 3;
  std::int64_t y = d / 1461;
  const std::int64_t e = ((d % 1461) + 4) / 4 * 5 - 3;
  std::int64_t m = e / 153;
  // Months count from March as 0, so 10 and 11 are January and February of the next calendar year.
  // Adding 3 below makes them 1 and 2.
  if (m >= 10) {
    y += 1;
    m -= 12;
  }
  month = Low16(m + 3);
  day = Low16(((e % 153) + 5) / 5);
  year = Low16(k * 100 + y);
}

void UnixTimeToDateTime(std::int32_t seconds, DateTimeRec& when) {
  // Floor division puts -1 on day -1, not day 0, and FloorMod then gives 86399, which is 23:59:59.
  // Hundredths is left as it was.
  const std::int64_t days = FloorDiv(seconds, kSecondsPerDay) + kUnixEpochDayNumber;
  DayNumberToDate(static_cast<std::int32_t>(days), when.Year, when.Month, when.Day);
  const std::int64_t r = FloorMod(seconds, kSecondsPerDay);
  when.Hour = Low16(r / 3600);
  when.Minute = Low16((r % 3600) / 60);
  when.Second = Low16(r % 60);
}

std::int32_t DateTimeToUnixTime(const DateTimeRec& when) {
  // Computed wide, then wrapped to 32 bits as signed 32-bit arithmetic would.
  const std::int64_t seconds = (std::int64_t{DateToDayNumber(when)} - kUnixEpochDayNumber) * kSecondsPerDay +
                               std::int64_t{when.Hour} * 3600 + std::int64_t{when.Minute} * 60 + when.Second;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds) & 0xFFFFFFFFu));
}

ShortString<> MonthName(std::uint16_t month) {
  if (month < 1 || month > 12) return ShortString<>("???");
  return ShortString<>(kMonthNames[month - 1]);
}

void MonthFromName(std::string_view name, std::uint16_t& month) {
  // Cleared first, so a wrong length or an unknown name leaves 0, not the caller's old value.
  month = 0;
  if (name.size() != 3) return;
  char upper[3];
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  for (std::uint16_t m = 1; m <= 12; ++m) {
    if (std::string_view(upper, 3) == kUpperMonthNames[m - 1]) {
      month = m;
      return;
    }
  }
}

std::int32_t YearToTwoDigits(std::int32_t year) { return year >= 2000 ? year - 2000 : year - 1900; }

// Values up to 70 belong to 2000, so 70 gives 2070 and 71 gives 1971. Going through
// YearToTwoDigits and back keeps a year only within 1971..2070.
std::int32_t TwoDigitsToYear(std::int32_t two_digits) { return two_digits <= 70 ? two_digits + 2000 : two_digits + 1900; }

void PutTwoDigits(char* out, std::int32_t value) {
  // Nearly every value is 0..99: its digits need no text.
  if (value >= 0 && value <= 99) {
    out[0] = static_cast<char>(value < 10 ? '0' : '0' + value / 10);
    out[1] = static_cast<char>(value < 10 ? '0' + value : '0' + value % 10);
    return;
  }
  // Negative values and those from 100 up come here: 123 gives "12" and -5 gives "-5".
  const ShortString<> text = IntToText(value);
  if (text.size() == 1) {
    out[0] = '0';
    out[1] = static_cast<char>(text[0]);
  } else {
    out[0] = static_cast<char>(text[0]);
    out[1] = static_cast<char>(text[1]);
  }
}

ShortString<> TwoDigits(std::int32_t value) {
  char text[2];
  PutTwoDigits(text, value);
  return ShortString<>(std::string_view(text, 2));
}

ShortString<> DateText(const DateTimeRec& when) {
  // "DD Mon YY  HH:MM:SS", built in place.
  char text[] = "DD Mon YY  HH:MM:SS";
  // The offsets below must match the template text: PutTwoDigits overwrites exactly two
  // characters, and the blanks and colons between stay.
  PutTwoDigits(text, when.Day);
  const char* month = when.Month >= 1 && when.Month <= 12 ? kMonthNames[when.Month - 1] : "???";
  text[3] = month[0];
  text[4] = month[1];
  text[5] = month[2];
  PutTwoDigits(text + 7, YearToTwoDigits(when.Year));
  PutTwoDigits(text + 11, when.Hour);
  PutTwoDigits(text + 14, when.Minute);
  PutTwoDigits(text + 17, when.Second);
  return ShortString<>(std::string_view(text, sizeof text - 1));
}

}  // namespace qv
