/*
 * Compares the output of the area text helpers with exact strings and masks, mostly at bytes that
 * need escaping.
 */
#include "app/area/json_line.h"

#include <gtest/gtest.h>

#include "app/area/attribute_names.h"
#include "app/area/tool_output.h"

namespace qv::area {
namespace {

TEST(JsonLineTest, MembersInOrderAndEveryByteOfAnAreaTextValid) {
  // The length 8 counts the bytes up to the CR; the NUL is joined as a string of its own, since a
  // plain literal would end at it.
  const std::string line = JsonLine()
                               .Text("text", std::string("a\"b\\c\x01\x7f\r", 8) + "\xe4" + std::string(1, '\0'))
                               .Number("n", -7)
                               .Bool("b", true)
                               .List("l", {"x", "y"})
                               .Null("z")
                               .Line();
  // 0xE4 (a letter of the area's code page) becomes U+00E4 in UTF-8.
  EXPECT_EQ(line, "{\"text\":\"a\\\"b\\\\c\\u0001\\u007f\\u000d\xc3\xa4\\u0000\",\"n\":-7,\"b\":true,"
                  "\"l\":[\"x\",\"y\"],\"z\":null}");
  EXPECT_EQ(JsonLine().Line(), "{}");
}

TEST(VisibleTest, ControlBytesInCaretNotation) {
  // Flipping bit 0x40 gives the caret character: 0x01 becomes A, 0x1B becomes [ and 0x7F becomes
  // ?.
  EXPECT_EQ(Visible(std::string("\x01MSGID: 1\x1b[2J\x7f", 14)), "^AMSGID: 1^[[2J^?");
  EXPECT_EQ(Visible("plain \xe4"), "plain \xe4");
}

TEST(AttributeNamesTest, NamesParseInAnyCaseAndUnknownOnesAreNamed) {
  std::vector<std::int32_t> masks;
  std::string unknown;
  ASSERT_TRUE(ParseAttributeNames("pvt, LOCAL,KillSent", masks, unknown));
  EXPECT_EQ(masks, (std::vector<std::int32_t>{kAttrPrivate, kAttrLocal, kAttrKillSent}));
  // Success with no names must also clear the masks left by the call before.
  ASSERT_TRUE(ParseAttributeNames("", masks, unknown));
  EXPECT_TRUE(masks.empty());
  // A blank alone separates names too, so only Crsh is reported.
  EXPECT_FALSE(ParseAttributeNames("Pvt Crsh", masks, unknown));
  EXPECT_EQ(unknown, "Crsh");
}

}  // namespace
}  // namespace qv::area
