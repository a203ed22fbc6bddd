/*
 * Converts JAM records between their bytes on disk and plain structs, and also reads and writes
 * single subfields and computes the name checksum. Fields are moved one at a time through the
 * offset constants, so neither struct padding nor the byte order of the machine reaches the files.
 * A decoder takes a span of whatever length and tests it before touching the struct; an encoder of
 * a whole record takes a span of fixed extent, so its size is settled by the type. Contents are
 * not judged here: a wrong signature or revision decodes like a right one. No state is kept
 * between calls.
 */
#include "msgbase/jam/jam_format.h"

#include <algorithm>

#include "util/crc32.h"
#include "util/little_endian.h"

namespace qv {
namespace {

// The size of out decides how many bytes are copied, 4 for a Signature and 1000 for Reserved.
// There is no bounds check, so a caller must have tested the length of bytes first.
void GetBytes(std::span<const std::uint8_t> bytes, std::size_t offset, std::span<std::uint8_t> out) {
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
}

// The count comes from in; the room for it is guaranteed by the fixed extent of the span the
// encoders receive.
void PutBytes(std::span<std::uint8_t> bytes, std::size_t offset, std::span<const std::uint8_t> in) {
  std::copy(in.begin(), in.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

bool DecodeJamFixedHeader(std::span<const std::uint8_t> bytes, JamFixedHeader& header) {
  using namespace jam_fixed;
  // Must stay ahead of the first store, since it alone keeps header untouched on short input. A
  // longer buffer is fine and its tail is ignored. kSize is the one of jam_fixed: several layout
  // namespaces declare the same names, so the using directive has to stay inside the function.
  if (bytes.size() < kSize) return false;
  GetBytes(bytes, kSignatureOffset, header.Signature);
  header.DateCreated = GetLe32(bytes, kDateCreatedOffset);
  header.ModCounter = GetLe32(bytes, kModCounterOffset);
  header.ActiveMsgs = GetLe32(bytes, kActiveMsgsOffset);
  header.PasswordCrc = GetLe32(bytes, kPasswordCrcOffset);
  header.BaseMsgNum = GetLe32(bytes, kBaseMsgNumOffset);
  GetBytes(bytes, kReservedOffset, header.Reserved);
  return true;
}

void EncodeJamFixedHeader(const JamFixedHeader& header, std::span<std::uint8_t, jam_fixed::kSize> bytes) {
  using namespace jam_fixed;
  PutBytes(bytes, kSignatureOffset, header.Signature);
  PutLe32(bytes, kDateCreatedOffset, header.DateCreated);
  PutLe32(bytes, kModCounterOffset, header.ModCounter);
  PutLe32(bytes, kActiveMsgsOffset, header.ActiveMsgs);
  PutLe32(bytes, kPasswordCrcOffset, header.PasswordCrc);
  PutLe32(bytes, kBaseMsgNumOffset, header.BaseMsgNum);
  // Written back as decoded, so whatever another program keeps in the reserved bytes survives a
  // read and rewrite of the header.
  PutBytes(bytes, kReservedOffset, header.Reserved);
}

bool DecodeJamMsgHeader(std::span<const std::uint8_t> bytes, JamMsgHeader& header) {
  using namespace jam_msg;
  // Covers the 76 fixed bytes only. SubfieldLen is taken as found and not compared with the bytes
  // given, so a caller has to bound it before reading subfields by it.
  if (bytes.size() < kSize) return false;
  GetBytes(bytes, kSignatureOffset, header.Signature);
  header.Revision = GetLe16(bytes, kRevisionOffset);
  header.ReservedWord = GetLe16(bytes, kReservedWordOffset);
  header.SubfieldLen = GetLe32(bytes, kSubfieldLenOffset);
  header.TimesRead = GetLe32(bytes, kTimesReadOffset);
  header.MsgIdCrc = GetLe32(bytes, kMsgIdCrcOffset);
  header.ReplyCrc = GetLe32(bytes, kReplyCrcOffset);
  header.ReplyTo = GetLe32(bytes, kReplyToOffset);
  header.Reply1st = GetLe32(bytes, kReply1stOffset);
  header.ReplyNext = GetLe32(bytes, kReplyNextOffset);
  header.DateWritten = GetLe32(bytes, kDateWrittenOffset);
  header.DateReceived = GetLe32(bytes, kDateReceivedOffset);
  header.DateProcessed = GetLe32(bytes, kDateProcessedOffset);
  header.MessageNumber = GetLe32(bytes, kMessageNumberOffset);
  header.Attribute = GetLe32(bytes, kAttributeOffset);
  header.Attribute2 = GetLe32(bytes, kAttribute2Offset);
  // Stored bits are reinterpreted as signed: 0xFFFFFFFF becomes -1. A caller must therefore expect
  // negative offsets and lengths from a damaged header.
  header.TextOffset = static_cast<std::int32_t>(GetLe32(bytes, kTextOffsetOffset));
  header.TxtLen = static_cast<std::int32_t>(GetLe32(bytes, kTxtLenOffset));
  header.PasswordCrc = GetLe32(bytes, kPasswordCrcOffset);
  header.Cost = GetLe32(bytes, kCostOffset);
  return true;
}

void EncodeJamMsgHeader(const JamMsgHeader& header, std::span<std::uint8_t, jam_msg::kSize> bytes) {
  using namespace jam_msg;
  PutBytes(bytes, kSignatureOffset, header.Signature);
  PutLe16(bytes, kRevisionOffset, header.Revision);
  PutLe16(bytes, kReservedWordOffset, header.ReservedWord);
  PutLe32(bytes, kSubfieldLenOffset, header.SubfieldLen);
  PutLe32(bytes, kTimesReadOffset, header.TimesRead);
  PutLe32(bytes, kMsgIdCrcOffset, header.MsgIdCrc);
  PutLe32(bytes, kReplyCrcOffset, header.ReplyCrc);
  PutLe32(bytes, kReplyToOffset, header.ReplyTo);
  PutLe32(bytes, kReply1stOffset, header.Reply1st);
  PutLe32(bytes, kReplyNextOffset, header.ReplyNext);
  PutLe32(bytes, kDateWrittenOffset, header.DateWritten);
  PutLe32(bytes, kDateReceivedOffset, header.DateReceived);
  PutLe32(bytes, kDateProcessedOffset, header.DateProcessed);
  PutLe32(bytes, kMessageNumberOffset, header.MessageNumber);
  PutLe32(bytes, kAttributeOffset, header.Attribute);
  PutLe32(bytes, kAttribute2Offset, header.Attribute2);
  // The cast back to unsigned restores the same 32 bits, so -1 is written as 0xFFFFFFFF again.
  PutLe32(bytes, kTextOffsetOffset, static_cast<std::uint32_t>(header.TextOffset));
  PutLe32(bytes, kTxtLenOffset, static_cast<std::uint32_t>(header.TxtLen));
  PutLe32(bytes, kPasswordCrcOffset, header.PasswordCrc);
  PutLe32(bytes, kCostOffset, header.Cost);
}

bool DecodeJamIndexRecord(std::span<const std::uint8_t> bytes, JamIndexRecord& record) {
  if (bytes.size() < jam_index::kSize) return false;
  record.UserCrc = GetLe32(bytes, jam_index::kUserCrcOffset);
  // Deleted() looks at this field alone; UserCrc plays no part in it.
  record.HdrOffset = GetLe32(bytes, jam_index::kHdrOffsetOffset);
  return true;
}

// A default-constructed record encodes to eight 0xFF bytes, which is a deleted entry.
void EncodeJamIndexRecord(const JamIndexRecord& record, std::span<std::uint8_t, jam_index::kSize> bytes) {
  PutLe32(bytes, jam_index::kUserCrcOffset, record.UserCrc);
  PutLe32(bytes, jam_index::kHdrOffsetOffset, record.HdrOffset);
}

bool DecodeJamLastRead(std::span<const std::uint8_t> bytes, JamLastRead& record) {
  using namespace jam_lastread;
  if (bytes.size() < kSize) return false;
  record.UserCrc = GetLe32(bytes, kUserCrcOffset);
  record.UserId = GetLe32(bytes, kUserIdOffset);
  record.LastReadMsg = GetLe32(bytes, kLastReadOffset);
  record.HighReadMsg = GetLe32(bytes, kHighReadOffset);
  return true;
}

void EncodeJamLastRead(const JamLastRead& record, std::span<std::uint8_t, jam_lastread::kSize> bytes) {
  using namespace jam_lastread;
  PutLe32(bytes, kUserCrcOffset, record.UserCrc);
  PutLe32(bytes, kUserIdOffset, record.UserId);
  PutLe32(bytes, kLastReadOffset, record.LastReadMsg);
  PutLe32(bytes, kHighReadOffset, record.HighReadMsg);
}

bool DecodeJamSubfield(std::span<const std::uint8_t> area, std::size_t offset, JamSubfield& subfield,
                       std::size_t& next) {
  using namespace jam_subfield;
  // The first test protects the second: with offset past the end the unsigned subtraction would
  // wrap to a huge number. In an area of 20 bytes, offset 14 leaves 6, too few for a head. An
  // offset equal to the size leaves 0, which is how a complete walk ends.
  if (offset > area.size() || area.size() - offset < kHeadSize) return false;
  const std::uint32_t length = GetLe32(area, offset + kDatLenOffset);
  const std::size_t data_at = offset + kHeadSize;
  // Compares with what is left instead of adding length to data_at, a sum that could wrap where
  // size_t has 32 bits. With 20 bytes and offset 0, data_at is 8: a length of 12 is accepted, 13
  // is refused. Until here neither subfield nor next has been changed.
  if (length > area.size() - data_at) return false;
  subfield.LoId = GetLe16(area, offset + kLoIdOffset);
  // No copy is made, so the view is good only while the bytes of area stay alive and unchanged.
  subfield.Data = std::string_view(reinterpret_cast<const char*>(area.data() + data_at), length);
  // At least 8 past offset even when the data is empty, so a loop that feeds next back as offset
  // moves on at each success.
  next = data_at + length;
  return true;
}

std::size_t JamSubfieldSize(std::string_view data) { return jam_subfield::kHeadSize + data.size(); }

void EncodeJamSubfield(std::uint16_t lo_id, std::string_view data, std::span<std::uint8_t> area,
                       std::size_t offset) {
  using namespace jam_subfield;
  PutLe16(area, offset + kLoIdOffset, lo_id);
  PutLe16(area, offset + kHiIdOffset, 0);
  // The field has 32 bits, so the length of data must fit in them for the subfield to be read back
  // whole.
  PutLe32(area, offset + kDatLenOffset, static_cast<std::uint32_t>(data.size()));
  std::copy(data.begin(), data.end(), area.begin() + static_cast<std::ptrdiff_t>(offset + kHeadSize));
}

std::uint32_t NameCRC(std::string_view text) {
  // The start value is kJamNone itself, so the checksum of an empty name cannot be told from "no
  // CRC".
  std::uint32_t crc = kJamNone;
  for (const char c : text) {
    // Made unsigned first, since char may be signed. One unsigned comparison then covers both ends
    // of the range: "Z" gives 25 and is lowered, "[" gives 26 and is not, and "@" gives -1, which
    // wraps to a large value and fails too. Bytes from 0x80 up pass unchanged, so only ASCII
    // letters are matched without regard to case.
    const auto byte = static_cast<std::uint8_t>(c);
    // "A".."Z" lowered, as LowerCaseAscii does, without a call per byte.
    crc = Crc32Update(static_cast<std::uint8_t>(static_cast<unsigned>(byte - 'A') < 26u ? byte + 32 : byte), crc);
  }
  return crc;
}

}  // namespace qv
