#pragma once

#include <string>
#include <string_view>

namespace qv::area {

// Exit codes of qv_area.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFinding = 1;  // a finding, or a failure
inline constexpr int kExitUsage = 2;

// Where qv_area's words go: results to standard output through the
// console, one line at a time; errors to standard error, each prefixed
// "qv_area: ". Untrusted bytes are made visible with Visible first.
class ToolOutput {
 public:
  void Line(std::string_view text);
  void Error(std::string_view text);
};

// text with each control byte (0x00-0x1F, 0x7F) shown in caret notation,
// "^A" for 0x01, so that no byte of an area can steer the terminal.
std::string Visible(std::string_view text);

}  // namespace qv::area
