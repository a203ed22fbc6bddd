#include "platform/dir_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/os_error.h"
#include "platform/path.h"

namespace qv::platform {

int SyncDirectory(std::string_view dir) {
  std::string resolved = ".";
  if (!dir.empty()) {
    if (const int error = ResolvePath(dir, resolved); error != 0) return error;
  }
  const int fd = open(resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return RunErrorNumber(errno, IoOperation::kName);
  int error = 0;
  while (fsync(fd) != 0) {
    if (errno == EINTR) continue;
    // A file system that cannot sync a directory keeps its entries by itself.
    if (errno != EINVAL) error = RunErrorNumber(errno, IoOperation::kWrite);
    break;
  }
  ::close(fd);
  return error;
}

}  // namespace qv::platform
