#include "msgbase/msgdir/msg_header.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "util/little_endian.h"

namespace qv {
namespace {

using namespace msg_header;

// The bytes of a text field up to its first NUL, never past the field.
std::string_view FieldText(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t size) {
  // subspan does not check its bounds, so this relies on the length test in DecodeMsgHeader.
  const auto field = bytes.subspan(offset, size);
  const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  // The view borrows the caller's bytes. With no NUL, end is field.end() and the length is the
  // full field, such as 36 for the from name.
  return std::string_view(reinterpret_cast<const char*>(field.data()),
                          static_cast<std::size_t>(end - field.begin()));
}

// Stores text NUL-terminated, zero-filling the field; the caller passes a
// text that is at least one byte shorter than the field.
void PutFieldText(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t size,
                  std::string_view text) {
  const auto field = bytes.subspan(offset, size);
  // Clearing first supplies the terminator and keeps old buffer contents out of the unused tail.
  std::fill(field.begin(), field.end(), std::uint8_t{0});
  std::memcpy(field.data(), text.data(), std::min(text.size(), size - 1));
}

}  // namespace

bool DecodeMsgHeader(std::span<const std::uint8_t> bytes, MsgHeader& header) {
  if (bytes.size() < kMsgHeaderSize) return false;
  header.From.Assign(FieldText(bytes, kFromOffset, kFromSize));
  header.To.Assign(FieldText(bytes, kToOffset, kToSize));
  header.Subject.Assign(FieldText(bytes, kSubjectOffset, kSubjectSize));
  header.DateText.Assign(FieldText(bytes, kDateTextOffset, kDateTextSize));
  header.TimesRead = GetLe16(bytes, kTimesReadOffset);
  header.DestNode = GetLe16(bytes, kDestNodeOffset);
  header.OrigNode = GetLe16(bytes, kOrigNodeOffset);
  header.Cost = GetLe16(bytes, kCostOffset);
  header.OrigNet = GetLe16(bytes, kOrigNetOffset);
  header.DestNet = GetLe16(bytes, kDestNetOffset);
  header.DateWritten = GetLe32(bytes, kDateWrittenOffset);
  header.DateArrived = GetLe32(bytes, kDateArrivedOffset);
  header.ReplyTo = GetLe16(bytes, kReplyToOffset);
  header.Attr = GetLe16(bytes, kAttrOffset);
  header.NextReply = GetLe16(bytes, kNextReplyOffset);
  return true;
}

void EncodeMsgHeader(const MsgHeader& header, std::span<std::uint8_t, kMsgHeaderSize> bytes) {
  // A record can hold one character more than is written: a from name read as 36 bytes without a
  // NUL goes back as 35 and a NUL.
  PutFieldText(bytes, kFromOffset, kFromSize, ShortString<kFromSize - 1>(header.From).view());
  PutFieldText(bytes, kToOffset, kToSize, ShortString<kToSize - 1>(header.To).view());
  PutFieldText(bytes, kSubjectOffset, kSubjectSize,
               ShortString<kSubjectSize - 1>(header.Subject).view());
  PutFieldText(bytes, kDateTextOffset, kDateTextSize,
               ShortString<kDateTextSize - 1>(header.DateText).view());
  PutLe16(bytes, kTimesReadOffset, header.TimesRead);
  PutLe16(bytes, kDestNodeOffset, header.DestNode);
  PutLe16(bytes, kOrigNodeOffset, header.OrigNode);
  PutLe16(bytes, kCostOffset, header.Cost);
  PutLe16(bytes, kOrigNetOffset, header.OrigNet);
  PutLe16(bytes, kDestNetOffset, header.DestNet);
  PutLe32(bytes, kDateWrittenOffset, header.DateWritten);
  PutLe32(bytes, kDateArrivedOffset, header.DateArrived);
  PutLe16(bytes, kReplyToOffset, header.ReplyTo);
  PutLe16(bytes, kAttrOffset, header.Attr);
  PutLe16(bytes, kNextReplyOffset, header.NextReply);
}

}  // namespace qv
