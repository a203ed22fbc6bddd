// Every stored input of the fuzz targets (the seeds and each input a fuzzing
// run found) runs through its target in the normal suite, so a fault found
// once cannot come back unnoticed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/targets/fuzz_targets.h"

namespace qv::fuzz {
namespace {

using Target = std::function<int(const std::uint8_t*, std::size_t)>;

struct Corpus {
  const char* Folder;  // under the corpus directory
  Target Run;
};

std::vector<std::string> InputsOf(const std::string& folder) {
  std::vector<std::string> paths;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.is_regular_file()) paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(FuzzRegression, EveryStoredInputRunsThroughItsTarget) {
  const Corpus corpora[] = {
      {"config", FuzzConfigReader},
      {"kludge", FuzzKludgeLines},
      {"area_m", [](const std::uint8_t* d, std::size_t s) { return FuzzArea('M', d, s); }},
      {"area_s", [](const std::uint8_t* d, std::size_t s) { return FuzzArea('S', d, s); }},
      {"area_j", [](const std::uint8_t* d, std::size_t s) { return FuzzArea('J', d, s); }},
  };
  std::size_t ran = 0;
  for (const Corpus& corpus : corpora) {
    for (const std::string& path : InputsOf(std::string(QV_FUZZ_CORPUS_DIR) + "/" + corpus.Folder)) {
      SCOPED_TRACE(path);
      std::ifstream in(path, std::ios::binary);
      const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                            std::istreambuf_iterator<char>());
      EXPECT_EQ(corpus.Run(bytes.data(), bytes.size()), 0);
      ++ran;
    }
  }
  // The seeds are part of the tree: an empty run means a wrong folder.
  EXPECT_GT(ran, 0u);
}

}  // namespace
}  // namespace qv::fuzz
