#include "util/ftn_address.h"

#include <array>
#include <string_view>

#include "util/number_reader.h"

namespace qv {

namespace {

// A word's number as an address field: its decimal value (0 when it is empty
// or not a number in the signed 32-bit range), kept as its low 16 bits.
std::int16_t FieldValue(std::string_view word) {
  const std::int32_t value = ReadNumber(word).value_or(0);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFF));
}

// The first four words of text, words separated by runs of the delimiter
// characters (as ExtractWord splits them), found in one pass; missing words
// are empty.
std::array<std::string_view, 4> FirstWords(std::string_view text, std::string_view delimiters) {
  std::array<std::string_view, 4> words{};
  const auto is_delimiter = [delimiters](char c) { return delimiters.find(c) != std::string_view::npos; };
  std::size_t pos = 0;
  for (std::string_view& word : words) {
    while (pos < text.size() && is_delimiter(text[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && !is_delimiter(text[pos])) ++pos;
    word = text.substr(start, pos - start);
  }
  return words;
}

// Decimal digits of value, '-' first when negative, at the end of the room
// before end; answers where they begin.
char* PutNumber(char* end, std::int16_t value) {
  int magnitude = value < 0 ? -static_cast<int>(value) : value;
  do {
    *--end = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--end = '-';
  return end;
}

// zone:net/node, and .point when asked, in one pass.
ShortString<> Format(const FtnAddress& addr, bool with_point) {
  // Four fields of at most six characters and three separators.
  char text[32];
  char* end = text + sizeof text;
  char* start = end;
  if (with_point) {
    start = PutNumber(start, addr.Point);
    *--start = '.';
  }
  start = PutNumber(start, addr.Node);
  *--start = '/';
  start = PutNumber(start, addr.Net);
  *--start = ':';
  start = PutNumber(start, addr.Zone);
  return ShortString<>(std::string_view(start, static_cast<std::size_t>(end - start)));
}

std::int32_t CompareField(std::int16_t a, std::int16_t b) {
  if (a < b) return -1;
  if (a > b) return 1;
  return 0;
}

}  // namespace

void ClearAddress(FtnAddress& addr) { addr = FtnAddress{}; }

bool AddressIsEmpty(const FtnAddress& addr) {
  return addr.Zone == 0 && addr.Net == 0 && addr.Node == 0 && addr.Point == 0;
}

std::int32_t CompareAddress(const FtnAddress& a, const FtnAddress& b) {
  if (const std::int32_t c = CompareField(a.Zone, b.Zone); c != 0) return c;
  if (const std::int32_t c = CompareField(a.Net, b.Net); c != 0) return c;
  if (const std::int32_t c = CompareField(a.Node, b.Node); c != 0) return c;
  return CompareField(a.Point, b.Point);
}

ShortString<> FormatAddress3D(const FtnAddress& addr) { return Format(addr, false); }

ShortString<> FormatAddress4D(const FtnAddress& addr) { return Format(addr, true); }

ShortString<> FormatAddress(const FtnAddress& addr) { return Format(addr, addr.Point != 0); }

bool ParseAddress(const ShortString<>& text, FtnAddress& addr) { return ParseAddressText(text.view(), addr); }

bool ParseAddressText(std::string_view t, FtnAddress& addr) {
  if (t.empty()) return false;
  if (t.front() == '/') t.remove_prefix(1);
  if (const std::size_t at = t.find('@'); at != std::string_view::npos) t = t.substr(0, at);
  if (t.empty()) return false;
  for (const char c : t) {
    if ((c < '0' || c > '9') && c != '.' && c != '/' && c != ':') return false;
  }
  const bool has_colon = t.find(':') != std::string_view::npos;
  const bool has_slash = t.find('/') != std::string_view::npos;
  if (!has_colon && !has_slash) {
    if (t.front() == '.') {
      addr.Point = FieldValue(t.substr(1));
    } else {
      const auto words = FirstWords(t, ".");
      addr.Node = FieldValue(words[0]);
      addr.Point = FieldValue(words[1]);
    }
  } else if (has_slash && !has_colon) {
    // The net ends at the first '/' only; node and point are split at both.
    const auto net = FirstWords(t, "/");
    addr.Net = FieldValue(net[0]);
    const auto words = FirstWords(t, "./");
    addr.Node = FieldValue(words[1]);
    addr.Point = FieldValue(words[2]);
  } else if (has_slash && has_colon) {
    const auto words = FirstWords(t, ".:/");
    addr.Zone = FieldValue(words[0]);
    addr.Net = FieldValue(words[1]);
    addr.Node = FieldValue(words[2]);
    addr.Point = FieldValue(words[3]);
  }
  // zone:net without a node changes nothing, yet has the characters of an address.
  return true;
}

}  // namespace qv
