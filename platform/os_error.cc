/*
 * Picks the run-time error number in stages: errno values that mean the same for every operation
 * first, then the operation, then errno again for names.
 */
#include "platform/os_error.h"

#include <cerrno>

namespace qv::platform {

int RunErrorNumber(int error, IoOperation operation) {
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
  // Reads and writes end here, so EIO on a write gives 101; kName goes on to the last switch.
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
