/*
 * Checks how a finished file gets its final name without ever replacing what already holds it.
 * LinkNewName takes either the path of a temporary file or an open OsFile that has no name yet,
 * and answers kNameTaken when the name is in use in any letter case. The tests fill a temporary
 * directory with rival names, try to link over them, then look at both the rivals and the new
 * file. A refusal must leave the source usable, since the next name is tried with the same file.
 */
#include "platform/new_name.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os_file.h"
#include "platform/path.h"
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
  // The last name is the one linked at the start of this test: the caller's own earlier file is
  // protected like any other.
  for (const char* taken : {"2.msg", "3.msg", "4.msg", "5.msg", "1.msg"}) {
    SCOPED_TRACE(taken);
    EXPECT_EQ(LinkNewName(dir.Join(".tmp"), dir.Join(taken)), kNameTaken);
  }
  EXPECT_EQ(ReadText(dir.Join("2.MSG")), "theirs");
  // The dangling link 4.msg points here, so a file of this name would mean that the link had been
  // followed and written through.
  EXPECT_FALSE(test::PathExists(dir.Join("none")));
  // A missing source has its own error and must not look like a taken name, which would send a
  // caller on to try further numbers.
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
    // The source must survive each refusal whole, or there would be nothing left to link under the
    // next name.
    EXPECT_EQ(ReadText(dir.Join(".tmp")), "complete");
  }
  EXPECT_EQ(ReadText(dir.Join("2.MSG")), "theirs");
  ASSERT_EQ(LinkNewName(dir.Join(".tmp"), dir.Join("1.msg"), &kept), 0);
  EXPECT_EQ(ReadText(dir.Join("1.msg")), "complete");
  // Whether the temporary name remains is left open; what counts is that the flag tells the truth
  // about it.
  EXPECT_EQ(test::PathExists(dir.Join(".tmp")), kept);
}

// A file opened without a name in dir, with text written into it.
OsFile UnnamedWith(const test::TempDir& dir, const std::string& text) {
  OsFile file;
  // For an unnamed file the path given is that of the directory, not of a file in it.
  EXPECT_EQ(file.Open(dir.path(), OpenKind::kCreateUnnamed, Sharing::kDefault), 0);
  std::size_t put = 0;
  EXPECT_EQ(file.Write(text.data(), text.size(), put), 0);
  return file;
}

std::vector<std::string> NamesIn(const test::TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no fixed order, so the names are sorted to compare with a written
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(NewNameTest, UnnamedFileIsSeenOnlyWhenLinkedAndNothingIsReplaced) {
  test::TempDir dir;
  WriteText(dir.Join("2.MSG"), "theirs");
  ASSERT_EQ(symlink(dir.Join("none").c_str(), dir.Join("3.msg").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.Join("4.msg").c_str(), 0666), 0);
  OsFile file = UnnamedWith(dir, "complete");
  ASSERT_TRUE(file.IsUnnamed());
  // Written, and still not in the directory.
  EXPECT_EQ(NamesIn(dir), (std::vector<std::string>{"2.MSG", "3.msg", "4.msg"}));
  for (const char* taken : {"2.msg", "2.MSG", "3.msg", "4.msg"}) {
    SCOPED_TRACE(taken);
    EXPECT_EQ(LinkNewName(file, dir.Join(taken)), kNameTaken);
    // Still unnamed after a refusal, so the same object goes on to the next name and finally to
    // 1.msg.
    EXPECT_TRUE(file.IsUnnamed());
  }
  EXPECT_EQ(ReadText(dir.Join("2.MSG")), "theirs");
  EXPECT_FALSE(test::PathExists(dir.Join("none")));
  ASSERT_EQ(LinkNewName(file, dir.Join("1.msg")), 0);
  EXPECT_FALSE(file.IsUnnamed());
  EXPECT_EQ(ReadText(dir.Join("1.msg")), "complete");
  // It has its name now: no second one.
  EXPECT_NE(LinkNewName(file, dir.Join("5.msg")), 0);
  EXPECT_FALSE(test::PathExists(dir.Join("5.msg")));
}

TEST(NewNameTest, UnnamedFileGetsTheModeOfAnyNewFileAndClosedUnlinkedLeavesNothing) {
  test::TempDir dir;
  const mode_t mask = umask(027);
  {
    // Both files are closed at the end of this block: the first already has its name, the second
    // disappears because it never got one.
    OsFile file = UnnamedWith(dir, "x");
    ASSERT_EQ(LinkNewName(file, dir.Join("1.msg")), 0);
    OsFile dropped = UnnamedWith(dir, "never named");
  }
  umask(mask);
  struct stat st {};
  ASSERT_EQ(stat(dir.Join("1.msg").c_str(), &st), 0);
  // The usual 0666 less the mask 027 leaves 0640.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(NamesIn(dir), (std::vector<std::string>{"1.msg"}));
}

// The look that found a name free answers for the link only while nothing
// changed: another spelling made in between is still seen.
TEST(NewNameTest, NameMadeInAnotherSpellingAfterTheLookIsStillTaken) {
  test::TempDir dir;
  WriteText(dir.Join("1.msg"), "first");
  ASSERT_FALSE(NameInUse(dir.Join("2.msg")));
  OsFile file = UnnamedWith(dir, "mine");
  WriteText(dir.Join("2.MSG"), "theirs");
  EXPECT_EQ(LinkNewName(file, dir.Join("2.msg")), kNameTaken);
  // The refusal left the file unnamed, so after a new look the same file can take 3.msg, this time
  // with no change in between.
  ASSERT_FALSE(NameInUse(dir.Join("3.msg")));
  ASSERT_EQ(LinkNewName(file, dir.Join("3.msg")), 0);
  EXPECT_EQ(ReadText(dir.Join("2.MSG")), "theirs");
  EXPECT_EQ(NamesIn(dir), (std::vector<std::string>{"1.msg", "2.MSG", "3.msg"}));
}

// Without the privilege of linking a descriptor itself the file goes by
// its /proc name: what the relay meets when it does not run as root.
TEST(NewNameTest, UnnamedFileIsLinkedWithoutPrivilege) {
  if (geteuid() != 0) GTEST_SKIP() << "runs as root to drop the privilege";
  test::TempDir dir;
  // The child gives up root below and must still be able to create files here.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // The group goes first, because after setuid the process may no longer change it. Each step
    // that fails has its own exit code, so the status seen by the parent names the step. The child
    // leaves by _exit, which runs no destructors or exit handlers of the copied test process.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    OsFile file;
    if (file.Open(dir.path(), OpenKind::kCreateUnnamed, Sharing::kDefault) != 0) _exit(4);
    std::size_t put = 0;
    if (file.Write("mine", 4, put) != 0) _exit(5);
    if (LinkNewName(file, dir.Join("1.msg")) != 0) _exit(6);
    OsFile second;
    if (second.Open(dir.path(), OpenKind::kCreateUnnamed, Sharing::kDefault) != 0) _exit(7);
    // Without privilege too, a name differing only in case from the 1.msg just linked counts as
    // taken.
    _exit(LinkNewName(second, dir.Join("1.MSG")) == kNameTaken ? 0 : 8);
  }
  int status = 0;
  // The child must have ended before its status and the directory are looked at.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadText(dir.Join("1.msg")), "mine");
  EXPECT_EQ(NamesIn(dir), (std::vector<std::string>{"1.msg"}));
}

TEST(NewNameTest, UnnamedFileInADirectorySpelledOtherwiseOrMissing) {
  test::TempDir dir;
  ASSERT_EQ(mkdir(dir.Join("Area").c_str(), 0777), 0);
  OsFile file;
  ASSERT_EQ(file.Open(dir.Join("AREA"), OpenKind::kCreateUnnamed, Sharing::kDefault), 0);
  ASSERT_EQ(LinkNewName(file, dir.Join("AREA/1.msg")), 0);
  // Checked under the real spelling: the file went into the existing Area, for the open and the
  // link alike.
  EXPECT_TRUE(test::PathExists(dir.Join("Area/1.msg")));
  OsFile none;
  EXPECT_NE(none.Open(dir.Join("missing"), OpenKind::kCreateUnnamed, Sharing::kDefault), 0);
  EXPECT_FALSE(none.IsOpen());
}

}  // namespace
}  // namespace qv::platform
