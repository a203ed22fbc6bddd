#pragma once

#include <cstdio>
#include <string_view>

#include "platform/console.h"

namespace qv::test {

// Console text goes to stderr, where a gtest death test can match it.
class StderrConsole : public platform::ConsoleSink {
 public:
  int Write(std::string_view bytes) override {
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    return 0;
  }
  int Flush() override { return std::fflush(stderr) == 0 ? 0 : 101; }
  bool IsTerminal() const override { return false; }
};

}  // namespace qv::test
