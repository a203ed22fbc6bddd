#include "util/strings.h"

#include <array>
#include <cstdint>
#include <optional>

#include "util/number_reader.h"

namespace qv {

unsigned char UpCaseChar(unsigned char c) {
  if (c >= 97 && c <= 122) return static_cast<unsigned char>(c - 32);
  // Code page 866: small letters a-p at 160-175, r-ya at 224-239, yo at 241.
  if (c >= 160 && c <= 175) return static_cast<unsigned char>(c - 32);
  // The capitals are contiguous at 128-159, so this second block of small letters moves down by
  // 80: 224 becomes 144.
  if (c >= 224 && c <= 239) return static_cast<unsigned char>(c - 80);
  if (c == 241) return 240;
  return c;
}

ShortString<> UpperCase(const ShortString<>& text) {
  ShortString<> result(text);
  UpperCaseInPlace(result);
  return result;
}

ShortString<> Trim(const ShortString<>& text) {
  std::string_view view = text.view();
  while (!view.empty() && view.front() == ' ') view.remove_prefix(1);
  while (!view.empty() && view.back() == ' ') view.remove_suffix(1);
  return ShortString<>(view);
}

namespace {

template <typename IsDelimiter>
std::string_view NthWord(int n, std::string_view text, IsDelimiter is_delimiter) {
  int count = 0;
  std::size_t pos = 0;
  while (pos < text.size() && count != n) {
    while (pos < text.size() && is_delimiter(text[pos])) ++pos;
    if (pos < text.size()) ++count;
    const std::size_t start = pos;
    while (pos < text.size() && !is_delimiter(text[pos])) ++pos;
    if (count == n) return text.substr(start, pos - start);
  }
  return {};
}

}  // namespace

std::string_view ExtractWordView(int n, std::string_view text, std::string_view delimiters) {
  // Most splits are at one character (the blanks of a line): a plain
  // comparison, with no table to build.
  if (delimiters.size() == 1) {
    const char delimiter = delimiters.front();
    return NthWord(n, text, [delimiter](char c) { return c == delimiter; });
  }
  // A bit per byte value, set per call: a search of the delimiters for every
  // character cost more than the rest of the split.
  std::array<std::uint64_t, 4> delimiter{};
  for (const char c : delimiters) {
    const auto u = static_cast<unsigned char>(c);
    delimiter[u >> 6] |= std::uint64_t{1} << (u & 63);
  }
  return NthWord(n, text, [&delimiter](char c) {
    const auto u = static_cast<unsigned char>(c);
    return ((delimiter[u >> 6] >> (u & 63)) & 1) != 0;
  });
}

ShortString<> ExtractWord(int n, const ShortString<>& text, std::string_view delimiters) {
  return ShortString<>(ExtractWordView(n, text.view(), delimiters));
}

ShortString<> TextAfterNth(const ShortString<>& text, int n, unsigned char ch) {
  int seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Tested before counting, so the n-th ch itself is left out: "a/b/c" with n = 2 gives "c".
    // With n = 0 the whole text returns.
    if (seen >= n) return ShortString<>(text.view().substr(i));
    if (text[i] == ch) ++seen;
  }
  return ShortString<>();
}

ShortString<> HexWord(std::uint16_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  ShortString<> result;
  for (int shift = 12; shift >= 0; shift -= 4) result.Append(static_cast<unsigned char>(kDigits[(value >> shift) & 0xF]));
  return result;
}

ShortString<> HexLong(std::uint32_t value) {
  return HexWord(static_cast<std::uint16_t>(value >> 16)) + HexWord(static_cast<std::uint16_t>(value & 0xFFFF));
}

ShortString<> IntToText(std::int32_t value) {
  // Work on the magnitude in 64 bits so that the most negative value has one.
  std::int64_t magnitude = value;
  if (magnitude < 0) magnitude = -magnitude;
  char text[12];
  std::size_t start = sizeof text;
  do {
    text[--start] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) text[--start] = '-';
  return ShortString<>(std::string_view(text + start, sizeof text - start));
}

std::int32_t NumberValue(const ShortString<>& text) { return ReadNumber(text.view()).value_or(0); }

ShortString<> AddBackslash(const ShortString<>& path) {
  if (path.empty()) return path;
  // The empty check above keeps size() - 1 from wrapping around.
  const unsigned char last = path[path.size() - 1];
  if (last == '/' || last == '\\') return path;
  return path + "/";
}

}  // namespace qv
