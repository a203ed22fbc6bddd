#pragma once

#include <cstdint>
#include <string_view>

#include "util/short_string.h"

namespace qv {

// Upper-cases ASCII and the Cyrillic small letters of code page 866.
unsigned char UpCaseChar(unsigned char c);
ShortString<> UpperCase(const ShortString<>& text);
template <std::size_t N>
void UpperCaseInPlace(ShortString<N>& text) {
  for (std::size_t i = 0; i < text.size(); ++i) text.Set(i, UpCaseChar(text[i]));
}

// Without leading and trailing blanks (code 32 only; tabs stay).
ShortString<> Trim(const ShortString<>& text);

// The n-th word (1-based) of text, words separated by runs of the delimiter
// characters; empty when there is none or n is 0.
ShortString<> ExtractWord(int n, const ShortString<>& text, std::string_view delimiters);
// The same word as a view into text; empty when there is none.
std::string_view ExtractWordView(int n, std::string_view text, std::string_view delimiters);

// Everything after the n-th occurrence of ch; empty when there is none.
ShortString<> TextAfterNth(const ShortString<>& text, int n, unsigned char ch);

// Lowercase hexadecimal: four digits, eight digits.
ShortString<> HexWord(std::uint16_t value);
ShortString<> HexLong(std::uint32_t value);

// Decimal, "-" for negative values.
ShortString<> IntToText(std::int32_t value);

// Leading blanks, optional sign, decimal digits or "$" and hex digits; 0 for
// an empty or malformed text and for values outside the signed 32-bit range.
std::int32_t NumberValue(const ShortString<>& text);

// Appends the separator "/" unless the path is empty or already ends in "/"
// or "\".
ShortString<> AddBackslash(const ShortString<>& path);

// True when the file system reports attributes for the name (files and
// directories).
bool FileExists(const ShortString<>& name);

}  // namespace qv
