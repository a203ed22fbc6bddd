#include "util/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/path.h"
#include "platform/text_file.h"
#include "tests/support/temp_dir.h"
#include "util/strings.h"

namespace qv {
namespace {

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

TEST(LowerCaseAsciiTest, OnlyAsciiCapitals) {
  for (int c = 0; c < 256; ++c) {
    const int expected = (c >= 'A' && c <= 'Z') ? c + 32 : c;
    EXPECT_EQ(LowerCaseAscii(static_cast<unsigned char>(c)), expected) << c;
  }
}

TEST(ZStrTest, BothDirections) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  StringToZStr("abc", buffer);
  EXPECT_EQ(std::string(buffer, 4), std::string("abc\0", 4));
  EXPECT_EQ(ZStrToString("hello"), "hello");
  EXPECT_EQ(ZStrToString(""), "");
  const std::string long_text(300, 'q');
  EXPECT_EQ(ZStrToString(long_text.c_str()).size(), 255u);
  // Never reads past 255 bytes, terminated or not.
  const std::string unterminated(255, 'u');
  EXPECT_EQ(ZStrToString(unterminated.data()).size(), 255u);
}

TEST(TextToInt16Test, Table) {
  struct Case {
    const char* text;
    std::int16_t expected;
  };
  const Case cases[] = {{"", 0},  {"12x", 0},      {"42 ", 0},    {"99999999999", 0}, {"65535", -1},
                        {" 42", 42}, {"-5", -5},   {"$FFFF", -1}, {"65536", 0},       {"+32767", 32767},
                        {"32768", -32768}};
  for (const Case& c : cases) {
    std::int16_t n = 123;
    TextToInt16(c.text, n);
    EXPECT_EQ(n, c.expected) << "'" << c.text << "'";
  }
}

class PathsTest : public testing::Test {
 protected:
  ShortString<> At(const std::string& name) const { return ShortString<>(dir_.Join(name)); }
  test::TempDir dir_;
};

TEST_F(PathsTest, DirectoryExists) {
  ASSERT_EQ(mkdir(dir_.Join("empty").c_str(), 0777), 0);
  test::WriteText(dir_.Join("file.txt"), "x");
  EXPECT_TRUE(DirectoryExists(At("empty")));
  EXPECT_TRUE(DirectoryExists(At("empty/")));
  EXPECT_TRUE(DirectoryExists(At("empty\\")));
  EXPECT_TRUE(DirectoryExists(At("EMPTY")));  // names are found ignoring case
  EXPECT_FALSE(DirectoryExists(At("file.txt")));
  EXPECT_FALSE(DirectoryExists(At("missing")));
  EXPECT_TRUE(DirectoryExists(""));  // the root
  // A name too long for the platform is refused, not cut into another pattern.
  EXPECT_FALSE(DirectoryExists(ShortString<>(std::string(255, 'a'))));
}

TEST_F(PathsTest, FileAndEntryExist) {
  test::WriteText(dir_.Join("1.msg"), "x");
  EXPECT_TRUE(FileExists(At("1.MSG")));
  EXPECT_TRUE(FileExists(ShortString<>(dir_.path())));  // a directory counts
  EXPECT_FALSE(FileExists(At("2.msg")));
  EXPECT_TRUE(EntryExists(At("1.MSG")));
  EXPECT_TRUE(EntryExists(At("*.msg")));
  EXPECT_FALSE(EntryExists(At("*.sqd")));
  // A plain name is looked at directly and answers as the search would: a
  // directory counts, a dangling link does not, a name ending in a separator
  // names nothing.
  ASSERT_EQ(mkdir(dir_.Join("Sub").c_str(), 0777), 0);
  ASSERT_EQ(symlink("gone", dir_.Join("dangling").c_str()), 0);
  EXPECT_TRUE(EntryExists(At("SUB")));
  EXPECT_FALSE(EntryExists(At("dangling")));
  EXPECT_FALSE(EntryExists(At("Sub/")));
  EXPECT_FALSE(EntryExists(At("Sub/x.sqd")));
}

TEST_F(PathsTest, EraseFileKeepsThePendingError) {
  test::WriteText(dir_.Join("gone.msg"), "x");
  platform::SetPendingIoError(5);
  EXPECT_TRUE(EraseFile(At("GONE.MSG")));
  EXPECT_FALSE(test::PathExists(dir_.Join("gone.msg")));
  EXPECT_EQ(platform::PendingIoError(), 5);

  platform::SetPendingIoError(5);
  EXPECT_FALSE(EraseFile(At("gone.msg")));
  EXPECT_EQ(platform::PendingIoError(), 5);

  platform::SetPendingIoError(0);
  EXPECT_FALSE(EraseFile(At("gone.msg")));
  EXPECT_EQ(platform::PendingIoError(), 0);  // nor does it leave one behind
}

TEST_F(PathsTest, MakePathCreatesNestedDirectories) {
  EXPECT_TRUE(MakePath(At("A/B/C")));
  EXPECT_TRUE(IsDirectory(dir_.Join("A/B/C")));
  // Existing parts are reused whatever their case; a trailing separator and
  // "\" are taken as "/".
  EXPECT_TRUE(MakePath(At("a\\b\\D\\")));
  EXPECT_TRUE(IsDirectory(dir_.Join("A/B/D")));
  EXPECT_FALSE(test::PathExists(dir_.Join("a")));
  EXPECT_TRUE(MakePath("/"));
}

TEST_F(PathsTest, MakePathAnswersTrueWhenItCannotCreate) {
  test::WriteText(dir_.Join("plain"), "x");
  EXPECT_TRUE(MakePath(At("plain/sub")));
  EXPECT_FALSE(IsDirectory(dir_.Join("plain/sub")));
  EXPECT_TRUE(MakePath(ShortString<>(std::string("a\0b", 3))));
}

TEST_F(PathsTest, ExtractDir) {
  EXPECT_EQ(ExtractDir(At("MAIL/NETIN")), dir_.Join("MAIL"));
  EXPECT_EQ(ExtractDir("/AREA"), "/");
  EXPECT_EQ(ExtractDir("/"), "/");
  EXPECT_EQ(ExtractDir("\\MAIL\\NETIN"), "/MAIL");
  // Relative paths are expanded against the current directory first.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(ExtractDir("NETIN"), std::string(cwd) == "/" ? "/" : std::string(cwd));
}

TEST_F(PathsTest, ExtractDirNeverCutsADirectoryIntoAnotherName) {
  // Under a current directory of 250 bytes, the directory of "NETMAIL/msgid"
  // is longer than a text can hold: no directory, rather than a cut
  // ".../NET" that MakePath would create.
  char cwd[4096];
  char base[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  ASSERT_NE(getcwd(base, sizeof base), nullptr);  // as the system spells it
  std::string deep = base;
  ASSERT_LT(deep.size(), 240u);
  while (deep.size() < 250) {
    const std::size_t room = 250 - deep.size() - 1;  // for the next name
    deep += "/" + std::string(room <= 40 ? room : std::min<std::size_t>(40, room - 2), 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0777), 0);
  }
  ASSERT_EQ(chdir(deep.c_str()), 0);
  const ShortString<> dir = ExtractDir("NETMAIL/msgid");
  const ShortString<> fits = ExtractDir("msgid");
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(dir, "");
  EXPECT_EQ(fits, deep);
}

}  // namespace
}  // namespace qv
