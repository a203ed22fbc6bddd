#pragma once

#include <memory>

#include "app/relay_settings.h"
#include "log/log_file.h"

namespace qv {

// What every step of a run shares: the settings, read-only once the
// configuration has been read, and the run's one log, made by ReadConfig.
struct RelayContext {
  RelaySettings Settings;
  std::unique_ptr<LogFile> Log;
  int ExitCode = 0;  // of a run that gets to its end: 0, or the first inbox error's number
};

}  // namespace qv
