#pragma once

#include <string>

namespace qv::platform {

// What failed, for choosing the run-time error number of an errno value.
enum class IoOperation {
  kName,   // an operation on a name: open, create, delete, make directory, attributes
  kRead,   // read, seek, position, size
  kWrite,  // write, truncate, flush
};

// The run-time error number for the errno value `error` after a failed
// operation: 2 not found, 3 path not found, 4 too many open files, 5 access
// denied, 6 bad handle, 150 write-protected, 100 read error, 101 write error.
// Unknown values give 100 on read, 101 on write, and 5 on a name operation
// (the general refusal of an open). This is the only place errno is
// translated.
int RunErrorNumber(int error, IoOperation operation);

// The errno value of the last failure RunErrorNumber translated, so that a
// message can give the operating system's own reason (0: none since the
// last ClearLastOsError). Ask right after the operation that failed.
int LastOsError();
void ClearLastOsError();

// The operating system's text for an errno value ("Permission denied").
std::string OsErrorText(int error);

}  // namespace qv::platform
