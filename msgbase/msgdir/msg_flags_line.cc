#include "msgbase/msgdir/msg_flags_line.h"

#include <algorithm>
#include <string>

namespace qv {
namespace {

// "\x01FLAGS" and a space with no name after it is not a FLAGS line worth
// keeping; one name makes at least eight characters.
constexpr std::size_t kShortestFlagsLine = kFlagsKludgeName.size() + 2;

}  // namespace

FlagsLineEdit EditFlagsLine(bool found, ShortString<>& line, std::string_view name, bool on) {
  const bool present = found && line.view().find(name) != std::string_view::npos;
  if (on == present) return FlagsLineEdit::kKeep;
  ShortString<> edited;
  if (on) {
    // Built in place when it is sure to be kept: every copy of a message
    // sets several names, each on a line of up to 255 bytes.
    const std::size_t grown = (found ? line.size() : kFlagsKludgeName.size()) + 1 + name.size();
    if (std::min(grown, ShortString<>::kCapacity) >= kShortestFlagsLine) {
      if (!found) line = ShortString<>(kFlagsKludgeName);
      line += " ";
      line += name;
      return FlagsLineEdit::kReplace;
    }
    edited = found ? line : ShortString<>(kFlagsKludgeName);
    edited += " ";
    edited += name;
  } else {
    std::string text = line.str();
    // Appended, not "" + std::string: g++ 12 at -O3 warns falsely on that.
    std::string spaced(1, ' ');
    spaced.append(name);
    const std::size_t at = text.find(spaced);
    if (at != std::string::npos) text.erase(at, spaced.size());
    edited = text;
    if (edited == line) return FlagsLineEdit::kKeep;  // the name was there, but not as a word
  }
  if (edited.size() < kShortestFlagsLine) return FlagsLineEdit::kDelete;
  line = edited;
  return FlagsLineEdit::kReplace;
}

}  // namespace qv
