// The tests read areas through the message-area code, which makes its text
// streams through the factories.

#include <gtest/gtest.h>

#include "util/file_factories.h"

int main(int argc, char** argv) {
  qv::InstallFileFactories();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
