#pragma once

#include <array>
#include <cstdint>

namespace qv {

namespace crc32_detail {

constexpr std::array<std::uint32_t, 256> MakeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

inline constexpr std::array<std::uint32_t, 256> kTable = MakeTable();
static_assert(kTable[1] == 0x77073096u);

}  // namespace crc32_detail

// One step of the reflected CRC-32 (polynomial 0xEDB88320); callers choose the
// start value and the final inversion. Inline: callers run it once per byte
// of whole message texts.
inline std::uint32_t Crc32Update(std::uint8_t byte, std::uint32_t crc) {
  return crc32_detail::kTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

}  // namespace qv
