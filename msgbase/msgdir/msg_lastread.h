#pragma once

#include <cstdint>
#include <string_view>

#include "util/short_string.h"

namespace qv {

// The "lastread" file of a *.MSG area: an array of unsigned 16-bit
// little-endian words with no header; the word at offset 2 * u is the
// last-read message number of user number u (counted from 0).
inline constexpr std::string_view kLastReadFileName = "lastread";

// The highest user number whose word lies at an offset a file position can hold.
inline constexpr std::int32_t kMaxLastReadUser = 0x3FFFFFFE;

// The word stored for a last-read number: above 65,535 it is 65,535, below 0 it is 0.
std::uint16_t LastReadWord(std::int32_t number);

// The word of user in the file; 0 when the file cannot be opened or read,
// ends before the word, or the user number is out of range.
std::int32_t ReadLastRead(const ShortString<>& file_name, std::int32_t user);

// Stores number as the word of user. An existing file gets only that word
// (bytes skipped past its old end read as 0); a missing file is created with
// a 0 word for every lower user. A file that exists but does not open for
// writing is left alone. False when the word was not stored: the user number
// is out of range, the file does not open, or a seek or write failed.
bool WriteLastRead(const ShortString<>& file_name, std::int32_t user, std::int32_t number);

}  // namespace qv
