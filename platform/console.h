#pragma once

#include <string>
#include <string_view>

namespace qv::platform {

// Where console text ends up. The default sink is standard output; tests
// install a capturing sink with SetConsoleSink.
class ConsoleSink {
 public:
  virtual ~ConsoleSink() = default;
  // Writes the bytes as they are. Returns 0 or a run-time error number.
  virtual int Write(std::string_view bytes) = 0;
  virtual int Flush() = 0;
  // Whether the sink is a terminal: colour and in-place progress only then.
  virtual bool IsTerminal() const = 0;
};

// The program's console. Lines end with LF. A failing console write ends
// the program with its run-time error number.
class Console {
 public:
  void Write(std::string_view text);
  void WriteLine(std::string_view text);
  // Light grey text colour; nothing unless the sink is a terminal.
  void SetLightGrey();
  // Puts back the terminal's own colour when SetLightGrey changed it, so
  // that the shell is not left grey: for the end of the program.
  void ResetColour();
  // A count that is rewritten in place: on a terminal the text is written and
  // the cursor put back to where it started; elsewhere only remembered.
  void Progress(std::string_view text);
  // Ends the current line. Elsewhere than on a terminal, a pending progress
  // text is written first, once, so a pipe or a cron mail gets the final count.
  void EndLine();
  void Flush();
  // Pushes buffered text out and answers 0 or the run-time error number,
  // without ending the program: for the end of the program itself.
  [[nodiscard]] int TryFlush();

 private:
  void LeaveProgress();

  std::string pending_progress_;  // elsewhere than on a terminal: written by EndLine
  bool progress_pending_ = false;
  bool progress_on_screen_ = false;  // on a terminal: a count stands under the cursor
  bool coloured_ = false;            // SetLightGrey wrote a colour
};

Console& TheConsole();

// Replaces the sink (nullptr puts standard output back). Not owned.
void SetConsoleSink(ConsoleSink* sink);

// Writes "qv_relay: " and the line to standard error, unbuffered and apart
// from the console, for warnings and errors that cron must mail. Ignores
// errors.
void WriteDiagnostic(std::string_view line);

// Writes bytes straight to the standard output handle, unbuffered and apart
// from the console object (the run-time error report uses it). Ignores errors.
void WriteStdoutRaw(std::string_view bytes);

// A sink that keeps everything, for tests.
class CapturedConsole : public ConsoleSink {
 public:
  explicit CapturedConsole(bool terminal = false) : terminal_(terminal) {}
  int Write(std::string_view bytes) override { text_.append(bytes); return 0; }
  int Flush() override { return 0; }
  bool IsTerminal() const override { return terminal_; }
  const std::string& Text() const { return text_; }
  void Clear() { text_.clear(); }

 private:
  bool terminal_;
  std::string text_;
};

}  // namespace qv::platform
