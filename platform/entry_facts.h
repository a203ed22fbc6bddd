#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string_view>

namespace qv::platform {

// The DOS attribute byte of a directory entry called name (without
// directory) with the status st: directory from the file type, read-only
// when the owner may not write, hidden for a name beginning with "." other
// than "." and "..", archive for every regular file, system for every entry
// that is neither a regular file nor a directory (a symbolic link, FIFO,
// socket or device), so that a search for files never takes one for a file.
std::uint8_t AttributeByte(std::string_view name, const struct stat& st);

// time as a packed DOS stamp of local time: date word high (day, month << 5,
// (year - 1980) << 9), time word low (seconds / 2, minute << 5, hour << 11).
// Times before 1980 give 1 January 1980 00:00:00, times after 2107 give
// 31 December 2107 23:59:58: the stamp holds nothing else.
std::uint32_t PackedDosTime(std::time_t time);

}  // namespace qv::platform
