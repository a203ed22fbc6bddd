/*
 * Checks the replaceable factories behind NewDiskFile, NewMemoryFile and NewDirSearch. The first
 * test relies on main having installed the real ones.
 */
#include "util/file_factories.h"

#include <gtest/gtest.h>

#include "util/memory_file.h"

namespace qv {
namespace {

TEST(FileFactoriesTest, InstalledFactoriesGiveTheRealObjects) {
  std::unique_ptr<FileObject> memory = NewMemoryFile(65536);
  ASSERT_NE(dynamic_cast<MemoryFile*>(memory.get()), nullptr);
  EXPECT_EQ(memory->GetSize(), 0);
  EXPECT_NE(NewDirSearch(), nullptr);
}

std::unique_ptr<FileObject> NoFile(const ShortString<>&, std::int32_t) { return nullptr; }

TEST(FileFactoriesTest, AnEntryCanBeReplacedAndPutBack) {
  // The setter returns the entry it replaces, which is how the real factory is put back for later
  // tests.
  const DiskFileFactory real = SetDiskFileFactory(NoFile);
  EXPECT_EQ(NewDiskFile("/nonexistent/x", 4), nullptr);
  EXPECT_EQ(SetDiskFileFactory(real), NoFile);
  std::unique_ptr<FileObject> file = NewDiskFile("/nonexistent/x", 4);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Status(), kFileOpenFailed);
}

// EXPECT_EXIT runs each block in a child process, so the null factories never reach the other
// tests.
TEST(FileFactoriesDeathTest, StubsEndWithRunTimeError217) {
  EXPECT_EXIT(
      {
        SetDiskFileFactory(nullptr);
        NewDiskFile("x", 1);
      },
      testing::ExitedWithCode(217), "");
  EXPECT_EXIT(
      {
        SetMemoryFileFactory(nullptr);
        NewMemoryFile(0);
      },
      testing::ExitedWithCode(217), "");
  EXPECT_EXIT(
      {
        SetDirSearchFactory(nullptr);
        NewDirSearch();
      },
      testing::ExitedWithCode(217), "");
}

}  // namespace
}  // namespace qv
