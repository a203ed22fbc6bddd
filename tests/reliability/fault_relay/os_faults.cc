// Link-time wrappers (ld --wrap) around the operating-system calls that the
// file objects do not see: unlink, by which a message is killed, and write
// of the last-MSGID file; and around every call that changes a file or a
// directory, for the journal of a recording run (journal.h), which sees
// the text files and directory entries that no file object writes. Only
// qv_fault_relay is linked with them.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/reliability/fault_relay/fault_file.h"
#include "tests/reliability/fault_relay/journal.h"

extern "C" {
ssize_t __real_write(int fd, const void* buffer, size_t count);
int __real_unlink(const char* path);
ssize_t __real_pwrite(int fd, const void* buffer, size_t count, off_t offset);
int __real_ftruncate(int fd, off_t length);
int __real_open(const char* path, int flags, ...);
int __real_link(const char* from, const char* to);
int __real_linkat(int from_dir, const char* from, int to_dir, const char* to, int flags);
int __real_renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags);
int __real_mkdir(const char* path, mode_t mode);
int __real_fsync(int fd);
int __real_fdatasync(int fd);
ssize_t __wrap_write(int fd, const void* buffer, size_t count);
int __wrap_unlink(const char* path);
ssize_t __wrap_pwrite(int fd, const void* buffer, size_t count, off_t offset);
int __wrap_ftruncate(int fd, off_t length);
int __wrap_open(const char* path, int flags, ...);
int __wrap_link(const char* from, const char* to);
int __wrap_linkat(int from_dir, const char* from, int to_dir, const char* to, int flags);
int __wrap_renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags);
int __wrap_mkdir(const char* path, mode_t mode);
int __wrap_fsync(int fd);
int __wrap_fdatasync(int fd);
}

namespace {

// The path an open descriptor names, or an empty text.
std::string PathOf(int fd) {
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

bool NamedMsgId(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return path.substr(slash == std::string::npos ? 0 : slash + 1) == "msgid";
}

// A directory's path as the relay names it, from the working directory:
// "dest_a", or "." for the working directory itself.
std::string DirectoryName(int fd) {
  const std::string path = PathOf(fd);
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  const std::string here = cwd;
  if (path == here) return ".";
  return path.rfind(here + "/", 0) == 0 ? path.substr(here.size() + 1) : path;
}

}  // namespace

ssize_t __wrap_write(int fd, const void* buffer, size_t count) {
  if (qv::test::TheFaultPlan().CountMsgIdWrites && fd > 2) {
    const std::string path = PathOf(fd);
    if (NamedMsgId(path) && qv::test::StrikeAt('i', path)) {
      errno = ENOSPC;  // as a full disk answers
      return -1;
    }
  }
  const ssize_t n = __real_write(fd, buffer, count);
  if (n > 0) qv::test::JournalWriteHere(fd, buffer, static_cast<size_t>(n));
  return n;
}

int __wrap_unlink(const char* path) {
  if (qv::test::TheFaultPlan().CountUnlinks && qv::test::StrikeAt('u', path)) {
    errno = EACCES;  // as a file another user owns answers
    return -1;
  }
  const int result = __real_unlink(path);
  if (result == 0) qv::test::JournalUnlink(path);
  return result;
}

ssize_t __wrap_pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  const ssize_t n = __real_pwrite(fd, buffer, count, offset);
  if (n > 0) qv::test::JournalWrite(fd, buffer, static_cast<size_t>(n), offset);
  return n;
}

int __wrap_ftruncate(int fd, off_t length) {
  const int result = __real_ftruncate(fd, length);
  if (result == 0) qv::test::JournalTruncate(fd, length);
  return result;
}

int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
  if ((flags & O_CREAT) != 0 || unnamed) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  struct stat st {};
  const bool existed = (flags & O_CREAT) == 0 || lstat(path, &st) == 0;
  const int fd = __real_open(path, flags, mode);
  if (fd >= 0 && unnamed) {
    qv::test::JournalUnnamed(fd);
  } else if (fd >= 0 && !existed) {
    qv::test::JournalCreated(path);
  }
  return fd;
}

int __wrap_link(const char* from, const char* to) {
  const int result = __real_link(from, to);
  if (result == 0) qv::test::JournalLink(from, to);
  return result;
}

// The relay links only unnamed files: from their descriptor, or from
// their /proc name.
int __wrap_linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  int fd = -1;
  constexpr std::string_view kSelf = "/proc/self/fd/";
  if ((flags & AT_EMPTY_PATH) != 0 && from[0] == '\0') {
    fd = from_dir;
  } else if (std::string_view(from).starts_with(kSelf)) {
    fd = std::atoi(from + kSelf.size());
  }
  const int result = __real_linkat(from_dir, from, to_dir, to, flags);
  if (result == 0 && to_dir == AT_FDCWD) {
    if (fd >= 0) {
      qv::test::JournalLinkUnnamed(fd, to);
    } else if (from_dir == AT_FDCWD) {
      qv::test::JournalLink(from, to);
    }
  }
  return result;
}

int __wrap_renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  const int result = __real_renameat2(from_dir, from, to_dir, to, flags);
  // The relay names both sides from the working directory.
  if (result == 0 && from_dir == AT_FDCWD && to_dir == AT_FDCWD) qv::test::JournalRename(from, to);
  return result;
}

int __wrap_mkdir(const char* path, mode_t mode) {
  const int result = __real_mkdir(path, mode);
  if (result == 0) qv::test::JournalMkdir(path);
  return result;
}

// With the syncs switched off the relay runs as it did before it synced
// its copies: every sync succeeds and does nothing.
int __wrap_fsync(int fd) {
  if (qv::test::TheFaultPlan().NoSyncs) return 0;
  // A file's sync was counted by its file object; a directory's is counted here.
  struct stat st {};
  if (qv::test::TheFaultPlan().CountSyncs && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) &&
      qv::test::StrikeAt('y', DirectoryName(fd))) {
    errno = EIO;  // as a disk that went away answers
    return -1;
  }
  const int result = __real_fsync(fd);
  if (result == 0) qv::test::JournalSync(fd);
  return result;
}

int __wrap_fdatasync(int fd) {
  if (qv::test::TheFaultPlan().NoSyncs) return 0;
  const int result = __real_fdatasync(fd);
  if (result == 0) qv::test::JournalSync(fd);
  return result;
}
