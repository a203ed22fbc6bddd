#pragma once

#include <cstdint>
#include <string_view>

namespace qv {

// Where a *.MSG message keeps one message attribute: its bit in the header's
// attribute word and, for nine of the fifteen, its name in the FLAGS line.
//
//   ATTRIBUTE  HEADER BIT  FLAGS NAME
//      0x0001      0x0001  PVT    private
//      0x0002      0x0002  CRA    crash
//      0x0004      0x0004  RCV    received
//      0x0008      0x0008  SNT    sent
//      0x0010      0x0010  FIL    file attached
//      0x0020      0x0020  -      in transit
//      0x0040      0x0040  -      orphan
//      0x0080      0x0080  K/S    kill when sent
//      0x0100      0x0100  -      local
//      0x0200      0x0200  HLD    hold
//      0x0400      0x0800  FRQ    file request
//      0x0800      0x1000  RRQ    return-receipt request
//      0x1000      0x2000  -      is return receipt
//      0x2000      0x4000  -      audit request
//      0x4000      0x8000  -      file-update request
//
// Header bit 0x0400 belongs to no attribute and is never set or tested.
struct MsgAttribute {
  std::uint16_t HeaderBit = 0;
  std::string_view FlagsName;  // empty when the attribute has none
};

// The place of one attribute mask; false for a mask that is not one of the
// fifteen (0x8000, several bits, no bit).
[[nodiscard]] bool FindMsgAttribute(std::int32_t mask, MsgAttribute& attribute);

}  // namespace qv
