#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/reliability/scenario.h"

namespace qv::test {

// A harness run once per format pair; a pair this build lacks is skipped.
class PairTest : public testing::TestWithParam<FormatPair> {
 protected:
  void SetUp() override {
    if (const std::string missing = MissingFormat(GetParam()); !missing.empty()) GTEST_SKIP() << missing;
  }
};

// "MxS" and so on, as the test names show the pairs.
inline std::string PairParamName(const testing::TestParamInfo<FormatPair>& param) {
  return PairName(param.param);
}

}  // namespace qv::test
