#pragma once

#include <sys/types.h>

#include <string_view>

namespace qv::platform {

// Puts the entries of a directory on stable storage (fsync of the
// directory), so that names made, moved or removed in it survive a power
// cut; the data of the files named is each file's own sync. An empty path is
// the current directory. 0 on success, else a run-time error number
// (os_file.h).
[[nodiscard]] int SyncDirectory(std::string_view dir);

// SyncDirectory for a directory synced again and again (one that receives
// message after message): the directory stays open between syncs, so a sync
// costs a look at the path and the fsync instead of an open and a close
// around it. The path is looked at every time and a directory found there
// that is not the one kept open is opened instead, so the directory synced is
// always the one the path names at that moment. Move-only; the destructor
// closes the directory.
class KeptDirectorySync {
 public:
  KeptDirectorySync() = default;
  ~KeptDirectorySync();
  KeptDirectorySync(KeptDirectorySync&& other) noexcept;
  KeptDirectorySync& operator=(KeptDirectorySync&& other) noexcept;
  KeptDirectorySync(const KeptDirectorySync&) = delete;
  KeptDirectorySync& operator=(const KeptDirectorySync&) = delete;

  // As SyncDirectory(dir).
  [[nodiscard]] int Sync(std::string_view dir);
  // Closes the directory kept open, if any.
  void Close();

 private:
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace qv::platform
