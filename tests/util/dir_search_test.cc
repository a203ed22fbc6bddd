/*
 * Runs DirSearch over real temporary directories. A search is FindFirst with a pattern and an
 * attribute mask, FindNext until it returns false, then FindClose. The result fields describe the
 * current entry only, so the listing loop copies them into a map before it moves on.
 */
#include "util/dir_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "tests/support/temp_dir.h"
#include "util/date_time.h"

namespace qv {
namespace {

struct Seen {
  std::int32_t attr = -1;
  std::int32_t time = 0;
  std::int32_t size = -1;
};

TEST(DirSearchTest, ListsMatchingEntriesWithTheirFields) {
  test::TempDir dir;
  test::WriteText(dir.Join("1.msg"), "12345");
  test::WriteText(dir.Join("2.MSG"), "");
  test::WriteText(dir.Join("notes.txt"), "x");
  ASSERT_EQ(mkdir(dir.Join("sub.msg").c_str(), 0777), 0);

  DirSearch search;
  std::map<std::string, Seen> found;
  for (bool more = search.FindFirst(dir.Join("*.MSG"), 0x3F); more; more = search.FindNext()) {
    found[search.Name.str()] = {search.Attr, search.Time, search.Size};
  }
  search.FindClose();

  // The upper-case pattern also finds 1.msg, so matching ignores case while Name keeps the
  // spelling on disk.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found["1.msg"].attr, 0x20);
  EXPECT_EQ(found["1.msg"].size, 5);
  EXPECT_EQ(found["2.MSG"].size, 0);
  // 0x10 is the DOS directory bit; masking lets other bits be set too.
  EXPECT_EQ(found["sub.msg"].attr & 0x10, 0x10);
  // The time is a packed DOS stamp of a plausible date.
  DateTimeRec when;
  DosStampToDateTime(static_cast<std::uint32_t>(found["1.msg"].time), when);
  EXPECT_GE(when.Year, 2020);
  EXPECT_TRUE(when.Month >= 1 && when.Month <= 12);
}

TEST(DirSearchTest, DirectoriesOnlyWhenTheMaskAsksForThem) {
  test::TempDir dir;
  ASSERT_EQ(mkdir(dir.Join("sub").c_str(), 0777), 0);
  DirSearch search;
  EXPECT_FALSE(search.FindFirst(dir.Join("*.*"), 0));
  search.FindClose();
  // The same object can search again once FindClose has been called.
  EXPECT_TRUE(search.FindFirst(dir.Join("*.*"), 0x10));
  search.FindClose();
}

}  // namespace
}  // namespace qv
