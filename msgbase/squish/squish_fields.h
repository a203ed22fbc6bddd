#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>
#include <utility>

#include "msgbase/message_base.h"
#include "util/date_time.h"
#include "util/short_string.h"

namespace qv {

// Where a Squish message header keeps the message attributes.
//
//   ATTRIBUTE  SQUISH BIT
//      0x0001      0x0001  private
//      0x0002      0x0002  crash
//      0x0004      0x0004  received
//      0x0008      0x0008  sent
//      0x0010      0x0010  file attached
//      0x0020      0x0020  in transit
//      0x0040      0x0040  orphan
//      0x0080      0x0080  kill when sent
//      0x0100      0x0100  local
//      0x0200      0x0200  hold
//      0x0400      0x0800  file request
//      0x0800      0x1000  return-receipt request
//      0x1000      0x2000  is a return receipt
//      0x2000      0x4000  audit request
//      0x4000      0x8000  file-update request
//      0x8000     0x10000  kept by Squish areas only
//
// From 0x0400 on a bit is the attribute shifted one place left, as in the
// Squish format's own attribute word, which has a bit for every one of
// them. Bits outside the table are kept as read. Found in one step, as a
// copy asks for every attribute of every message.
namespace squish_detail {
inline constexpr std::array<std::pair<std::int32_t, std::uint32_t>, 16> kAttributeBits = {{
    {kAttrPrivate, 0x0001},
    {kAttrCrash, 0x0002},
    {kAttrReceived, 0x0004},
    {kAttrSent, 0x0008},
    {kAttrFileAttached, 0x0010},
    {kAttrInTransit, 0x0020},
    {kAttrOrphan, 0x0040},
    {kAttrKillSent, 0x0080},
    {kAttrLocal, 0x0100},
    {kAttrHold, 0x0200},
    {kAttrFileRequest, 0x0800},
    {kAttrReturnReceiptRequest, 0x1000},
    {kAttrIsReturnReceipt, 0x2000},
    {kAttrAuditRequest, 0x4000},
    {kAttrFileUpdateRequest, 0x8000},
    {kAttrSquishOnly, 0x10000},
}};

constexpr bool InBitOrder() {
  for (std::size_t i = 0; i < kAttributeBits.size(); ++i) {
    if (kAttributeBits[i].first != (std::int32_t{1} << i)) return false;
  }
  return true;
}
static_assert(InBitOrder(), "the attribute of place i is the bit 1 << i");

}  // namespace squish_detail

[[nodiscard]] inline bool FindSquishAttribute(std::int32_t mask, std::uint32_t& bit) {
  // The table lists one attribute per bit in order, so a mask with one bit
  // set is its own place in it.
  const auto value = static_cast<std::uint32_t>(mask);
  if (value == 0 || (value & (value - 1)) != 0 || value >= (1u << squish_detail::kAttributeBits.size())) return false;
  bit = squish_detail::kAttributeBits[static_cast<std::size_t>(std::countr_zero(value))].second;
  return true;
}

// Set in every new message: the unique number at header offset 214 is there.
inline constexpr std::uint32_t kSquishNumberPresent = 0x20000;

// Hash of a to name in the index: letters lowered, 4 bits a character,
// the top nibble folded back in, 31 bits kept.
std::uint32_t SquishHash(std::string_view name);

// A stored date stamp is a DOS stamp with its halves exchanged: the date
// word first on disk. Odd seconds are lost; hundredths are left alone.
std::uint32_t DateTimeToSquishStamp(const DateTimeRec& when);
void SquishStampToDateTime(std::uint32_t stamp, DateTimeRec& when);

}  // namespace qv
