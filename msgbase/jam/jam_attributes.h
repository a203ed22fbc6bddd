#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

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
namespace jam_attribute_detail {
// The JAM bit of each mask of the table above, by the position of the
// mask's one bit.
inline constexpr std::array<std::uint32_t, 16> kBitsByPosition = {
    0x00000004, 0x00000100, 0x00000008, 0x00000010, 0x00002000, 0x00000002, 0x00040000, 0x00000020,
    0x00000001, 0x00000080, 0x00001000, 0x00010000, 0,          0x00020000, 0,          0,
};
}  // namespace jam_attribute_detail

// The JAM bit of the attribute mask (only its low 16 bits count); 0 for a
// mask that has none. Every mask of the table is one bit, so any other
// value has none. Inline: a copy asks it for every attribute.
inline std::uint32_t JamAttributeBit(std::int32_t mask) {
  const auto low = static_cast<std::uint16_t>(mask & 0xFFFF);
  if (low == 0 || (low & (low - 1)) != 0) return 0;
  return jam_attribute_detail::kBitsByPosition[static_cast<std::size_t>(std::countr_zero(low))];
}

// The names of the FLAGS kludge line ("\x01FLAGS DIR KFS") that stand for
// JAM bits. The routing bits of the lower part have no attribute mask: the
// other formats carry them only as names in that line, so a JAM message
// shows them there and takes them back from there.
//
//   NAME  JAM BIT     MASK    MEANING
//   PVT   0x00000004  0x0001  private
//   CRA   0x00000100  0x0002  crash
//   RCV   0x00000008  0x0004  received
//   SNT   0x00000010  0x0008  sent
//   FIL   0x00002000  0x0010  file attached
//   K/S   0x00000020  0x0080  kill when sent
//   HLD   0x00000080  0x0200  hold
//   FRQ   0x00001000  0x0400  file request
//   RRQ   0x00010000  0x0800  return receipt requested
//   CFM   0x00020000  0x2000  confirmation (audit) requested; see JamNamedBits
//   A/S   0x00000040  -       archive when sent
//   IMM   0x00000200  -       immediate
//   DIR   0x00000400  -       direct
//   ZON   0x00000800  -       through the (zone) gate
//   TFS   0x00004000  -       truncate the file when sent
//   KFS   0x00008000  -       kill the file when sent
//   LOK   0x40000000  -       locked
//
// The JAM bits the names without a mask stand for.
std::uint32_t JamFlagsOnlyBits();

// The JAM bits a message shows as FLAGS names when it is opened and takes
// from those names when it is written: JamFlagsOnlyBits and the
// confirmation request. CFM is how the other formats carry a confirmation
// request (their header has no bit for it), and JAM's one bit for it is
// also where the audit request lives: so CFM always sets that bit, and the
// bit always shows as CFM, whichever of the two set it. A request for
// confirmation of arrival is thus never lost between formats; what JAM
// cannot keep is which of the two words asked for it.
std::uint32_t JamNamedBits();

// names (the words after "FLAGS" in such a line) with the name of every
// bit of attribute among JamNamedBits that it does not hold yet appended,
// each after one blank, in table order.
std::string AddJamFlagsNames(std::string_view names, std::uint32_t attribute);

// names without the words of the table above (letter case ignored) that
// the header's bits say: those of JamNamedBits, whose bits are ORed into
// bits, and those of another attribute with a mask whose bit attribute
// already has. A name of such an attribute that attribute lacks stays in
// the line: that bit is set through SetAttr only, so that a copy that
// clears one (UNSENT) is not undone by its name, and the name is not lost.
// The words left keep their order, one blank between them; names comes
// back unchanged when no word was taken.
std::string TakeJamFlagsNames(std::string_view names, std::uint32_t attribute, std::uint32_t& bits);

// Message-type bits, set from the mail kind of the area when a message is
// written, and the bit of a deleted message.
inline constexpr std::uint32_t kJamTypeLocal = 0x00800000;
inline constexpr std::uint32_t kJamTypeEcho = 0x01000000;
inline constexpr std::uint32_t kJamTypeNet = 0x02000000;
inline constexpr std::uint32_t kJamDeleted = 0x80000000;

}  // namespace qv
