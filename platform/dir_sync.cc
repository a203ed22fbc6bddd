#include "platform/dir_sync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/os_error.h"
#include "platform/os_file.h"
#include "platform/path.h"

namespace qv::platform {
namespace {

int FsyncDirectory(int fd) {
  while (fsync(fd) != 0) {
    if (errno == EINTR) continue;
    // A file system that cannot sync a directory keeps its entries by itself.
    if (errno != EINVAL) return RunErrorNumber(errno, IoOperation::kWrite);
    break;
  }
  return 0;
}

// Opens the directory at path (already resolved), syncs it and closes it.
int SyncOnce(const char* path) {
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return RunErrorNumber(errno, IoOperation::kName);
  const int error = FsyncDirectory(fd);
  ::close(fd);
  return error;
}

}  // namespace

int SyncDirectory(std::string_view dir) {
  std::string resolved = ".";
  if (!dir.empty()) {
    if (const int error = ResolvePath(dir, resolved); error != 0) return error;
  }
  return SyncOnce(resolved.c_str());
}

KeptDirectorySync::~KeptDirectorySync() { Close(); }

KeptDirectorySync::KeptDirectorySync(KeptDirectorySync&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), device_(other.device_), inode_(other.inode_) {}

KeptDirectorySync& KeptDirectorySync::operator=(KeptDirectorySync&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    device_ = other.device_;
    inode_ = other.inode_;
  }
  return *this;
}

void KeptDirectorySync::Close() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

int KeptDirectorySync::Sync(std::string_view dir) {
  if (!IsAcceptablePath(dir)) return kBadPath;
  // The path as spelled, followed as open follows it: the directory kept
  // open serves while it is still the one found there.
  const std::string exact = dir.empty() ? std::string(".") : ExactSpelling(dir);
  struct stat st {};
  if (exact.empty() || stat(exact.c_str(), &st) != 0) {
    // Spelled otherwise on disk (or not there): resolved and opened as
    // SyncDirectory does, the exact spelling not looked at again.
    const int exact_error = errno;
    Close();
    std::string resolved;
    ResolveMissing(dir, exact_error, true, resolved);
    return SyncOnce(resolved.empty() ? "." : resolved.c_str());
  }
  if (fd_ >= 0 && S_ISDIR(st.st_mode) && st.st_dev == device_ && st.st_ino == inode_) return FsyncDirectory(fd_);
  Close();
  const int fd = open(exact.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return RunErrorNumber(errno, IoOperation::kName);
  // What was opened, which may have been replaced since the look above.
  if (fstat(fd, &st) != 0) {
    const int error = FsyncDirectory(fd);
    ::close(fd);
    return error;
  }
  fd_ = fd;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  return FsyncDirectory(fd_);
}

}  // namespace qv::platform
