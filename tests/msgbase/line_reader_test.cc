#include "msgbase/line_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "util/memory_file.h"

namespace qv {
namespace {

std::unique_ptr<MemoryFile> StreamOf(const std::string& text) {
  auto stream = std::make_unique<MemoryFile>();
  stream->Write(text.data(), static_cast<std::uint16_t>(text.size()));
  stream->Seek(0);
  return stream;
}

struct Step {
  std::string Line;
  std::int32_t Start = 0;
  std::int32_t Next = 0;
};

// Every line of the text as ReadLineFrom gives it, one call per line.
std::vector<Step> ReadOneByOne(const std::string& text, std::uint16_t capacity) {
  const std::unique_ptr<MemoryFile> owned = StreamOf(text);
  MemoryFile& stream = *owned;
  std::vector<Step> steps;
  std::vector<char> buffer(capacity + 1u, 'z');
  while (stream.GetPos() < stream.GetSize()) {
    Step step;
    step.Start = stream.GetPos();
    ReadLineFrom(stream, buffer.data(), capacity);
    step.Line = buffer.data();
    step.Next = stream.GetPos();
    steps.push_back(step);
  }
  return steps;
}

std::vector<Step> Walk(const std::string& text, std::uint16_t capacity, std::int32_t& left_at) {
  const std::unique_ptr<MemoryFile> owned = StreamOf(text);
  MemoryFile& stream = *owned;
  std::vector<Step> steps;
  std::vector<char> buffer(capacity + 1u, 'z');
  LineWalker lines(stream);
  std::size_t stored = 0;
  while (lines.Next(buffer.data(), capacity, stored)) {
    EXPECT_EQ(stored, std::string(buffer.data()).size());
    steps.push_back({buffer.data(), lines.LineStart(), lines.Position()});
  }
  lines.Finish();
  left_at = stream.GetPos();
  return steps;
}

// The walk gives what one ReadLineFrom call per line gives, for every line
// end, with line ends and CR LF pairs on and around the borders of the
// walker's 4,096-byte window, lines longer than a window and than the
// buffer, and a text that ends without a line end.
TEST(LineWalkerTest, GivesWhatReadingLineByLineGives) {
  std::vector<std::string> texts = {
      "",
      "one line without an end",
      "A\rB\r\nC\n\rD",
      std::string("nul\0ends\0\nlines\r", 17),
      "\r\r\n\r\n\n",
      std::string(9000, 'k') + "\r\nTail\r",
      std::string(20000, 'y') + "\rZ",
  };
  for (std::size_t before : {4093u, 4094u, 4095u, 4096u, 4097u, 8190u, 8191u}) {
    texts.push_back(std::string(before, 'x') + "\r\nNext\r");
    texts.push_back("\001KLUDGE\r" + std::string(before, 'b') + "\r\001LAST\r");
  }
  for (const std::string& text : texts) {
    for (std::uint16_t capacity : {std::uint16_t{1}, std::uint16_t{5}, std::uint16_t{256},
                                   std::uint16_t{16384}}) {
      SCOPED_TRACE(testing::Message() << "size " << text.size() << ", capacity " << capacity);
      const std::vector<Step> expected = ReadOneByOne(text, capacity);
      std::int32_t left_at = -1;
      const std::vector<Step> walked = Walk(text, capacity, left_at);
      ASSERT_EQ(walked.size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(walked[i].Line, expected[i].Line) << "line " << i;
        EXPECT_EQ(walked[i].Start, expected[i].Start) << "line " << i;
        EXPECT_EQ(walked[i].Next, expected[i].Next) << "line " << i;
      }
      EXPECT_EQ(left_at, static_cast<std::int32_t>(text.size()));
    }
  }
}

// The kludge lines are those line-by-line reading gives that begin with
// 0x01, cut alike: for every line end, a 0x01 inside a line or in the cut-off
// rest of a long one, an LF after a line end, and the text's first and last
// bytes.
TEST(ForEachKludgeLineTest, TakesTheLinesReadingLineByLineGivesThatBeginWith0x01) {
  const std::string long_kludge = "\001LONG " + std::string(300, 'k') + "\001INSIDE";
  const std::vector<std::string> texts = {
      "",
      "\001",
      "\001A\rB\001C\r\001D",
      std::string("\001A\0\001B\0\n\001C\r\n\001D\n\001E\r\r\n\001F", 21),
      "\n\001G\r\n\n\001H\r\001I\n",
      long_kludge + "\r\001AFTER\r",
      std::string(5000, 'b') + "\r\001FAR\r",
      // Past one block of a memory text, and a kludge line across the seam.
      std::string(8190, 'c') + "\r\001SEAM\r" + std::string(300, 'd') + "\r\001LAST",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::Message() << "size " << text.size());
    std::vector<std::string> expected;
    for (const Step& step : ReadOneByOne(text, 256)) {
      if (!step.Line.empty() && step.Line[0] == '\001') expected.push_back(step.Line);
    }
    const std::unique_ptr<MemoryFile> stream = StreamOf(text);
    std::vector<std::string> taken;
    ForEachKludgeLine(*stream, 255, [&](std::string_view line) { taken.emplace_back(line); });
    EXPECT_EQ(taken, expected);
    EXPECT_EQ(stream->GetPos(), static_cast<std::int32_t>(text.size()));
  }
}

// At the end the walk answers false and leaves the caller's buffer alone:
// callers keep the last line read.
TEST(LineWalkerTest, TheEndLeavesTheBufferAsItWas) {
  const std::unique_ptr<MemoryFile> stream = StreamOf("Only\r");
  LineWalker lines(*stream);
  char buffer[16];
  std::size_t stored = 0;
  ASSERT_TRUE(lines.Next(buffer, sizeof buffer, stored));
  EXPECT_FALSE(lines.Next(buffer, sizeof buffer, stored));
  EXPECT_STREQ(buffer, "Only");
  EXPECT_EQ(stored, 0u);
}

}  // namespace
}  // namespace qv
