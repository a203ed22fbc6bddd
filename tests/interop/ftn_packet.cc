/*
 * Converts between a Packet and the bytes of a Type-2+ packet. Encoding fills a fixed-size zeroed
 * header, appends each message as a fixed block plus five NUL-terminated texts, and closes with a
 * zero word. Decoding walks the same layout with one running offset, so both directions must keep
 * the same field order.
 */
#include "tests/interop/ftn_packet.h"

#include "tests/support/temp_dir.h"

namespace qv::test {
namespace {

using namespace packet;

// The text must hold no NUL of its own: TakeText stops at the first one, and every later field
// would then be read shifted.
void PutText(std::vector<std::uint8_t>& bytes, const std::string& text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.push_back(0);
}

// The NUL-terminated text at offset; false when it runs past the end.
bool TakeText(const std::vector<std::uint8_t>& bytes, std::size_t& offset, std::string& text) {
  // On failure offset and text stay as they were; on success offset lands just past the NUL, where
  // the next field starts.
  std::size_t end = offset;
  while (end < bytes.size() && bytes[end] != 0) ++end;
  if (end == bytes.size()) return false;
  text.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.begin() + static_cast<std::ptrdiff_t>(end));
  offset = end + 1;
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodePacket(const Packet& packet) {
  // Fields not written below, such as baud and password, stay zero.
  std::vector<std::uint8_t> bytes(kHeaderSize, 0);
  PutLe16(bytes, kHeaderOrigNode, packet.Orig.Node);
  PutLe16(bytes, kHeaderDestNode, packet.Dest.Node);
  // 31 Dec 2026 12:00:00 (month counts from 0).
  const std::uint16_t when[6] = {2026, 11, 31, 12, 0, 0};
  for (std::size_t i = 0; i < 6; ++i) PutLe16(bytes, kHeaderYear + 2 * i, when[i]);
  PutLe16(bytes, kHeaderPacketType, kType2);
  PutLe16(bytes, kHeaderOrigNet, packet.Orig.Net);
  PutLe16(bytes, kHeaderDestNet, packet.Dest.Net);
  bytes[kHeaderProductLow] = 0xFE;  // no registered product
  PutLe16(bytes, kHeaderQOrigZone, packet.Orig.Zone);
  PutLe16(bytes, kHeaderQDestZone, packet.Dest.Zone);
  // The byte-swapped copy: 0x0001 << 8 gives 0x0100, stored as the bytes 00 01.
  PutLe16(bytes, kHeaderCapValid, static_cast<std::uint16_t>(kCapType2Plus << 8));
  PutLe16(bytes, kHeaderCapWord, kCapType2Plus);
  PutLe16(bytes, kHeaderOrigZone, packet.Orig.Zone);
  PutLe16(bytes, kHeaderDestZone, packet.Dest.Zone);
  PutLe16(bytes, kHeaderOrigPoint, packet.Orig.Point);
  PutLe16(bytes, kHeaderDestPoint, packet.Dest.Point);

  for (const PackedMessage& message : packet.Messages) {
    std::vector<std::uint8_t> fixed(kMessageFixedSize, 0);
    PutLe16(fixed, kMessageType, kType2);
    PutLe16(fixed, kMessageOrigNode, message.OrigNode);
    PutLe16(fixed, kMessageDestNode, message.DestNode);
    PutLe16(fixed, kMessageOrigNet, message.OrigNet);
    PutLe16(fixed, kMessageDestNet, message.DestNet);
    PutLe16(fixed, kMessageAttribute, message.Attribute);
    bytes.insert(bytes.end(), fixed.begin(), fixed.end());
    // Cut or padded to 19 characters, so that with its NUL the date always fills 20 bytes. A
    // 9-character date gets 10 spaces.
    std::string date = message.Date.substr(0, kDateSize - 1);
    date.resize(kDateSize - 1, ' ');
    PutText(bytes, date);
    PutText(bytes, message.To);
    PutText(bytes, message.From);
    PutText(bytes, message.Subject);
    PutText(bytes, message.Text);
  }
  // The end word sits where the next message's type word would be.
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

bool DecodePacket(const std::vector<std::uint8_t>& bytes, Packet& packet, std::string& error) {
  packet = Packet{};
  // The smallest packet is 60 bytes: the header and the end word, with no messages.
  if (bytes.size() < kHeaderSize + 2) {
    error = "shorter than a packet header";
    return false;
  }
  if (Le16(bytes, kHeaderPacketType) != kType2) {
    error = "packet type is not 2";
    return false;
  }
  // Zones come from the later header fields; the older pair is not read.
  packet.Orig = {Le16(bytes, kHeaderOrigZone), Le16(bytes, kHeaderOrigNet), Le16(bytes, kHeaderOrigNode),
                 Le16(bytes, kHeaderOrigPoint)};
  packet.Dest = {Le16(bytes, kHeaderDestZone), Le16(bytes, kHeaderDestNet), Le16(bytes, kHeaderDestNode),
                 Le16(bytes, kHeaderDestPoint)};
  std::size_t at = kHeaderSize;
  while (true) {
    if (at + 2 > bytes.size()) {
      error = "no end word";
      return false;
    }
    const std::uint16_t type = Le16(bytes, at);
    // Bytes after the end word are ignored.
    if (type == 0) return true;
    // The size check comes before the fixed fields are read, as Le16 is given offsets up to at +
    // 11.
    if (type != kType2 || at + kMessageFixedSize > bytes.size()) {
      error = "message " + std::to_string(packet.Messages.size() + 1) + " is not a packed message";
      return false;
    }
    PackedMessage message;
    message.OrigNode = Le16(bytes, at + kMessageOrigNode);
    message.DestNode = Le16(bytes, at + kMessageDestNode);
    message.OrigNet = Le16(bytes, at + kMessageOrigNet);
    message.DestNet = Le16(bytes, at + kMessageDestNet);
    message.Attribute = Le16(bytes, at + kMessageAttribute);
    at += kMessageFixedSize;
    // || runs left to right, so the texts are taken in stored order and the first unterminated one
    // stops the rest.
    if (!TakeText(bytes, at, message.Date) || !TakeText(bytes, at, message.To) || !TakeText(bytes, at, message.From) ||
        !TakeText(bytes, at, message.Subject) || !TakeText(bytes, at, message.Text)) {
      // Numbered from 1. Messages decoded before the bad one remain in packet.
      error = "message " + std::to_string(packet.Messages.size() + 1) + " runs past the end";
      return false;
    }
    packet.Messages.push_back(std::move(message));
  }
}

}  // namespace qv::test
