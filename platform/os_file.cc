#include "platform/os_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/name_cache.h"
#include "platform/os_error.h"
#include "platform/path.h"

namespace qv::platform {
namespace {

// Sharing is emulated with open-file-description locks on one-byte markers
// far beyond any real file size. Every open holds shared locks on the
// markers that describe it; an open tests for a conflicting open by trying
// an exclusive lock on the marker that the other would hold.
constexpr off_t kMarkerBase = off_t{1} << 62;
constexpr off_t kOpenForReading = kMarkerBase + 0;
constexpr off_t kOpenForWriting = kMarkerBase + 1;
constexpr off_t kDeniesReading = kMarkerBase + 2;
constexpr off_t kDeniesWriting = kMarkerBase + 3;

struct Access {
  bool read = false;
  bool write = false;
};

struct Denial {
  bool read = false;
  bool write = false;
};

Denial DenialOf(Sharing sharing) {
  switch (sharing) {
    case Sharing::kDenyAll:
      return {true, true};
    case Sharing::kDenyWrite:
      return {false, true};
    case Sharing::kDenyRead:
      return {true, false};
    case Sharing::kDefault:
    case Sharing::kDenyNone:
      break;
  }
  return {};
}

enum class LockResult { kTaken, kRefused, kUnsupported };

LockResult SetLock(int fd, short type, off_t start, off_t length, bool wait) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  lock.l_pid = 0;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return LockResult::kTaken;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return LockResult::kRefused;
    return LockResult::kUnsupported;
  }
}

// Whether another open holds a shared lock on marker. Our own shared lock on
// it (if any) is kept: an exclusive lock that succeeds is turned back into
// what we held.
bool HeldByOthers(int fd, off_t marker, bool held_by_us) {
  if (SetLock(fd, F_WRLCK, marker, 1, false) == LockResult::kRefused) return true;
  SetLock(fd, held_by_us ? F_RDLCK : F_UNLCK, marker, 1, false);
  return false;
}

// Takes the locks that describe this open, then checks for conflicting
// opens. Holding first and checking second means that of two opens racing
// each other at least one sees the other. Waiting for our own shared locks
// is safe: exclusive locks are only ever held for the moment of a check.
// A file system without these locks gets no sharing emulation.
bool ShareOpen(int fd, Access access, Denial denial) {
  struct Hold {
    bool wanted;
    off_t marker;
  };
  const Hold holds[] = {{access.read, kOpenForReading},
                        {access.write, kOpenForWriting},
                        {denial.read, kDeniesReading},
                        {denial.write, kDeniesWriting}};
  for (const Hold& hold : holds) {
    if (!hold.wanted) continue;
    if (SetLock(fd, F_RDLCK, hold.marker, 1, true) == LockResult::kUnsupported) return true;
  }
  if ((access.write && HeldByOthers(fd, kDeniesWriting, denial.write)) ||
      (access.read && HeldByOthers(fd, kDeniesReading, denial.read)) ||
      (denial.write && HeldByOthers(fd, kOpenForWriting, access.write)) ||
      (denial.read && HeldByOthers(fd, kOpenForReading, access.read))) {
    return false;
  }
  // Programs that lock before they write are kept out too; one that holds
  // a write lock now is writing, which an open denying writes refuses.
  if (denial.write && SetLock(fd, F_RDLCK, 0, kMarkerBase, false) == LockResult::kRefused) return false;
  return true;
}

}  // namespace

OsFile::~OsFile() { Close(); }

OsFile::OsFile(OsFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), writable_(std::exchange(other.writable_, false)) {}

OsFile& OsFile::operator=(OsFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    writable_ = std::exchange(other.writable_, false);
  }
  return *this;
}

int OsFile::Open(std::string_view path, OpenKind kind, Sharing sharing) {
  Close();
  int flags = 0;
  Access access;
  switch (kind) {
    case OpenKind::kCreate:
      flags = O_RDWR | O_CREAT;
      access = {true, true};
      break;
    case OpenKind::kReadWrite:
      flags = O_RDWR;
      access = {true, true};
      break;
    case OpenKind::kRead:
      flags = O_RDONLY;
      access = {true, false};
      break;
    case OpenKind::kWrite:
      flags = O_WRONLY;
      access = {false, true};
      break;
    default:
      return 12;  // invalid file access code
  }
  std::string resolved;
  if (const int error = ResolvePath(path, resolved); error != 0) return error;
  // O_NONBLOCK keeps an open of a FIFO from waiting for a partner.
  const int fd = open(resolved.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return RunErrorNumber(errno, IoOperation::kName);
  if (kind == OpenKind::kCreate) NoteEntryAdded(resolved);
  struct stat st {};
  int error = 0;
  if (fstat(fd, &st) != 0) {
    error = RunErrorNumber(errno, IoOperation::kName);
  } else if (S_ISDIR(st.st_mode)) {
    error = 5;
  } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    error = RunErrorNumber(errno, IoOperation::kName);
  } else if (!ShareOpen(fd, access, DenialOf(sharing))) {
    error = kShareViolation;
  } else if (kind == OpenKind::kCreate && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
    error = RunErrorNumber(errno, IoOperation::kWrite);
  }
  if (error != 0) {
    ::close(fd);
    return error;
  }
  fd_ = fd;
  writable_ = access.write;
  return 0;
}

int OsFile::Read(void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  if (fd_ < 0) return 6;
  auto* bytes = static_cast<char*>(buffer);
  while (got < count) {
    const ssize_t n = ::read(fd_, bytes + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return RunErrorNumber(errno, IoOperation::kRead);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return 0;
}

int OsFile::Write(const void* buffer, std::size_t count, std::size_t& put) {
  put = 0;
  if (fd_ < 0) return 6;
  if (!writable_) return 5;
  const auto* bytes = static_cast<const char*>(buffer);
  while (put < count) {
    const ssize_t n = ::write(fd_, bytes + put, count - put);
    if (n < 0) {
      if (errno == EINTR) continue;
      return RunErrorNumber(errno, IoOperation::kWrite);
    }
    if (n == 0) return 101;
    put += static_cast<std::size_t>(n);
  }
  return 0;
}

int OsFile::Seek(std::int64_t position) {
  if (fd_ < 0) return 6;
  if (lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) return RunErrorNumber(errno, IoOperation::kRead);
  return 0;
}

int OsFile::Tell(std::int64_t& position) const {
  if (fd_ < 0) return 6;
  const off_t at = lseek(fd_, 0, SEEK_CUR);
  if (at < 0) return RunErrorNumber(errno, IoOperation::kRead);
  position = at;
  return 0;
}

int OsFile::Size(std::int64_t& size) const {
  if (fd_ < 0) return 6;
  struct stat st {};
  if (fstat(fd_, &st) != 0) return RunErrorNumber(errno, IoOperation::kRead);
  size = st.st_size;
  return 0;
}

int OsFile::TruncateHere() {
  if (fd_ < 0) return 6;
  if (!writable_) return 5;
  const off_t at = lseek(fd_, 0, SEEK_CUR);
  if (at < 0) return RunErrorNumber(errno, IoOperation::kRead);
  if (ftruncate(fd_, at) != 0) return RunErrorNumber(errno, IoOperation::kWrite);
  return 0;
}

int OsFile::Close() {
  if (fd_ < 0) return 0;
  const int fd = std::exchange(fd_, -1);
  writable_ = false;
  // The descriptor is gone even when close reports an error.
  if (::close(fd) != 0 && errno != EINTR) return RunErrorNumber(errno, IoOperation::kWrite);
  return 0;
}

}  // namespace qv::platform
