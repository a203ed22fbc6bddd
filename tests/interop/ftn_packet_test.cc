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
  // The offsets of a Type-2+ packet written out, not the encoder's names for
  // them: a name given the wrong place would be caught.
  const std::vector<std::uint8_t> bytes = EncodePacket(OneMessage());
  EXPECT_EQ(Le16(bytes, 0), 5);  // orig node
  EXPECT_EQ(Le16(bytes, 2), 1);  // dest node
  EXPECT_EQ(Le16(bytes, 4), 2026);  // year
  EXPECT_EQ(Le16(bytes, 18), 2);  // packet type
  EXPECT_EQ(Le16(bytes, 20), 234);  // orig net
  EXPECT_EQ(Le16(bytes, 22), 5020);  // dest net
  EXPECT_EQ(Le16(bytes, 40), 0x0100);  // cap valid
  EXPECT_EQ(Le16(bytes, 44), 0x0001);  // cap word
  EXPECT_EQ(Le16(bytes, 46), 1);  // orig zone
  EXPECT_EQ(Le16(bytes, 48), 2);  // dest zone
  EXPECT_EQ(Le16(bytes, 50), 0);  // orig point
  EXPECT_EQ(Le16(bytes, 52), 7);  // dest point

  const std::size_t at = 58;
  EXPECT_EQ(Le16(bytes, at + 0), 2);  // type
  EXPECT_EQ(Le16(bytes, at + 2), 5);  // orig node
  EXPECT_EQ(Le16(bytes, at + 4), 1);  // dest node
  EXPECT_EQ(Le16(bytes, at + 6), 234);  // orig net
  EXPECT_EQ(Le16(bytes, at + 8), 5020);  // dest net
  EXPECT_EQ(Le16(bytes, at + 10), 0x0011);  // attribute
  const std::string texts(bytes.begin() + at + 14, bytes.end());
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
