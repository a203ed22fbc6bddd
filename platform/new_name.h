#pragma once

#include <string_view>

namespace qv::platform {

// The answer of LinkNewName when name is already taken: the DOS error
// number for "file exists".
inline constexpr int kNameTaken = 80;

// Gives the complete file existing the further name `name` in the same
// directory, never replacing anything that has that name (a file, a link,
// a special file): kNameTaken when name exists. On a file system without
// hard links the file is renamed instead, just as carefully; then the old
// name is gone. 0 on success, else a run-time error number (os_file.h).
// Both paths are resolved like every path.
// With old_name_kept given, the caller lets existing go: the file is then
// moved under name by a rename that replaces nothing where the file system
// has one, and *old_name_kept tells whether existing still names it.
[[nodiscard]] int LinkNewName(std::string_view existing, std::string_view name,
                              bool* old_name_kept = nullptr);

class OsFile;

// The same for a file opened with OpenKind::kCreateUnnamed, which gets its
// first name: kNameTaken when name exists in any spelling, kUnnamedRefused
// (os_file.h) when the file system will not link it (the file stays
// unnamed and open), 0 on success.
[[nodiscard]] int LinkNewName(OsFile& unnamed, std::string_view name);

}  // namespace qv::platform
