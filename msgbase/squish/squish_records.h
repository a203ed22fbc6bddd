#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "util/short_string.h"

namespace qv {

// The fixed records of a Squish area. All numbers are little-endian.
//
// Data file (.sqd): a base header at offset 0, then frames up to its end of
// data. Every frame is a frame header followed by frame-length bytes; a
// message frame holds the message header, the control information (kludge
// texts, each with its 0x01 and no line end, then one NUL), the body and one
// NUL. Index file (.sqi): one entry per message in message order. Last-read
// file (.sql): one 32-bit message number per user.

// Base header.
//
//   OFFSET  SIZE  DESCRIPTION
//        0     2  length of this header (256)
//        2     2  reserved
//        4     4  number of messages
//        8     4  highest message number
//       12     4  messages to skip
//       16     4  high-water mark
//       20     4  next unique message number
//       24    80  base name, NUL-padded (at most 79 characters)
//      104     4  offset of the first message frame (0 = none)
//      108     4  offset of the last message frame
//      112     4  offset of the first free frame
//      116     4  offset of the last free frame
//      120     4  end of data: where the next appended frame starts
//      124     4  maximum number of messages
//      128     2  days to keep messages
//      130     2  size of the message header (238)
//      132   124  reserved
namespace sq_base {
inline constexpr std::size_t kLengthOffset = 0;
inline constexpr std::size_t kReservedOffset = 2;
inline constexpr std::size_t kCountOffset = 4;
inline constexpr std::size_t kHighOffset = 8;
inline constexpr std::size_t kSkipOffset = 12;
inline constexpr std::size_t kHighWaterOffset = 16;
inline constexpr std::size_t kNextNumberOffset = 20;
inline constexpr std::size_t kNameOffset = 24;
inline constexpr std::size_t kNameSize = 80;
inline constexpr std::size_t kFirstFrameOffset = kNameOffset + kNameSize;
inline constexpr std::size_t kLastFrameOffset = 108;
inline constexpr std::size_t kFirstFreeOffset = 112;
inline constexpr std::size_t kLastFreeOffset = 116;
inline constexpr std::size_t kEndOfDataOffset = 120;
inline constexpr std::size_t kMaxMsgsOffset = 124;
inline constexpr std::size_t kKeepDaysOffset = 128;
inline constexpr std::size_t kHeaderSizeOffset = 130;
inline constexpr std::size_t kTailOffset = 132;
inline constexpr std::size_t kTailSize = 124;
inline constexpr std::size_t kSize = kTailOffset + kTailSize;
static_assert(kFirstFrameOffset == 104 && kSize == 256, "a base header is 256 bytes");
}  // namespace sq_base

// Frame header.
//
//   OFFSET  SIZE  DESCRIPTION
//        0     4  identifier 0xAFAE4453
//        4     4  next frame of the same list (0 = none)
//        8     4  previous frame of the same list (0 = none)
//       12     4  frame length: bytes after this header
//       16     4  message length: bytes used = 238 + control + text + 1
//       20     4  control length, its final NUL included
//       24     2  frame type: 0 message, 1 free
//       26     2  reserved
namespace sq_frame {
inline constexpr std::size_t kIdOffset = 0;
inline constexpr std::size_t kNextOffset = 4;
inline constexpr std::size_t kPrevOffset = 8;
inline constexpr std::size_t kFrameLengthOffset = 12;
inline constexpr std::size_t kMsgLengthOffset = 16;
inline constexpr std::size_t kControlLengthOffset = 20;
inline constexpr std::size_t kTypeOffset = 24;
inline constexpr std::size_t kReservedOffset = 26;
inline constexpr std::size_t kSize = kReservedOffset + 2;
static_assert(kSize == 28, "a frame header is 28 bytes");
inline constexpr std::uint32_t kId = 0xAFAE4453;
inline constexpr std::uint16_t kTypeMessage = 0;
inline constexpr std::uint16_t kTypeFree = 1;
}  // namespace sq_frame

// Message header (right after a message frame's header).
//
//   OFFSET  SIZE  DESCRIPTION
//        0     4  attribute bits (squish_fields.h)
//        4    36  from name, NUL-terminated
//       40    36  to name, NUL-terminated
//       76    72  subject, NUL-terminated
//      148     8  origin: zone, net, node, point (16 bits each)
//      156     8  destination, the same
//      164     4  date written: date word first, then time word
//      168     4  date arrived, the same
//      172     2  offset from UTC
//      174     4  unique number of the message this one replies to
//      178    36  unique numbers of up to nine replies
//      214     4  unique number of this message
//      218    20  date written as text, NUL-terminated
namespace sq_msg {
inline constexpr std::size_t kAttrOffset = 0;
inline constexpr std::size_t kFromOffset = 4;
inline constexpr std::size_t kFromSize = 36;
inline constexpr std::size_t kToOffset = kFromOffset + kFromSize;
inline constexpr std::size_t kToSize = 36;
inline constexpr std::size_t kSubjectOffset = kToOffset + kToSize;
inline constexpr std::size_t kSubjectSize = 72;
inline constexpr std::size_t kOrigOffset = kSubjectOffset + kSubjectSize;
inline constexpr std::size_t kDestOffset = kOrigOffset + 8;
inline constexpr std::size_t kDateWrittenOffset = kDestOffset + 8;
inline constexpr std::size_t kDateArrivedOffset = kDateWrittenOffset + 4;
inline constexpr std::size_t kUtcOffsetOffset = kDateArrivedOffset + 4;
inline constexpr std::size_t kReplyToOffset = kUtcOffsetOffset + 2;
inline constexpr std::size_t kRepliesOffset = kReplyToOffset + 4;
inline constexpr std::size_t kReplyCount = 9;
inline constexpr std::size_t kNumberOffset = kRepliesOffset + 4 * kReplyCount;
inline constexpr std::size_t kDateTextOffset = kNumberOffset + 4;
inline constexpr std::size_t kDateTextSize = 20;
inline constexpr std::size_t kSize = kDateTextOffset + kDateTextSize;
static_assert(kOrigOffset == 148 && kDateWrittenOffset == 164 && kNumberOffset == 214 &&
              kDateTextOffset == 218);
static_assert(kSize == 238, "a message header is 238 bytes");
}  // namespace sq_msg

// Index entry.
//
//   OFFSET  SIZE  DESCRIPTION
//        0     4  offset of the message's frame
//        4     4  unique message number
//        8     4  hash of the to name (squish_fields.h)
namespace sq_index {
inline constexpr std::size_t kFrameOffset = 0;
inline constexpr std::size_t kNumberOffset = 4;
inline constexpr std::size_t kHashOffset = 8;
inline constexpr std::size_t kSize = 12;
static_assert(kSize == 12, "an index entry is 12 bytes");
}  // namespace sq_index

// Last-read entry: the unique number of user u's last message, at 4 * u.
namespace sq_lastread {
inline constexpr std::size_t kSize = 4;
}  // namespace sq_lastread

struct SquishBaseHeader {
  std::uint16_t Length = 0;
  std::uint16_t Reserved = 0;
  std::uint32_t Count = 0;
  std::uint32_t High = 0;
  std::uint32_t Skip = 0;
  std::uint32_t HighWater = 0;
  std::uint32_t NextNumber = 0;
  std::array<std::uint8_t, sq_base::kNameSize> Name{};  // kept byte for byte
  std::uint32_t FirstFrame = 0;
  std::uint32_t LastFrame = 0;
  std::uint32_t FirstFree = 0;
  std::uint32_t LastFree = 0;
  std::uint32_t EndOfData = 0;
  std::uint32_t MaxMsgs = 0;
  std::uint16_t KeepDays = 0;
  std::uint16_t MsgHeaderSize = 0;
  std::array<std::uint8_t, sq_base::kTailSize> Tail{};
};

// The header of a new area named name: length 256, next number 1, end of
// data 256, the fixed maximum and keep-days, header size 238; the name cut
// to 79 characters.
SquishBaseHeader NewSquishBaseHeader(const ShortString<>& name);

struct SquishFrameHeader {
  std::uint32_t Id = 0;
  std::uint32_t Next = 0;
  std::uint32_t Prev = 0;
  std::int32_t FrameLength = 0;
  std::int32_t MsgLength = 0;
  std::int32_t ControlLength = 0;
  std::uint16_t Type = 0;
  std::uint16_t Reserved = 0;
};

struct SquishMsgHeader {
  std::uint32_t Attr = 0;
  ShortString<sq_msg::kFromSize - 1> From;
  ShortString<sq_msg::kToSize - 1> To;
  ShortString<sq_msg::kSubjectSize - 1> Subject;
  std::array<std::uint16_t, 4> Orig{};  // zone, net, node, point
  std::array<std::uint16_t, 4> Dest{};
  std::uint32_t DateWritten = 0;  // as stored: date word low, time word high
  std::uint32_t DateArrived = 0;
  std::uint16_t UtcOffset = 0;
  std::uint32_t ReplyTo = 0;
  std::array<std::uint32_t, sq_msg::kReplyCount> Replies{};
  std::uint32_t Number = 0;
  ShortString<sq_msg::kDateTextSize - 1> DateText;
};

// What a kill checks of a message header: the attribute bits and the
// message's unique number, without its texts.
struct SquishMsgIdentity {
  std::uint32_t Attr = 0;
  std::uint32_t Number = 0;
};

struct SquishIndexEntry {
  std::uint32_t FrameOffset = 0;
  std::uint32_t Number = 0;
  std::uint32_t Hash = 0;
};

// Each Decode fills the record from the first kSize bytes and answers false,
// the record untouched, when fewer are given. Each Encode writes all kSize
// bytes; texts are cut so that their NUL fits and the rest of a field is zero.
[[nodiscard]] bool DecodeSquishBaseHeader(std::span<const std::uint8_t> bytes, SquishBaseHeader& header);
void EncodeSquishBaseHeader(const SquishBaseHeader& header, std::span<std::uint8_t, sq_base::kSize> bytes);
[[nodiscard]] bool DecodeSquishFrameHeader(std::span<const std::uint8_t> bytes, SquishFrameHeader& frame);
void EncodeSquishFrameHeader(const SquishFrameHeader& frame, std::span<std::uint8_t, sq_frame::kSize> bytes);
[[nodiscard]] bool DecodeSquishMsgHeader(std::span<const std::uint8_t> bytes, SquishMsgHeader& header);
void EncodeSquishMsgHeader(const SquishMsgHeader& header, std::span<std::uint8_t, sq_msg::kSize> bytes);
// The identity fields of a message header; false, untouched, when fewer
// than sq_msg::kSize bytes are given.
[[nodiscard]] bool DecodeSquishMsgIdentity(std::span<const std::uint8_t> bytes, SquishMsgIdentity& identity);
[[nodiscard]] bool DecodeSquishIndexEntry(std::span<const std::uint8_t> bytes, SquishIndexEntry& entry);
void EncodeSquishIndexEntry(const SquishIndexEntry& entry, std::span<std::uint8_t, sq_index::kSize> bytes);

}  // namespace qv
