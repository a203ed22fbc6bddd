#include "msgbase/squish/squish_fields.h"

#include <array>
#include <bit>
#include <utility>

#include "msgbase/message_base.h"
#include "util/paths.h"

namespace qv {
namespace {

constexpr std::array<std::pair<std::int32_t, std::uint32_t>, 16> kAttributeBits = {{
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

std::uint32_t SwapHalves(std::uint32_t value) { return (value << 16) | (value >> 16); }

}  // namespace

bool FindSquishAttribute(std::int32_t mask, std::uint32_t& bit) {
  // The table lists one attribute per bit in order, so a mask with one bit
  // set is its own place in it.
  const auto value = static_cast<std::uint32_t>(mask);
  if (value == 0 || (value & (value - 1)) != 0 || value >= (1u << kAttributeBits.size())) return false;
  bit = kAttributeBits[static_cast<std::size_t>(std::countr_zero(value))].second;
  return true;
}

std::uint32_t SquishHash(std::string_view name) {
  std::uint32_t h = 0;
  for (const char c : name) {
    h = (h << 4) + LowerCaseAscii(static_cast<unsigned char>(c));
    const std::uint32_t g = h & 0xF0000000u;
    if (g != 0) h = h | (g >> 24) | g;
  }
  return h & 0x7FFFFFFFu;
}

std::uint32_t DateTimeToSquishStamp(const DateTimeRec& when) { return SwapHalves(DateTimeToDosStamp(when)); }

void SquishStampToDateTime(std::uint32_t stamp, DateTimeRec& when) { DosStampToDateTime(SwapHalves(stamp), when); }

}  // namespace qv
