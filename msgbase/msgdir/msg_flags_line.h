#pragma once

#include <string_view>

#include "util/short_string.h"

namespace qv {

// The FLAGS kludge line of a *.MSG message: the byte 0x01, "FLAGS", then the
// names of its set attributes, each after one space ("\x01FLAGS PVT K/S").
inline constexpr std::string_view kFlagsKludgeName = "\x01" "FLAGS";

// What a change of one attribute does to the FLAGS line.
enum class FlagsLineEdit {
  kKeep,     // the line stays as it is (or stays absent)
  kReplace,  // the text's FLAGS line becomes `line` (added when there was none)
  kDelete,   // no name is left: the FLAGS line goes
};

// Puts name into (on) or takes it out of (off) the FLAGS line. `found` and
// `line` are what the search for the line gave (line is ignored when found
// is false); on kReplace, `line` holds the whole new line. A name counts as
// present when it occurs anywhere in the line; taking it out removes the
// first " " + name.
[[nodiscard]] FlagsLineEdit EditFlagsLine(bool found, ShortString<>& line, std::string_view name,
                                          bool on);

}  // namespace qv
