#include "msgbase/msgdir/msg_date_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "util/number_reader.h"
#include "util/strings.h"

namespace qv {
namespace {

// Up to six words of a date text, words separated by runs of the separator
// characters (as ExtractWord splits them), found in one pass; missing words
// are empty.
class Words {
 public:
  Words(std::string_view text, std::string_view separators) {
    // One to three separators: compared one by one.
    const auto is_separator = [separators](char c) {
      for (const char separator : separators) {
        if (c == separator) return true;
      }
      return false;
    };
    std::size_t pos = 0;
    for (std::string_view& word : words_) {
      while (pos < text.size() && is_separator(text[pos])) ++pos;
      const std::size_t start = pos;
      while (pos < text.size() && !is_separator(text[pos])) ++pos;
      word = text.substr(start, pos - start);
    }
  }
  // Word k, counted from 1.
  std::string_view operator[](std::size_t k) const { return words_[k - 1]; }
  // Its number, kept as its low 16 bits (0 for a word that is not one), as
  // TextToInt16 reads it.
  std::int16_t Value(std::size_t k) const {
    const std::int32_t value = ReadNumber(words_[k - 1]).value_or(0);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFF));
  }
  std::uint16_t Number(std::size_t k) const { return static_cast<std::uint16_t>(Value(k)); }

 private:
  std::array<std::string_view, 6> words_{};
};

// The text without its first n characters.
std::string_view Without(std::string_view text, std::size_t n) { return text.substr(n < text.size() ? n : text.size()); }

// Character `position` counted from 1; 0 past the end.
unsigned char CharAt(std::string_view text, std::size_t position) {
  return position <= text.size() ? static_cast<unsigned char>(text[position - 1]) : 0;
}

// "DD Mon YY" at the start of text: day, month and the two-digit year.
void ReadDayMonthYear(std::string_view text, DateTimeRec& when, std::int32_t& year) {
  const Words words(text, " ");
  when.Day = words.Number(1);
  MonthFromName(words[2], when.Month);
  year = words.Value(3);
}

// "HH:MM" and, when asked, ":SS" up to a blank.
void ReadTime(std::string_view time, DateTimeRec& when, bool seconds) {
  const Words parts(time, ":");
  when.Hour = parts.Number(1);
  when.Minute = parts.Number(2);
  if (seconds) when.Second = Words(time, " :").Number(3);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::uint16_t TwoDigitValue(std::string_view text, std::size_t at) {
  return static_cast<std::uint16_t>((text[at] - '0') * 10 + (text[at + 1] - '0'));
}

// The form nearly every program writes, "01 Jan 99  12:34:56" exactly, read
// by its places: what the word by word reading gives for it. False for any
// other text.
bool ReadPlainForm(std::string_view text, DateTimeRec& when, std::int32_t& year) {
  constexpr std::string_view kShape = "99 Mon 99  99:99:99";
  if (text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const char shape = kShape[i];
    if (shape == '9' ? !IsDigit(text[i]) : (shape != 'M' && shape != 'o' && shape != 'n' && text[i] != shape)) {
      return false;
    }
  }
  // The month is a word of three characters, so it reads as one whatever they are.
  if (text[3] == ' ' || text[4] == ' ' || text[5] == ' ') return false;
  when.Day = TwoDigitValue(text, 0);
  MonthFromName(text.substr(3, 3), when.Month);
  year = TwoDigitValue(text, 7);
  when.Hour = TwoDigitValue(text, 11);
  when.Minute = TwoDigitValue(text, 14);
  when.Second = TwoDigitValue(text, 17);
  return true;
}

}  // namespace

void ReadMsgDateText(std::string_view text, DateTimeRec& when) {
  // The words are read in place; a text is never longer than a ShortString.
  text = text.substr(0, std::min(text.size(), ShortString<>::kCapacity));
  when = DateTimeRec{};
  std::int32_t year = 0;
  if (ReadPlainForm(text, when, year)) {
    when.Year = static_cast<std::uint16_t>(TwoDigitsToYear(year));
    return;
  }
  if (CharAt(text, 3) == ' ') {
    ReadDayMonthYear(text, when, year);
    ReadTime(Without(text, CharAt(text, 11) == ' ' ? 11 : 10), when, true);
  } else if (CharAt(text, 4) == ' ') {
    const std::string_view date = Without(text, 4);
    ReadDayMonthYear(date, when, year);
    ReadTime(Without(date, 10), when, false);
  } else if (CharAt(text, 3) == '-') {
    // Dashes and colons separate the six numbers alike.
    const Words words(text, " -:");
    when.Day = words.Number(1);
    when.Month = words.Number(2);
    year = words.Value(3);
    when.Hour = words.Number(4);
    when.Minute = words.Number(5);
    when.Second = words.Number(6);
  }
  when.Year = static_cast<std::uint16_t>(TwoDigitsToYear(year));
}

}  // namespace qv
