/*
 * Maps a one-bit attribute mask to its header bit and FLAGS name by using the mask's bit number as
 * an index into a constant table.
 */
#include "msgbase/msgdir/msg_attributes.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace qv {
namespace {

struct Entry {
  std::int32_t mask;
  MsgAttribute place;
};

// From mask 0x0400 on, the header bit is twice the mask, so one can't stand in for the other.
constexpr std::array<Entry, 15> kAttributes = {{
    {0x0001, {0x0001, "PVT"}},
    {0x0002, {0x0002, "CRA"}},
    {0x0004, {0x0004, "RCV"}},
    {0x0008, {0x0008, "SNT"}},
    {0x0010, {0x0010, "FIL"}},
    {0x0020, {0x0020, ""}},
    {0x0040, {0x0040, ""}},
    {0x0080, {0x0080, "K/S"}},
    {0x0100, {0x0100, ""}},
    {0x0200, {0x0200, "HLD"}},
    {0x0400, {0x0800, "FRQ"}},
    {0x0800, {0x1000, "RRQ"}},
    {0x1000, {0x2000, ""}},
    {0x2000, {0x4000, ""}},
    {0x4000, {0x8000, ""}},
}};

constexpr bool InBitOrder() {
  for (std::size_t i = 0; i < kAttributes.size(); ++i) {
    if (kAttributes[i].mask != std::int32_t{1} << i) return false;
  }
  return true;
}
// The lookup never compares the stored mask, so a misplaced row must stop the build here.
static_assert(InBitOrder());

}  // namespace

bool FindMsgAttribute(std::int32_t mask, MsgAttribute& attribute) {
  // The entries stand in the order of their one-bit masks: a mask's bit
  // number is its place in the table.
  const auto bits = static_cast<std::uint32_t>(mask);
  // Clearing the lowest set bit leaves 0 only for a single bit: 0x0006 leaves 0x0004 and is
  // refused.
  if (mask <= 0 || (bits & (bits - 1)) != 0) return false;
  const auto place = static_cast<std::size_t>(std::countr_zero(bits));
  // 0x8000 gives place 15, one past the last row; the caller's attribute stays untouched.
  if (place >= kAttributes.size()) return false;
  attribute = kAttributes[place].place;
  return true;
}

}  // namespace qv
