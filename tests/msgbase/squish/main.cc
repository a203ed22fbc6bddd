#include <gtest/gtest.h>

#include "util/file_factories.h"

// The area code creates every file through the factories; install the real
// ones before any test runs (a test may swap one to inject faults).
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  qv::InstallFileFactories();
  return RUN_ALL_TESTS();
}
