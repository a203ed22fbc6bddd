#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::platform {

// Standard error and standard input for the companion tools; the console
// (console.h) stays the one way to standard output.

// Writes the bytes to standard error at once, unbuffered; errors are ignored,
// as nothing is left to report them to.
void WriteStderr(std::string_view bytes);

// Reads standard input to its end into text, at most limit bytes. Answers 0,
// or a run-time error number when a read failed; kInputTooLong (text then
// holds the first limit bytes) when more was there.
inline constexpr int kInputTooLong = -1;
[[nodiscard]] int ReadStandardInput(std::string& text, std::size_t limit);

}  // namespace qv::platform
