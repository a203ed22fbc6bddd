#pragma once

#include <cstdint>

#include "util/short_string.h"

namespace qv {

// Paths are written with "\" or "/" as separator; both are the same here.

// True when a search for dir + "/*.*" (dir + "*.*" when dir ends in a
// separator; "/*.*" for an empty dir) finds anything: an empty directory
// holds "." and "..", a file holds nothing.
bool DirectoryExists(const ShortString<>& dir);
// True when a search for name (wildcards allowed) finds anything.
bool EntryExists(const ShortString<>& name);
// Deletes a file; true when it was deleted. The pending I/O error stays
// exactly as it was before the call.
bool EraseFile(const ShortString<>& name);
// Creates every directory of the full path, parents first, ignoring those
// that exist and every error; always true (the root does nothing).
bool MakePath(const ShortString<>& path);
// The full path without its last component: "/MAIL/NETIN" gives "/MAIL".
// The root plays the drive root: "/AREA" and "/" give "/", so MakePath of the
// result never wanders off to the current directory. Empty when the path
// cannot be expanded (too long, a NUL byte) and when the directory is longer
// than 255 bytes (a relative path under a long current directory).
ShortString<> ExtractDir(const ShortString<>& path);

// Puts the entries of the directory that holds path (ExtractDir) on stable
// storage, so that a name made in it survives a power cut. False when the directory cannot be named or synced.
[[nodiscard]] bool SyncDirectoryOf(const ShortString<>& path);

unsigned char LowerCaseAscii(unsigned char ch);
// Copies the characters and a 0 byte; buffer holds at least size() + 1 bytes.
void StringToZStr(const ShortString<>& s, char* buffer);
// The bytes up to the 0 byte, cut to 255.
ShortString<> ZStrToString(const char* z);
// Decimal (or "$" hex) value stored as its low 16 bits; 0 when malformed.
void TextToInt16(const ShortString<>& text, std::int16_t& n);

}  // namespace qv
