#include "platform/os_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "platform/dir_lock.h"
#include "platform/name_cache.h"
#include "platform/new_name.h"
#include "platform/os_error.h"
#include "platform/path.h"

namespace qv::platform {
namespace {

// Sharing is emulated with open-file-description locks on one-byte markers
// far beyond any real file size. Every open holds shared locks on the
// markers that describe it; an open finds a conflicting open by asking
// whether another open holds a lock on the marker that one would hold.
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

// Takes a shared lock; it needs a descriptor open for reading.
LockResult ShareLock(int fd, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return LockResult::kTaken;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return LockResult::kRefused;
    return LockResult::kUnsupported;
  }
}

// Whether another open holds a lock on any byte of [start, start + length).
// Asking needs no particular access and does not see the locks of this open
// itself.
bool HeldByOthers(int fd, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  while (fcntl(fd, F_OFD_GETLK, &lock) != 0) {
    if (errno != EINTR) return false;
  }
  return lock.l_type != F_UNLCK;
}

// The markers are consecutive bytes: wanted[i] stands for kMarkerBase + i.
// Each run of wanted markers is one range, so that an open takes and tests
// them with as few calls as the runs it has.
constexpr int kMarkerCount = 4;

template <typename Step>
bool ForEachRun(const bool (&wanted)[kMarkerCount], Step step) {
  for (int i = 0; i < kMarkerCount;) {
    if (!wanted[i]) {
      ++i;
      continue;
    }
    int end = i + 1;
    while (end < kMarkerCount && wanted[end]) ++end;
    if (!step(kMarkerBase + i, off_t{end - i})) return false;
    i = end;
  }
  return true;
}

// Takes the locks that describe this open, then looks for conflicting
// opens. Holding first and looking second means that of two opens racing
// each other at least one sees the other. A descriptor that cannot read
// cannot hold locks; it is still checked against the others. A file system
// without these locks gets no sharing emulation.
// alone: nobody else can have the file open (it has no name yet), so only
// the locks are taken and there is nothing to look for.
bool ShareOpen(int fd, bool can_lock, Access access, Denial denial, bool alone = false) {
  static_assert(kOpenForReading == kMarkerBase + 0 && kOpenForWriting == kMarkerBase + 1 &&
                kDeniesReading == kMarkerBase + 2 && kDeniesWriting == kMarkerBase + 3);
  const bool holds[kMarkerCount] = {access.read, access.write, denial.read, denial.write};
  bool unsupported = false;
  const bool held = !can_lock || ForEachRun(holds, [&](off_t start, off_t length) {
    const LockResult result = ShareLock(fd, start, length);
    if (result == LockResult::kUnsupported) unsupported = true;
    return result == LockResult::kTaken;
  });
  if (unsupported) return true;
  if (!held) return false;
  // The markers whose holders conflict with this open.
  const bool conflicts[kMarkerCount] = {denial.read, denial.write, access.read, access.write};
  const bool clear = alone || ForEachRun(conflicts, [&](off_t start, off_t length) {
    return !HeldByOthers(fd, start, length);
  });
  if (!clear) return false;
  // Programs that lock before they write are kept out too; one that holds
  // a write lock now is writing, which an open denying writes refuses.
  if (denial.write && can_lock && ShareLock(fd, 0, kMarkerBase) == LockResult::kRefused) return false;
  // The same for programs that lock the whole file with flock(): they are
  // another kind of lock, which the ones above do not meet.
  return !(denial.write && TryFlock(fd, LOCK_SH) == FlockResult::kRefused);
}

// Whether a link from the descriptor itself (AT_EMPTY_PATH, which needs a
// privilege) was refused once: then every unnamed file goes by its /proc name.
bool empty_path_refused = false;

// Opens an unnamed file in dir, as spelled on disk; -1 with errno set.
int OpenUnnamed(std::string_view dir, std::string& resolved) {
  constexpr int kFlags = O_TMPFILE | O_RDWR | O_CLOEXEC;
  resolved = ExactSpelling(dir);
  if (resolved.empty()) resolved = ".";
  int fd = open(resolved.c_str(), kFlags, 0666);
  if (fd < 0 && errno == ENOENT) {
    std::string other;
    ResolveMissing(dir, ENOENT, true, other);
    errno = ENOENT;
    if (!other.empty() && other != resolved) {
      resolved = std::move(other);
      fd = open(resolved.c_str(), kFlags, 0666);
    }
  }
  return fd;
}

thread_local int made_up_names = 0;  // MadeUpNames objects alive on this thread

bool MadeUpNamesInUse() { return made_up_names > 0; }

}  // namespace

MadeUpNames::MadeUpNames() { ++made_up_names; }
MadeUpNames::~MadeUpNames() { --made_up_names; }

OsFile::~OsFile() { Close(); }

OsFile::OsFile(OsFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      readable_(std::exchange(other.readable_, false)),
      writable_(std::exchange(other.writable_, false)),
      positioned_(std::exchange(other.positioned_, false)),
      position_(std::exchange(other.position_, 0)),
      size_at_open_(std::exchange(other.size_at_open_, 0)),
      created_empty_(std::exchange(other.created_empty_, false)),
      written_end_(std::exchange(other.written_end_, 0)),
      unnamed_(std::exchange(other.unnamed_, false)) {}

OsFile& OsFile::operator=(OsFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    readable_ = std::exchange(other.readable_, false);
    writable_ = std::exchange(other.writable_, false);
    positioned_ = std::exchange(other.positioned_, false);
    position_ = std::exchange(other.position_, 0);
    size_at_open_ = std::exchange(other.size_at_open_, 0);
    created_empty_ = std::exchange(other.created_empty_, false);
    written_end_ = std::exchange(other.written_end_, 0);
    unnamed_ = std::exchange(other.unnamed_, false);
  }
  return *this;
}

int OsFile::Open(std::string_view path, OpenKind kind, Sharing sharing, WriteLinks links) {
  Close();
  if (kind == OpenKind::kCreateUnnamed) return OpenWithoutName(path, sharing);
  int flags = 0;
  Access access;
  switch (kind) {
    case OpenKind::kCreate:
      flags = O_RDWR | O_CREAT;
      access = {true, true};
      break;
    case OpenKind::kCreateNew:
      // O_EXCL: a file that another program made meanwhile is never emptied.
      flags = O_RDWR | O_CREAT | O_EXCL;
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
      flags = O_RDWR;  // reading only for the sharing locks; see below
      access = {false, true};
      break;
    default:
      return 12;  // invalid file access code
  }
  if (kind != OpenKind::kRead && links == WriteLinks::kRefuse) flags |= O_NOFOLLOW;
  std::string resolved;
  int fd = -1;
  // O_NONBLOCK keeps an open of a FIFO from waiting for a partner; it is
  // cleared again for anything but a regular file, to which it means nothing.
  const int open_flags = flags | O_CLOEXEC | O_NONBLOCK;
  if (kind == OpenKind::kCreateNew && MadeUpNamesInUse()) {
    // A name the program made up has no other spelling to find: O_EXCL is
    // the whole test. Only a directory on the way spelled otherwise on disk
    // needs resolving.
    if (!IsAcceptablePath(path)) return kBadPath;
    resolved = ExactSpelling(path);
    fd = resolved.empty() ? -1 : open(resolved.c_str(), open_flags, 0666);
    if (fd < 0 && (resolved.empty() || errno == ENOENT)) {
      std::string other;
      ResolveMissing(path, ENOENT, false, other);
      errno = ENOENT;
      if (other != resolved) {
        resolved = std::move(other);
        fd = open(resolved.c_str(), open_flags, 0666);
      }
    }
  } else if ((flags & O_CREAT) != 0) {
    // A create must find an existing file of another spelling first.
    if (const int error = ResolvePath(path, resolved); error != 0) return error;
    fd = open(resolved.c_str(), open_flags, 0666);
  } else {
    // An existing file is opened by its exact spelling when it has one,
    // which is what resolving would give; other spellings only after that.
    if (!IsAcceptablePath(path)) return kBadPath;
    resolved = ExactSpelling(path);
    fd = resolved.empty() ? -1 : open(resolved.c_str(), open_flags);
    if (fd < 0 && (resolved.empty() || errno == ENOENT)) {
      std::string other;
      ResolveMissing(path, ENOENT, (flags & O_NOFOLLOW) == 0, other);
      errno = ENOENT;
      if (other != resolved) {
        resolved = std::move(other);
        fd = open(resolved.c_str(), open_flags);
      }
    }
  }
  // A file this user may write but not read is opened write-only; then the
  // open cannot hold sharing locks.
  bool can_lock = true;
  if (fd < 0 && errno == EACCES && kind == OpenKind::kWrite) {
    fd = open(resolved.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | (flags & O_NOFOLLOW));
    can_lock = false;
  }
  if (fd < 0) return RunErrorNumber(errno, IoOperation::kName);
  if (kind == OpenKind::kCreate || kind == OpenKind::kCreateNew) NoteEntryAdded(resolved);
  struct stat st {};
  int error = 0;
  if (kind == OpenKind::kCreateNew) {
    // O_EXCL made this name now: a new, empty regular file, nothing to look at.
    st.st_mode = S_IFREG;
    st.st_size = 0;
    if (!ShareOpen(fd, can_lock, access, DenialOf(sharing))) error = kShareViolation;
  } else if (fstat(fd, &st) != 0) {
    error = RunErrorNumber(errno, IoOperation::kName);
  } else if (S_ISDIR(st.st_mode)) {
    error = 5;
  } else if (access.read && access.write && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
    // Area files are read and written: a pipe opened that way is its own
    // writer, and reading it would wait forever. Whoever can put one in an
    // area must not be able to stop a scan.
    error = 5;
  } else if (!S_ISREG(st.st_mode) && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    error = RunErrorNumber(errno, IoOperation::kName);
  } else if (!ShareOpen(fd, can_lock, access, DenialOf(sharing))) {
    error = kShareViolation;
  } else if (kind == OpenKind::kCreate && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
    error = RunErrorNumber(errno, IoOperation::kWrite);
  }
  if (error != 0) {
    ::close(fd);
    return error;
  }
  const bool positioned = S_ISREG(st.st_mode);
  Adopt(fd, access.read, access.write, positioned, st.st_size,
        positioned && (kind == OpenKind::kCreate || kind == OpenKind::kCreateNew), false);
  return 0;
}

int OsFile::OpenWithoutName(std::string_view dir, Sharing sharing) {
  if (!IsAcceptablePath(dir)) return kBadPath;
  std::string resolved;
  const int fd = OpenUnnamed(dir, resolved);
  if (fd < 0) {
    // EISDIR: a kernel that knows no O_TMPFILE took it for O_DIRECTORY.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return kUnnamedRefused;
    return RunErrorNumber(errno, IoOperation::kName);
  }
  const Access access{true, true};
  if (!ShareOpen(fd, true, access, DenialOf(sharing), true)) {
    ::close(fd);
    return kShareViolation;
  }
  Adopt(fd, true, true, true, 0, true, true);
  return 0;
}

void OsFile::Adopt(int fd, bool readable, bool writable, bool positioned, std::int64_t size_at_open,
                   bool created_empty, bool unnamed) {
  fd_ = fd;
  readable_ = readable;
  writable_ = writable;
  positioned_ = positioned;
  position_ = 0;
  size_at_open_ = size_at_open;
  created_empty_ = created_empty;
  written_end_ = 0;
  unnamed_ = unnamed;
}

int OsFile::LinkUnnamed(const std::string& to) {
  if (fd_ < 0) return 6;
  if (!unnamed_) return 5;
  int result = -1;
  if (!empty_path_refused) {
    result = linkat(fd_, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH);
    // Without the privilege the call answers as if the descriptor named nothing.
    if (result != 0 && (errno == ENOENT || errno == EPERM)) empty_path_refused = true;
  }
  if (empty_path_refused) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    result = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW);
  }
  if (result == 0) {
    unnamed_ = false;
    return 0;
  }
  if (errno == EEXIST) return kNameTaken;
  // No /proc, or a file system without links: the caller's hidden name
  // meets any real fault (a directory gone, say) and reports it.
  if (errno == ENOENT || errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV || errno == EMLINK ||
      errno == ENOSYS || errno == EINVAL) {
    return kUnnamedRefused;
  }
  return RunErrorNumber(errno, IoOperation::kWrite);
}

int OsFile::Read(void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  if (fd_ < 0) return 6;
  if (!readable_) return 5;
  auto* bytes = static_cast<char*>(buffer);
  while (got < count) {
    const ssize_t n = positioned_ ? ::pread(fd_, bytes + got, count - got, static_cast<off_t>(position_))
                                  : ::read(fd_, bytes + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return RunErrorNumber(errno, IoOperation::kRead);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    position_ += n;
  }
  return 0;
}

int OsFile::Write(const void* buffer, std::size_t count, std::size_t& put) {
  put = 0;
  if (fd_ < 0) return 6;
  if (!writable_) return 5;
  const auto* bytes = static_cast<const char*>(buffer);
  while (put < count) {
    const ssize_t n = positioned_ ? ::pwrite(fd_, bytes + put, count - put, static_cast<off_t>(position_))
                                  : ::write(fd_, bytes + put, count - put);
    if (n < 0) {
      if (errno == EINTR) continue;
      return RunErrorNumber(errno, IoOperation::kWrite);
    }
    if (n == 0) return 101;
    put += static_cast<std::size_t>(n);
    position_ += n;
    written_end_ = std::max(written_end_, position_);
  }
  return 0;
}

int OsFile::Seek(std::int64_t position) {
  if (fd_ < 0) return 6;
  if (positioned_) {
    // Only the next transfer uses the position: nothing to ask the system.
    if (position < 0) return RunErrorNumber(EINVAL, IoOperation::kRead);
    position_ = position;
    return 0;
  }
  if (lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) return RunErrorNumber(errno, IoOperation::kRead);
  return 0;
}

int OsFile::Tell(std::int64_t& position) const {
  if (fd_ < 0) return 6;
  if (positioned_) {
    position = position_;
    return 0;
  }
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
  std::int64_t at = 0;
  if (const int error = Tell(at); error != 0) return error;
  // A file this open made empty ends where this open's writes ended; when
  // that is here, there is nothing to cut.
  if (created_empty_ && at == written_end_) return 0;
  if (ftruncate(fd_, static_cast<off_t>(at)) != 0) return RunErrorNumber(errno, IoOperation::kWrite);
  if (created_empty_) written_end_ = at;
  return 0;
}

int OsFile::SyncData() {
  if (fd_ < 0) return 6;
  while (fdatasync(fd_) != 0) {
    if (errno == EINTR) continue;
    // A file that cannot be synced (no regular file) holds nothing to keep.
    if (errno == EINVAL) break;
    return RunErrorNumber(errno, IoOperation::kWrite);
  }
  return 0;
}

int OsFile::Close() {
  if (fd_ < 0) return 0;
  const int fd = fd_;
  Adopt(-1, false, false, false, 0, false, false);
  // The descriptor is gone even when close reports an error.
  if (::close(fd) != 0 && errno != EINTR) return RunErrorNumber(errno, IoOperation::kWrite);
  return 0;
}

}  // namespace qv::platform
