/*
 * Checks reading, writing and ordering of four-part addresses whose fields are signed 16-bit
 * numbers. ParseAddress fills in a record the caller has already set up, so the table starts most
 * cases from a preset to show which parts the text leaves alone. CompareAddress serves as the
 * equality check there and has its own test further down.
 */
#include "util/ftn_address.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

constexpr FtnAddress kPreset{9, 99, 999, 9999};

struct ParseCase {
  const char* text;
  bool start_cleared;  // else the record starts as kPreset
  bool answer;
  FtnAddress expected;
};

// Missing leading parts keep their old value, while a missing point becomes 0: "12" turns
// 9:99/999.9999 into 9:99/12.0. Numbers wrap to 16 bits, so 99999 - 65536 = 34463 ends up as
// -31073.
TEST(ParseAddressTest, Table) {
  const ParseCase cases[] = {
      {"1:234/56.7@domain", true, true, {1, 234, 56, 7}},
      {"1:234/56", true, true, {1, 234, 56, 0}},
      {"1:234/", false, true, {1, 234, 0, 0}},
      {"/234/56", false, true, {9, 234, 56, 0}},
      {"234/56.7", false, true, {9, 234, 56, 7}},
      {"12.3", false, true, {9, 99, 12, 3}},
      {".3", false, true, {9, 99, 999, 3}},
      {"12", false, true, {9, 99, 12, 0}},
      {"1:234", false, true, kPreset},
      {"1::234/56", false, true, {1, 234, 56, 0}},
      {"1:2:3/4", false, true, {1, 2, 3, 4}},
      {"1:234/56.7.8", false, true, {1, 234, 56, 7}},
      {"1:65535/65536.2147483648", false, true, {1, -1, 0, 0}},
      {"1:99999999999999999999/1", false, true, {1, 0, 1, 0}},
      {"1:2/3.99999", false, true, {1, 2, 3, -31073}},
      // Without a zone the net is the text before the first '/', a dot and all.
      {"5.3/100", false, true, {9, 0, 3, 100}},
      {"//5/3", false, true, {9, 5, 3, 0}},
      {"5//3.1", false, true, {9, 5, 3, 1}},
      {"12.3.4", false, true, {9, 99, 12, 3}},
      {".3.4", false, true, {9, 99, 999, 0}},
      {"", false, false, kPreset},
      {"@domain", false, false, kPreset},
      {"/", false, false, kPreset},
      {"1:234/56a", false, false, kPreset},
      {"1:234/56 ", false, false, kPreset},
      {"-1:2/3", false, false, kPreset},
  };
  for (const ParseCase& c : cases) {
    FtnAddress addr = c.start_cleared ? FtnAddress{} : kPreset;
    EXPECT_EQ(ParseAddress(c.text, addr), c.answer) << c.text;
    // Checked for refused texts too: they must leave the record exactly as it was.
    EXPECT_EQ(CompareAddress(addr, c.expected), 0)
        << c.text << " gave " << FormatAddress4D(addr).str() << ", want " << FormatAddress4D(c.expected).str();
  }
}

TEST(FormatAddressTest, ThreeAndFourParts) {
  EXPECT_EQ(FormatAddress({1, 234, 56, 0}), "1:234/56");
  EXPECT_EQ(FormatAddress({1, 234, 56, 7}), "1:234/56.7");
  EXPECT_EQ(FormatAddress4D({1, 234, 56, 0}), "1:234/56.0");
  EXPECT_EQ(FormatAddress3D({1, 234, 56, 7}), "1:234/56");
  // Negative fields are printed with their sign, though ParseAddress refuses a text such as
  // "-1:2/3".
  EXPECT_EQ(FormatAddress({-1, 0, -32768, 32767}), "-1:0/-32768.32767");
}

TEST(CompareAddressTest, FieldOrderAndSign) {
  EXPECT_EQ(CompareAddress({1, 234, 56, 0}, {1, 234, 56, 1}), -1);
  // The first field that differs decides: zone 1 sorts before zone 2 although net 300 is larger
  // than net 1.
  EXPECT_EQ(CompareAddress({1, 300, 1, 0}, {2, 1, 1, 0}), -1);
  EXPECT_EQ(CompareAddress({2, 1, 1, 0}, {1, 300, 1, 0}), 1);
  EXPECT_EQ(CompareAddress({1, 2, 3, 4}, {1, 2, 3, 4}), 0);
  EXPECT_EQ(CompareAddress({1, -1, 0, 0}, {1, 1, 0, 0}), -1);  // signed: 65535 is -1
}

TEST(AddressTest, ClearAndEmpty) {
  FtnAddress addr = kPreset;
  EXPECT_FALSE(AddressIsEmpty(addr));
  ClearAddress(addr);
  EXPECT_TRUE(AddressIsEmpty(addr));
  // A point alone is enough to make an address not empty.
  EXPECT_FALSE(AddressIsEmpty({0, 0, 0, 1}));
}

}  // namespace
}  // namespace qv
