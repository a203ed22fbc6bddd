/*
 * Pins the JAM byte layouts and conversions that the message base code builds on: the name CRC,
 * both headers, the subfield walk and the attribute bits. Encoded headers are read back with the
 * little-endian readers and offsets of the test support code, so an error shared by encoder and
 * decoder still shows. The decoders report failure through their return value, and each is also
 * given input that is too short.
 */
#include "msgbase/jam/jam_format.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "msgbase/jam/jam_attributes.h"
#include "msgbase/message_base.h"
#include "tests/support/jam_bytes.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

TEST(JamFormatTest, NameCrcLowersLettersAndIsNotInverted) {
  // An empty name leaves the start value untouched. The usual CRC-32 ends by inverting: for "abc"
  // it gives 0x352441C2, whose complement is the 0xCADBBE3D expected below.
  EXPECT_EQ(NameCRC(""), 0xFFFFFFFFu);
  EXPECT_EQ(NameCRC("abc"), 0xCADBBE3Du);
  EXPECT_EQ(NameCRC("ABC"), 0xCADBBE3Du);
  EXPECT_EQ(NameCRC("Sysop"), test::JamCrc("sysop"));
}

TEST(JamFormatTest, NameCrcLowersOnlyAsciiCapitals) {
  // The neighbours of "A".."Z", and bytes above 0x7F whose low seven bits
  // are a capital, keep their value.
  EXPECT_EQ(NameCRC("@AZ["), test::JamCrc("@az["));
  EXPECT_EQ(NameCRC("`az{"), test::JamCrc("`az{"));
  // 0xC1 is "A" with the top bit set and 0xE1 is "a" with it, so lowering by setting bit 0x20 in
  // every byte would make these two names collide.
  EXPECT_NE(NameCRC("\xC1\xDA"), NameCRC("\xE1\xFA"));
  EXPECT_EQ(NameCRC("\xC1\xDA"), test::JamCrc("\xC1\xDA"));
}

TEST(JamFormatTest, MessageHeaderFieldsSitAtTheirOffsets) {
  // Each field gets its own value, so two swapped offsets cannot pass. ReplyCrc and PasswordCrc
  // stay unset to show that they default to kNone.
  JamMsgHeader header;
  header.SubfieldLen = 0x11;
  header.MsgIdCrc = 0x22;
  header.DateWritten = 0x33;
  header.DateProcessed = 0x44;
  header.MessageNumber = 0x55;
  header.Attribute = 0x66;
  header.TextOffset = 0x77;
  header.TxtLen = 0x88;
  std::array<std::uint8_t, jam_msg::kSize> raw{};
  EncodeJamMsgHeader(header, raw);
  const std::vector<std::uint8_t> bytes(raw.begin(), raw.end());
  using namespace test::jam_bytes;
  // The length 4 is needed because the signature ends in a NUL, at which a plain string literal
  // would stop.
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), std::string("JAM\0", 4));
  EXPECT_EQ(test::Le16(bytes, 4), 1u);
  EXPECT_EQ(test::Le32(bytes, kMsgSubfieldLen), 0x11u);
  EXPECT_EQ(test::Le32(bytes, kMsgMsgIdCrc), 0x22u);
  EXPECT_EQ(test::Le32(bytes, kMsgReplyCrc), kNone);
  EXPECT_EQ(test::Le32(bytes, kMsgDateWritten), 0x33u);
  EXPECT_EQ(test::Le32(bytes, kMsgDateProcessed), 0x44u);
  EXPECT_EQ(test::Le32(bytes, kMsgNumber), 0x55u);
  EXPECT_EQ(test::Le32(bytes, kMsgAttribute), 0x66u);
  EXPECT_EQ(test::Le32(bytes, kMsgTextOffset), 0x77u);
  EXPECT_EQ(test::Le32(bytes, kMsgTxtLen), 0x88u);
  EXPECT_EQ(test::Le32(bytes, kMsgPasswordCrc), kNone);

  // Every byte survives a decode and encode, reserved fields included.
  std::vector<std::uint8_t> foreign(jam_msg::kSize);
  // The first bytes become 1, 8, 15 and 22, which is no JAM signature, yet the decode must
  // succeed: it leaves judging the signature to its caller.
  for (std::size_t i = 0; i < foreign.size(); ++i) foreign[i] = static_cast<std::uint8_t>(i * 7 + 1);
  JamMsgHeader decoded;
  ASSERT_TRUE(DecodeJamMsgHeader(foreign, decoded));
  EncodeJamMsgHeader(decoded, raw);
  EXPECT_EQ(std::vector<std::uint8_t>(raw.begin(), raw.end()), foreign);
  // One byte short of the 76 byte header.
  EXPECT_FALSE(DecodeJamMsgHeader(std::span(foreign).first(75), decoded));
}

TEST(JamFormatTest, FixedHeaderKeepsItsReservedBytes) {
  std::vector<std::uint8_t> foreign(jam_fixed::kSize);
  for (std::size_t i = 0; i < foreign.size(); ++i) foreign[i] = static_cast<std::uint8_t>(i * 13 + 5);
  JamFixedHeader header;
  ASSERT_TRUE(DecodeJamFixedHeader(foreign, header));
  EXPECT_EQ(header.ActiveMsgs, test::Le32(foreign, test::jam_bytes::kFixedActiveMsgs));
  EXPECT_EQ(header.BaseMsgNum, test::Le32(foreign, test::jam_bytes::kFixedBaseMsgNum));
  std::array<std::uint8_t, jam_fixed::kSize> raw{};
  EncodeJamFixedHeader(header, raw);
  EXPECT_EQ(std::vector<std::uint8_t>(raw.begin(), raw.end()), foreign);
  // One byte short of the 1024 byte header.
  EXPECT_FALSE(DecodeJamFixedHeader(std::span(foreign).first(1023), header));
}

TEST(JamFormatTest, SubfieldsNeverReachPastTheirArea) {
  // A subfield of 3 data bytes, then one whose length runs past the end.
  std::vector<std::uint8_t> area = {4,   0, 0, 0, 3, 0,    0,    0,    'a',  'b',
                                    'c', 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'x'};
  JamSubfield subfield;
  std::size_t next = 0;
  ASSERT_TRUE(DecodeJamSubfield(area, 0, subfield, next));
  EXPECT_EQ(subfield.LoId, 4u);
  EXPECT_EQ(subfield.Data, "abc");
  // The 8 byte head plus 3 data bytes put the next subfield at 11.
  EXPECT_EQ(next, 11u);
  // This length is 0x7FFFFFFF with one byte left. Adding it to the offset in signed 32 bits would
  // overflow, so it has to be held against the bytes that remain.
  EXPECT_FALSE(DecodeJamSubfield(area, next, subfield, next));
  // A head cut short, and offsets at or past the end.
  EXPECT_FALSE(DecodeJamSubfield(std::span(area).first(15), 11, subfield, next));
  EXPECT_FALSE(DecodeJamSubfield(area, area.size(), subfield, next));
  // With an offset beyond the size, an unsigned "size minus offset" would wrap to a huge
  // remainder.
  EXPECT_FALSE(DecodeJamSubfield(area, area.size() + 9, subfield, next));
}

TEST(JamFormatTest, AttributesMapOntoJamBits) {
  // A bit of 0 means that JAM has no counterpart for the mask.
  const struct {
    std::int32_t mask;
    std::uint32_t bit;
  } cases[] = {
      {kAttrPrivate, 0x00000004},      {kAttrCrash, 0x00000100},
      {kAttrReceived, 0x00000008},     {kAttrSent, 0x00000010},
      {kAttrFileAttached, 0x00002000}, {kAttrInTransit, 0x00000002},
      {kAttrOrphan, 0x00040000},       {kAttrKillSent, 0x00000020},
      {kAttrLocal, 0x00000001},        {kAttrHold, 0x00000080},
      {kAttrFileRequest, 0x00001000},  {kAttrReturnReceiptRequest, 0x00010000},
      {kAttrAuditRequest, 0x00020000}, {kAttrIsReturnReceipt, 0},
      {kAttrFileUpdateRequest, 0},     {kAttrSquishOnly, 0},
      {0x10001, 0x00000004},           {0, 0},
      // A mask of more than one attribute is none of them.
      {kAttrPrivate | kAttrCrash, 0},  {-1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(JamAttributeBit(c.mask), c.bit);
  }
}

}  // namespace
}  // namespace qv
