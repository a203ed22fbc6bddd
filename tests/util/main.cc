#include <gtest/gtest.h>

#include "util/file_factories.h"

// The program installs the real file factories before it opens any area;
// the tests start from the same state.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  qv::InstallFileFactories();
  return RUN_ALL_TESTS();
}
