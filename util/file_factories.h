#pragma once

#include <cstdint>
#include <memory>

#include "util/dir_search.h"
#include "util/file_object.h"
#include "util/short_string.h"

namespace qv {

// The process-wide entry points through which everything creates file
// objects. Until InstallFileFactories runs, each ends the program with
// run-time error 217. Tests replace one entry to inject faults.

// nullptr for a kind other than 1, 2, 4, 8; otherwise an object, also when
// the open failed: test Status() at once.
std::unique_ptr<FileObject> NewDiskFile(const ShortString<>& name, std::int32_t mode);
// An empty memory file; the hint is ignored.
std::unique_ptr<FileObject> NewMemoryFile(std::int32_t size_hint);
std::unique_ptr<DirSearch> NewDirSearch();

using DiskFileFactory = std::unique_ptr<FileObject> (*)(const ShortString<>& name, std::int32_t mode);
using MemoryFileFactory = std::unique_ptr<FileObject> (*)(std::int32_t size_hint);
using DirSearchFactory = std::unique_ptr<DirSearch> (*)();

// Installs the real DiskFile, MemoryFile and DirSearch factories.
void InstallFileFactories();
// Replace one entry; each returns the entry it replaced. nullptr puts the
// stub back (run-time error 217 on use).
DiskFileFactory SetDiskFileFactory(DiskFileFactory factory);
MemoryFileFactory SetMemoryFileFactory(MemoryFileFactory factory);
DirSearchFactory SetDirSearchFactory(DirSearchFactory factory);

}  // namespace qv
