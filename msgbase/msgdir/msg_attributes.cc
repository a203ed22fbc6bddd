/*
 * Translates a single attribute mask into its header bit and FLAGS name by searching a constant
 * table for an exact match.
 */
#include "msgbase/msgdir/msg_attributes.h"

#include <array>

namespace qv {
namespace {

struct Entry {
  std::int32_t mask;
  MsgAttribute place;
};

// From 0x0400 on, the header bit is the mask shifted left by one.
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

}  // namespace

bool FindMsgAttribute(std::int32_t mask, MsgAttribute& attribute) {
  for (const Entry& entry : kAttributes) {
    if (entry.mask == mask) {
      attribute = entry.place;
      return true;
    }
  }
  // The caller's attribute is left untouched here.
  return false;
}

}  // namespace qv
