#pragma once

#include "util/file_factories.h"

namespace qv {

// The whole run of the program: report of run-time errors installed, banner,
// configuration, file factories, the inboxes, "End work.". Never returns;
// the exit code is 0 on a normal end. install_factories puts the file-object
// factories in place once the configuration is read; the program passes the
// real ones, test programs their own wrapped around them.
[[noreturn]] void RunRelay(int argc, const char* const* argv,
                           void (*install_factories)() = InstallFileFactories);

}  // namespace qv
