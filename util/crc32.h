#pragma once

#include <cstdint>

namespace qv {

// One step of the reflected CRC-32 (polynomial 0xEDB88320); callers choose the
// start value and the final inversion.
std::uint32_t Crc32Update(std::uint8_t byte, std::uint32_t crc);

}  // namespace qv
