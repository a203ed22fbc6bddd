/*
 * Moves bytes between memory and the standard descriptors with bare system calls, looping because
 * one call may transfer only part.
 */
#include "platform/std_streams.h"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/os_error.h"

namespace qv::platform {

void WriteStderr(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

int ReadStandardInput(std::string& text, std::size_t limit) {
  text.clear();
  std::array<char, 8192> chunk{};
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return RunErrorNumber(errno, IoOperation::kRead);
    if (n == 0) return 0;
    const auto got = static_cast<std::size_t>(n);
    // With a limit of 10, 8 bytes held and 5 read, 2 are appended and 3 dropped; exactly 10 bytes
    // in all still answer 0.
    if (text.size() + got > limit) {
      text.append(chunk.data(), limit - text.size());
      return kInputTooLong;
    }
    text.append(chunk.data(), got);
  }
}

}  // namespace qv::platform
