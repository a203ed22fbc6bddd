#include "msgbase/squish/squish_records.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "util/little_endian.h"

namespace qv {
namespace {

// Fixed settings every new area gets.
constexpr std::uint32_t kDefaultMaxMsgs = 65535;
constexpr std::uint16_t kDefaultKeepDays = 32767;

// The bytes of a text field up to its first NUL, never past the field.
std::string_view FieldText(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t size) {
  const auto field = bytes.subspan(offset, size);
  const void* nul = std::memchr(field.data(), 0, field.size());
  const std::size_t length =
      nul != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - field.data()) : field.size();
  return std::string_view(reinterpret_cast<const char*>(field.data()), length);
}

// Stores text NUL-terminated and zero-fills the rest of the field.
void PutFieldText(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t size, std::string_view text) {
  const auto field = bytes.subspan(offset, size);
  // Clearing first supplies the NUL and removes whatever the buffer held before, so equal headers
  // encode to equal bytes.
  std::fill(field.begin(), field.end(), std::uint8_t{0});
  // The last byte is never copied over: a 36-byte field takes at most 35 characters. size must be
  // at least 1, or size - 1 wraps around.
  std::memcpy(field.data(), text.data(), std::min(text.size(), size - 1));
}

// Assigns in place, so that a record decoded again and again into the same
// fields reuses their storage.
template <std::size_t Capacity>
void SetFieldText(ShortString<Capacity>& field, std::span<const std::uint8_t> bytes, std::size_t offset,
                  std::size_t size) {
  field.clear();
  field.Append(FieldText(bytes, offset, size));
}

// Reads zone, net, node and point as consecutive 16-bit numbers: for the origin at 148 they sit at
// 148, 150, 152 and 154.
void GetAddress(std::span<const std::uint8_t> bytes, std::size_t offset, std::array<std::uint16_t, 4>& parts) {
  for (std::size_t i = 0; i < parts.size(); ++i) parts[i] = GetLe16(bytes, offset + 2 * i);
}

void PutAddress(std::span<std::uint8_t> bytes, std::size_t offset, const std::array<std::uint16_t, 4>& parts) {
  for (std::size_t i = 0; i < parts.size(); ++i) PutLe16(bytes, offset + 2 * i, parts[i]);
}

}  // namespace

// Fields not set here keep the zeros of the struct's initializers: no messages, and no frames in
// either list.
SquishBaseHeader NewSquishBaseHeader(const ShortString<>& name) {
  SquishBaseHeader header;
  header.Length = static_cast<std::uint16_t>(sq_base::kSize);
  header.NextNumber = 1;
  // With at most 79 characters copied into the zeroed 80-byte array, the last byte stays NUL.
  const ShortString<sq_base::kNameSize - 1> cut(name);
  std::memcpy(header.Name.data(), cut.view().data(), cut.size());
  header.EndOfData = static_cast<std::uint32_t>(sq_base::kSize);
  header.MaxMsgs = kDefaultMaxMsgs;
  header.KeepDays = kDefaultKeepDays;
  header.MsgHeaderSize = static_cast<std::uint16_t>(sq_msg::kSize);
  return header;
}

bool DecodeSquishBaseHeader(std::span<const std::uint8_t> bytes, SquishBaseHeader& header) {
  using namespace sq_base;
  if (bytes.size() < kSize) return false;
  header.Length = GetLe16(bytes, kLengthOffset);
  header.Reserved = GetLe16(bytes, kReservedOffset);
  header.Count = GetLe32(bytes, kCountOffset);
  header.High = GetLe32(bytes, kHighOffset);
  header.Skip = GetLe32(bytes, kSkipOffset);
  header.HighWater = GetLe32(bytes, kHighWaterOffset);
  header.NextNumber = GetLe32(bytes, kNextNumberOffset);
  // All 80 bytes are taken, those behind the NUL too, so decoding and encoding again reproduces
  // the name field exactly.
  std::copy_n(bytes.begin() + kNameOffset, kNameSize, header.Name.begin());
  header.FirstFrame = GetLe32(bytes, kFirstFrameOffset);
  header.LastFrame = GetLe32(bytes, kLastFrameOffset);
  header.FirstFree = GetLe32(bytes, kFirstFreeOffset);
  header.LastFree = GetLe32(bytes, kLastFreeOffset);
  header.EndOfData = GetLe32(bytes, kEndOfDataOffset);
  header.MaxMsgs = GetLe32(bytes, kMaxMsgsOffset);
  header.KeepDays = GetLe16(bytes, kKeepDaysOffset);
  header.MsgHeaderSize = GetLe16(bytes, kHeaderSizeOffset);
  // Carried along uninterpreted, so that rewriting a decoded header keeps its reserved bytes.
  std::copy_n(bytes.begin() + kTailOffset, kTailSize, header.Tail.begin());
  return true;
}

void EncodeSquishBaseHeader(const SquishBaseHeader& header, std::span<std::uint8_t, sq_base::kSize> bytes) {
  using namespace sq_base;
  PutLe16(bytes, kLengthOffset, header.Length);
  PutLe16(bytes, kReservedOffset, header.Reserved);
  PutLe32(bytes, kCountOffset, header.Count);
  PutLe32(bytes, kHighOffset, header.High);
  PutLe32(bytes, kSkipOffset, header.Skip);
  PutLe32(bytes, kHighWaterOffset, header.HighWater);
  PutLe32(bytes, kNextNumberOffset, header.NextNumber);
  std::copy(header.Name.begin(), header.Name.end(), bytes.begin() + kNameOffset);
  PutLe32(bytes, kFirstFrameOffset, header.FirstFrame);
  PutLe32(bytes, kLastFrameOffset, header.LastFrame);
  PutLe32(bytes, kFirstFreeOffset, header.FirstFree);
  PutLe32(bytes, kLastFreeOffset, header.LastFree);
  PutLe32(bytes, kEndOfDataOffset, header.EndOfData);
  PutLe32(bytes, kMaxMsgsOffset, header.MaxMsgs);
  PutLe16(bytes, kKeepDaysOffset, header.KeepDays);
  PutLe16(bytes, kHeaderSizeOffset, header.MsgHeaderSize);
  std::copy(header.Tail.begin(), header.Tail.end(), bytes.begin() + kTailOffset);
}

bool DecodeSquishFrameHeader(std::span<const std::uint8_t> bytes, SquishFrameHeader& frame) {
  using namespace sq_frame;
  if (bytes.size() < kSize) return false;
  frame.Id = GetLe32(bytes, kIdOffset);
  frame.Next = GetLe32(bytes, kNextOffset);
  frame.Prev = GetLe32(bytes, kPrevOffset);
  // The cast keeps the bits: a stored 0xFFFFFFFF becomes -1. Lengths can thus arrive negative and
  // need a range check before they are used as sizes.
  frame.FrameLength = static_cast<std::int32_t>(GetLe32(bytes, kFrameLengthOffset));
  frame.MsgLength = static_cast<std::int32_t>(GetLe32(bytes, kMsgLengthOffset));
  frame.ControlLength = static_cast<std::int32_t>(GetLe32(bytes, kControlLengthOffset));
  frame.Type = GetLe16(bytes, kTypeOffset);
  frame.Reserved = GetLe16(bytes, kReservedOffset);
  return true;
}

void EncodeSquishFrameHeader(const SquishFrameHeader& frame, std::span<std::uint8_t, sq_frame::kSize> bytes) {
  using namespace sq_frame;
  PutLe32(bytes, kIdOffset, frame.Id);
  PutLe32(bytes, kNextOffset, frame.Next);
  PutLe32(bytes, kPrevOffset, frame.Prev);
  PutLe32(bytes, kFrameLengthOffset, static_cast<std::uint32_t>(frame.FrameLength));
  PutLe32(bytes, kMsgLengthOffset, static_cast<std::uint32_t>(frame.MsgLength));
  PutLe32(bytes, kControlLengthOffset, static_cast<std::uint32_t>(frame.ControlLength));
  PutLe16(bytes, kTypeOffset, frame.Type);
  PutLe16(bytes, kReservedOffset, frame.Reserved);
}

bool DecodeSquishMsgHeader(std::span<const std::uint8_t> bytes, SquishMsgHeader& header) {
  using namespace sq_msg;
  if (bytes.size() < kSize) return false;
  header.Attr = GetLe32(bytes, kAttrOffset);
  SetFieldText(header.From, bytes, kFromOffset, kFromSize);
  SetFieldText(header.To, bytes, kToOffset, kToSize);
  SetFieldText(header.Subject, bytes, kSubjectOffset, kSubjectSize);
  GetAddress(bytes, kOrigOffset, header.Orig);
  GetAddress(bytes, kDestOffset, header.Dest);
  header.DateWritten = GetLe32(bytes, kDateWrittenOffset);
  header.DateArrived = GetLe32(bytes, kDateArrivedOffset);
  header.UtcOffset = GetLe16(bytes, kUtcOffsetOffset);
  header.ReplyTo = GetLe32(bytes, kReplyToOffset);
  for (std::size_t i = 0; i < kReplyCount; ++i) header.Replies[i] = GetLe32(bytes, kRepliesOffset + 4 * i);
  header.Number = GetLe32(bytes, kNumberOffset);
  SetFieldText(header.DateText, bytes, kDateTextOffset, kDateTextSize);
  return true;
}

bool DecodeSquishMsgIdentity(std::span<const std::uint8_t> bytes, SquishMsgIdentity& identity) {
  using namespace sq_msg;
  if (bytes.size() < kSize) return false;
  identity.Attr = GetLe32(bytes, kAttrOffset);
  identity.Number = GetLe32(bytes, kNumberOffset);
  return true;
}

void EncodeSquishMsgHeader(const SquishMsgHeader& header, std::span<std::uint8_t, sq_msg::kSize> bytes) {
  using namespace sq_msg;
  PutLe32(bytes, kAttrOffset, header.Attr);
  PutFieldText(bytes, kFromOffset, kFromSize, header.From.view());
  PutFieldText(bytes, kToOffset, kToSize, header.To.view());
  PutFieldText(bytes, kSubjectOffset, kSubjectSize, header.Subject.view());
  PutAddress(bytes, kOrigOffset, header.Orig);
  PutAddress(bytes, kDestOffset, header.Dest);
  PutLe32(bytes, kDateWrittenOffset, header.DateWritten);
  PutLe32(bytes, kDateArrivedOffset, header.DateArrived);
  PutLe16(bytes, kUtcOffsetOffset, header.UtcOffset);
  PutLe32(bytes, kReplyToOffset, header.ReplyTo);
  for (std::size_t i = 0; i < kReplyCount; ++i) PutLe32(bytes, kRepliesOffset + 4 * i, header.Replies[i]);
  PutLe32(bytes, kNumberOffset, header.Number);
  PutFieldText(bytes, kDateTextOffset, kDateTextSize, header.DateText.view());
}

// Only the first 12 bytes are read, so for a later index entry the caller passes a span that
// starts at it, such as byte 24 for the third.
bool DecodeSquishIndexEntry(std::span<const std::uint8_t> bytes, SquishIndexEntry& entry) {
  using namespace sq_index;
  if (bytes.size() < kSize) return false;
  entry.FrameOffset = GetLe32(bytes, kFrameOffset);
  entry.Number = GetLe32(bytes, kNumberOffset);
  entry.Hash = GetLe32(bytes, kHashOffset);
  return true;
}

// Stores the hash as given: code that changes a message's to name must recompute it with
// SquishHash.
void EncodeSquishIndexEntry(const SquishIndexEntry& entry, std::span<std::uint8_t, sq_index::kSize> bytes) {
  using namespace sq_index;
  PutLe32(bytes, kFrameOffset, entry.FrameOffset);
  PutLe32(bytes, kNumberOffset, entry.Number);
  PutLe32(bytes, kHashOffset, entry.Hash);
}

}  // namespace qv
