#pragma once

#include "util/ftn_address.h"
#include "util/short_string.h"

namespace qv {

// A wildcard pattern per address component, for the decimal text of that
// component. A component no rule text set stays empty, and an empty
// component never matches a number.
struct AddressPattern {
  ShortString<5> Zone;
  ShortString<5> Net;
  ShortString<5> Node;
  ShortString<5> Point;
};

// Whether text matches pattern: "*" stands for any run of characters, the
// empty one included, "?" for exactly one character, anything else for
// itself (case-sensitive). Time is bounded by the product of the lengths.
[[nodiscard]] bool WildMatch(const ShortString<>& text, const ShortString<>& pattern);

// Fills the components that the text gives (zone:net/node.point, net/node,
// node.point or .point, with "*" and "?" allowed; a leading "/" and anything
// from "@" on are dropped) and leaves the others. False for an empty text or
// one with other characters.
[[nodiscard]] bool ParseAddressPattern(const ShortString<>& text, AddressPattern& pattern);

// True when every component of addr, as decimal text, matches its pattern.
[[nodiscard]] bool MatchAddressPattern(const FtnAddress& addr, const AddressPattern& pattern);

}  // namespace qv
