#pragma once

#include <cstdint>

#include "util/short_string.h"

namespace qv {

// Paths are written with "\" or "/" as separator; both are the same here.

// True when a search for dir + "\*.*" finds anything (an empty directory
// holds "." and "..").
bool DirectoryExists(const ShortString<>& dir);
// True when a search for name (wildcards allowed) finds anything.
bool EntryExists(const ShortString<>& name);
// Deletes a file; the pending I/O error stays as it was.
bool EraseFile(const ShortString<>& name);
// Creates every directory of the path; always true.
bool MakePath(const ShortString<>& path);
// The full path without its last component: "/MAIL/NETIN" gives "/MAIL".
ShortString<> ExtractDir(const ShortString<>& path);

unsigned char LowerCaseAscii(unsigned char ch);
// Copies the characters and a 0 byte; buffer holds at least size() + 1 bytes.
void StringToZStr(const ShortString<>& s, char* buffer);
// The bytes up to the 0 byte, cut to 255.
ShortString<> ZStrToString(const char* z);
// Decimal (or "$" hex) value stored as its low 16 bits; 0 when malformed.
void TextToInt16(const ShortString<>& text, std::int16_t& n);

}  // namespace qv
