/*
 * Runs the qv_area binary through the shell, catching its exit code, standard output and standard
 * error in a ToolRun, and gives tests line-wise access to the text.
 */
#include "tests/e2e/area_tool_run.h"

#include <sstream>

#include "tests/support/temp_dir.h"

namespace qv::test {

std::vector<std::string> ToolRun::OutLines() const {
  std::vector<std::string> lines;
  std::istringstream stream(Out);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

ToolRun RunAreaTool(const std::string& folder, const std::vector<std::string>& args, const std::string& input) {
  // Standard input and error go through files of their own, outside folder.
  const TempDir io;
  WriteText(io.Join("in"), input);
  // Folder, program and arguments are quoted one by one, so blanks, an empty argument or the * of
  // an area name reach the tool unchanged; cd makes relative paths start in folder.
  std::string command = "cd " + ShellQuote(folder) + " && " + ShellQuote(QV_AREA_PATH);
  for (const std::string& arg : args) command += " " + ShellQuote(arg);
  command += " <" + ShellQuote(io.Join("in")) + " 2>" + ShellQuote(io.Join("err"));
  ToolRun run;
  run.ExitCode = RunCommand(command, run.Out);
  run.Err = ReadText(io.Join("err"));
  return run;
}

bool HasLineWith(const std::string& text, const std::string& part) {
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

}  // namespace qv::test
