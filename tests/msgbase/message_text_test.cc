/*
 * Checks how an area reads, finds, adds, replaces and removes lines in the text of a message, and
 * how addresses travel through its kludge lines. A table of operations runs on small texts with
 * each line end, and each case compares both the answer and the whole text left behind. The line
 * tests then look at read windows, cut lines and a stream that never moves on. The kludge search
 * is also held against a plain walk that reads one line at a time through ReadLineFrom. The serial
 * of a MSGID line and the width of an origin line come last.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/line_reader.h"
#include "msgbase/message_base.h"
#include "tests/msgbase/test_area.h"

namespace qv {
namespace {

using test::TestArea;

// The three line ends a stored text may use.
const std::vector<std::string>& LineEnds() {
  // The NUL needs its length of 1 given, because a string built from the bare literal would stop
  // at the NUL and be empty.
  static const std::vector<std::string> ends = {"\r", "\r\n", std::string("\0", 1)};
  return ends;
}

// '|' in a template stands for the line end under test; lines written by
// the area itself always end with a single CR.
std::string Expand(const std::string& text, const std::string& end) {
  // With CR LF, "First|Second|" becomes "First\r\nSecond\r\n". A "\r" written out in a template
  // passes through unchanged, which is how a table entry tells a line the area wrote from one it
  // left alone.
  std::string out;
  for (char c : text) {
    if (c == '|') {
      out += end;
    } else {
      out += c;
    }
  }
  return out;
}

// The point is printed even when it is 0, so expected addresses in the table read "1:2/3.0".
std::string Addr(const FtnAddress& a) { return FormatAddress4D(a).str(); }

std::string AtEnd(TestArea& a) { return a.TextPos() == a.TextSize() ? "end" : "not at end"; }

// The line is shown on a miss too, so a case can also pin down what a failed search leaves in the
// caller's string, as in "0 Hi".
std::string Found(bool found, const ShortString<>& line) { return (found ? "1 " : "0 ") + line.str(); }

// One row of the table. The text, answer and after fields are templates that go through Expand, so
// '|' must not be used in them as an ordinary character.
struct KludgeCase {
  const char* what;
  const char* text;  // before
  // True makes the area netmail before the text is set; false leaves the kind that a new area has.
  bool netmail;
  std::function<std::string(TestArea&)> op;  // what the operation answered
  const char* answer;
  const char* after;  // the text afterwards
};

// Keep the 0x01 byte written as \001: an octal escape ends after three digits, while a hex escape
// would swallow the A of "\001A" or the F of "\001FMPT". In the after text, "\r" marks a line the
// operation wrote and '|' one it must not touch, so the two differ as soon as the line end is not
// a single CR.
const std::vector<KludgeCase>& KludgeCases() {
  static const std::vector<KludgeCase> cases = {
      {"GetKludge finds the whole first line", "\001MSGID: 1:234/56 0123abcd|Hi|", false,
       [](TestArea& a) {
         ShortString<> line;
         return Found(a.GetKludge("\001MSGID:", line), line);
       },
       "1 \001MSGID: 1:234/56 0123abcd", "\001MSGID: 1:234/56 0123abcd|Hi|"},
      {"GetKludge: letter case counts, the last line read is left", "\001MSGID: 1:234/56 0123abcd|Hi|", false,
       [](TestArea& a) {
         ShortString<> line;
         return Found(a.GetKludge("\001msgid:", line), line);
       },
       "0 Hi", "\001MSGID: 1:234/56 0123abcd|Hi|"},
      {"GetKludge: an empty name matches the first line", "First|Second|", false,
       [](TestArea& a) {
         ShortString<> line;
         return Found(a.GetKludge("", line), line);
       },
       "1 First", "First|Second|"},
      {"GetKludge searches the body too and bounds the line", "Hello|\001PID: x|\001PID: y|", false,
       [](TestArea& a) {
         ShortString<> line;
 // The search has to come first, since the two offsets describe the line it found. With CR the
 // match starts at 6, after "Hello" and its end, and stops at 14, so the cut-out piece includes
 // the line end.
 const bool found = a.GetKludge("\001PID", line);
         const auto start = static_cast<std::size_t>(a.KludgeStart());
         const auto length = static_cast<std::size_t>(a.KludgeEnd() - a.KludgeStart());
         return Found(found, line) + " " + a.Text().substr(start, length);
       },
       "1 \001PID: x \001PID: x|", "Hello|\001PID: x|\001PID: y|"},
      {"SetKludge replaces the line and its end", "\001INTL 9:9/9 8:8/8|\001PID: x|Body|", false,
       [](TestArea& a) {
         // The old line goes together with its own end, be it one byte or two. With CR LF the new
         // line therefore ends in a single CR while the PID line after it keeps its pair.
         a.SetKludge("\001INTL", "\001INTL 1:2/3 4:5/6");
         return AtEnd(a);
       },
       "end", "\001INTL 1:2/3 4:5/6\r\001PID: x|Body|"},
      {"SetKludge without a match adds after the kludge lines", "\001PID: x|Body|", false,
       [](TestArea& a) {
         a.SetKludge("\001FLAGS", "\001FLAGS PVT");
         return AtEnd(a);
       },
       "end", "\001PID: x|\001FLAGS PVT\rBody|"},
      {"DeleteKludge removes only the first match", "\001FMPT 1|\001FMPT 2|Body|", false,
       [](TestArea& a) {
         a.DeleteKludge("\001FMPT");
         return AtEnd(a);
       },
       "end", "\001FMPT 2|Body|"},
      {"DeleteKludge without a match changes nothing", "\001PID: x|Body|", false,
       [](TestArea& a) {
         a.DeleteKludge("\001FMPT");
         return std::string();
       },
       "", "\001PID: x|Body|"},
      {"AddKludge goes before the first line after the kludges", "AREA:X|\001PID: x|Body|More|", false,
       [](TestArea& a) {
         // The AREA line does not begin with 0x01, yet it does not stop the search for the place:
         // the new line goes behind the kludge line that follows it.
         a.AddKludge("\001NEW");
         return AtEnd(a);
       },
       "end", "AREA:X|\001PID: x|\001NEW\rBody|More|"},
      {"AddKludge after a text without kludge lines", "Body|", false,
       [](TestArea& a) {
         // No kludge line marks a place here, so the new line goes to the very end, behind the
         // body.
         a.AddKludge("\001NEW");
         return AtEnd(a);
       },
       "end", "Body|\001NEW\r"},
      {"AddKludge after a text of nothing but kludge lines", "\001A|\001B|", false,
       [](TestArea& a) {
         a.AddKludge("\001NEW");
         return std::string();
       },
       "", "\001A|\001B|\001NEW\r"},
      {"AddKludge ends a last line that has no end first", "\001A|\001B", false,
       [](TestArea& a) {
         // Without the added CR the text would run on as "\001B\001NEW", a single line.
         a.AddKludge("\001NEW");
         return std::string();
       },
       "", "\001A|\001B\r\001NEW\r"},
      {"FindKludgeEnd", "Text|\001A|\001B|Body|", false,
       [](TestArea& a) {
         // The answer is a byte offset into the text. With CR it is 5 + 3 + 3 = 11 and with CR LF
         // it is 6 + 4 + 4 = 14; cutting the text there makes one answer fit all line ends.
         const std::int32_t at = a.FindKludgeEnd();
         return a.Text().substr(static_cast<std::size_t>(at));
       },
       "Body|", "Text|\001A|\001B|Body|"},
      {"GetOrigAddr and GetDestAddr: INTL then FMPT", "\001INTL 1:2/3 4:5/6|\001FMPT 7|Body|", false,
       [](TestArea& a) {
         // INTL names the destination first and the origin second, so 4:5/6 is the origin. FMPT
         // adds point 7 to it, and with no TOPT line the destination has point 0.
         FtnAddress orig;
         FtnAddress dest;
         a.GetOrigAddr(orig);
         a.GetDestAddr(dest);
         return Addr(orig) + " " + Addr(dest);
       },
       "4:5/6.7 1:2/3.0", "\001INTL 1:2/3 4:5/6|\001FMPT 7|Body|"},
      {"GetOrigAddr: with nothing else naming the node, the MSGID's under the FMPT point",
       "\001FMPT 7|\001MSGID: 4:5/6.8 12345678|", false,
       [](TestArea& a) {
         // The MSGID address has point 8 of its own, but the FMPT point 7 takes its place.
         FtnAddress orig;
         a.GetOrigAddr(orig);
         return Addr(orig);
       },
       "4:5/6.7", "\001FMPT 7|\001MSGID: 4:5/6.8 12345678|"},
      {"GetOrigAddr: a MSGID line before the INTL line gives nothing", "\001MSGID: 4:5/6.8 1|\001INTL 1:2/3 3:4/5|",
       false,
       [](TestArea& a) {
         FtnAddress orig;
         a.GetOrigAddr(orig);
         return Addr(orig);
       },
       "3:4/5.0", "\001MSGID: 4:5/6.8 1|\001INTL 1:2/3 3:4/5|"},
      {"GetOrigDestAddr in one pass; body lines do not count",
       "\001INTL 1:2/3 4:5/6|\001TOPT 9|INTL 7:7/7 7:7/7|\001FMPT x|", false,
       [](TestArea& a) {
         // The point 5 put in beforehand must not survive: the expected origin is 4:5/6.0. The
         // INTL words in the body lack the 0x01, and taking them would turn both addresses into
         // 7:7/7.
         FtnAddress orig{0, 0, 0, 5};
         FtnAddress dest;
         a.GetOrigDestAddr(orig, dest);
         return Addr(orig) + " " + Addr(dest);
       },
       "4:5/6.0 1:2/3.9", "\001INTL 1:2/3 4:5/6|\001TOPT 9|INTL 7:7/7 7:7/7|\001FMPT x|"},
      {"SetOrigAddr for netmail keeps the serial and writes INTL and FMPT",
       "\001MSGID: 9:9/9 0badcafe|\001INTL 5:6/7 9:9/9|Body|", true,
       [](TestArea& a) {
         // False asks for the serial 0badcafe to be kept. The point appears in the MSGID line and
         // in FMPT, but INTL carries 1:2/3 without it.
         a.SetOrigAddr(FtnAddress{1, 2, 3, 4}, false);
         return std::string();
       },
       "", "\001MSGID: 1:2/3.4 0badcafe\r\001INTL 5:6/7 1:2/3\r\001FMPT 4\rBody|"},
      {"SetOrigAddr with point 0 removes FMPT", "\001MSGID: 9:9/9 0badcafe|\001INTL 5:6/7 9:9/9|\001FMPT 3|Body|",
       true,
       [](TestArea& a) {
         a.SetOrigAddr(FtnAddress{1, 2, 3, 0}, false);
         return std::string();
       },
       "", "\001MSGID: 1:2/3 0badcafe\r\001INTL 5:6/7 1:2/3\rBody|"},
      {"SetOrigAddr outside netmail writes only the MSGID line", "\001MSGID: 9:9/9 0badcafe|\001FMPT 3|Body|", false,
       [](TestArea& a) {
         // Outside netmail the FMPT line keeps both its old value and its own line end.
         a.SetOrigAddr(FtnAddress{1, 2, 3, 4}, false);
         return std::string();
       },
       "", "\001MSGID: 1:2/3.4 0badcafe\r\001FMPT 3|Body|"},
      {"SetDestAddr for netmail writes INTL and TOPT", "\001MSGID: 1:2/3 0badcafe|Body|", true,
       [](TestArea& a) {
         // The text has no INTL line to take the origin from, so the 1:2/3 written there comes
         // from the MSGID line, which itself stays untouched.
         a.SetDestAddr(FtnAddress{5, 6, 7, 8});
         return std::string();
       },
       "", "\001MSGID: 1:2/3 0badcafe|\001INTL 5:6/7 1:2/3\r\001TOPT 8\rBody|"},
      {"SetOrigDestAddr names the destination first", "\001MSGID: 9:9/9 0badcafe|\001TOPT 1|Body|", true,
       [](TestArea& a) {
         // The destination point is 0, so the old TOPT line is removed and no new one takes its
         // place.
         a.SetOrigDestAddr(FtnAddress{1, 2, 3, 0}, FtnAddress{4, 5, 6, 0}, false);
         return std::string();
       },
       "", "\001MSGID: 1:2/3 0badcafe\r\001INTL 4:5/6 1:2/3\rBody|"},
  };
  return cases;
}

TEST(KludgeTableTest, EveryOperationOverEveryLineEnd) {
  for (const std::string& end : LineEnds()) {
    for (const KludgeCase& c : KludgeCases()) {
      // Line ends do not print well, so the trace gives size and first byte: CR is 1 and 13, CR LF
      // is 2 and 13, NUL is 1 and 0.
      SCOPED_TRACE(std::string(c.what) + " / line end " + std::to_string(end.size()) + " bytes, first " +
                   std::to_string(static_cast<int>(end[0])));
      // A new area for each pair keeps the mail kind, the text and the search offsets of one case
      // out of the next.
      TestArea area;
      if (c.netmail) area.SetMailKind(kKindNetmail);
      area.SetText(Expand(c.text, end));
      EXPECT_EQ(c.op(area), Expand(c.answer, end));
      EXPECT_EQ(area.Text(), Expand(c.after, end));
    }
  }
}

TEST(TextLineTest, ReadsLinesOverEveryLineEnd) {
  for (const std::string& end : LineEnds()) {
    TestArea area;
    area.SetText("A" + end + "B" + end + end + "C");
    std::vector<std::string> lines;
    // Five reads over four lines: the third gives a real empty line, the fourth a last line
    // without an end, and the fifth is made at the end of the text and must add nothing.
    for (int i = 0; i < 5; ++i) {
      ShortString<> line;
      area.ReadTextLine(line);
      lines.push_back(line.str());
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"A", "B", "", "C", ""}));
    EXPECT_TRUE(area.TextEof());
  }
}

// The length 10 counts the NUL inside the text. The first read takes A, NUL and LF, the second
// takes "B\nC" with its CR LF, and the LF left over then starts the third line.
TEST(TextLineTest, LineEndRules) {
  TestArea area;
  // A line feed after a NUL belongs to it; one alone ends nothing; a line
  // feed after a line feed does not either.
  area.SetText(std::string("A\0\nB\nC\r\n\nD", 10));
  ShortString<> line;
  area.ReadTextLine(line);
  EXPECT_EQ(line, "A");
  area.ReadTextLine(line);
  EXPECT_EQ(line, "B\nC");
  area.ReadTextLine(line);
  EXPECT_EQ(line, "\nD");
}

TEST(TextLineTest, LineEndAcrossTheReadWindow) {
  // The CR LF pair just before, across and just after the border of the
  // first window (128 bytes) and of the second (1024 more).
  for (std::size_t before : {126u, 127u, 128u, 1150u, 1151u, 1152u}) {
    SCOPED_TRACE(before);
    TestArea area;
    area.SetText(std::string(before, 'x') + "\r\nNext\r");
    ShortString<> line;
    area.ReadTextLine(line);
    // The string holds at most 255 characters, yet the line is consumed in full: with 1150 before
    // the pair, 255 are stored and the position is 1152.
    EXPECT_EQ(line.size(), std::min<std::size_t>(before, 255u));
    EXPECT_EQ(area.TextPos(), static_cast<std::int32_t>(before + 2));
    area.ReadTextLine(line);
    EXPECT_EQ(line, "Next");
  }
}

TEST(TextLineTest, LongLinesAreCutAndConsumed) {
  TestArea area;
  area.SetText("ABCDEFGH\rX");
  // Room for four characters and the end mark. The first read drops "EFGH" but moves past it, so
  // the second starts at X.
  char small[5];
  area.ReadTextLineZ(small, sizeof small);
  EXPECT_STREQ(small, "ABCD");
  area.ReadTextLineZ(small, sizeof small);
  EXPECT_STREQ(small, "X");

  // Longer than the line buffer, over many windows.
  const std::string longer(20000, 'y');
  area.SetText(longer + "\r\nTail\r");
  std::vector<char> buffer(kLineBufferSize, 'z');
  area.ReadTextLineZ(buffer.data(), kLineBufferSize);
  EXPECT_EQ(std::string(buffer.data()), longer.substr(0, kLineBufferSize - 1));
  area.ReadTextLineZ(buffer.data(), kLineBufferSize);
  EXPECT_STREQ(buffer.data(), "Tail");

  // Capacity 1 stores only the end mark; 0 stores nothing, yet both consume.
  area.SetText("AB\rC\rD");
  // The 'q' shows that the end mark really is written at capacity 1.
  char one[1] = {'q'};
  area.ReadTextLineZ(one, 1);
  EXPECT_EQ(one[0], '\0');
  area.ReadTextLineZ(nullptr, 0);
  area.ReadTextLineZ(small, sizeof small);
  EXPECT_STREQ(small, "D");
}

TEST(TextLineTest, GetKludgeCutsTo254AndSetKludgeHandlesLongLines) {
  TestArea area;
  const std::string kludge = "\001LONG " + std::string(400, 'k');
  area.SetText(kludge + "\rBody\r");
  ShortString<> line;
  EXPECT_TRUE(area.GetKludge("\001LONG", line));
  // The kludge is 6 + 400 = 406 bytes long. GetKludge gives 254 of them, one fewer than the 255
  // that ReadTextLine can store.
  EXPECT_EQ(line.str(), kludge.substr(0, 254));

  // The Z forms see the whole line: replacing it drops all 406 bytes.
  area.SetKludgeZ("\001LONG", "\001LONG short");
  EXPECT_EQ(area.Text(), "\001LONG short\rBody\r");
  std::vector<char> buffer(kLineBufferSize);
  area.SetText(kludge + "\rBody\r");
  ASSERT_TRUE(area.FindKludgeZ("\001LONG", buffer.data(), kLineBufferSize));
  EXPECT_EQ(std::string(buffer.data()), kludge);
  EXPECT_EQ(area.KludgeStart(), 0);
  // The end offset lies behind the line's CR: 406 + 1 = 407.
  EXPECT_EQ(area.KludgeEnd(), static_cast<std::int32_t>(kludge.size() + 1));
}

TEST(TextLineTest, WriteTextLineWritesOverAndGrows) {
  TestArea area;
  area.SetText("0123456789");
  area.TextSeek(2);
  area.WriteTextLine("ab");
  // Three bytes, "ab" and the CR, replace "234" and nothing is inserted. The later write at 8 has
  // four bytes for the two that are left, so the text grows from 10 to 12.
  EXPECT_EQ(area.Text(), "01ab\r56789");
  area.TextSeek(8);
  area.WriteTextLineZ("xyz");
  EXPECT_EQ(area.Text(), "01ab\r567xyz\r");
}

// A stream that reports position 0 whatever is read or sought: a walk over
// lines that relied on the position moving on would never end.
class StuckStream : public FileObject {
 public:
  StuckStream() : FileObject(0, "stuck") {}
  // Each read starts again at the first byte of the text, and whatever is asked for beyond its 13
  // bytes comes back as zeros.
  void Read(void* buffer, std::uint16_t count) override {
    auto* out = static_cast<unsigned char*>(buffer);
    for (std::uint16_t i = 0; i < count; ++i) out[i] = i < kText.size() ? kText[i] : 0;
  }
  void Write(const void*, std::uint16_t) override {}
  void Seek(std::int32_t) override {}
  std::int32_t GetPos() override { return 0; }
  // The size is above 0 while the position stays 0, so a loop that waits for the two to meet
  // cannot end by itself.
  std::int32_t GetSize() override { return static_cast<std::int32_t>(kText.size()); }
  void Flush() override {}
  void Truncate() override {}
  void Reset() override {}

 private:
  static constexpr std::string_view kText = "Body\r\001PID: x\r";
};

TEST(TextLineTest, EveryWalkEndsOnAStreamThatDoesNotMoveOn) {
  TestArea area;
  area.SetTextStream(std::make_unique<StuckStream>());
  std::vector<char> buffer(kLineBufferSize);
  // The kludge line does exist in the text, but the walk gives up after the first line, which
  // stays in the buffer.
  EXPECT_FALSE(area.FindKludgeZ("\001PID", buffer.data(), kLineBufferSize));
  EXPECT_STREQ(buffer.data(), "Body");
  EXPECT_EQ(area.FindKludgeEnd(), area.TextSize());
  FtnAddress addr;
  area.GetOrigDestAddr(addr, addr);
  // These calls have no expectation of their own: the check is that each of them returns.
  area.SetKludge("\001PID", "\001PID: y");
  area.DeleteKludge("\001PID");
  area.SetOrigAddr(FtnAddress{1, 2, 3, 4}, false);
}

// What a search over every line answers, from the line reader's own split:
// found or not, the buffer, where the last line examined began, where the
// line found ends, and where the stream is left.
struct WalkAnswer {
  bool found = false;
  std::string buffer;
  std::int32_t start = 0;
  std::int32_t end = 0;
  std::int32_t position = 0;
  bool operator==(const WalkAnswer&) const = default;
};

// GoogleTest prints both answers through this when they differ; the brackets make an empty buffer
// visible.
std::ostream& operator<<(std::ostream& out, const WalkAnswer& a) {
  return out << a.found << " [" << a.buffer << "] " << a.start << " " << a.end << " " << a.position;
}

// The plain form of the search: read a line, compare its stored bytes with the name, stop at the
// first match. A name longer than what fits can never match: capacity 6 stores five bytes, enough
// for "\001INTL" but not for the seven of "\001MSGID:".
WalkAnswer ReferenceSearch(const std::string& text, const std::string& name, std::uint16_t capacity) {
  TestArea area;
  area.SetText(text);
  WalkAnswer answer;
  std::vector<char> line(capacity);
  while (area.TextPos() < area.TextSize()) {
    // Set before each read, so a miss leaves the start of the last line, and an empty text leaves
    // 0.
    answer.start = area.TextPos();
    const std::size_t stored = ReadLineFrom(*area.GetTextStream(), line.data(), capacity);
    answer.buffer.assign(line.data(), stored);
    if (stored >= name.size() && std::memcmp(line.data(), name.data(), name.size()) == 0) {
      answer.found = true;
      answer.end = area.TextPos();
      break;
    }
  }
  answer.position = area.TextPos();
  return answer;
}

TEST(TextLineTest, KludgeSearchAnswersAsAWalkOverEveryLine) {
  const std::string nul(1, '\0');
  const std::vector<std::string> texts = {
      "\001MSGID: 1:2/3 abc\rBody\r",
      "Body\r\001PID: x\r",
      "Body\001PID: x\r\001PID: y\r",
      "A\r\n\001PID: x\r\nB",
      "A\r\n\n\001PID: x\r",
      "A" + nul + "\n\001PID: x" + nul + "tail",
      "A\n\001PID: x\r",
      "\001PI\r\001PID",
      "no kludge at all\rsecond line\r\n",
      "last line without end",
      "ends with CR LF\r\n",
      "ends with NUL" + nul,
      "\r\r\r",
      "\001PID: " + std::string(300, 'x') + "\rB\r",
      std::string(5000, 'y') + "\r\001PID: far\r",
  };
  // Each text also behind and before a long line, so that the search over a
  // whole text (not used on a few short lines) is held to the walk too.
  std::vector<std::string> variants;
  for (const std::string& text : texts) {
    variants.push_back(text);
    variants.push_back(std::string(600, 'p') + "\r" + text);
    // Where the text has no end of its own, the added characters lengthen its last line instead of
    // starting a new one.
    variants.push_back(text + std::string(600, 's'));
  }
  // A line that ends, or whose CR LF ends, on either side of the first
  // kilobyte, which is searched before the rest of a long text is read: a
  // text that memory holds in one piece is searched where it lies, a longer
  // one is read.
  for (const std::size_t tail : {std::size_t{600}, std::size_t{8192}}) {
    // The kludge line starts at pad + 1 and its CR is at pad + 8. At pad 1015 the CR is byte 1023
    // and the LF byte 1024, on either side of the border; at pad 1023 the kludge line itself
    // begins at 1024.
    for (std::size_t pad = 1005; pad <= 1025; ++pad) {
      variants.push_back(std::string(pad, 'p') + "\r\001PID: x\r\nB" + std::string(tail, 's'));
      // This kludge line is 306 bytes long, so its CR lies beyond the first kilobyte for each pad,
      // even where the line begins before it.
      variants.push_back(std::string(pad, 'p') + "\r\001PID: " + std::string(300, 'x') + "\r" + std::string(tail, 's'));
    }
  }
  for (const std::string& text : variants) {
    for (const std::string name : {"\001PID", "\001MSGID:", "\001INTL"}) {
      for (const std::uint16_t capacity : {std::uint16_t{255}, std::uint16_t{6}, kLineBufferSize}) {
        SCOPED_TRACE(testing::PrintToString(text) + " / " + name.substr(1) + " / " + std::to_string(capacity));
        TestArea area;
        area.SetText(text);
        std::vector<char> buffer(capacity, 'z');
        WalkAnswer got;
        got.found = area.FindKludgeZ(name.c_str(), buffer.data(), capacity);
        got.buffer = buffer.data();
        got.start = area.KludgeStart();
        // The end is only compared for a match; on a miss the reference leaves 0, and so does
        // this.
        got.end = got.found ? area.KludgeEnd() : 0;
        got.position = area.TextPos();
        WalkAnswer want = ReferenceSearch(text, name, capacity);
        // A buffer holds the text up to its first NUL, as the caller reads it.
        want.buffer = want.buffer.c_str();
        EXPECT_EQ(got, want);
      }
    }
  }
}

TEST(AddressKludgeTest, SetOrigAddrSerials) {
  // A MSGID line without a serial gets a new one rather than an empty word.
  TestArea area;
  area.SetText("\001MSGID: 9:9/9\rBody\r");
  area.SetOrigAddr(FtnAddress{1, 2, 3, 0}, false);
  ShortString<> line;
  ASSERT_TRUE(area.GetKludge("\001MSGID:", line));
  // The part up to the serial is 14 bytes and the serial 8, which makes 22.
  EXPECT_EQ(line.size(), std::string("\001MSGID: 1:2/3 ").size() + 8);

  // A new serial on request, and on a text without MSGID line.
  area.SetText("\001MSGID: 9:9/9 0badcafe\rBody\r");
  area.SetOrigAddr(FtnAddress{1, 2, 3, 0}, true);
  ASSERT_TRUE(area.GetKludge("\001MSGID:", line));
  EXPECT_EQ(line.view().substr(0, 14), "\001MSGID: 1:2/3 ");
  EXPECT_NE(line.view().substr(14), "0badcafe");

  area.SetText("Body\r");
  // False cannot keep a serial that is not there, so a new one is made. The text has no kludge
  // lines either, which puts the MSGID line behind the body.
  area.SetOrigAddr(FtnAddress{1, 2, 3, 0}, false);
  const std::string text = area.Text();
  EXPECT_EQ(text.substr(0, 11), "Body\r\001MSGID");
  EXPECT_EQ(text.size(), 5 + 14 + 8 + 1u);
}

TEST(OriginLineTest, CutsTheTextToFitSeventyNine) {
  TestArea area;
  area.SetText("");
  area.AddOriginLine(FtnAddress{1, 2, 3, 0}, std::string(100, 't'));
  const std::string text = area.Text();
  const std::string line = text.substr(0, text.size() - 1);
  EXPECT_EQ(text.back(), '\r');
  EXPECT_EQ(line.size(), 79u);
  // The words before the text take 11 characters and the address with its space and brackets 8, so
  // 79 - 19 = 60 of the 100 are kept. The CR does not count towards the 79, and a point of 0 is
  // not written.
  EXPECT_EQ(line, " * Origin: " + std::string(79 - 19, 't') + " (1:2/3)");

  area.SetText("Body\r");
  area.TextSeek(5);
  area.AddOriginLine(FtnAddress{2, 5020, 1, 7}, "My BBS");
  EXPECT_EQ(area.Text(), "Body\r * Origin: My BBS (2:5020/1.7)\r");
}

}  // namespace
}  // namespace qv
