#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

// Type-2+ packets, the files FTN mail travels in between systems: written
// here for a tosser to take in, and read back from what a tosser exports.
//
// Packet header, 58 bytes:
//   OFFSET SIZE DESCRIPTION
//        0    2 origin node
//        2    2 destination node
//        4   12 year, month (0-11), day, hour, minute, second, 2 bytes each
//       16    2 baud
//       18    2 packet type, 2
//       20    2 origin net (0xFFFF when the origin is a point)
//       22    2 destination net
//       24    1 product code, low byte
//       25    1 product revision, major
//       26    8 password, NUL-padded
//       34    4 origin and destination zone (the older fields)
//       38    2 auxiliary net: the origin net when origin net says point
//       40    2 capability word, byte-swapped copy
//       42    1 product code, high byte
//       43    1 product revision, minor
//       44    2 capability word, 0x0001 for Type-2+
//       46    4 origin and destination zone
//       50    4 origin and destination point
//       54    4 product data
// Then packed messages, each starting with the word 2, and the word 0.
//
// Packed message, 14 bytes and four NUL-terminated texts:
//        0    2 message type, 2
//        2    2 origin node
//        4    2 destination node
//        6    2 origin net
//        8    2 destination net
//       10    2 attribute word (the *.MSG bits)
//       12    2 cost
//       14   20 date text "DD Mon YY  HH:MM:SS", NUL-terminated
//       34    - recipient (at most 36 with NUL), sender (36), subject (72),
//               text (kludge lines and body, lines ended by CR)
namespace packet {
inline constexpr std::size_t kHeaderSize = 58;
inline constexpr std::size_t kHeaderOrigNode = 0;
inline constexpr std::size_t kHeaderDestNode = 2;
inline constexpr std::size_t kHeaderYear = 4;
inline constexpr std::size_t kHeaderPacketType = 18;
inline constexpr std::size_t kHeaderOrigNet = 20;
inline constexpr std::size_t kHeaderDestNet = 22;
inline constexpr std::size_t kHeaderProductLow = 24;
inline constexpr std::size_t kHeaderPassword = 26;
inline constexpr std::size_t kHeaderQOrigZone = 34;
inline constexpr std::size_t kHeaderQDestZone = 36;
inline constexpr std::size_t kHeaderCapValid = 40;
inline constexpr std::size_t kHeaderCapWord = 44;
inline constexpr std::size_t kHeaderOrigZone = 46;
inline constexpr std::size_t kHeaderDestZone = 48;
inline constexpr std::size_t kHeaderOrigPoint = 50;
inline constexpr std::size_t kHeaderDestPoint = 52;

inline constexpr std::size_t kMessageFixedSize = 14;
inline constexpr std::size_t kMessageType = 0;
inline constexpr std::size_t kMessageOrigNode = 2;
inline constexpr std::size_t kMessageDestNode = 4;
inline constexpr std::size_t kMessageOrigNet = 6;
inline constexpr std::size_t kMessageDestNet = 8;
inline constexpr std::size_t kMessageAttribute = 10;
inline constexpr std::size_t kMessageCost = 12;
inline constexpr std::size_t kDateSize = 20;

inline constexpr std::uint16_t kType2 = 2;
inline constexpr std::uint16_t kCapType2Plus = 0x0001;
}  // namespace packet

// Attribute bits of packed (and *.MSG) messages.
namespace pkt_attr {
inline constexpr std::uint16_t kPrivate = 0x0001;
inline constexpr std::uint16_t kCrash = 0x0002;
inline constexpr std::uint16_t kReceived = 0x0004;
inline constexpr std::uint16_t kSent = 0x0008;
inline constexpr std::uint16_t kFileAttach = 0x0010;
inline constexpr std::uint16_t kInTransit = 0x0020;
inline constexpr std::uint16_t kOrphan = 0x0040;
inline constexpr std::uint16_t kKillSent = 0x0080;
inline constexpr std::uint16_t kLocal = 0x0100;
inline constexpr std::uint16_t kHold = 0x0200;
inline constexpr std::uint16_t kFileRequest = 0x0800;
inline constexpr std::uint16_t kReturnReceiptRequest = 0x1000;
inline constexpr std::uint16_t kIsReturnReceipt = 0x2000;
inline constexpr std::uint16_t kAuditRequest = 0x4000;
inline constexpr std::uint16_t kFileUpdateRequest = 0x8000;
}  // namespace pkt_attr

struct PacketAddress {
  std::uint16_t Zone = 0;
  std::uint16_t Net = 0;
  std::uint16_t Node = 0;
  std::uint16_t Point = 0;
};

struct PackedMessage {
  std::uint16_t OrigNet = 0;
  std::uint16_t OrigNode = 0;
  std::uint16_t DestNet = 0;
  std::uint16_t DestNode = 0;
  std::uint16_t Attribute = 0;
  std::string Date;  // "DD Mon YY  HH:MM:SS"
  std::string To;
  std::string From;
  std::string Subject;
  std::string Text;  // kludge lines and body, each line ended by CR
};

struct Packet {
  PacketAddress Orig;
  PacketAddress Dest;
  std::vector<PackedMessage> Messages;
};

std::vector<std::uint8_t> EncodePacket(const Packet& packet);
// False (with what is wrong in error) when bytes are not a whole Type-2
// packet: short header, wrong type, a message or text without its end.
bool DecodePacket(const std::vector<std::uint8_t>& bytes, Packet& packet, std::string& error);

}  // namespace qv::test
