/*
 * Checks the 190-byte message header in both directions: fields are encoded and compared at fixed
 * offsets, then decoded again. Further tests cover texts that fill their field, fields without a
 * NUL, and input one byte too short.
 */
#include "msgbase/msgdir/msg_header.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace qv {
namespace {

using test::Le16;
using test::Le32;

std::vector<std::uint8_t> Encoded(const MsgHeader& header) {
  std::array<std::uint8_t, kMsgHeaderSize> bytes;
  // A byte the encoder skipped would stay 0xEE and fail the comparisons below, where zeroed memory
  // would pass for padding.
  bytes.fill(0xEE);  // every byte must be written
  EncodeMsgHeader(header, bytes);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::string TextAt(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t size) {
  return std::string(bytes.begin() + offset, bytes.begin() + offset + size);
}

TEST(MsgHeaderTest, EncodesEveryFieldAtItsOffset) {
  MsgHeader header;
  header.From = "Sysop";
  header.To = "Point";
  header.Subject = "Re: test";
  header.DateText = "05 Mar 03  09:07:03";
  // The numbers differ from field to field, and nearly all differ between their bytes, so swapped
  // fields or a wrong byte order show up.
  header.TimesRead = 0x0102;
  header.DestNode = 0x0304;
  header.OrigNode = 0x0506;
  header.Cost = 0x0708;
  header.OrigNet = 0x090A;
  header.DestNet = 0x0B0C;
  header.DateWritten = 0x11223344;
  header.DateArrived = 0x55667788;
  header.ReplyTo = 0x0D0E;
  header.Attr = 0x8181;
  header.NextReply = 0x0F10;
  const std::vector<std::uint8_t> bytes = Encoded(header);
  ASSERT_EQ(bytes.size(), 190u);

  EXPECT_EQ(TextAt(bytes, 0, 36), std::string("Sysop") + std::string(31, '\0'));
  EXPECT_EQ(TextAt(bytes, 36, 36), std::string("Point") + std::string(31, '\0'));
  EXPECT_EQ(TextAt(bytes, 72, 72), std::string("Re: test") + std::string(64, '\0'));
  // The date has 19 characters, so with its NUL it fills the 20 bytes exactly.
  EXPECT_EQ(TextAt(bytes, 144, 20), std::string("05 Mar 03  09:07:03") + '\0');
  EXPECT_EQ(Le16(bytes, 164), 0x0102);
  EXPECT_EQ(Le16(bytes, 166), 0x0304);
  EXPECT_EQ(Le16(bytes, 168), 0x0506);
  EXPECT_EQ(Le16(bytes, 170), 0x0708);
  EXPECT_EQ(Le16(bytes, 172), 0x090A);
  EXPECT_EQ(Le16(bytes, 174), 0x0B0C);
  EXPECT_EQ(bytes[176], 0x44);  // little-endian: low byte first
  EXPECT_EQ(Le32(bytes, 176), 0x11223344u);
  EXPECT_EQ(Le32(bytes, 180), 0x55667788u);
  EXPECT_EQ(Le16(bytes, 184), 0x0D0E);
  EXPECT_EQ(Le16(bytes, 186), 0x8181);
  EXPECT_EQ(Le16(bytes, 188), 0x0F10);

  MsgHeader back;
  ASSERT_TRUE(DecodeMsgHeader(bytes, back));
  EXPECT_EQ(back.From, "Sysop");
  EXPECT_EQ(back.Subject, "Re: test");
  EXPECT_EQ(back.DateText, "05 Mar 03  09:07:03");
  EXPECT_EQ(back.OrigNet, 0x090A);
  EXPECT_EQ(back.DateArrived, 0x55667788u);
  EXPECT_EQ(back.NextReply, 0x0F10);
}

TEST(MsgHeaderTest, LongTextsAreCutSoTheNulFits) {
  MsgHeader header;
  // Texts as long as the field itself lose their last character: 36 become 35 and a NUL.
  header.From = std::string(36, 'F');
  header.To = std::string(36, 'T');
  header.Subject = std::string(72, 'S');
  header.DateText = std::string(20, 'D');
  const std::vector<std::uint8_t> bytes = Encoded(header);
  EXPECT_EQ(TextAt(bytes, 0, 36), std::string(35, 'F') + '\0');
  EXPECT_EQ(TextAt(bytes, 36, 36), std::string(35, 'T') + '\0');
  EXPECT_EQ(TextAt(bytes, 72, 72), std::string(71, 'S') + '\0');
  EXPECT_EQ(TextAt(bytes, 144, 20), std::string(19, 'D') + '\0');
}

TEST(MsgHeaderTest, TextFieldWithoutNulIsReadNoFurtherThanTheField) {
  std::vector<std::uint8_t> bytes(190, 'x');
  // A different letter in the second field makes a read that runs past byte 35 visible in From.
  for (std::size_t i = 36; i < 72; ++i) bytes[i] = 'y';
  bytes[72 + 3] = '\0';
  MsgHeader header;
  ASSERT_TRUE(DecodeMsgHeader(bytes, header));
  // Decoding accepts all 36 characters, one more than encoding would write.
  EXPECT_EQ(header.From, std::string(36, 'x'));
  EXPECT_EQ(header.To, std::string(36, 'y'));
  EXPECT_EQ(header.Subject, "xxx");
  EXPECT_EQ(header.DateText, std::string(20, 'x'));
}

TEST(MsgHeaderTest, ShortInputIsRefusedAndLeavesTheRecord) {
  // One byte less than a header. The first field is complete, yet From must not change, so the
  // size has to be checked before anything is stored.
  const std::vector<std::uint8_t> bytes(189, 'x');
  MsgHeader header;
  header.From = "kept";
  EXPECT_FALSE(DecodeMsgHeader(bytes, header));
  EXPECT_EQ(header.From, "kept");
}

}  // namespace
}  // namespace qv
