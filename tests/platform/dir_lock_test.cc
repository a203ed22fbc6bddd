/*
 * Checks who may hold a directory lock together, both between two lock objects in one process and
 * between a parent and its forked child. Lock answers 0 on success and an error number otherwise,
 * and IsHeld has to agree with that answer.
 */
#include "platform/dir_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os_file.h"
#include "tests/support/temp_dir.h"

namespace qv::platform {
namespace {

using Kind = DirectoryLock::Kind;

TEST(DirectoryLockTest, ExclusiveKeepsEveryoneOutAndSharersKeepOutOnlyExclusive) {
  test::TempDir dir;
  struct Case {
    Kind held;
    Kind asked;
    int answer;
  };
  const Case cases[] = {
      {Kind::kExclusive, Kind::kExclusive, kShareViolation},
      {Kind::kExclusive, Kind::kShared, kShareViolation},
      {Kind::kShared, Kind::kExclusive, kShareViolation},
      {Kind::kShared, Kind::kShared, 0},
  };
  for (const Case& c : cases) {
    // The trace number shows the held kind in the tens and the asked kind in the units.
    SCOPED_TRACE(static_cast<int>(c.held) * 10 + static_cast<int>(c.asked));
    DirectoryLock first;
    ASSERT_EQ(first.Lock(dir.path(), c.held), 0);
    DirectoryLock second;
    EXPECT_EQ(second.Lock(dir.path(), c.asked), c.answer);
    EXPECT_EQ(second.IsHeld(), c.answer == 0);
    first.Unlock();
    // In the shared/shared row the second object already holds its lock here, so asking again on
    // the same object must succeed too.
    EXPECT_EQ(second.Lock(dir.path(), c.asked), 0);  // free once the first is gone
  }
}

TEST(DirectoryLockTest, ShareLetsOtherSharersInAndHoldsExclusiveOut) {
  test::TempDir dir;
  DirectoryLock alone;
  ASSERT_EQ(alone.Lock(dir.path(), Kind::kExclusive), 0);
  alone.Share();
  DirectoryLock other;
  EXPECT_EQ(other.Lock(dir.path(), Kind::kShared), 0);
  other.Unlock();
  EXPECT_EQ(other.Lock(dir.path(), Kind::kExclusive), kShareViolation);
}

TEST(DirectoryLockTest, OtherProcessIsRefusedToo) {
  test::TempDir dir;
  DirectoryLock held;
  ASSERT_EQ(held.Lock(dir.path(), Kind::kExclusive), 0);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    DirectoryLock mine;
    // The child leaves through _exit so that neither the destructor of its copied TempDir nor the
    // rest of the test run happens twice.
    _exit(mine.Lock(dir.path(), Kind::kShared) == kShareViolation ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(DirectoryLockTest, WhatIsNoDirectoryIsNotLocked) {
  test::TempDir dir;
  test::WriteText(dir.Join("file"), "");
  DirectoryLock lock;
  // A missing path answers 2, and a path that exists but is a file answers 3.
  EXPECT_EQ(lock.Lock(dir.Join("missing"), Kind::kShared), 2);
  EXPECT_EQ(lock.Lock(dir.Join("file"), Kind::kShared), 3);
  EXPECT_FALSE(lock.IsHeld());
}

}  // namespace
}  // namespace qv::platform
