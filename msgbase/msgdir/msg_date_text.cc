#include "msgbase/msgdir/msg_date_text.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "util/number_reader.h"
#include "util/strings.h"

namespace qv {
namespace {

// The word as an address or date field: its number, kept as its low 16 bits
// (0 for a word that is not one), as TextToInt16 reads it.
std::int16_t WordValue(int k, std::string_view text, std::string_view separators) {
  const std::int32_t value = ReadNumber(ExtractWordView(k, text, separators)).value_or(0);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFF));
}

std::uint16_t WordNumber(int k, std::string_view text, std::string_view separators) {
  return static_cast<std::uint16_t>(WordValue(k, text, separators));
}

// The text without its first n characters.
std::string_view Without(std::string_view text, std::size_t n) { return text.substr(n < text.size() ? n : text.size()); }

// Character `position` counted from 1; 0 past the end.
unsigned char CharAt(std::string_view text, std::size_t position) {
  return position <= text.size() ? static_cast<unsigned char>(text[position - 1]) : 0;
}

// "DD Mon YY" at the start of text: day, month and the two-digit year.
void ReadDayMonthYear(std::string_view text, DateTimeRec& when, std::int32_t& year) {
  when.Day = WordNumber(1, text, " ");
  MonthFromName(ExtractWordView(2, text, " "), when.Month);
  year = WordValue(3, text, " ");
}

}  // namespace

void ReadMsgDateText(std::string_view text, DateTimeRec& when) {
  // The words are read in place; a text is never longer than a ShortString.
  text = text.substr(0, std::min(text.size(), ShortString<>::kCapacity));
  when = DateTimeRec{};
  std::int32_t year = 0;
  if (CharAt(text, 3) == ' ') {
    ReadDayMonthYear(text, when, year);
    const std::string_view time = Without(text, CharAt(text, 11) == ' ' ? 11 : 10);
    when.Hour = WordNumber(1, time, ":");
    when.Minute = WordNumber(2, time, ":");
    when.Second = WordNumber(3, time, " :");
  } else if (CharAt(text, 4) == ' ') {
    const std::string_view date = Without(text, 4);
    ReadDayMonthYear(date, when, year);
    const std::string_view time = Without(date, 10);
    when.Hour = WordNumber(1, time, ":");
    when.Minute = WordNumber(2, time, ":");
  } else if (CharAt(text, 3) == '-') {
    // Dashes and colons separate the six numbers alike.
    constexpr std::string_view kSeparators = " -:";
    when.Day = WordNumber(1, text, kSeparators);
    when.Month = WordNumber(2, text, kSeparators);
    year = WordValue(3, text, kSeparators);
    when.Hour = WordNumber(4, text, kSeparators);
    when.Minute = WordNumber(5, text, kSeparators);
    when.Second = WordNumber(6, text, kSeparators);
  }
  when.Year = static_cast<std::uint16_t>(TwoDigitsToYear(year));
}

}  // namespace qv
