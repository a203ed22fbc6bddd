// The checks read and write areas through the project's own area code,
// which makes its files through the factories.

#include <gtest/gtest.h>

#include "util/file_factories.h"

int main(int argc, char** argv) {
  qv::InstallFileFactories();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
