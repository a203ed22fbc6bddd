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

// The open-mode word: a kind in bits 0-7 and what other programs may do
// while the file is open in bits 8-15.
inline constexpr std::int32_t kModeCreate = 1;      // make or empty; read and write
inline constexpr std::int32_t kModeReadWrite = 2;   // existing file
inline constexpr std::int32_t kModeRead = 4;        // existing file
inline constexpr std::int32_t kModeWrite = 8;       // existing file
inline constexpr std::int32_t kModeCreateNew = 16;  // make a new file; fails when the name exists
// A new file without a name, in the directory the name given names; it gets
// one through FileObject::GiveName. The open fails where the file system
// makes no such files.
inline constexpr std::int32_t kModeCreateUnnamed = 32;
inline constexpr std::int32_t kShareDenyAll = 0x1000;
inline constexpr std::int32_t kShareDenyWrite = 0x2000;
inline constexpr std::int32_t kShareDenyRead = 0x3000;
inline constexpr std::int32_t kShareDenyNone = 0x4000;

// nullptr for a kind other than 1, 2, 4, 8, 16, 32; otherwise an object, also
// when the open failed: test Status() at once.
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
