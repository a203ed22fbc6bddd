#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::fuzz {

// Each target takes one input and drives parsing and area operations below
// the paths that end the program; it returns 0 (libFuzzer's "keep going").
// The regression test runs them over the stored corpora too.

// Configuration lines (split at LF, a CR before LF dropped) into a parser,
// then the rules they make against a few fixed headers.
int FuzzConfigReader(const std::uint8_t* data, std::size_t size);

// The input as the text of one message: every line and kludge operation,
// the address kludges and the MSGID line, and the plain address parser on
// every line.
int FuzzKludgeLines(const std::uint8_t* data, std::size_t size);

// The input split into the files of one area of the given format letter
// (M, S, J), opened and scanned as the relay scans an inbox, then used as
// the destination of one copy. An empty piece leaves its file out.
int FuzzArea(char format, const std::uint8_t* data, std::size_t size);

// The files an area of the format is made of, in the order FuzzArea fills
// them from the pieces of its input; empty for a format it does not know.
std::vector<std::string> AreaFileNames(char format);

// Separates the pieces of a FuzzArea input.
inline constexpr char kPieceSeparator[] = "\xFF\xFEqv-file\xFE\xFF";

}  // namespace qv::fuzz
