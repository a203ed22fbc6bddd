/*
 * Checks reading and writing of text files by line: how lines end, what reaches the disk and when,
 * how links are treated, and which error numbers misuse gives. Tests write through TextFile and
 * compare the raw bytes with ReadText, or write raw bytes and read them back as lines. One
 * TextFile object is often opened several times in a row, so its state after a failed open, a
 * close or a new open is tested too.
 */
#include "platform/text_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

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
  // The limit makes a reader that never reports the end give a wrong list instead of hanging the
  // test.
  for (int guard = 0; guard < 100; ++guard) {
    std::string line;
    bool eof = false;
    EXPECT_EQ(file.ReadLine(line, eof), 0);
    // The end comes as a separate call with an empty line, so a last line without LF is still
    // delivered first with eof false.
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
  // Only a CR directly before the LF is dropped; the one inside the last line stays.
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
  // The file is still open and its line unfinished, so the text found on disk next is there
  // because of the flush.
  ASSERT_EQ(file.Flush(), 0);
  EXPECT_EQ(ReadText(name), "first\nsec");
  ASSERT_EQ(file.Close(), 0);
  // Appending goes on right after sec, so ond completes the word. The upper-case name must find
  // the existing qv.log.
  ASSERT_EQ(file.OpenAppend(dir.Join("QV.LOG")), 0);
  ASSERT_EQ(file.WriteLine("ond"), 0);
  ASSERT_EQ(file.Close(), 0);
  EXPECT_EQ(ReadText(name), "first\nsecond\n");
  // Creating over an existing file empties it, even when nothing is written afterwards.
  ASSERT_EQ(file.Create(name), 0);
  ASSERT_EQ(file.Close(), 0);
  EXPECT_EQ(ReadText(name), "");
}

TEST(TextFileTest, FirstLineReadsNoFurtherThanItsLimit) {
  TempDir dir;
  struct Case {
    std::string content;
    std::string line;
  };
  const Case cases[] = {
      {"", ""},
      {"0123abcd\r\nrest", "0123abcd"},
      {"short", "short"},
      {std::string(300, 'x') + "\n", std::string(255, 'x')},
  };
  for (const Case& c : cases) {
    WriteText(dir.Join("f"), c.content);
    TextFile file;
    ASSERT_EQ(file.OpenRead(dir.Join("f")), 0);
    // The old text shows whether an empty file really clears the line.
    std::string line = "stale";
    EXPECT_EQ(file.ReadFirstLine(line, 255), 0);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(file.Close(), 0);
  }
  // A device that never ends costs no more than the limit.
  TextFile zero;
  ASSERT_EQ(zero.OpenRead("/dev/zero"), 0);
  std::string line;
  EXPECT_EQ(zero.ReadFirstLine(line, 255), 0);
  EXPECT_EQ(line, std::string(255, '\0'));
}

TEST(TextFileTest, WritingOpensRefuseLinksUnlessAskedToFollow) {
  TempDir dir;
  WriteText(dir.Join("target"), "keep");
  ASSERT_EQ(symlink(dir.Join("target").c_str(), dir.Join("link").c_str()), 0);
  TextFile file;
  EXPECT_NE(file.Create(dir.Join("link")), 0);
  EXPECT_NE(file.OpenAppend(dir.Join("link")), 0);
  // The unchanged text shows that the refused create did not empty the file behind the link.
  EXPECT_EQ(ReadText(dir.Join("target")), "keep");
  ASSERT_EQ(file.OpenAppend(dir.Join("link"), WriteLinks::kFollow), 0);
  ASSERT_EQ(file.WriteLine("more"), 0);
  ASSERT_EQ(file.Close(), 0);
  EXPECT_EQ(ReadText(dir.Join("target")), "keepmore\n");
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
  // The object is still open for reading here, so Create has to work without a Close before it.
  // The same ReadLine then gives 104 where a file that was not open gave 103.
  ASSERT_EQ(file.Create(name), 0);
  EXPECT_EQ(file.ReadLine(line, eof), 104);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(file.Close(), 0);
}

TEST(TextFileTest, PendingIoErrorIsTakenOnce) {
  SetPendingIoError(5);
  // Reading the error also resets it, so the second call gives 0.
  EXPECT_EQ(PendingIoError(), 5);
  EXPECT_EQ(PendingIoError(), 0);
}

}  // namespace
}  // namespace qv::platform
