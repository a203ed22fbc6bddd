/*
 * Decides at run time what creates disk files, memory files and directory searches. Three
 * process-wide function pointers start as stubs that raise run-time error 217. The New functions
 * call whatever the pointers hold, InstallFileFactories points all three at the real creators, and
 * each Set function swaps one. The pointers have no locking, so set them before other threads
 * create files.
 */
#include "util/file_factories.h"

#include "platform/process.h"
#include "util/disk_file.h"
#include "util/memory_file.h"

namespace qv {

namespace {

// Until the program installs the real factories, using one is the failure
// of an operation that is not supplied.
std::unique_ptr<FileObject> StubDiskFile(const ShortString<>&, std::int32_t) { QV_RUN_ERROR(217); }
std::unique_ptr<FileObject> StubMemoryFile(std::int32_t) { QV_RUN_ERROR(217); }
std::unique_ptr<DirSearch> StubDirSearch() { QV_RUN_ERROR(217); }

std::unique_ptr<FileObject> RealDiskFile(const ShortString<>& name, std::int32_t mode) {
  // DiskFile casts the low byte to its open kind unchecked, so other values, such as 3, are turned
  // away here. The sharing bits are not looked at.
  switch (mode & 0xFF) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 32:
      return std::make_unique<DiskFile>(name, mode);
    default:
      return nullptr;
  }
}

std::unique_ptr<FileObject> RealMemoryFile(std::int32_t) { return std::make_unique<MemoryFile>(); }

std::unique_ptr<DirSearch> RealDirSearch() { return std::make_unique<DirSearch>(); }

DiskFileFactory disk_file_factory = StubDiskFile;
MemoryFileFactory memory_file_factory = StubMemoryFile;
DirSearchFactory dir_search_factory = StubDirSearch;

}  // namespace

std::unique_ptr<FileObject> NewDiskFile(const ShortString<>& name, std::int32_t mode) {
  return disk_file_factory(name, mode);
}

std::unique_ptr<FileObject> NewMemoryFile(std::int32_t size_hint) { return memory_file_factory(size_hint); }

std::unique_ptr<DirSearch> NewDirSearch() { return dir_search_factory(); }

// Overwrites all three entries, so a replacement must be set after this call.
void InstallFileFactories() {
  disk_file_factory = RealDiskFile;
  memory_file_factory = RealMemoryFile;
  dir_search_factory = RealDirSearch;
}

// Passing the returned entry back in restores the earlier state, also when that was the stub.
DiskFileFactory SetDiskFileFactory(DiskFileFactory factory) {
  const DiskFileFactory previous = disk_file_factory;
  disk_file_factory = factory != nullptr ? factory : StubDiskFile;
  return previous;
}

MemoryFileFactory SetMemoryFileFactory(MemoryFileFactory factory) {
  const MemoryFileFactory previous = memory_file_factory;
  memory_file_factory = factory != nullptr ? factory : StubMemoryFile;
  return previous;
}

DirSearchFactory SetDirSearchFactory(DirSearchFactory factory) {
  const DirSearchFactory previous = dir_search_factory;
  dir_search_factory = factory != nullptr ? factory : StubDirSearch;
  return previous;
}

}  // namespace qv
