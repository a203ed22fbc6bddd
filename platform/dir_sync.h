#pragma once

#include <string_view>

namespace qv::platform {

// Puts the entries of a directory on stable storage (fsync of the
// directory), so that names made, moved or removed in it survive a power
// cut; the data of the files named is each file's own sync. An empty path is
// the current directory. 0 on success, else a run-time error number
// (os_file.h).
[[nodiscard]] int SyncDirectory(std::string_view dir);

}  // namespace qv::platform
