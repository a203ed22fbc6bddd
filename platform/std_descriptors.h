#pragma once

namespace qv::platform {

// Makes standard input, output and error open: each one the caller closed
// is opened on /dev/null (input for reading, the others for writing), so
// that no file the program opens later takes descriptor 1 or 2 and receives
// console text or a run-time error report. Call it first, before anything
// opens a file or looks at the console. When /dev/null cannot be opened the
// process ends at once with the run-time error number as its exit code:
// with a standard descriptor missing, nothing can be reported safely.
void OpenStandardDescriptors();

}  // namespace qv::platform
