#pragma once

#include <string>

namespace qv {

// Installs the report of a run-time error as an exit procedure, chained to
// the one installed before. Install it before anything else runs.
void InstallRunErrorReport();

// The exit procedure itself. On a normal end (no error location) it only
// puts the previous procedure back. On a run-time error it writes
// "Error number NNN at XXXXXXXX" and, for a number of a known group, the
// group's prefix and text, straight to standard output; then it clears the
// location so that no second report follows and puts the previous procedure
// back. For a number outside the groups only the first line is written and
// the location stays set, so the platform's default report follows.
void RunErrorReport();

// The text of the report's second line, prefix included; empty for a number
// outside the groups.
std::string RunErrorDescription(int number);

}  // namespace qv
