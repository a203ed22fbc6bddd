#include "platform/os_error.h"

#include <cerrno>
#include <cstring>

namespace qv::platform {

namespace {

int last_os_error = 0;

}  // namespace

int LastOsError() { return last_os_error; }

void ClearLastOsError() { last_os_error = 0; }

std::string OsErrorText(int error) {
  char buffer[256] = {};
  // The GNU strerror_r answers a pointer that may or may not be the buffer.
  return std::string(strerror_r(error, buffer, sizeof buffer));
}

int RunErrorNumber(int error, IoOperation operation) {
  last_os_error = error;
  switch (error) {
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
      return 5;
    case EBADF:
      return 6;
    case EROFS:
      return 150;
    case ENOSPC:
    case EDQUOT:
      return 101;
    default:
      break;
  }
  switch (operation) {
    case IoOperation::kRead:
      return 100;
    case IoOperation::kWrite:
      return 101;
    case IoOperation::kName:
      break;
  }
  switch (error) {
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EIO:
      return 100;
    default:
      return 5;  // EEXIST, ETXTBSY, EBUSY, ENOTEMPTY and the rest
  }
}

}  // namespace qv::platform
