// Link-time wrappers (ld --wrap) around the operating-system calls that the
// file objects do not see: unlink, by which a message is killed, and write
// of the last-MSGID file. Only qv_fault_relay is linked with them.
#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include <string>

#include "tests/reliability/fault_relay/fault_file.h"

extern "C" {
ssize_t __real_write(int fd, const void* buffer, size_t count);
int __real_unlink(const char* path);
ssize_t __wrap_write(int fd, const void* buffer, size_t count);
int __wrap_unlink(const char* path);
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

}  // namespace

ssize_t __wrap_write(int fd, const void* buffer, size_t count) {
  if (qv::test::TheFaultPlan().CountMsgIdWrites && fd > 2) {
    const std::string path = PathOf(fd);
    if (NamedMsgId(path) && qv::test::StrikeAt('i', path)) {
      errno = ENOSPC;  // as a full disk answers
      return -1;
    }
  }
  return __real_write(fd, buffer, count);
}

int __wrap_unlink(const char* path) {
  if (qv::test::TheFaultPlan().CountUnlinks && qv::test::StrikeAt('u', path)) {
    errno = EACCES;  // as a file another user owns answers
    return -1;
  }
  return __real_unlink(path);
}
