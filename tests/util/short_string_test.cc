/*
 * Exercises the length-limited string from three sides: what each way of filling it does with text
 * over the limit, whether NUL and bytes above 127 come through unchanged, and what Head and Tail
 * give. The default limit is 255; a template argument sets another.
 */
#include "util/short_string.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

TEST(ShortStringTest, CutsOnEveryWayIn) {
  const std::string long_text(300, 'x');
  ShortString<> full(long_text);
  EXPECT_EQ(full.size(), 255u);

  ShortString<36> name = full;  // narrowing assignment cuts
  EXPECT_EQ(name.size(), 36u);

  ShortString<5> small("abc");
  small += "defgh";
  EXPECT_EQ(small, "abcde");
  small.Append('z');
  EXPECT_EQ(small, "abcde");

  ShortString<> joined = full + "tail";
  EXPECT_EQ(joined.size(), 255u);

  // Assign replaces the whole text, longer or shorter, and cuts the same.
  ShortString<5> field("abcde");
  EXPECT_EQ(field.Assign("xy"), "xy");
  // The literal is split after \0 because "\04567" would be read as a longer octal escape. The
  // explicit lengths keep the NUL from ending the text.
  EXPECT_EQ(field.Assign(std::string_view("12\0" "4567", 7)), std::string_view("12\0" "45", 5));
  EXPECT_EQ(field.Assign(""), "");

  // AssignJoined cuts the pieces as appending them in turn does.
  EXPECT_EQ(field.AssignJoined({"ab", "", "c"}), "abc");
  EXPECT_EQ(field.AssignJoined({"abc", "def", "ghi"}), "abcde");
  EXPECT_EQ(field.AssignJoined({"abcdef"}), "abcde");
  EXPECT_EQ(field.AssignJoined({}), "");
  ShortString<> line;
  line.AssignJoined({std::string(200, 'a'), std::string(100, 'b')});
  EXPECT_EQ(line.view(), std::string(200, 'a') + std::string(55, 'b'));
}

TEST(ShortStringTest, BytesAreBytes) {
  const std::string with_nul("a\0\xF9z", 4);
  ShortString<> text(with_nul);
  ASSERT_EQ(text.size(), 4u);
  EXPECT_EQ(text[1], 0);
  // 249 is 0xF9 read as unsigned; a signed char would give -7.
  EXPECT_EQ(text[2], 249);
}

TEST(ShortStringTest, HeadAndTail) {
  ShortString<> text("0123456789");
  EXPECT_EQ(text.Tail(8), "23456789");
  EXPECT_EQ(text.Tail(20), "0123456789");
  EXPECT_EQ(text.Head(3), "012");
}

}  // namespace
}  // namespace qv
