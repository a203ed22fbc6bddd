#pragma once

namespace qv {

// The whole run of the program: report of run-time errors installed, banner,
// configuration, file factories, the inboxes, "End work.". Never returns;
// the exit code is 0 on a normal end.
[[noreturn]] void RunRelay(int argc, const char* const* argv);

}  // namespace qv
