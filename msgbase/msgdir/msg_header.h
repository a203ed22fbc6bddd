#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "util/short_string.h"

namespace qv {

// The header at the start of every *.MSG message file. The file is this
// header, the message text, and one NUL byte. Numbers are little-endian.
//
//   OFFSET  SIZE  DESCRIPTION
//        0    36  from name, NUL-terminated (at most 35 characters)
//       36    36  to name, NUL-terminated (at most 35 characters)
//       72    72  subject, NUL-terminated (at most 71 characters)
//      144    20  date written as text, NUL-terminated ("DD Mon YY  HH:MM:SS")
//      164     2  times read
//      166     2  destination node
//      168     2  origin node
//      170     2  cost
//      172     2  origin net
//      174     2  destination net
//      176     4  date written, packed: date word (low 16 bits) first, then time word
//      180     4  date arrived, packed the same way
//      184     2  reply to (a message number)
//      186     2  attribute bits (msg_attributes.h)
//      188     2  next reply (a message number)
namespace msg_header {
inline constexpr std::size_t kFromOffset = 0;
inline constexpr std::size_t kFromSize = 36;
inline constexpr std::size_t kToOffset = kFromOffset + kFromSize;
inline constexpr std::size_t kToSize = 36;
inline constexpr std::size_t kSubjectOffset = kToOffset + kToSize;
inline constexpr std::size_t kSubjectSize = 72;
inline constexpr std::size_t kDateTextOffset = kSubjectOffset + kSubjectSize;
inline constexpr std::size_t kDateTextSize = 20;
inline constexpr std::size_t kTimesReadOffset = kDateTextOffset + kDateTextSize;
inline constexpr std::size_t kDestNodeOffset = kTimesReadOffset + 2;
inline constexpr std::size_t kOrigNodeOffset = kDestNodeOffset + 2;
inline constexpr std::size_t kCostOffset = kOrigNodeOffset + 2;
inline constexpr std::size_t kOrigNetOffset = kCostOffset + 2;
inline constexpr std::size_t kDestNetOffset = kOrigNetOffset + 2;
inline constexpr std::size_t kDateWrittenOffset = kDestNetOffset + 2;
inline constexpr std::size_t kDateArrivedOffset = kDateWrittenOffset + 4;
inline constexpr std::size_t kReplyToOffset = kDateArrivedOffset + 4;
inline constexpr std::size_t kAttrOffset = kReplyToOffset + 2;
inline constexpr std::size_t kNextReplyOffset = kAttrOffset + 2;
inline constexpr std::size_t kSize = kNextReplyOffset + 2;
static_assert(kDateTextOffset == 144 && kTimesReadOffset == 164 && kDateWrittenOffset == 176 &&
              kAttrOffset == 186);
static_assert(kSize == 190, "a *.MSG header is 190 bytes");
}  // namespace msg_header

inline constexpr std::size_t kMsgHeaderSize = msg_header::kSize;

// The header as a record. Text fields hold what was read: the bytes up to
// the first NUL, or the whole field when it has none.
struct MsgHeader {
  ShortString<msg_header::kFromSize> From;
  ShortString<msg_header::kToSize> To;
  ShortString<msg_header::kSubjectSize> Subject;
  ShortString<msg_header::kDateTextSize> DateText;
  std::uint16_t TimesRead = 0;
  std::uint16_t DestNode = 0;
  std::uint16_t OrigNode = 0;
  std::uint16_t Cost = 0;
  std::uint16_t OrigNet = 0;
  std::uint16_t DestNet = 0;
  std::uint32_t DateWritten = 0;  // FTS-order packed stamp
  std::uint32_t DateArrived = 0;
  std::uint16_t ReplyTo = 0;
  std::uint16_t Attr = 0;
  std::uint16_t NextReply = 0;
};

// Fills header from the first kMsgHeaderSize bytes. False, header untouched,
// when fewer bytes are given.
[[nodiscard]] bool DecodeMsgHeader(std::span<const std::uint8_t> bytes, MsgHeader& header);

// Writes all kMsgHeaderSize bytes. Each text is cut to its field width less
// one, so its NUL always fits; the rest of the field is zero.
void EncodeMsgHeader(const MsgHeader& header, std::span<std::uint8_t, kMsgHeaderSize> bytes);

}  // namespace qv
