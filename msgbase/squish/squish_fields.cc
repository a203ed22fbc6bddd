#include "msgbase/squish/squish_fields.h"

#include "util/paths.h"

namespace qv {
namespace {

// Its own inverse, so one helper serves both directions: 0x12345678 becomes 0x56781234 and back.
std::uint32_t SwapHalves(std::uint32_t value) { return (value << 16) | (value >> 16); }

}  // namespace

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
