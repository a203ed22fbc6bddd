#include "tests/fuzz/targets/fuzz_targets.h"

// QV_FUZZ_FORMAT is the format letter this binary fuzzes (M, S or J).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return qv::fuzz::FuzzArea(QV_FUZZ_FORMAT, data, size);
}
