#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/area/arguments.h"
#include "app/area/tool_output.h"

namespace qv::area {

// One command of qv_area: its name, its usage line and help text, the
// options it takes, and what runs it. Run gets the parsed words after the
// command name (--help has been answered before) and answers the exit code.
struct Command {
  std::string_view Name;
  std::string_view Usage;    // after "qv_area "
  std::string_view Summary;  // one line for the program's help
  std::string_view Help;     // what the command's --help adds to its usage
  std::vector<std::string_view> ValueOptions;
  std::vector<std::string_view> FlagOptions;
  int (*Run)(const Arguments& arguments, ToolOutput& out);
};

// The commands, in the order the help lists them.
const std::vector<Command>& Commands();
// The command of that name; it must be one of Commands().
const Command& CommandNamed(std::string_view name);

// Reports wrong usage of command (why, then its usage line) and answers
// kExitUsage.
int UsageError(ToolOutput& out, const Command& command, std::string_view why);

int RunList(const Arguments& arguments, ToolOutput& out);
int RunShow(const Arguments& arguments, ToolOutput& out);
int RunCheck(const Arguments& arguments, ToolOutput& out);
int RunPost(const Arguments& arguments, ToolOutput& out);
int RunDryRun(const Arguments& arguments, ToolOutput& out);

// The whole program: argv as main gets it; answers the exit code.
int RunAreaTool(int argc, const char* const* argv);

}  // namespace qv::area
