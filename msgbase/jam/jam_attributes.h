#pragma once

#include <cstdint>

namespace qv {

// Where a JAM message keeps the attributes of the message-base interface:
// its own bits in the header's attribute word.
//
//   ATTRIBUTE  JAM BIT
//      0x0001  0x00000004  private
//      0x0002  0x00000100  crash
//      0x0004  0x00000008  received
//      0x0008  0x00000010  sent
//      0x0010  0x00002000  file attached
//      0x0020  0x00000002  in transit
//      0x0040  0x00040000  orphan
//      0x0080  0x00000020  kill when sent
//      0x0100  0x00000001  local
//      0x0200  0x00000080  hold
//      0x0400  0x00001000  file request
//      0x0800  0x00010000  return receipt requested
//      0x2000  0x00020000  audit request
//
// 0x1000, 0x4000 and 0x8000 have no JAM bit.
// The JAM bit of the attribute mask (only its low 16 bits count); 0 for a
// mask that has none.
std::uint32_t JamAttributeBit(std::int32_t mask);

// Message-type bits, set from the mail kind of the area when a message is
// written, and the bit of a deleted message.
inline constexpr std::uint32_t kJamTypeLocal = 0x00800000;
inline constexpr std::uint32_t kJamTypeEcho = 0x01000000;
inline constexpr std::uint32_t kJamTypeNet = 0x02000000;
inline constexpr std::uint32_t kJamDeleted = 0x80000000;

}  // namespace qv
