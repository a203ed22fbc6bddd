#pragma once

#include <cstdint>
#include <string_view>

#include "util/short_string.h"

namespace qv {

// zone:net/node.point, each a signed 16-bit number.
struct FtnAddress {
  std::int16_t Zone = 0;
  std::int16_t Net = 0;
  std::int16_t Node = 0;
  std::int16_t Point = 0;
};

void ClearAddress(FtnAddress& addr);
bool AddressIsEmpty(const FtnAddress& addr);
// -1, 0 or 1, comparing zone, net, node, point in that order.
std::int32_t CompareAddress(const FtnAddress& a, const FtnAddress& b);
ShortString<> FormatAddress3D(const FtnAddress& addr);
ShortString<> FormatAddress4D(const FtnAddress& addr);
// 3D when the point is 0, else 4D.
ShortString<> FormatAddress(const FtnAddress& addr);
// Sets the fields the text names and leaves the others; false (addr
// untouched) when the text does not have the characters of an address.
bool ParseAddress(const ShortString<>& text, FtnAddress& addr);
// The same on a view of the text.
bool ParseAddressText(std::string_view text, FtnAddress& addr);

}  // namespace qv
