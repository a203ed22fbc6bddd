/*
 * Checks how path names are found ignoring case, tidied and made absolute on a file system that
 * tells case apart. An exact spelling wins; otherwise the first match in byte order is taken, and
 * opening, attributes and removal accept names in the same way. Directory listings are kept
 * between calls, so several tests resolve a name to get its directory listed, change the directory
 * with plain system calls and resolve again. The remaining tests cover removal rights, refused
 * paths and the folding of dots, also behind symbolic links.
 */
#include "platform/path.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/os_error.h"
#include "platform/os_file.h"
#include "tests/support/temp_dir.h"

namespace qv::platform {
namespace {

using test::PathExists;
using test::ReadText;
using test::TempDir;
using test::WriteText;

// Changes just the ASCII letters a to z, whatever the locale. Slashes, dots and digits stay, so
// the path keeps its components.
std::string Upper(std::string text) {
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return text;
}

// Starts each test with a lower-case mail/netin, which the tests then address in other spellings.
class PathCaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir(dir_.Join("mail").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(dir_.Join("mail/netin").c_str(), 0777), 0);
  }
  TempDir dir_;
};

TEST_F(PathCaseTest, LowerCaseFileIsOpenedTestedAndDeletedThroughUpperCaseNames) {
  WriteText(dir_.Join("mail/netin/1.msg"), "hello");
  // The names differ from the disk in the last component, then in everything below the temporary
  // directory with backslashes as separators, then in the whole path from the root.
  for (const std::string& name : {dir_.Join("mail/netin/1.MSG"), dir_.Join("MAIL\\NETIN\\1.MSG"), Upper(dir_.path()) + "/MAIL/NETIN/1.MSG"}) {
    SCOPED_TRACE(name);
    std::string resolved;
    ASSERT_EQ(ResolvePath(name, resolved), 0);
    EXPECT_EQ(resolved, dir_.Join("mail/netin/1.msg"));
    OsFile file;
    ASSERT_EQ(file.Open(name, OpenKind::kRead, Sharing::kDefault), 0);
    char buffer[8] = {};
    std::size_t got = 0;
    ASSERT_EQ(file.Read(buffer, sizeof buffer, got), 0);
    EXPECT_EQ(std::string(buffer, got), "hello");
    std::uint8_t attributes = 0;
    ASSERT_EQ(GetAttributes(name, attributes), 0);
    // A plain file shows the archive bit and nothing else, just as the directory below shows only
    // its own bit.
    EXPECT_EQ(attributes, kAttrArchive);
  }
  std::uint8_t attributes = 0;
  ASSERT_EQ(GetAttributes(dir_.Join("MAIL/NETIN"), attributes), 0);
  EXPECT_EQ(attributes, kAttrDirectory);

  ASSERT_EQ(RemoveFile(dir_.Join("MAIL/NETIN/1.MSG")), 0);
  EXPECT_FALSE(PathExists(dir_.Join("mail/netin/1.msg")));
  // No spelling is left after the removal, so a second attempt gives 2, the number for a missing
  // file.
  EXPECT_EQ(RemoveFile(dir_.Join("MAIL/NETIN/1.MSG")), 2);
  EXPECT_EQ(GetAttributes(dir_.Join("MAIL/NETIN/1.MSG"), attributes), 2);
  EXPECT_EQ(GetAttributes(dir_.Join("MAIL/OUT/1.MSG"), attributes), 2);
  // The directory exists, but RemoveFile refuses it with 5.
  EXPECT_EQ(RemoveFile(dir_.Join("MAIL/NETIN")), 5);
}

TEST(PathTest, NameInUseSeesEveryKindOfEntryInAnySpelling) {
  TempDir dir;
  WriteText(dir.Join("5.msg"), "five");
  // This link leads nowhere. Its name is still taken, although a check that followed the link
  // would find nothing.
  ASSERT_EQ(symlink("nowhere", dir.Join("6.msg").c_str()), 0);
  ASSERT_EQ(mkdir(dir.Join("Sub").c_str(), 0777), 0);
  WriteText(dir.Join("Sub/7.MSG"), "seven");
  struct Case {
    const char* name;
    bool in_use;
  };
  for (const Case c : {Case{"5.msg", true}, Case{"5.MSG", true}, Case{"6.MSG", true}, Case{"SUB", true},
                       Case{"sub/7.msg", true}, Case{"SUB/8.msg", false}, Case{"8.msg", false}}) {
    EXPECT_EQ(NameInUse(dir.Join(c.name)), c.in_use) << c.name;
  }
  // A name made after the listing was read is seen too.
  WriteText(dir.Join("8.MSG"), "eight");
  // The same question was answered with false in the last row above, so an answer kept from then
  // would be wrong now.
  EXPECT_TRUE(NameInUse(dir.Join("8.msg")));
}

TEST(PathTest, ExactSpellingReadsBackslashesAndDropsEmptyComponents) {
  // This is a change of text alone: case and dots stay as given, separators become single slashes,
  // and a trailing one goes unless it is the root.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"/", "/"},
      {"\\", "/"},
      {"a", "a"},
      {"a/", "a"},
      {"a//b\\\\c", "a/b/c"},
      {"//a///b/", "/a/b"},
      {"\\dir\\1.MSG", "/dir/1.MSG"},
      {"./x/../y", "./x/../y"},
      {"/mail/netin/12.msg", "/mail/netin/12.msg"},  // already so spelled
      {"mail/netin\\12.msg", "mail/netin/12.msg"},
      {"mail/netin/", "mail/netin"},
  };
  for (const auto& [path, exact] : cases) EXPECT_EQ(ExactSpelling(path), exact) << path;
}

TEST_F(PathCaseTest, ExactSpellingFirstOtherwiseFirstMatchInByteOrder) {
  // Byte order puts capitals before small letters, so these three sort as ABC, aBc, abc.
  for (const char* name : {"abc", "aBc", "ABC"}) WriteText(dir_.Join("mail/") + name, name);
  std::string resolved;
  ASSERT_EQ(ResolvePath(dir_.Join("MAIL/aBc"), resolved), 0);
  EXPECT_EQ(resolved, dir_.Join("mail/aBc"));
  // Nothing is spelled "Abc", so the first of the three in byte order, "ABC", is taken.
  ASSERT_EQ(ResolvePath(dir_.Join("MAIL/Abc"), resolved), 0);
  EXPECT_EQ(resolved, dir_.Join("mail/ABC"));
}

TEST_F(PathCaseTest, NewNamesKeepTheirSpellingUnderResolvedParents) {
  OsFile file;
  ASSERT_EQ(file.Open(dir_.Join("MAIL/NETIN/New.Msg"), OpenKind::kCreate, Sharing::kDefault), 0);
  EXPECT_TRUE(PathExists(dir_.Join("mail/netin/New.Msg")));
  ASSERT_EQ(MakeDirectory(dir_.Join("MAIL/Sub")), 0);
  struct stat st {};
  ASSERT_EQ(stat(dir_.Join("mail/Sub").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // "Sub" already exists, and another spelling of it counts as the same name, hence 5; a missing
  // parent gives 2 instead.
  EXPECT_EQ(MakeDirectory(dir_.Join("MAIL/SUB")), 5);
  EXPECT_EQ(MakeDirectory(dir_.Join("MAIL/NONE/SUB")), 2);

  std::string resolved;
  // A missing name is not an error here. The part that exists takes its spelling from the disk,
  // and everything from the first missing component on stays as given.
  ASSERT_EQ(ResolvePath(dir_.Join("MAIL/NONE/X.MSG"), resolved), 0);
  EXPECT_EQ(resolved, dir_.Join("mail/NONE/X.MSG"));
}

TEST_F(PathCaseTest, CachedListingSeesChangesMadeBehindItsBack) {
  WriteText(dir_.Join("mail/netin/1.msg"), "one");
  std::string resolved;
  ASSERT_EQ(ResolvePath(dir_.Join("MAIL/NETIN/1.MSG"), resolved), 0);  // lists netin
  ASSERT_EQ(resolved, dir_.Join("mail/netin/1.msg"));

  // Short names are found by trying their spellings, long ones by reading again.
  for (const char* name : {"2.msg", "netmail.jhr"}) {
    WriteText(dir_.Join("mail/netin/") + name, "new");
    // "2.msg" has three letters and so eight spellings, few enough to try; "netmail.jhr" has ten
    // letters and 1024 spellings.
    ASSERT_EQ(ResolvePath(dir_.Join(Upper(std::string("mail/netin/") + name)), resolved), 0);
    EXPECT_EQ(resolved, dir_.Join("mail/netin/") + name);
  }

  ASSERT_EQ(rename(dir_.Join("mail/netin/1.msg").c_str(), dir_.Join("mail/netin/1.Msg").c_str()), 0);
  // The listing was read when the file was "1.msg". Answering from it unchecked would name a file
  // that no longer exists.
  ASSERT_EQ(ResolvePath(dir_.Join("MAIL/NETIN/1.MSG"), resolved), 0);
  EXPECT_EQ(resolved, dir_.Join("mail/netin/1.Msg"));

  // Our own delete and create keep the listing right without a re-read.
  ASSERT_EQ(RemoveFile(dir_.Join("MAIL/NETIN/2.MSG")), 0);
  OsFile file;
  ASSERT_EQ(file.Open(dir_.Join("MAIL/NETIN/2.mSg"), OpenKind::kCreate, Sharing::kDefault), 0);
  // The name was deleted as "2.msg" and created as "2.mSg", so a listing still holding the old
  // entry would give the wrong spelling.
  ASSERT_EQ(ResolvePath(dir_.Join("MAIL/NETIN/2.MSG"), resolved), 0);
  EXPECT_EQ(resolved, dir_.Join("mail/netin/2.mSg"));
}

TEST_F(PathCaseTest, KeptListingGivesTheFirstSpellingInByteOrderAsSpellingsComeAndGo) {
  WriteText(dir_.Join("mail/other"), "x");
  std::string resolved;
  // No spelling of "aBC" exists, so the name comes back as given, which is also the expected
  // answer whenever the steps below remove the last match.
  ASSERT_EQ(ResolvePath(dir_.Join("mail/aBC"), resolved), 0);  // lists mail
  ASSERT_EQ(resolved, dir_.Join("mail/aBC"));
  // Made and removed behind the listing's back; "aBC" itself never exists.
  const struct {
    bool add;
    const char* name;
    const char* first;  // what aBC resolves to afterwards
  } steps[] = {
      {true, "abc", "abc"},  {true, "aBc", "aBc"},   {true, "ABC", "ABC"},   {false, "aBc", "ABC"},
      {false, "ABC", "abc"}, {true, "Abc", "Abc"},   {false, "abc", "Abc"},  {false, "Abc", "aBC"},
      {true, "ABC", "ABC"},  {true, "abC", "ABC"},   {false, "ABC", "abC"},  {false, "abC", "aBC"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.add ? "add " : "remove ") + step.name);
    const std::string path = dir_.Join("mail/") + step.name;
    if (step.add) {
      WriteText(path, "x");
    } else {
      // Removed with the plain system call, because RemoveFile would bring the listing up to date
      // itself.
      ASSERT_EQ(unlink(path.c_str()), 0);
    }
    ASSERT_EQ(ResolvePath(dir_.Join("mail/aBC"), resolved), 0);
    EXPECT_EQ(resolved, dir_.Join("mail/") + step.first);
  }
}

TEST_F(PathCaseTest, ListingOfADirectoryReplacedUnderItsNameIsNotUsed) {
  WriteText(dir_.Join("mail/netin/1.msg"), "old");
  std::string resolved;
  ASSERT_EQ(ResolvePath(dir_.Join("mail/netin/1.MSG"), resolved), 0);  // lists netin
  ASSERT_EQ(resolved, dir_.Join("mail/netin/1.msg"));
  // Another directory takes the name, with another spelling of the file.
  ASSERT_EQ(rename(dir_.Join("mail/netin").c_str(), dir_.Join("mail/gone").c_str()), 0);
  // The new directory has the same path as the old one, so a listing kept by path alone would
  // still answer "1.msg".
  ASSERT_EQ(mkdir(dir_.Join("mail/netin").c_str(), 0777), 0);
  WriteText(dir_.Join("mail/netin/1.mSg"), "new");
  ASSERT_EQ(ResolvePath(dir_.Join("mail/netin/1.MSG"), resolved), 0);
  EXPECT_EQ(resolved, dir_.Join("mail/netin/1.mSg"));
  // And a name removed behind the listing's back is missed at once.
  ASSERT_EQ(unlink(dir_.Join("mail/netin/1.mSg").c_str()), 0);
  ASSERT_EQ(ResolvePath(dir_.Join("mail/netin/1.MSG"), resolved), 0);
  // Nothing matches any more, so the answer is the spelling that was asked for.
  EXPECT_EQ(resolved, dir_.Join("mail/netin/1.MSG"));
}

TEST_F(PathCaseTest, ExactSpellingThatIsADanglingLinkStillWinsOverOtherSpellings) {
  // The exact name is looked at first by the operation itself; a link to
  // nothing there must not send the operation to another spelling.
  WriteText(dir_.Join("mail/netin/1.MSG"), "other");
  ASSERT_EQ(symlink("nowhere", dir_.Join("mail/netin/1.msg").c_str()), 0);
  std::string resolved;
  // The listing now holds both spellings, so the calls below could fall back on "1.MSG" if the
  // exact name were passed over.
  ASSERT_EQ(ResolvePath(dir_.Join("mail/netin/1.MSG"), resolved), 0);  // lists netin
  OsFile file;
  // Following the link has to fail; a success would mean that "1.MSG" had been read in its place.
  EXPECT_NE(file.Open(dir_.Join("mail/netin/1.msg"), OpenKind::kRead, Sharing::kDefault), 0);
  std::uint8_t attributes = 0;
  EXPECT_NE(GetAttributes(dir_.Join("mail/netin/1.msg"), attributes), 0);
  ASSERT_EQ(RemoveFile(dir_.Join("mail/netin/1.msg")), 0);  // the link goes, not the file
  EXPECT_EQ(ReadText(dir_.Join("mail/netin/1.MSG")), "other");
}

TEST_F(PathCaseTest, AForkedChildLeavesTheParentsListingsRight) {
  // A child shares the parent's descriptors: what it does with the cache
  // must not take away the news of a change from the parent.
  WriteText(dir_.Join("mail/netin/1.msg"), "one");
  std::string resolved;
  ASSERT_EQ(ResolvePath(dir_.Join("mail/netin/1.MSG"), resolved), 0);  // lists netin
  // Created after the listing and before the fork, so parent and child each have to notice it.
  WriteText(dir_.Join("mail/netin/netmail.jhr"), "new");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string seen;
    // The answer travels in the exit code, and _exit keeps the child from running the parent's
    // destructors and the remaining tests.
    _exit(ResolvePath(dir_.Join("mail/netin/NETMAIL.JHR"), seen) == 0 &&
                  seen == dir_.Join("mail/netin/netmail.jhr") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The child has finished by now, so anything it took from a shared descriptor is already gone
  // when the parent looks.
  ASSERT_EQ(ResolvePath(dir_.Join("mail/netin/NETMAIL.JHR"), resolved), 0);
  EXPECT_EQ(resolved, dir_.Join("mail/netin/netmail.jhr"));
}

TEST_F(PathCaseTest, RemovalIsAllowedWhereTheDirectoryAndItsStickyBitLetTheUserRemove) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  constexpr uid_t kOther = 65534;
  const std::string sticky = dir_.Join("mail/netin");
  const std::string read_only = dir_.Join("mail/closed");
  ASSERT_EQ(mkdir(read_only.c_str(), 0555), 0);
  // Set with chmod because the umask can strip bits from the mode given to mkdir; the leading 1 is
  // the sticky bit.
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  // The child gives up root and must still be able to pass through the temporary directory.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  WriteText(sticky + "/own.msg", "");
  WriteText(sticky + "/foreign.msg", "");
  WriteText(read_only + "/1.msg", "");
  // "foreign.msg" and the sticky directory stay with root, which makes that file untouchable for
  // the other user. The closed directory does belong to that user, so its refusal comes from the
  // missing write permission and not from ownership.
  for (const std::string& name : {sticky + "/own.msg", read_only + "/1.msg", read_only}) {
    ASSERT_EQ(chown(name.c_str(), kOther, kOther), 0);
  }
  // Root may remove all of them.
  std::string reason;
  // The rights are worked out once for a directory and then handed to MayRemoveFile for each name
  // in it.
  const RemovalRights as_root = RemovalRightsIn(Upper(sticky));
  EXPECT_EQ(as_root.error, 0);
  EXPECT_FALSE(as_root.own_files_only);
  EXPECT_EQ(MayRemoveFile(as_root, sticky + "/foreign.msg", reason), 0);
  // Root is not held back by the directory's missing write bits.
  EXPECT_EQ(RemovalRightsIn(read_only).error, 0);
  // Another user: its own file in the sticky directory only, nothing in
  // the directory it may not write.
  const pid_t child = fork();
  // Giving up root cannot be undone, so it happens in a child and the parent keeps its rights for
  // the rest of the run.
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group has to change first, because after setuid the process may no longer change it. The
    // codes 10 to 14 tell the parent which check failed.
    if (setgid(kOther) != 0 || setuid(kOther) != 0) _exit(10);
    const RemovalRights in_sticky = RemovalRightsIn(sticky + "/");
    std::string own_reason, foreign_reason, closed_reason;
    if (in_sticky.error != 0 || !in_sticky.own_files_only) _exit(11);
    if (MayRemoveFile(in_sticky, sticky + "/OWN.MSG", own_reason) != 0) _exit(12);
    // EPERM and EACCES both become 5, so the kept errno and the reason text are what tell the
    // sticky refusal from the closed directory. The reason names the directory without the
    // trailing slash it was given.
    if (MayRemoveFile(in_sticky, sticky + "/foreign.msg", foreign_reason) != 5 || LastOsError() != EPERM ||
        foreign_reason != "foreign.msg belongs to another user in the sticky directory " + sticky +
                              ": Operation not permitted") {
      _exit(13);
    }
    const RemovalRights closed = RemovalRightsIn(read_only);
    // The refusal found for the directory is carried in its rights, so even a file that the user
    // owns there gives 5.
    if (MayRemoveFile(closed, read_only + "/1.msg", closed_reason) != 5 ||
        closed_reason != "the directory " + read_only + " may not be written: Permission denied") {
      _exit(14);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit " << WEXITSTATUS(status);
}

TEST(PathInputTest, NulBytesAndOverlongPathsAreRefusedBeforeAnySystemCall) {
  TempDir dir;
  WriteText(dir.Join("f"), "keep");
  // Read as a C string, this name would end at the NUL and mean the existing file "f". The other
  // one has 256 bytes, one more than is allowed.
  const std::string with_nul = dir.Join("f") + std::string(1, '\0') + "x";
  const std::string overlong = "/" + std::string(255, 'a');
  for (const std::string& bad : {with_nul, overlong}) {
    std::string out;
    std::uint8_t attributes = 0;
    EXPECT_EQ(ResolvePath(bad, out), kBadPath);
    EXPECT_EQ(FullPath(bad, out), kBadPath);
    EXPECT_EQ(GetAttributes(bad, attributes), kBadPath);
    EXPECT_EQ(RemoveFile(bad), kBadPath);
    EXPECT_EQ(MakeDirectory(bad), kBadPath);
    for (const OpenKind kind : {OpenKind::kCreate, OpenKind::kReadWrite, OpenKind::kRead, OpenKind::kWrite}) {
      OsFile file;
      EXPECT_EQ(file.Open(bad, kind, Sharing::kDenyWrite), kBadPath);
      EXPECT_FALSE(file.IsOpen());
    }
  }
  // A create or removal that stopped at the NUL would have emptied or deleted this file.
  EXPECT_EQ(ReadText(dir.Join("f")), "keep");
  // 255 bytes is still a path: it is looked up (and not found).
  std::uint8_t attributes = 0;
  // The slash and 254 letters make exactly 255 bytes, the longest path accepted.
  EXPECT_EQ(GetAttributes("/" + std::string(254, 'a'), attributes), 2);
}

TEST(FullPathTest, FoldsDotsAgainstTheCurrentDirectory) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string here = cwd;
  // In "/x/../../y" the first ".." takes away x and the second stays at the root, which leaves
  // "/y". An empty name means the current directory, just as "." does.
  const struct {
    const char* given;
    std::string expected;
  } cases[] = {
      {"/", "/"},
      {"/x/../../y", "/y"},
      {"\\MAIL\\NETIN\\", "/MAIL/NETIN"},
      {"//a/./b//c/..", "/a/b"},
      {"", here},
      {".", here},
      {"sub/./NEW.MSG", (here == "/" ? "" : here) + "/sub/NEW.MSG"},
  };
  for (const auto& c : cases) {
    std::string full;
    ASSERT_EQ(FullPath(c.given, full), 0) << c.given;
    EXPECT_EQ(full, c.expected) << c.given;
  }
}

TEST(FullPathTest, DotDotAfterALinkGoesUpFromItsTarget) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.Join("top").c_str(), 0777), 0);
  ASSERT_EQ(mkdir(dir.Join("real").c_str(), 0777), 0);
  ASSERT_EQ(mkdir(dir.Join("real/deep").c_str(), 0777), 0);
  // A relative link counts from the directory that holds it, so from top this one leads to
  // real/deep.
  ASSERT_EQ(symlink("../real/deep", dir.Join("top/lnk").c_str()), 0);
  ASSERT_EQ(symlink(dir.Join("real").c_str(), dir.Join("abs").c_str()), 0);
  // This link points to itself, so following it can come to no end.
  ASSERT_EQ(symlink("loop", dir.Join("loop").c_str()), 0);
  char base[4096];
  // The temporary directory's own path may contain links, which FullPath resolves too, so the
  // expected names start from the resolved form.
  ASSERT_NE(realpath(dir.path().c_str(), base), nullptr);
  const std::string real = base;
  // In "top/lnk/../NEW" the link leads to real/deep and ".." goes up to real, giving real/NEW.
  // Folding the text alone would give top/NEW.
  const struct {
    std::string given;
    std::string expected;
  } cases[] = {
      {dir.Join("top/lnk/../NEW"), real + "/real/NEW"},
      {dir.Join("TOP/LNK/../NEW/x/../y"), real + "/real/NEW/y"},  // found ignoring case
      {dir.Join("top/lnk"), real + "/real/deep"},
      {dir.Join("abs/deep/../../top"), real + "/top"},
      {dir.Join("top/../top/lnk/.."), real + "/real"},
  };
  for (const auto& c : cases) {
    std::string full;
    ASSERT_EQ(FullPath(c.given, full), 0) << c.given;
    EXPECT_EQ(full, c.expected) << c.given;
  }
  std::string full;
  // The expected number comes from the same translation of ELOOP, so it is not fixed here.
  EXPECT_EQ(FullPath(dir.Join("loop/x"), full), RunErrorNumber(ELOOP, IoOperation::kName));
}

}  // namespace
}  // namespace qv::platform
