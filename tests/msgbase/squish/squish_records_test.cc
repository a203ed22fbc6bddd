/*
 * Pins the byte layout of the Squish base, frame and message headers, and the field conversions
 * they rest on. Records are encoded into zeroed arrays and checked at fixed offsets, then the
 * frame and message headers are decoded again. Hashes, attribute bits and date stamps are compared
 * with values worked out by hand.
 */
#include "msgbase/squish/squish_records.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "msgbase/message_base.h"
#include "msgbase/squish/squish_fields.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

TEST(SquishRecordsTest, NewBaseHeaderBytes) {
  std::array<std::uint8_t, sq_base::kSize> raw{};
  EncodeSquishBaseHeader(NewSquishBaseHeader(std::string(100, 'N')), raw);
  const std::vector<std::uint8_t> bytes(raw.begin(), raw.end());
  std::vector<std::uint8_t> expected(256, 0);
  test::PutLe16(expected, 0, 256);
  test::PutLe32(expected, 20, 1);
  for (std::size_t i = 0; i < 79; ++i) expected[24 + i] = 'N';  // cut to 79, then a NUL
  test::PutLe32(expected, 120, 256);
  test::PutLe32(expected, 124, 65535);
  test::PutLe16(expected, 128, 32767);
  test::PutLe16(expected, 130, 238);
  // The whole record is compared, so a nonzero byte outside the fields set above fails too.
  EXPECT_EQ(bytes, expected);
}

TEST(SquishRecordsTest, EachRecordDecodesWhatItEncodesAndRefusesShortInput) {
  SquishFrameHeader frame{sq_frame::kId, 1000, 2000, 300, 290, 17, 1, 0};
  std::array<std::uint8_t, sq_frame::kSize> frame_raw{};
  EncodeSquishFrameHeader(frame, frame_raw);
  EXPECT_EQ((std::vector<std::uint8_t>(frame_raw.begin(), frame_raw.begin() + 4)),
            (std::vector<std::uint8_t>{0x53, 0x44, 0xAE, 0xAF}));
  SquishFrameHeader back;
  ASSERT_TRUE(DecodeSquishFrameHeader(frame_raw, back));
  EXPECT_EQ(back.Next, 1000u);
  EXPECT_EQ(back.Prev, 2000u);
  EXPECT_EQ(back.ControlLength, 17);
  EXPECT_EQ(back.Type, 1);
  // The full array decoded above; the same bytes cut to 27 must be refused rather than read past
  // their end.
  EXPECT_FALSE(DecodeSquishFrameHeader(std::span(frame_raw).first(27), back));

  SquishMsgHeader header;
  header.Attr = 0x20001;
  header.From = "Alice";
  header.To = std::string(60, 't');  // a record field holds at most 35
  header.Orig = {2, 5020, 1, 3};
  header.Number = 77;
  header.DateText = "24 Dec 26  10:20:30";
  std::array<std::uint8_t, sq_msg::kSize> raw{};
  EncodeSquishMsgHeader(header, raw);
  EXPECT_EQ(raw[4], 'A');
  // The field starts at 40, after 4 bytes of Attr and 36 of From. Its 35 kept characters fill 40
  // to 74, which leaves 75 for the NUL.
  EXPECT_EQ(raw[40 + 35], 0);  // the NUL of the cut name
  // Orig starts at 148 with a two-byte zone, so the net follows at 150, low byte first: 5020 is
  // 0x139C, which puts 0x9C here.
  EXPECT_EQ(raw[148 + 2], 5020 & 0xFF);
  EXPECT_EQ(raw[214], 77);
  SquishMsgHeader decoded;
  ASSERT_TRUE(DecodeSquishMsgHeader(raw, decoded));
  EXPECT_EQ(decoded.To.size(), 35u);
  EXPECT_EQ(decoded.DateText, "24 Dec 26  10:20:30");
  EXPECT_FALSE(DecodeSquishMsgHeader(std::span(raw).first(237), decoded));
}

TEST(SquishFieldsTest, IndexHash) {
  EXPECT_EQ(SquishHash(""), 0u);
  EXPECT_EQ(SquishHash("a"), 0x61u);
  // Each step shifts the hash four bits left and adds the next character: 0x61 becomes 0x610, plus
  // 0x62 gives 0x672.
  EXPECT_EQ(SquishHash("ab"), 0x672u);
  EXPECT_EQ(SquishHash("Sysop"), SquishHash("SYSOP"));
  // Long names fold their top nibble back in and keep 31 bits.
  EXPECT_LT(SquishHash(std::string(255, 'z')), 0x80000000u);
}

TEST(SquishFieldsTest, AttributeTable) {
  struct Case {
    std::int32_t mask;
    std::uint32_t bit;
  };
  for (const Case& c : {Case{kAttrPrivate, 0x1}, Case{kAttrHold, 0x200}, Case{kAttrFileRequest, 0x800},
                        Case{kAttrReturnReceiptRequest, 0x1000}, Case{kAttrIsReturnReceipt, 0x2000},
                        Case{kAttrAuditRequest, 0x4000}, Case{kAttrFileUpdateRequest, 0x8000},
                        Case{kAttrSquishOnly, 0x10000}}) {
    std::uint32_t bit = 0;
    ASSERT_TRUE(FindSquishAttribute(c.mask, bit)) << c.mask;
    EXPECT_EQ(bit, c.bit);
  }
  std::uint32_t bit = 0;
  // The lookup goes from mask to Squish bit and not back: 0x10000 is a bit in the table above, yet
  // as a mask it finds nothing.
  for (const std::int32_t none : {0, 3, 0x10000}) {
    EXPECT_FALSE(FindSquishAttribute(none, bit)) << none;
  }
}

TEST(SquishFieldsTest, DateStampsKeepTheDateWordFirst) {
  const DateTimeRec when{10, 20, 31, 55, 24, 12, 2026};
  const std::uint32_t stamp = DateTimeToSquishStamp(when);
  // Years count from 1980, so 2026 is stored as 46: 24 + 384 + 23552 = 23960.
  EXPECT_EQ(stamp & 0xFFFF, 24u + 12 * 32 + 46 * 512);  // date word low
  EXPECT_EQ(stamp >> 16, 15u + 20 * 32 + 10 * 2048);    // time word high; odd second lost
  DateTimeRec back;
  SquishStampToDateTime(stamp, back);
  EXPECT_EQ(back.Year, 2026);
  EXPECT_EQ(back.Day, 24);
  EXPECT_EQ(back.Hour, 10);
  // Seconds are stored halved: 31 becomes 15, which decodes to 30.
  EXPECT_EQ(back.Second, 30);
}

}  // namespace
}  // namespace qv
