#include "platform/console.h"

#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"
#include "platform/process.h"

namespace qv::platform {
namespace {

// Standard output with a buffer of its own, pushed out with write(2).
class StdoutSink : public ConsoleSink {
 public:
  int Write(std::string_view bytes) override {
    buffer_.append(bytes);
    return buffer_.size() >= kBufferSize ? Flush() : 0;
  }

  int Flush() override {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t n = ::write(STDOUT_FILENO, buffer_.data() + done, buffer_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const int error = n < 0 ? RunErrorNumber(errno, IoOperation::kWrite) : 101;
        buffer_.clear();  // what could not be written is dropped, not retried forever
        return error;
      }
      done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return 0;
  }

  bool IsTerminal() const override { return terminal_; }

 private:
  static constexpr std::size_t kBufferSize = 4096;
  const bool terminal_ = isatty(STDOUT_FILENO) == 1;
  std::string buffer_;
};

ConsoleSink* g_sink = nullptr;

ConsoleSink& Sink() {
  static auto* standard_output = new StdoutSink();
  return g_sink != nullptr ? *g_sink : *standard_output;
}

// A console that cannot be written ends the program, unless it is ending already.
void Check(int error, const void* caller) {
  if (error != 0 && !ProgramEnding()) RunError(error, CodeLocation(caller));
}

void Emit(std::string_view bytes) { Check(Sink().Write(bytes), __builtin_return_address(0)); }

// A terminal shows each line (and each progress count) at once.
void FlushOnTerminal() {
  if (Sink().IsTerminal()) Check(Sink().Flush(), __builtin_return_address(0));
}

}  // namespace

void Console::Write(std::string_view text) {
  LeaveProgress();
  Emit(text);
}

void Console::WriteLine(std::string_view text) {
  LeaveProgress();
  Emit(text);
  Emit("\n");
  FlushOnTerminal();
}

void Console::SetLightGrey() {
  if (!Sink().IsTerminal()) return;
  Emit("\x1b[0;37m");
  coloured_ = true;
}

void Console::ResetColour() {
  if (!coloured_) return;
  coloured_ = false;
  Emit("\x1b[0m");
}

void Console::Progress(std::string_view text) {
  if (!Sink().IsTerminal()) {
    pending_progress_ = text;
    progress_pending_ = true;
    return;
  }
  Emit(text);
  Emit(std::string(text.size(), '\b'));
  progress_on_screen_ = true;
  FlushOnTerminal();
}

// Other text (an error, say) starts on a line of its own instead of
// overwriting the count, which stays visible.
void Console::LeaveProgress() {
  if (!progress_on_screen_) return;
  progress_on_screen_ = false;
  Emit("\n");
}

void Console::EndLine() {
  progress_on_screen_ = false;
  if (progress_pending_) {
    Emit(pending_progress_);
    pending_progress_.clear();
    progress_pending_ = false;
  }
  Emit("\n");
  FlushOnTerminal();
}

void Console::Flush() { Check(Sink().Flush(), __builtin_return_address(0)); }

int Console::TryFlush() { return Sink().Flush(); }

Console& TheConsole() {
  static auto* console = new Console();
  return *console;
}

void SetConsoleSink(ConsoleSink* sink) { g_sink = sink; }

namespace {

void WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void WriteDiagnostic(std::string_view line) {
  std::string text = "qv_relay: ";
  text.append(line);
  text += '\n';
  WriteAll(STDERR_FILENO, text);
}

void WriteStdoutRaw(std::string_view bytes) { WriteAll(STDOUT_FILENO, bytes); }

}  // namespace qv::platform
