#pragma once

#include <string>
#include <vector>

namespace qv::test {

// What one run of qv_area gave.
struct ToolRun {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
  // Standard output as lines, without their line ends.
  std::vector<std::string> OutLines() const;
};

// Runs qv_area with args in folder, input on its standard input.
ToolRun RunAreaTool(const std::string& folder, const std::vector<std::string>& args, const std::string& input = "");

// Whether some line of text contains part.
bool HasLineWith(const std::string& text, const std::string& part);

}  // namespace qv::test
