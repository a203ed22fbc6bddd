#include "app/area/command.h"

namespace qv::area {

int RunDryRun(const Arguments& arguments, ToolOutput& out) {
  return UsageError(out, CommandNamed("dryrun"), arguments.Operands().empty() ? "no CONFIG given" : "not built yet");
}

}  // namespace qv::area
