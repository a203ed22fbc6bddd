/*
 * Translates between JAM attribute bits and a blank-separated list of three-letter names.
 * AddJamFlagsNames appends names for set bits that the list lacks; TakeJamFlagsNames removes words
 * and gathers their bits. Both split the list with ForEachWord, look words up with FindName and
 * use kNamedBits, worked out at compile time, to limit which bits they add.
 */
#include "msgbase/jam/jam_attributes.h"

#include <array>

namespace qv {
namespace {

struct FlagsName {
  std::string_view Name;
  std::uint32_t Bit;
};

// The order here is the order in which AddJamFlagsNames appends names.
constexpr std::array<FlagsName, 17> kFlagsNames = {{
    {"PVT", 0x00000004},
    {"CRA", 0x00000100},
    {"RCV", 0x00000008},
    {"SNT", 0x00000010},
    {"FIL", 0x00002000},
    {"K/S", 0x00000020},
    {"HLD", 0x00000080},
    {"FRQ", 0x00001000},
    {"RRQ", 0x00010000},
    {"CFM", 0x00020000},
    {"A/S", 0x00000040},
    {"IMM", 0x00000200},
    {"DIR", 0x00000400},
    {"ZON", 0x00000800},
    {"TFS", 0x00004000},
    {"KFS", 0x00008000},
    {"LOK", 0x40000000},
}};

constexpr bool HasMask(std::uint32_t bit) {
  for (const std::uint32_t with_mask : jam_attribute_detail::kBitsByPosition) {
    if (with_mask == bit) return true;
  }
  return false;
}

// Collects the table's bits that are absent from kBitsByPosition. The assertion below pins the
// result, so a change to either table that alters it stops the build.
constexpr std::uint32_t FlagsOnlyBits() {
  std::uint32_t bits = 0;
  for (const FlagsName& entry : kFlagsNames) {
    if (!HasMask(entry.Bit)) bits |= entry.Bit;
  }
  return bits;
}

constexpr std::uint32_t kFlagsOnlyBits = FlagsOnlyBits();
static_assert(kFlagsOnlyBits == 0x4000CE40, "A/S IMM DIR ZON TFS KFS LOK");
// The confirmation request, by CFM in every format (JamNamedBits).
constexpr std::uint32_t kConfirmRequest = 0x00020000;
constexpr std::uint32_t kNamedBits = kFlagsOnlyBits | kConfirmRequest;

// A name of the table as one number: its three letters in upper case.
constexpr std::uint32_t NameKey(char a, char b, char c) {
  // Only a to z change, so the slash in "K/S" stays. The cast to an unsigned byte keeps a
  // character above 127 from spreading into the other letters' bits.
  const auto upper = [](char ch) {
    return static_cast<std::uint8_t>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
  };
  return std::uint32_t{upper(a)} | std::uint32_t{upper(b)} << 8 | std::uint32_t{upper(c)} << 16;
}

// Key i belongs to entry i of kFlagsNames; FindName relies on the shared index.
constexpr std::array<std::uint32_t, kFlagsNames.size()> MakeNameKeys() {
  std::array<std::uint32_t, kFlagsNames.size()> keys{};
  for (std::size_t i = 0; i < kFlagsNames.size(); ++i) {
    const std::string_view name = kFlagsNames[i].Name;
    keys[i] = NameKey(name[0], name[1], name[2]);
  }
  return keys;
}

constexpr bool AllNamesThreeLetters() {
  for (const FlagsName& entry : kFlagsNames) {
    if (entry.Name.size() != 3) return false;
  }
  return true;
}
static_assert(AllNamesThreeLetters(), "FindName compares three-letter keys");

constexpr std::array<std::uint32_t, kFlagsNames.size()> kNameKeys = MakeNameKeys();

// The entry of word, letter case ignored; a word of another length is none.
const FlagsName* FindName(std::string_view word) {
  if (word.size() != 3) return nullptr;
  const std::uint32_t key = NameKey(word[0], word[1], word[2]);
  for (std::size_t i = 0; i < kNameKeys.size(); ++i) {
    if (kNameKeys[i] == key) return &kFlagsNames[i];
  }
  return nullptr;
}

// Calls take with every blank-separated word of names, in order.
template <typename Take>
void ForEachWord(std::string_view names, Take take) {
  std::size_t at = 0;
  while (at < names.size()) {
    // Skipping runs of blanks means take never gets an empty word. Only the blank separates: a tab
    // stays part of its word.
    at = names.find_first_not_of(' ', at);
    if (at == std::string_view::npos) break;
    std::size_t end = names.find(' ', at);
    if (end == std::string_view::npos) end = names.size();
    take(names.substr(at, end - at));
    at = end;
  }
}

}  // namespace

std::uint32_t JamFlagsOnlyBits() { return kFlagsOnlyBits; }

std::uint32_t JamNamedBits() { return kNamedBits; }

// With names "PVT dir " and attribute 0x600, "dir" already covers 0x400, so only IMM (0x200) is
// added: "PVT dir IMM".
std::string AddJamFlagsNames(std::string_view names, std::uint32_t attribute) {
  std::uint32_t named = 0;
  ForEachWord(names, [&named](std::string_view word) {
    if (const FlagsName* entry = FindName(word)) named |= entry->Bit;
  });
  // For an empty or all-blank list the search gives npos, and npos + 1 is 0, so the result starts
  // empty.
  std::string result(names.substr(0, names.find_last_not_of(' ') + 1));
  for (const FlagsName& entry : kFlagsNames) {
    if ((entry.Bit & kNamedBits & attribute & ~named) == 0) continue;
    if (!result.empty()) result += ' ';
    result += entry.Name;
  }
  return result;
}

std::string TakeJamFlagsNames(std::string_view names, std::uint32_t attribute, std::uint32_t& bits) {
  std::string left;
  bool taken = false;
  ForEachWord(names, [&](std::string_view word) {
    const FlagsName* entry = FindName(word);
    // Names outside kNamedBits go only when attribute already has their bit, and add nothing to
    // bits. With "CRA DIR XYZ" and attribute 0x100, CRA and DIR go, bits gains 0x400 and "XYZ" is
    // left. bits is only added to, so the caller sets its start value.
    if (entry != nullptr && ((entry->Bit & kNamedBits) != 0 || (entry->Bit & attribute) != 0)) {
      bits |= entry->Bit & kNamedBits;
      taken = true;
      return;
    }
    if (!left.empty()) left += ' ';
    left += word;
  });
  // When no word was taken the list comes back with its original spacing; otherwise the remaining
  // words are joined by single blanks.
  return taken ? left : std::string(names);
}

}  // namespace qv
