#include "util/ftn_address.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "util/number_reader.h"

namespace qv {

namespace {

// A word's number as an address field: its decimal value (0 when it is empty
// or not a number in the signed 32-bit range), kept as its low 16 bits.
// Address words are almost always plain digits: those are read here, and
// anything else goes to the general reader, which answers the same for them.
std::int16_t FieldValue(std::string_view word) {
  std::int32_t value = 0;
  std::int64_t magnitude = 0;
  bool digits = !word.empty();
  for (const char c : word) {
    if (c < '0' || c > '9' || magnitude > INT32_MAX) {
      digits = false;
      break;
    }
    magnitude = magnitude * 10 + (c - '0');
  }
  if (digits && magnitude <= INT32_MAX) {
    value = static_cast<std::int32_t>(magnitude);
  } else if (!digits) {
    value = ReadNumber(word).value_or(0);
  }
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFF));
}

// The first four words of text, words separated by runs of the characters
// is_delimiter accepts (as ExtractWord splits them), found in one pass;
// missing words are empty.
template <typename IsDelimiter>
std::array<std::string_view, 4> FirstWords(std::string_view text, IsDelimiter is_delimiter) {
  std::array<std::string_view, 4> words{};
  std::size_t pos = 0;
  for (std::string_view& word : words) {
    while (pos < text.size() && is_delimiter(text[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && !is_delimiter(text[pos])) ++pos;
    word = text.substr(start, pos - start);
  }
  return words;
}

// The values of the first four runs of digits of a text, read as the text
// goes by: each as FieldValue reads a word of digits alone.
class DigitRuns {
 public:
  void Digit(char c) {
    if (!in_run_) {
      in_run_ = true;
      ++count_;
    }
    if (count_ > kRuns) return;
    std::int64_t& value = values_[count_ - 1];
    // Past the 32-bit range the run reads as 0; it stops growing there.
    if (value <= INT32_MAX) value = value * 10 + (c - '0');
  }
  void Separator() { in_run_ = false; }
  // Run i as an address field; 0 when the text has fewer runs.
  std::int16_t Field(std::size_t i) const {
    const std::int64_t value = values_[i] <= INT32_MAX ? values_[i] : 0;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(value) & 0xFFFF));
  }

 private:
  static constexpr std::size_t kRuns = 4;
  std::array<std::int64_t, kRuns> values_{};
  std::size_t count_ = 0;
  bool in_run_ = false;
};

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

// The order is that of signed numbers, so a field read from 40000 and held as -25536 sorts before
// 1.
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
  // One pass checks the characters, notes the separators and reads the
  // first four runs of digits. Once the text is known to hold only digits
  // and separators, a split at the separators is a split into these runs.
  DigitRuns runs;
  bool has_colon = false;
  bool has_slash = false;
  for (const char c : t) {
    if (c >= '0' && c <= '9') {
      runs.Digit(c);
      continue;
    }
    runs.Separator();
    if (c == ':') {
      has_colon = true;
    } else if (c == '/') {
      has_slash = true;
    } else if (c != '.') {
      return false;
    }
  }
  if (!has_colon && !has_slash) {
    if (t.front() == '.') {
      addr.Point = FieldValue(t.substr(1));
    } else {
      addr.Node = runs.Field(0);
      addr.Point = runs.Field(1);
    }
  } else if (has_slash && !has_colon) {
    // The net ends at the first '/' only; node and point are split at both.
    addr.Net = FieldValue(FirstWords(t, [](char c) { return c == '/'; })[0]);
    addr.Node = runs.Field(1);
    addr.Point = runs.Field(2);
  } else if (has_slash && has_colon) {
    addr.Zone = runs.Field(0);
    addr.Net = runs.Field(1);
    addr.Node = runs.Field(2);
    addr.Point = runs.Field(3);
  }
  // zone:net without a node changes nothing, yet has the characters of an address.
  return true;
}

}  // namespace qv
