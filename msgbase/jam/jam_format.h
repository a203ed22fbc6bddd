#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qv {

// A JAM area is four files sharing one base name: ".jhr" (fixed header, then
// message headers), ".jdt" (message bodies), ".jdx" (index) and ".jlr"
// (lastread records). Every number is little-endian; a date is a u32 count
// of seconds since 1970, local time taken as it is.

// Fixed header: the first 1024 bytes of .jhr.
//
//   OFFSET  SIZE  DESCRIPTION
//        0     4  signature "JAM" and 0x00 (never checked on reading)
//        4     4  date created
//        8     4  modification counter, raised for every message written or killed
//       12     4  active messages: the number of live (not deleted) messages
//       16     4  password CRC; 0xFFFFFFFF for none (carried, never enforced)
//       20     4  base message number: the number of index record 0
//       24  1000  reserved, kept as read
namespace jam_fixed {
inline constexpr std::size_t kSignatureOffset = 0;
inline constexpr std::size_t kDateCreatedOffset = 4;
inline constexpr std::size_t kModCounterOffset = 8;
inline constexpr std::size_t kActiveMsgsOffset = 12;
inline constexpr std::size_t kPasswordCrcOffset = 16;
inline constexpr std::size_t kBaseMsgNumOffset = 20;
inline constexpr std::size_t kReservedOffset = 24;
inline constexpr std::size_t kReservedSize = 1000;
inline constexpr std::size_t kSize = kReservedOffset + kReservedSize;
static_assert(kSize == 1024, "the JAM fixed header is 1024 bytes");
}  // namespace jam_fixed

// Message header: a 76-byte fixed part followed by SubfieldLen bytes of
// subfields.
//
//   OFFSET  SIZE  DESCRIPTION
//        0     4  signature "JAM" and 0x00 (what a header must start with)
//        4     2  revision (1, as a header must have it)
//        6     2  reserved word
//        8     4  subfield length: bytes of subfields after the fixed part
//       12     4  times read
//       16     4  MSGID CRC (NameCRC of the MSGID text, 0xFFFFFFFF for none)
//       20     4  REPLY CRC (likewise)
//       24     4  reply to
//       28     4  first reply
//       32     4  next reply
//       36     4  date written
//       40     4  date received
//       44     4  date processed (what this system calls the date arrived)
//       48     4  message number (ignored on reading)
//       52     4  attribute bits (jam_attributes.h)
//       56     4  attribute bits, second word
//       60     4  offset of the body in .jdt (signed)
//       64     4  length of the body (signed)
//       68     4  password CRC
//       72     4  cost
namespace jam_msg {
inline constexpr std::size_t kSignatureOffset = 0;
inline constexpr std::size_t kRevisionOffset = 4;
inline constexpr std::size_t kReservedWordOffset = 6;
inline constexpr std::size_t kSubfieldLenOffset = 8;
inline constexpr std::size_t kTimesReadOffset = 12;
inline constexpr std::size_t kMsgIdCrcOffset = 16;
inline constexpr std::size_t kReplyCrcOffset = 20;
inline constexpr std::size_t kReplyToOffset = 24;
inline constexpr std::size_t kReply1stOffset = 28;
inline constexpr std::size_t kReplyNextOffset = 32;
inline constexpr std::size_t kDateWrittenOffset = 36;
inline constexpr std::size_t kDateReceivedOffset = 40;
inline constexpr std::size_t kDateProcessedOffset = 44;
inline constexpr std::size_t kMessageNumberOffset = 48;
inline constexpr std::size_t kAttributeOffset = 52;
inline constexpr std::size_t kAttribute2Offset = 56;
inline constexpr std::size_t kTextOffsetOffset = 60;
inline constexpr std::size_t kTxtLenOffset = 64;
inline constexpr std::size_t kPasswordCrcOffset = 68;
inline constexpr std::size_t kCostOffset = 72;
inline constexpr std::size_t kSize = kCostOffset + 4;
static_assert(kSize == 76, "the JAM message header's fixed part is 76 bytes");
// The subfields of one header that are read or written: 12288 bytes, so a
// header read is at most 76 + 12288 bytes.
inline constexpr std::size_t kSubfieldAreaSize = 12288;
inline constexpr std::size_t kMaxHeaderRead = kSize + kSubfieldAreaSize;
static_assert(kMaxHeaderRead == 12364);
}  // namespace jam_msg

// Subfield: an 8-byte head and DatLen data bytes, no padding, no terminator.
//
//   OFFSET  SIZE  DESCRIPTION
//        0     2  identifier (LoID)
//        2     2  high identifier (written 0, ignored)
//        4     4  data length
//        8     n  data
namespace jam_subfield {
inline constexpr std::size_t kLoIdOffset = 0;
inline constexpr std::size_t kHiIdOffset = 2;
inline constexpr std::size_t kDatLenOffset = 4;
inline constexpr std::size_t kHeadSize = 8;
static_assert(kHeadSize == 2 + 2 + 4);
}  // namespace jam_subfield

// Index record, one per message number: record i is message BaseMsgNum + i.
//
//   OFFSET  SIZE  DESCRIPTION
//        0     4  NameCRC of the recipient; 0xFFFFFFFF in a deleted record
//        4     4  offset of the message header in .jhr; 0xFFFFFFFF: deleted
namespace jam_index {
inline constexpr std::size_t kUserCrcOffset = 0;
inline constexpr std::size_t kHdrOffsetOffset = 4;
inline constexpr std::size_t kSize = 8;
static_assert(kSize == 4 + 4);
}  // namespace jam_index

// Lastread record, one per user, in no order.
//
//   OFFSET  SIZE  DESCRIPTION
//        0     4  user CRC (this system stores the user number)
//        4     4  user number: the field a user's record is found by
//        8     4  last read message
//       12     4  highest read message: what GetLastRead answers
namespace jam_lastread {
inline constexpr std::size_t kUserCrcOffset = 0;
inline constexpr std::size_t kUserIdOffset = 4;
inline constexpr std::size_t kLastReadOffset = 8;
inline constexpr std::size_t kHighReadOffset = 12;
inline constexpr std::size_t kSize = 16;
static_assert(kSize == 4 * 4);
}  // namespace jam_lastread

inline constexpr std::uint32_t kJamNone = 0xFFFFFFFF;  // no password, no CRC, a deleted record
inline constexpr std::array<std::uint8_t, 4> kJamSignature = {'J', 'A', 'M', 0};

// Subfield identifiers this system reads and writes.
inline constexpr std::uint16_t kSubOrigAddress = 0;
inline constexpr std::uint16_t kSubDestAddress = 1;
inline constexpr std::uint16_t kSubSenderName = 2;
inline constexpr std::uint16_t kSubReceiverName = 3;
inline constexpr std::uint16_t kSubMsgId = 4;
inline constexpr std::uint16_t kSubReplyId = 5;
inline constexpr std::uint16_t kSubSubject = 6;
inline constexpr std::uint16_t kSubPid = 7;
inline constexpr std::uint16_t kSubTrace = 8;
inline constexpr std::uint16_t kSubEnclosedFile = 9;
inline constexpr std::uint16_t kSubEnclosedFreq = 11;
inline constexpr std::uint16_t kSubFtsKludge = 2000;
inline constexpr std::uint16_t kSubSeenBy = 2001;
inline constexpr std::uint16_t kSubPath = 2002;
inline constexpr std::uint16_t kSubFlags = 2003;

struct JamFixedHeader {
  std::array<std::uint8_t, 4> Signature = kJamSignature;
  std::uint32_t DateCreated = 0;
  std::uint32_t ModCounter = 0;
  std::uint32_t ActiveMsgs = 0;
  std::uint32_t PasswordCrc = kJamNone;
  std::uint32_t BaseMsgNum = 1;
  std::array<std::uint8_t, jam_fixed::kReservedSize> Reserved{};
};

struct JamMsgHeader {
  std::array<std::uint8_t, 4> Signature = kJamSignature;
  std::uint16_t Revision = 1;
  std::uint16_t ReservedWord = 0;
  std::uint32_t SubfieldLen = 0;
  std::uint32_t TimesRead = 0;
  std::uint32_t MsgIdCrc = kJamNone;
  std::uint32_t ReplyCrc = kJamNone;
  std::uint32_t ReplyTo = 0;
  std::uint32_t Reply1st = 0;
  std::uint32_t ReplyNext = 0;
  std::uint32_t DateWritten = 0;
  std::uint32_t DateReceived = 0;
  std::uint32_t DateProcessed = 0;
  std::uint32_t MessageNumber = 0;
  std::uint32_t Attribute = 0;
  std::uint32_t Attribute2 = 0;
  std::int32_t TextOffset = 0;
  std::int32_t TxtLen = 0;
  std::uint32_t PasswordCrc = kJamNone;
  std::uint32_t Cost = 0;
};

struct JamIndexRecord {
  std::uint32_t UserCrc = kJamNone;
  std::uint32_t HdrOffset = kJamNone;
  bool Deleted() const { return HdrOffset == kJamNone; }
};

struct JamLastRead {
  std::uint32_t UserCrc = 0;
  std::uint32_t UserId = 0;
  std::uint32_t LastReadMsg = 0;
  std::uint32_t HighReadMsg = 0;
};

// Each Decode fills the record from the first kSize bytes and answers false,
// the record untouched, when fewer bytes are given. Each Encode writes all
// kSize bytes; a decoded record encodes to the same bytes.
[[nodiscard]] bool DecodeJamFixedHeader(std::span<const std::uint8_t> bytes, JamFixedHeader& header);
void EncodeJamFixedHeader(const JamFixedHeader& header, std::span<std::uint8_t, jam_fixed::kSize> bytes);
[[nodiscard]] bool DecodeJamMsgHeader(std::span<const std::uint8_t> bytes, JamMsgHeader& header);
void EncodeJamMsgHeader(const JamMsgHeader& header, std::span<std::uint8_t, jam_msg::kSize> bytes);
[[nodiscard]] bool DecodeJamIndexRecord(std::span<const std::uint8_t> bytes, JamIndexRecord& record);
void EncodeJamIndexRecord(const JamIndexRecord& record, std::span<std::uint8_t, jam_index::kSize> bytes);
[[nodiscard]] bool DecodeJamLastRead(std::span<const std::uint8_t> bytes, JamLastRead& record);
void EncodeJamLastRead(const JamLastRead& record, std::span<std::uint8_t, jam_lastread::kSize> bytes);

// One subfield as found in a header: its identifier and its data.
struct JamSubfield {
  std::uint16_t LoId = 0;
  std::string_view Data;  // points into the bytes decoded
};

// Decodes the subfield at offset of area: false when its head or its data
// would run past the end of area (the walk ends there). On success next is
// the offset of the subfield after it.
[[nodiscard]] bool DecodeJamSubfield(std::span<const std::uint8_t> area, std::size_t offset,
                                     JamSubfield& subfield, std::size_t& next);
// The bytes of a subfield: head (HiID 0) and data.
std::size_t JamSubfieldSize(std::string_view data);
// Writes the subfield at offset of area; the caller has checked that
// JamSubfieldSize(data) bytes fit there.
void EncodeJamSubfield(std::uint16_t lo_id, std::string_view data, std::span<std::uint8_t> area,
                       std::size_t offset);

// The JAM checksum of a name or message identifier: reflected CRC-32 over the
// text with "A".."Z" lowered, started at 0xFFFFFFFF and not inverted at the
// end. The empty text gives 0xFFFFFFFF.
std::uint32_t NameCRC(std::string_view text);

}  // namespace qv
