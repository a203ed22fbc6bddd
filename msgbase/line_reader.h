#pragma once

#include <cstddef>
#include <cstdint>

#include "util/file_object.h"

namespace qv {

// Reads one text line from the stream's position: bytes up to a CR or NUL
// (a LF right after either belongs to the line end) or the end of the
// stream. Stores at most capacity - 1 of them and a 0 byte in buffer (with
// capacity 0 nothing is stored; buffer may then be null); the rest of a
// longer line is consumed and dropped. The stream is left at the start of
// the next line; at its end (or when it fails) nothing is consumed.
// Answers the number of bytes stored. The stream is read in windows (the
// first of a line 128 bytes, the others 1024) and never past its size.
std::size_t ReadLineFrom(FileObject& stream, char* buffer, std::uint16_t capacity);

}  // namespace qv
