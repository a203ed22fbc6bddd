/*
 * Translates an attribute mask of the message-base interface to its JAM header bit by searching a
 * fixed table.
 */
#include "msgbase/jam/jam_attributes.h"

#include <array>
#include <utility>

namespace qv {
namespace {

constexpr std::array<std::pair<std::uint16_t, std::uint32_t>, 13> kJamBits = {{
    {0x0001, 0x00000004},
    {0x0002, 0x00000100},
    {0x0004, 0x00000008},
    {0x0008, 0x00000010},
    {0x0010, 0x00002000},
    {0x0020, 0x00000002},
    {0x0040, 0x00040000},
    {0x0080, 0x00000020},
    {0x0100, 0x00000001},
    {0x0200, 0x00000080},
    {0x0400, 0x00001000},
    {0x0800, 0x00010000},
    {0x2000, 0x00020000},
}};

}  // namespace

std::uint32_t JamAttributeBit(std::int32_t mask) {
  const auto low = static_cast<std::uint16_t>(mask & 0xFFFF);
  // The whole low word must equal one entry: 0x10001 is cut to 0x0001 and matches, 0x0003 combines
  // two and gives 0.
  for (const auto& [interface_mask, jam_bit] : kJamBits) {
    if (interface_mask == low) return jam_bit;
  }
  return 0;
}

}  // namespace qv
