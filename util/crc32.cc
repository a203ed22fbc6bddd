/*
 * Advances a CRC-32 by one byte per call, using a 256-entry table built at compile time.
 */
#include "util/crc32.h"

#include <array>

namespace qv {

namespace {

constexpr std::array<std::uint32_t, 256> MakeCrc32Table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kCrc32Table = MakeCrc32Table();
static_assert(kCrc32Table[1] == 0x77073096u);

}  // namespace

std::uint32_t Crc32Update(std::uint8_t byte, std::uint32_t crc) {
  // The low byte of crc, mixed with the input, picks the entry; the other 24 bits move down.
  return kCrc32Table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

}  // namespace qv
