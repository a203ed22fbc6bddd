#include "platform/dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/os_error.h"
#include "platform/os_file.h"
#include "platform/path.h"

namespace qv::platform {
namespace {

// A shared lock is tried this often, this far apart, before it is refused.
constexpr int kSharedRetries = 200;
constexpr long kRetryPauseNs = 1000000;  // 1 ms

}  // namespace

FlockResult TryFlock(int fd, int operation) {
  for (;;) {
    if (flock(fd, operation | LOCK_NB) == 0) return FlockResult::kTaken;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return FlockResult::kRefused;
    return FlockResult::kUnsupported;
  }
}

DirectoryLock::~DirectoryLock() { Unlock(); }

DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
  if (this != &other) {
    Unlock();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int DirectoryLock::Lock(std::string_view dir, Kind kind) {
  Unlock();
  std::string resolved;
  if (const int error = ResolvePath(dir, resolved); error != 0) return error;
  const int fd = open(resolved.empty() ? "." : resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return RunErrorNumber(errno, IoOperation::kName);
  fd_ = fd;
  FlockResult taken = TryFlock(fd_, kind == Kind::kExclusive ? LOCK_EX : LOCK_SH);
  for (int retry = 0; taken == FlockResult::kRefused && kind == Kind::kShared && retry < kSharedRetries; ++retry) {
    const struct timespec pause {0, kRetryPauseNs};
    nanosleep(&pause, nullptr);
    taken = TryFlock(fd_, LOCK_SH);
  }
  if (taken == FlockResult::kRefused) {
    Unlock();
    return kShareViolation;
  }
  return 0;
}

void DirectoryLock::Share() {
  // From exclusive to shared: the kernel swaps the two under one lock, and
  // no other holder can be there to conflict.
  if (fd_ >= 0) static_cast<void>(TryFlock(fd_, LOCK_SH));
}

void DirectoryLock::Unlock() {
  if (fd_ < 0) return;
  // Closing the only descriptor of the open releases its lock.
  ::close(std::exchange(fd_, -1));
}

}  // namespace qv::platform
