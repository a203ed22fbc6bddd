#include "platform/dir_sync.h"

#include <gtest/gtest.h>

#include "platform/os_file.h"
#include "platform/path.h"
#include "tests/support/temp_dir.h"

namespace qv::platform {
namespace {

TEST(DirSyncTest, DirectoryIsFoundIgnoringCaseAndAFileOrNothingIsNoDirectory) {
  test::TempDir dir;
  test::WriteText(dir.Join("file"), "x");
  ASSERT_EQ(MakeDirectory(dir.Join("Area")), 0);
  EXPECT_EQ(SyncDirectory(dir.Join("AREA")), 0);
  EXPECT_EQ(SyncDirectory(""), 0);  // the current directory
  EXPECT_EQ(SyncDirectory(dir.Join("missing")), 2);
  EXPECT_NE(SyncDirectory(dir.Join("file")), 0);
}

TEST(DirSyncTest, FileDataIsSyncedOnlyWhileOpen) {
  test::TempDir dir;
  OsFile file;
  ASSERT_EQ(file.Open(dir.Join("1.msg"), OpenKind::kCreateNew, Sharing::kDefault), 0);
  std::size_t put = 0;
  ASSERT_EQ(file.Write("abc", 3, put), 0);
  EXPECT_EQ(file.SyncData(), 0);
  file.Close();
  EXPECT_EQ(file.SyncData(), 6);
}

}  // namespace
}  // namespace qv::platform
