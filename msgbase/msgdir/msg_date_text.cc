/*
 * Turns the date text of a message header into date and time fields. The form is chosen by a
 * separator at character 3 or 4, then the fields are picked out as words, with fixed offsets to
 * reach the time. The two-digit year is kept apart until the end, where it is widened for every
 * form.
 */
#include "msgbase/msgdir/msg_date_text.h"

#include <cstdint>
#include <string_view>

#include "util/paths.h"
#include "util/strings.h"

namespace qv {
namespace {

std::int16_t WordValue(int k, const ShortString<>& text, std::string_view separators) {
  std::int16_t value = 0;
  TextToInt16(ExtractWord(k, text, separators), value);
  return value;
}

std::uint16_t WordNumber(int k, const ShortString<>& text, std::string_view separators) {
  return static_cast<std::uint16_t>(WordValue(k, text, separators));
}

// The text without its first n characters.
ShortString<> Without(const ShortString<>& text, std::size_t n) {
  return ShortString<>(text.view().substr(n < text.size() ? n : text.size()));
}

// Character `position` counted from 1; 0 past the end.
unsigned char CharAt(const ShortString<>& text, std::size_t position) {
  return position <= text.size() ? text[position - 1] : 0;
}

// "DD Mon YY" at the start of text: day, month and the two-digit year.
void ReadDayMonthYear(const ShortString<>& text, DateTimeRec& when, std::int32_t& year) {
  when.Day = WordNumber(1, text, " ");
  MonthFromName(ExtractWord(2, text, " "), when.Month);
  year = WordValue(3, text, " ");
}

}  // namespace

void ReadMsgDateText(const ShortString<>& text, DateTimeRec& when) {
  when = DateTimeRec{};
  std::int32_t year = 0;
  if (CharAt(text, 3) == ' ') {
    ReadDayMonthYear(text, when, year);
    // In "01 Jan 99  12:34:56" characters 10 and 11 are both spaces, so 11 are dropped; with a
    // single space, 10.
    const ShortString<> time = Without(text, CharAt(text, 11) == ' ' ? 11 : 10);
    when.Hour = WordNumber(1, time, ":");
    when.Minute = WordNumber(2, time, ":");
    // The space also separates here, so that anything after the seconds is not read as part of
    // them.
    when.Second = WordNumber(3, time, " :");
  } else if (CharAt(text, 4) == ' ') {
    const ShortString<> date = Without(text, 4);
    ReadDayMonthYear(date, when, year);
    // "Fri  1 Jan 99 12:34" without its first 4 characters is " 1 Jan 99 12:34", and dropping 10
    // more leaves "12:34".
    const ShortString<> time = Without(date, 10);
    when.Hour = WordNumber(1, time, ":");
    when.Minute = WordNumber(2, time, ":");
  } else if (CharAt(text, 3) == '-') {
    // With dashes and colons made spaces, the six fields are simply words 1 to 6.
    ShortString<> spaced = text;
    for (std::size_t i = 0; i < spaced.size(); ++i) {
      if (spaced[i] == '-' || spaced[i] == ':') spaced.Set(i, ' ');
    }
    when.Day = WordNumber(1, spaced, " ");
    when.Month = WordNumber(2, spaced, " ");
    year = WordValue(3, spaced, " ");
    when.Hour = WordNumber(4, spaced, " ");
    when.Minute = WordNumber(5, spaced, " ");
    when.Second = WordNumber(6, spaced, " ");
  }
  when.Year = static_cast<std::uint16_t>(TwoDigitsToYear(year));
}

}  // namespace qv
