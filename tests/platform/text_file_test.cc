#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace qv::platform {
namespace {

using test::ReadText;
using test::TempDir;
using test::WriteText;

std::vector<std::string> ReadLines(const std::string& name) {
  TextFile file;
  EXPECT_EQ(file.OpenRead(name), 0);
  std::vector<std::string> lines;
  for (int guard = 0; guard < 100; ++guard) {
    std::string line;
    bool eof = false;
    EXPECT_EQ(file.ReadLine(line, eof), 0);
    if (eof) {
      EXPECT_EQ(line, "");
      break;
    }
    lines.push_back(line);
  }
  EXPECT_EQ(file.Close(), 0);
  return lines;
}

TEST(TextFileTest, LinesEndAtLfWithCrDroppedAndALastLineWithoutLf) {
  TempDir dir;
  const std::string name = dir.Join("QV.CFG");
  const std::string long_line(20000, 'x');
  // The CR of the third line is the last byte of the first read chunk.
  const std::string chunk_edge = std::string(4095 - 14, 'y');
  WriteText(name, "NETMAIL J\r\n\n" + chunk_edge + "\r\n" + long_line + "\nlast\rword");
  EXPECT_EQ(ReadLines(name), (std::vector<std::string>{"NETMAIL J", "", chunk_edge, long_line, "last\rword"}));
  WriteText(name, "");
  EXPECT_TRUE(ReadLines(name).empty());
  WriteText(name, "only\n");
  EXPECT_EQ(ReadLines(name), (std::vector<std::string>{"only"}));
}

TEST(TextFileTest, CreateAppendAndFlushPutLfLinesOnDisk) {
  TempDir dir;
  const std::string name = dir.Join("qv.log");
  TextFile file;
  EXPECT_EQ(file.OpenAppend(dir.Join("QV.LOG")), 2);  // appending needs an existing file
  ASSERT_EQ(file.Create(dir.Join("qv.log")), 0);
  ASSERT_EQ(file.WriteLine("first"), 0);
  ASSERT_EQ(file.Write("sec"), 0);
  ASSERT_EQ(file.Flush(), 0);
  EXPECT_EQ(ReadText(name), "first\nsec");
  ASSERT_EQ(file.Close(), 0);
  ASSERT_EQ(file.OpenAppend(dir.Join("QV.LOG")), 0);
  ASSERT_EQ(file.WriteLine("ond"), 0);
  ASSERT_EQ(file.Close(), 0);
  EXPECT_EQ(ReadText(name), "first\nsecond\n");
  ASSERT_EQ(file.Create(name), 0);
  ASSERT_EQ(file.Close(), 0);
  EXPECT_EQ(ReadText(name), "");
}

TEST(TextFileTest, MisuseGivesRunTimeErrorNumbers) {
  TempDir dir;
  const std::string name = dir.Join("msgid");
  WriteText(name, "1234ABCD");
  TextFile file;
  std::string line;
  bool eof = false;
  EXPECT_EQ(file.ReadLine(line, eof), 103);
  EXPECT_EQ(file.WriteLine("x"), 103);
  EXPECT_EQ(file.OpenRead(dir.Join("missing")), 2);
  ASSERT_EQ(file.OpenRead(name), 0);
  EXPECT_EQ(file.WriteLine("x"), 105);
  ASSERT_EQ(file.Create(name), 0);
  EXPECT_EQ(file.ReadLine(line, eof), 104);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(file.Close(), 0);
}

TEST(TextFileTest, PendingIoErrorIsTakenOnce) {
  SetPendingIoError(5);
  EXPECT_EQ(PendingIoError(), 5);
  EXPECT_EQ(PendingIoError(), 0);
}

}  // namespace
}  // namespace qv::platform
