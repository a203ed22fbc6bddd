/*
 * Matches text against "*" and "?" wildcards and applies that to FTN addresses.
 * ParseAddressPattern splits a typed pattern into zone, net, node and point texts;
 * MatchAddressPattern then writes each number of an address in decimal and puts it through
 * WildMatch. A component the parser leaves unset keeps what the caller's pattern held, and an
 * empty one matches no number.
 */
#include "app/patterns.h"

#include <string_view>

#include "util/strings.h"

namespace qv {

bool WildMatch(const ShortString<>& text, const ShortString<>& pattern) {
  // Greedy matching that remembers the last "*": on a mismatch the star
  // takes one more character and matching resumes behind it. Giving the
  // star more than that is never needed, so this answers as the full
  // backtracking search does, in O(text * pattern) steps.
  const std::size_t n = text.size();
  const std::size_t m = pattern.size();
  std::size_t i = 0;
  std::size_t j = 0;
  bool have_star = false;
  std::size_t star_j = 0;
  std::size_t star_i = 0;
  while (i < n) {
    // Tested before the literal comparison, or a "*" in the text would use up the pattern's star
    // as a plain character.
    if (j < m && pattern[j] == '*') {
      have_star = true;
      star_j = j++;
      star_i = i;
    } else if (j < m && (pattern[j] == '?' || pattern[j] == text[i])) {
      ++i;
      ++j;
    } else if (have_star) {
      // With "*42" on "4042", the first 4 matches, 0 against 2 fails, and the star grows until the
      // final 42 fits.
      j = star_j + 1;
      i = ++star_i;
    } else {
      return false;
    }
  }
  while (j < m && pattern[j] == '*') ++j;
  return j == m;
}

bool ParseAddressPattern(const ShortString<>& text, AddressPattern& pattern) {
  if (text.empty()) return false;
  std::string_view t = text.view();
  if (t.front() == '/') t.remove_prefix(1);
  // Dropping the domain can leave nothing, as with "/@x", hence the second empty check.
  t = t.substr(0, t.find('@'));
  if (t.empty()) return false;
  for (const char c : t) {
    const bool allowed = (c >= '0' && c <= '9') || c == ':' || c == '/' || c == '.' || c == '*' ||
                         c == '?';
    if (!allowed) return false;
  }
  const ShortString<> rest(t);
  const bool has_colon = t.find(':') != std::string_view::npos;
  const bool has_slash = t.find('/') != std::string_view::npos;
  if (!has_colon) {
    if (has_slash) {
      pattern.Net = ExtractWord(1, rest, "/");
      pattern.Node = ExtractWord(2, rest, "./");
      pattern.Point = ExtractWord(3, rest, "./");
    } else if (t.front() == '.') {
      pattern.Point = ShortString<>(t.substr(1));
    } else {
      // "/1042" lost its slash above, so it arrives here as node 1042.
      pattern.Node = ExtractWord(1, rest, ".");
      pattern.Point = ExtractWord(2, rest, ".");
    }
  } else if (has_slash) {
    pattern.Zone = ExtractWord(1, rest, ":/.");
    pattern.Net = ExtractWord(2, rest, ":/.");
    pattern.Node = ExtractWord(3, rest, ":/.");
    pattern.Point = ExtractWord(4, rest, ":/.");
  }
  return true;
}

bool MatchAddressPattern(const FtnAddress& addr, const AddressPattern& pattern) {
  const auto matches = [](std::int16_t value, const ShortString<5>& component) {
    return WildMatch(ShortString<5>(IntToText(value)), component);
  };
  return matches(addr.Zone, pattern.Zone) && matches(addr.Net, pattern.Net) &&
         matches(addr.Node, pattern.Node) && matches(addr.Point, pattern.Point);
}

}  // namespace qv
