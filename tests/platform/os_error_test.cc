/*
 * Pins how an errno value and the kind of I/O operation together give a run-time error number, and
 * how the last translated errno stays readable until it is cleared.
 */
#include "platform/os_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace qv::platform {
namespace {

TEST(OsErrorTest, ErrnoMapsToRunTimeErrorNumbers) {
  // The operation matters for some errors only: EIO gives 100 for a read but 101 for a write,
  // while EROFS gives 150 for all three.
  const struct {
    int error;
    int name;
    int read;
    int write;
  } cases[] = {
      {ENOENT, 2, 2, 2},       {ENOTDIR, 3, 3, 3},   {EMFILE, 4, 4, 4},       {ENFILE, 4, 4, 4},
      {EACCES, 5, 5, 5},       {EPERM, 5, 5, 5},     {EISDIR, 5, 5, 5},       {EBADF, 6, 6, 6},
      {EROFS, 150, 150, 150},  {EIO, 100, 100, 101}, {ENOSPC, 101, 101, 101}, {ENAMETOOLONG, 3, 100, 101},
      {EEXIST, 5, 100, 101},   {EINVAL, 5, 100, 101},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunErrorNumber(c.error, IoOperation::kName), c.name) << c.error;
    EXPECT_EQ(RunErrorNumber(c.error, IoOperation::kRead), c.read) << c.error;
    EXPECT_EQ(RunErrorNumber(c.error, IoOperation::kWrite), c.write) << c.error;
  }
}

TEST(OsErrorTest, TheLastTranslatedErrorKeepsItsReasonUntilCleared) {
  // Other tests in this process translate errors too, so the kept value is cleared first.
  ClearLastOsError();
  EXPECT_EQ(LastOsError(), 0);
  (void)RunErrorNumber(EROFS, IoOperation::kWrite);
  EXPECT_EQ(LastOsError(), EROFS);
  EXPECT_EQ(OsErrorText(LastOsError()), "Read-only file system");
  ClearLastOsError();
  EXPECT_EQ(LastOsError(), 0);
}

}  // namespace
}  // namespace qv::platform
