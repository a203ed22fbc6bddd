/*
 * Reports a run-time error while the program ends. InstallRunErrorReport hooks RunErrorReport into
 * the exit procedures and keeps the displaced one in previous_exit_proc. At the end RunErrorReport
 * reads the platform's exit state and writes to standard output and standard error.
 * RunErrorDescription supplies the wording, and whether it is empty decides if the error location
 * is cleared and the previous procedure put back.
 */
#include "log/run_error_report.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/os_error.h"
#include "platform/process.h"

namespace qv {

namespace {

// Filled by InstallRunErrorReport, which is to run once: a second call would put RunErrorReport
// itself here and lose the earlier procedure.
platform::ExitProc previous_exit_proc = nullptr;

struct ErrorText {
  int number;
  const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {1, "Invalid function number."},
    {2, "File not found."},
    {3, "Path not found."},
    {4, "Too many open files."},
    {5, "File access denied."},
    {6, "Invalid file handle."},
    {12, "Invalid file access code."},
    {15, "Invalid drive number."},
    {16, "Cannot remove current directory."},
    {17, "Cannot rename across drives."},
    {18, "No More Files."},
    {100, "Disk read error."},
    {101, "Disk write error."},
    {102, "File not assigned."},
    {103, "File not open."},
    {104, "File not open for input."},
    {105, "File not open for output."},
    {106, "Invalid numeric format."},
    {150, "Disk is write-protected."},
    {151, "Unknown unit."},
    {152, "Drive not ready."},
    {153, "Unknown command."},
    {154, "CRC error in data."},
    {155, "Bad drive request structure length."},
    {156, "Disk seek error."},
    {157, "Unknown media type."},
    {158, "Sector not found."},
    {159, "Printer out of paper."},
    {160, "Device write fault."},
    {161, "Device read fault."},
    {162, "Hardware failure."},
    {200, "Division by zero."},
    {201, "Range check error."},
    {202, "Stack overflow error."},
    {203, "Heap overflow error."},
    {204, "Invalid pointer operation."},
    {205, "Floating point overflow."},
    {206, "Floating point underflow."},
    {207, "Invalid floating point operation."},
    {208, "Overlay manager not installed."},
    {209, "Overlay file read error."},
    {210, "Object not initialized."},
    {211, "Call to abstract method."},
    {212, "Stream registration error."},
    {213, "Collection index out of range."},
    {214, "Collection overflow error."},
    {215, "Arithmetic overflow error."},
    {216, "General Protection fault."},
};

// The ranges are wider than the table: 7 belongs to the first group but has no entry, so it is
// described as "DOS ERROR: Unknown Error."
const char* GroupPrefix(int number) {
  if (number >= 1 && number <= 18) return "DOS ERROR: ";
  if (number >= 100 && number <= 106) return "I/O ERROR: ";
  if ((number >= 150 && number <= 162) || (number >= 200 && number <= 216)) {
    return "CRITICAL ERROR: ";
  }
  return nullptr;
}

}  // namespace

std::string RunErrorDescription(int number) {
  const char* prefix = GroupPrefix(number);
  if (prefix == nullptr) return {};
  const char* text = "Unknown Error.";
  for (const ErrorText& entry : kErrorTexts) {
    // The search runs to the end of the table; as no number occurs twice, the match found is the
    // only one.
    if (entry.number == number) text = entry.text;
  }
  return std::string(prefix) + text;
}

void InstallRunErrorReport() { previous_exit_proc = platform::SetExitProc(RunErrorReport); }

void RunErrorReport() {
  platform::ExitState& state = platform::TheExitState();
  if (state.error_location == 0) {
    platform::SetExitProc(previous_exit_proc);
    return;
  }
  char first_line[48];
  // The code is padded to three digits, so 5 prints as 005.
  std::snprintf(first_line, sizeof first_line, "Error number %03d at %08X\n", state.exit_code,
                static_cast<unsigned>(state.error_location));
  platform::WriteStdoutRaw(first_line);
  const std::string description = RunErrorDescription(state.exit_code);
  // Standard error gets it on one line, with the operating system's reason
  // for the failure that was translated last.
  char number[48];
  // The longest possible line fits: 22 characters of text, 11 for an int, 4 for " at ", 8 hex
  // digits and the NUL make 46 of 48 bytes.
  std::snprintf(number, sizeof number, "Error: run-time error %03d at %08X", state.exit_code,
                static_cast<unsigned>(state.error_location));
  std::string diagnostic = number;
  if (!description.empty()) diagnostic += " (" + description + ")";
  if (const int reason = platform::LastOsError(); reason != 0) diagnostic += ": " + platform::OsErrorText(reason);
  platform::WriteDiagnostic(diagnostic);
  // Standard error has its line by now, so a number outside the groups is still reported there.
  if (description.empty()) return;
  platform::WriteStdoutRaw(description + "\n");
  state.error_location = 0;
  platform::SetExitProc(previous_exit_proc);
}

}  // namespace qv
