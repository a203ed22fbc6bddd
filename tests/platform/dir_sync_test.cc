/*
 * Checks that directories and file data are synced and that failures are reported, using real
 * directories in a temporary place. SyncDirectory takes a path for a single sync, while
 * KeptDirectorySync keeps the directory open between calls and must still answer for whatever the
 * path names now. Open descriptors are counted through /proc/self/fd to show when one is kept and
 * when it is let go.
 */
#include "platform/dir_sync.h"

#include <dirent.h>
#include <stdio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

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

// How many descriptors of this process name the directory at path.
int DescriptorsOf(const std::string& path) {
  char real[PATH_MAX];
  // The links in /proc hold resolved paths, so the path is resolved before comparing. A path that
  // does not exist gives -1, which keeps it apart from a count of 0.
  if (realpath(path.c_str(), real) == nullptr) return -1;
  int count = 0;
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  while (const struct dirent* entry = readdir(fds)) {
    char target[PATH_MAX];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    // readlink adds no NUL, so the string is built from the returned length. Entries that are not
    // links, such as "." and "..", give -1 and are skipped.
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == real) ++count;
  }
  closedir(fds);
  return count;
}

TEST(DirSyncTest, KeptSyncAnswersAsSyncDirectory) {
  test::TempDir dir;
  test::WriteText(dir.Join("file"), "x");
  ASSERT_EQ(MakeDirectory(dir.Join("Area")), 0);
  KeptDirectorySync kept;
  // The order matters: the same path twice, another spelling, another directory and back, then two
  // failures followed by a success, so that no answer is carried over from the call before.
  const struct {
    std::string path;
    bool ok;
  } cases[] = {
      {dir.Join("Area"), true}, {dir.Join("Area"), true},   {dir.Join("AREA"), true}, {"", true},
      {dir.Join("Area"), true}, {dir.Join("missing"), false}, {dir.Join("file"), false}, {dir.Join("Area"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(kept.Sync(c.path) == 0, c.ok);
    EXPECT_EQ(kept.Sync(c.path), SyncDirectory(c.path));
  }
}

TEST(DirSyncTest, KeptSyncFollowsTheDirectoryThePathNamesNow) {
  test::TempDir dir;
  const std::string area = dir.Join("area");
  ASSERT_EQ(MakeDirectory(area), 0);
  KeptDirectorySync kept;
  ASSERT_EQ(kept.Sync(area), 0);
  EXPECT_EQ(DescriptorsOf(area), 1);  // kept open for the next sync

  // Replaced by another directory: that one is synced, the old one let go.
  const std::string old = dir.Join("old");
  // An open descriptor follows the directory through the rename, so syncing it blindly would
  // succeed on the wrong one.
  ASSERT_EQ(rename(area.c_str(), old.c_str()), 0);
  ASSERT_EQ(MakeDirectory(area), 0);
  EXPECT_EQ(kept.Sync(area), 0);
  EXPECT_EQ(DescriptorsOf(old), 0);
  EXPECT_EQ(DescriptorsOf(area), 1);

  // Gone: the failure shows, the open directory does not answer for it.
  ASSERT_EQ(rmdir(area.c_str()), 0);
  // The removed directory may still be held open here, so the error has to come from looking at
  // the path again.
  EXPECT_EQ(kept.Sync(area), 2);
  ASSERT_EQ(MakeDirectory(area), 0);
  EXPECT_EQ(kept.Sync(area), 0);
  kept.Close();
  // The directory exists again, so 0 means that no descriptor is left and not that the path failed
  // to resolve.
  EXPECT_EQ(DescriptorsOf(area), 0);
}

}  // namespace
}  // namespace qv::platform
