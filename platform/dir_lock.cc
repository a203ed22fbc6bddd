#include "platform/dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/os_error.h"
#include "platform/os_file.h"
#include "platform/path.h"

namespace qv::platform {
namespace {

enum class Taken { kYes, kRefused, kUnsupported };

Taken TryLock(int fd, int operation) {
  for (;;) {
    if (flock(fd, operation | LOCK_NB) == 0) return Taken::kYes;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return Taken::kRefused;
    return Taken::kUnsupported;
  }
}

}  // namespace

DirectoryLock::~DirectoryLock() { Unlock(); }

DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
  if (this != &other) {
    Unlock();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int DirectoryLock::OpenDir(std::string_view dir) {
  Unlock();
  std::string resolved;
  if (const int error = ResolvePath(dir, resolved); error != 0) return error;
  const int fd = open(resolved.empty() ? "." : resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return RunErrorNumber(errno, IoOperation::kName);
  fd_ = fd;
  return 0;
}

int DirectoryLock::Lock(std::string_view dir, Kind kind) {
  if (const int error = OpenDir(dir); error != 0) return error;
  if (TryLock(fd_, kind == Kind::kExclusive ? LOCK_EX : LOCK_SH) == Taken::kRefused) {
    Unlock();
    return kShareViolation;
  }
  return 0;
}

int DirectoryLock::LockSharedAfterExclusive(std::string_view dir, bool& was_alone) {
  was_alone = false;
  if (const int error = OpenDir(dir); error != 0) return error;
  switch (TryLock(fd_, LOCK_EX)) {
    case Taken::kYes:
      was_alone = true;
      // Turning an exclusive lock into a shared one lets nobody in between:
      // no other holder can be there to take it.
      break;
    case Taken::kUnsupported:
      return 0;
    case Taken::kRefused:
      break;
  }
  if (TryLock(fd_, LOCK_SH) == Taken::kRefused) {
    Unlock();
    was_alone = false;
    return kShareViolation;
  }
  return 0;
}

void DirectoryLock::Unlock() {
  if (fd_ < 0) return;
  // Closing the only descriptor of the open releases its lock.
  ::close(std::exchange(fd_, -1));
}

}  // namespace qv::platform
