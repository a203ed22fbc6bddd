// Area tests make text streams and scratch files through the factories,
// which end the program until they are installed.

#include <gtest/gtest.h>

#include "util/file_factories.h"

int main(int argc, char** argv) {
  qv::InstallFileFactories();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
