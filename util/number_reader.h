#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qv {

// The one reader of numbers in text: leading blanks (code 32), an optional
// "+" or "-", then decimal digits or "$" and hexadecimal digits (either
// case), and nothing after them. Empty when the text is malformed, holds no
// digits or names a value outside the signed 32-bit range.
std::optional<std::int32_t> ReadNumber(std::string_view text);

}  // namespace qv
