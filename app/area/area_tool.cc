/*
 * Turns the command line into one command run and its exit code. The first word picks an entry of
 * Commands(), the rest is searched for a help request and then parsed with the option lists of
 * that entry, and its Run function gets the result. Help goes to the output with the success code,
 * while wrong usage goes to the error output with kExitUsage.
 */
#include <string>

#include "app/area/command.h"
#include "util/file_factories.h"

namespace qv::area {

namespace {

constexpr std::string_view kProgramUsage = "usage: qv_area COMMAND [OPTIONS] ...";

const Command* FindCommand(std::string_view name) {
  for (const Command& command : Commands()) {
    if (command.Name == name) return &command;
  }
  return nullptr;
}

void ProgramHelp(ToolOutput& out) {
  out.Line(kProgramUsage);
  out.Line("Looks at FTN message areas (*.MSG, Squish, JAM) through qv_relay's own code,");
  out.Line("checks them, posts test messages, and shows what a configuration would do.");
  out.Line("");
  out.Line("Commands:");
  for (const Command& command : Commands()) {
    std::string name(command.Name);
    // Pads the name to a column of eight: "list" gets four blanks. A name longer than eight
    // characters would be cut here.
    name.resize(8, ' ');
    out.Line("  " + name + std::string(command.Summary));
  }
  out.Line("");
  out.Line("An AREA is a format letter and a path, as in the relay's configuration:");
  out.Line("M, F or * for a directory of *.MSG files, S for a Squish base, J for a JAM base.");
  out.Line("\"qv_area COMMAND --help\" describes a command. Exit codes: 0 success,");
  out.Line("1 a finding or a failure, 2 wrong usage.");
}

void CommandHelp(ToolOutput& out, const Command& command) {
  out.Line("usage: qv_area " + std::string(command.Usage));
  out.Line(std::string(command.Help));
}

// Runs before the words are parsed, so a help word counts even where an option would take it as
// its value. After "--" it is an operand.
bool AsksForHelp(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    if (word == "--") return false;
    if (word == "--help" || word == "-h") return true;
  }
  return false;
}

}  // namespace

int UsageError(ToolOutput& out, const Command& command, std::string_view why) {
  out.Error(std::string(command.Name) + ": " + std::string(why));
  out.Error("usage: qv_area " + std::string(command.Usage));
  return kExitUsage;
}

int RunAreaTool(int argc, const char* const* argv) {
  ToolOutput out;
  // Leaves out the program name: argc 3 gives two words. With argc 0 both ends are argv itself and
  // the list is empty.
  const std::vector<std::string> all(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  if (all.empty()) {
    out.Error("no command given; \"qv_area --help\" lists them");
    return kExitUsage;
  }
  if (all[0] == "--help" || all[0] == "-h" || all[0] == "help") {
    ProgramHelp(out);
    return kExitOk;
  }
  const Command* command = FindCommand(all[0]);
  if (command == nullptr) {
    out.Error("unknown command " + Visible(all[0]) + "; \"qv_area --help\" lists them");
    return kExitUsage;
  }
  const std::vector<std::string> words(all.begin() + 1, all.end());
  if (AsksForHelp(words)) {
    CommandHelp(out, *command);
    return kExitOk;
  }
  Arguments arguments;
  if (!arguments.Parse(words, command->ValueOptions, command->FlagOptions)) {
    return UsageError(out, *command, Visible(arguments.Error()));
  }
  InstallFileFactories();
  return command->Run(arguments, out);
}

}  // namespace qv::area
