/*
 * Compares, prints and parses zone:net/node.point addresses. Parsing trims the text and checks its
 * characters before it stores anything, then lets the separators present decide which fields are
 * set. Fields the text does not reach keep their old values, so a caller can fill addr with
 * defaults first.
 */
#include "util/ftn_address.h"

#include <string_view>

#include "util/number_reader.h"
#include "util/strings.h"

namespace qv {

namespace {

// A word's number as an address field: its decimal value (0 when it is empty
// or not a number in the signed 32-bit range), kept as its low 16 bits.
std::int16_t FieldValue(const ShortString<>& word) {
  const std::int32_t value = ReadNumber(word.view()).value_or(0);
  // Going through unsigned keeps exactly the low 16 bits: 70000 becomes 4464 and 65535 becomes -1.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFF));
}

std::int16_t WordField(int n, const ShortString<>& text, std::string_view delimiters) {
  return FieldValue(ExtractWord(n, text, delimiters));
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

ShortString<> FormatAddress3D(const FtnAddress& addr) {
  return IntToText(addr.Zone) + ":" + IntToText(addr.Net) + "/" + IntToText(addr.Node);
}

ShortString<> FormatAddress4D(const FtnAddress& addr) {
  return FormatAddress3D(addr) + "." + IntToText(addr.Point);
}

ShortString<> FormatAddress(const FtnAddress& addr) {
  return addr.Point == 0 ? FormatAddress3D(addr) : FormatAddress4D(addr);
}

bool ParseAddress(const ShortString<>& text, FtnAddress& addr) {
  std::string_view t = text.view();
  if (t.empty()) return false;
  // Dropping the slash here, before has_slash is worked out, makes "/5.2" a node and point that
  // leave the net alone.
  if (t.front() == '/') t.remove_prefix(1);
  if (const std::size_t at = t.find('@'); at != std::string_view::npos) t = t.substr(0, at);
  // Trimming can use up the whole text, as with "/", and t.front() below needs a character.
  if (t.empty()) return false;
  for (const char c : t) {
    // ReadNumber would also take blanks, signs and "$"; refusing them here keeps negative and
    // hexadecimal fields out.
    if ((c < '0' || c > '9') && c != '.' && c != '/' && c != ':') return false;
  }
  const ShortString<> word_text(t);
  const bool has_colon = t.find(':') != std::string_view::npos;
  const bool has_slash = t.find('/') != std::string_view::npos;
  if (!has_colon && !has_slash) {
    if (t.front() == '.') {
      // ".7" changes the point alone, whereas a text that starts with a digit, such as "12",
      // assigns both node and point.
      addr.Point = FieldValue(ShortString<>(t.substr(1)));
    } else {
      addr.Node = WordField(1, word_text, ".");
      addr.Point = WordField(2, word_text, ".");
    }
  } else if (has_slash && !has_colon) {
    // The zone is not assigned: with zone 2 already in addr, "5020/1042.3" yields 2:5020/1042.3.
    addr.Net = WordField(1, word_text, "/");
    addr.Node = WordField(2, word_text, "./");
    addr.Point = WordField(3, word_text, "./");
  } else if (has_slash && has_colon) {
    addr.Zone = WordField(1, word_text, ".:/");
    addr.Net = WordField(2, word_text, ".:/");
    addr.Node = WordField(3, word_text, ".:/");
    addr.Point = WordField(4, word_text, ".:/");
  }
  // zone:net without a node changes nothing, yet has the characters of an address.
  return true;
}

}  // namespace qv
