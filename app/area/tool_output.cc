/*
 * Writes result lines to the console and errors to standard error, and makes control bytes
 * printable.
 */
#include "app/area/tool_output.h"

#include "platform/console.h"
#include "platform/std_streams.h"

namespace qv::area {

void ToolOutput::Line(std::string_view text) { platform::TheConsole().WriteLine(text); }

void ToolOutput::Error(std::string_view text) {
  // Results written before stay before the error.
  platform::TheConsole().Flush();
  platform::WriteStderr("qv_area: " + std::string(text) + "\n");
}

std::string Visible(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control bytes
    // without this cast.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F) {
      out += '^';
      // Flipping bit 0x40 gives the caret letter: 0x01 becomes 0x41, "A", and 0x7F becomes 0x3F,
      // "?".
      out += static_cast<char>(byte ^ 0x40);
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace qv::area
