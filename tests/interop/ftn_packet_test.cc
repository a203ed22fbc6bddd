// The packets the interop tests hand to the tosser, pinned byte by byte.
#include "tests/interop/ftn_packet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace qv::test {
namespace {

using namespace packet;

Packet OneMessage() {
  PackedMessage message;
  message.OrigNet = 234;
  message.OrigNode = 5;
  message.DestNet = 5020;
  message.DestNode = 1;
  message.Attribute = pkt_attr::kPrivate | pkt_attr::kFileAttach;
  message.Date = "01 Jan 27  03:04:05";
  message.To = "Sysop";
  message.From = "Zone One";
  message.Subject = "a.zip";
  message.Text = "\x01MSGID: 1:234/5 1\rHi\r";
  return Packet{{1, 234, 5, 0}, {2, 5020, 1, 7}, {message}};
}

TEST(FtnPacket, HeaderAndMessageSitAtTheirOffsets) {
  const std::vector<std::uint8_t> bytes = EncodePacket(OneMessage());
  EXPECT_EQ(Le16(bytes, kHeaderOrigNode), 5);
  EXPECT_EQ(Le16(bytes, kHeaderDestNode), 1);
  EXPECT_EQ(Le16(bytes, kHeaderYear), 2026);
  EXPECT_EQ(Le16(bytes, kHeaderPacketType), 2);
  EXPECT_EQ(Le16(bytes, kHeaderOrigNet), 234);
  EXPECT_EQ(Le16(bytes, kHeaderDestNet), 5020);
  EXPECT_EQ(Le16(bytes, kHeaderCapValid), 0x0100);
  EXPECT_EQ(Le16(bytes, kHeaderCapWord), 0x0001);
  EXPECT_EQ(Le16(bytes, kHeaderOrigZone), 1);
  EXPECT_EQ(Le16(bytes, kHeaderDestZone), 2);
  EXPECT_EQ(Le16(bytes, kHeaderOrigPoint), 0);
  EXPECT_EQ(Le16(bytes, kHeaderDestPoint), 7);

  const std::size_t at = kHeaderSize;
  EXPECT_EQ(Le16(bytes, at + kMessageType), 2);
  EXPECT_EQ(Le16(bytes, at + kMessageOrigNode), 5);
  EXPECT_EQ(Le16(bytes, at + kMessageDestNode), 1);
  EXPECT_EQ(Le16(bytes, at + kMessageOrigNet), 234);
  EXPECT_EQ(Le16(bytes, at + kMessageDestNet), 5020);
  EXPECT_EQ(Le16(bytes, at + kMessageAttribute), 0x0011);
  const std::string texts(bytes.begin() + at + kMessageFixedSize, bytes.end());
  // Date, recipient, sender, subject and text, each NUL-terminated, then
  // the end word.
  static constexpr char kTexts[] = "01 Jan 27  03:04:05\0Sysop\0Zone One\0a.zip\0\x01MSGID: 1:234/5 1\rHi\r\0\0\0";
  EXPECT_EQ(texts, std::string(kTexts, sizeof kTexts - 1));
}

TEST(FtnPacket, DecodesWhatItEncodesAndNoPrefixOfIt) {
  const std::vector<std::uint8_t> bytes = EncodePacket(OneMessage());
  Packet decoded;
  std::string error;
  ASSERT_TRUE(DecodePacket(bytes, decoded, error)) << error;
  ASSERT_EQ(decoded.Messages.size(), 1u);
  EXPECT_EQ(decoded.Messages[0].Text, OneMessage().Messages[0].Text);
  EXPECT_EQ(decoded.Dest.Point, 7);
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    const std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(DecodePacket(prefix, decoded, error)) << size;
  }
}

}  // namespace
}  // namespace qv::test
