/*
 * Gives a finished temporary file its final name through LinkNewName and checks that a name
 * already in use is refused with kNameTaken and its holder left alone. The second test passes a
 * flag as third argument, which lets the temporary name go.
 */
#include "platform/new_name.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace qv::platform {
namespace {

using test::ReadText;
using test::WriteText;

TEST(NewNameTest, CompleteFileGetsAFreeNameAndNothingIsReplaced) {
  test::TempDir dir;
  WriteText(dir.Join(".tmp"), "complete");
  ASSERT_EQ(LinkNewName(dir.Join(".tmp"), dir.Join("1.msg")), 0);
  EXPECT_EQ(ReadText(dir.Join("1.msg")), "complete");

  // Whatever holds a name keeps it: a file (in any letter case), a link
  // (dangling too), a FIFO.
  WriteText(dir.Join("2.MSG"), "theirs");
  ASSERT_EQ(symlink(dir.Join("2.MSG").c_str(), dir.Join("3.msg").c_str()), 0);
  ASSERT_EQ(symlink(dir.Join("none").c_str(), dir.Join("4.msg").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.Join("5.msg").c_str(), 0666), 0);
  // "1.msg" comes last because the successful call above has just taken it.
  for (const char* taken : {"2.msg", "3.msg", "4.msg", "5.msg", "1.msg"}) {
    SCOPED_TRACE(taken);
    EXPECT_EQ(LinkNewName(dir.Join(".tmp"), dir.Join(taken)), kNameTaken);
  }
  EXPECT_EQ(ReadText(dir.Join("2.MSG")), "theirs");
  // The dangling link was not followed, so nothing appeared at its target.
  EXPECT_FALSE(test::PathExists(dir.Join("none")));
  EXPECT_EQ(LinkNewName(dir.Join(".missing"), dir.Join("6.msg")), 2);
}

TEST(NewNameTest, FileLetGoIsMovedWithoutReplacingAnything) {
  test::TempDir dir;
  WriteText(dir.Join(".tmp"), "complete");
  WriteText(dir.Join("2.MSG"), "theirs");
  ASSERT_EQ(symlink(dir.Join("none").c_str(), dir.Join("3.msg").c_str()), 0);
  bool kept = false;
  for (const char* taken : {"2.msg", "2.MSG", "3.msg"}) {
    SCOPED_TRACE(taken);
    EXPECT_EQ(LinkNewName(dir.Join(".tmp"), dir.Join(taken), &kept), kNameTaken);
    // A refused call must leave the temporary file in place, so the loop can try the next name
    // with it.
    EXPECT_EQ(ReadText(dir.Join(".tmp")), "complete");
  }
  EXPECT_EQ(ReadText(dir.Join("2.MSG")), "theirs");
  ASSERT_EQ(LinkNewName(dir.Join(".tmp"), dir.Join("1.msg"), &kept), 0);
  EXPECT_EQ(ReadText(dir.Join("1.msg")), "complete");
  // The old name may or may not survive success; the flag has to tell which.
  EXPECT_EQ(test::PathExists(dir.Join(".tmp")), kept);
}

}  // namespace
}  // namespace qv::platform
