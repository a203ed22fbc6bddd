/*
 * Checks the text helpers against fixed inputs: case mapping, trimming, splitting at delimiters,
 * and conversion between numbers and text. The larger sets of cases sit in tables whose failure
 * message prints the input, so a new edge case is one more row. Bad input has a fixed answer too,
 * empty text or 0.
 */
#include "util/strings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace qv {
namespace {

TEST(UpCaseCharTest, AsciiAndCodePage866Ranges) {
  struct Range {
    int first, last, delta;
  };
  // Every code is checked: the ranges that move, and everything else stays.
  const Range moved[] = {{97, 122, -32}, {160, 175, -32}, {224, 239, -80}, {241, 241, -1}};
  for (int c = 0; c < 256; ++c) {
    int expected = c;
    // A code outside these ranges keeps its own value. 97 becomes 65, 160 becomes 128, 224 becomes
    // 144 and 241 becomes 240.
    for (const Range& r : moved) {
      if (c >= r.first && c <= r.last) expected = c + r.delta;
    }
    EXPECT_EQ(UpCaseChar(static_cast<unsigned char>(c)), expected) << "code " << c;
  }
}

TEST(UpperCaseTest, WholeTextAndInPlace) {
  // Holds the ends of the moved ranges beside neighbours that must stay: 0xB0, 0xDF, 0xF2 and
  // 0xFF.
  const ShortString<> text("ab\xA0\xAF\xB0\xDF\xE0\xEF\xF1\xF2\xFF z");
  const ShortString<> expected("AB\x80\x8F\xB0\xDF\x90\x9F\xF0\xF2\xFF Z");
  EXPECT_EQ(UpperCase(text), expected);
  ShortString<36> name("sysop");
  UpperCaseInPlace(name);
  EXPECT_EQ(name, "SYSOP");
}

TEST(TrimTest, BlanksOnly) {
  EXPECT_EQ(Trim("  a b  "), "a b");
  // A tab does not count as a blank, so only the final space goes.
  EXPECT_EQ(Trim("\ta\t "), "\ta\t");
  EXPECT_EQ(Trim("    "), "");
  EXPECT_EQ(Trim(""), "");
}

TEST(ExtractWordTest, Table) {
  struct Case {
    int n;
    const char* text;
    const char* delimiters;
    const char* expected;
  };
  // A run of delimiters separates once and leading ones are skipped, so "A,,B" has no third word.
  // Each character of the delimiter text separates by itself.
  const Case cases[] = {
      {2, "A,,B", ",", "B"},     {3, "A,,B", ",", ""},       {1, ",A", ",", "A"},
      {0, "A,B", ",", ""},       {1, "", ",", ""},           {1, ",,,", ",", ""},
      {2, "1:2/3.4", ".:/", "2"}, {4, "1:2/3.4", ".:/", "4"}, {1, "  word  next", " ", "word"},
      {2, "  word  next ", " ", "next"}, {-1, "A,B", ",", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractWord(c.n, c.text, c.delimiters), c.expected) << c.n << " of '" << c.text << "'";
  }
}

TEST(TextAfterNthTest, Table) {
  EXPECT_EQ(TextAfterNth("A,B,C", 1, ','), "B,C");
  EXPECT_EQ(TextAfterNth("A,B,C", 2, ','), "C");
  EXPECT_EQ(TextAfterNth("A,B,C", 3, ','), "");
  EXPECT_EQ(TextAfterNth("A,B,", 2, ','), "");
  EXPECT_EQ(TextAfterNth("ABC", 1, ','), "");
  // With no delimiter to pass, the whole text remains; a delimiter that is missing, as above,
  // gives empty text.
  EXPECT_EQ(TextAfterNth("ABC", 0, ','), "ABC");
}

TEST(HexTest, LowercaseFixedWidth) {
  EXPECT_EQ(HexWord(0), "0000");
  EXPECT_EQ(HexWord(0xBEEF), "beef");
  EXPECT_EQ(HexLong(3), "00000003");
  EXPECT_EQ(HexLong(static_cast<std::uint32_t>(-1)), "ffffffff");
  EXPECT_EQ(HexLong(0x12AB34CD), "12ab34cd");
}

TEST(IntToTextTest, SignAndExtremes) {
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(42), "42");
  EXPECT_EQ(IntToText(-5), "-5");
  EXPECT_EQ(IntToText(INT32_MAX), "2147483647");
  EXPECT_EQ(IntToText(INT32_MIN), "-2147483648");
}

TEST(NumberValueTest, Table) {
  struct Case {
    const char* text;
    std::int32_t expected;
  };
  // Hexadecimal values are held to the signed range rather than wrapped, so "$80000000" gives 0. A
  // trailing blank or a leading tab also makes the whole text invalid.
  const Case cases[] = {
      {"", 0},          {"12a", 0},        {"-5", -5},        {"$1F", 31},         {"$1f", 31},
      {"+7", 7},        {"  42", 42},      {"42 ", 0},        {"\t42", 0},         {"-", 0},
      {"$", 0},         {"  ", 0},         {"-$10", -16},     {"2147483647", INT32_MAX},
      {"2147483648", 0}, {"-2147483648", INT32_MIN},           {"-2147483649", 0},
      {"99999999999999999999", 0},        {"$7FFFFFFF", INT32_MAX}, {"$80000000", 0},
      {"1 2", 0},       {"0x10", 0},       {"007", 7},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberValue(c.text), c.expected) << "'" << c.text << "'";
}

TEST(AddBackslashTest, AppendsSeparatorOnce) {
  EXPECT_EQ(AddBackslash(""), "");
  EXPECT_EQ(AddBackslash("/mail"), "/mail/");
  EXPECT_EQ(AddBackslash("/mail/"), "/mail/");
  // A final "\" already counts as a separator, so no "/" follows it.
  EXPECT_EQ(AddBackslash("C:\\MAIL\\"), "C:\\MAIL\\");
}

}  // namespace
}  // namespace qv
