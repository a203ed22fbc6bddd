#pragma once

#include <cstdint>
#include <memory>

#include "msgbase/message_base.h"
#include "util/short_string.h"

namespace qv {

// The format an area path names by its first character.
enum class AreaType : std::uint8_t {
  kJam = 0,     // "J", "j"
  kMsgDir = 1,  // "F", "f", "M", "m", "*"
  kSquish = 2,  // "S", "s"
  kInvalid = 3, // anything else, or an empty path
};

// The area reference a caller owns: an area object or none (null).
using AreaRef = std::unique_ptr<MessageBase>;

// The type selected by the first character of typed, and the bare path its
// format receives: typed without that character, or typed unchanged for an
// invalid type. The first character is always taken as the type letter, so
// "MAIL" is a *.MSG area with the path "AIL".
void SplitAreaPath(const ShortString<>& typed, AreaType& type, ShortString<>& bare);

// Makes a new, closed area object of the typed path's format. False, with
// area none, for an empty path or an invalid type.
[[nodiscard]] bool NewMessageAreaObject(const ShortString<>& typed, AreaRef& area);

// Makes the object and opens the existing area. False, with area none, when
// either fails. spelling is the path as the configuration spelled it (typed
// is its upper-cased twin); names the area creates take that spelling. An
// empty spelling leaves names as typed gives them. use tells the area what
// it is opened for (an area that another run scans does not open).
[[nodiscard]] bool OpenMessageArea(AreaRef& area, const ShortString<>& typed,
                                   const ShortString<>& spelling = {},
                                   AreaUse use = AreaUse::kDeliver);

// As OpenMessageArea, but creates an area that is not there (and leaves it
// open). An area whose files exist but do not open is never created anew:
// that answers false, and so does a failed creation; in both cases the
// object stays in area for the caller to dispose of.
[[nodiscard]] bool OpenOrCreateMessageArea(AreaRef& area, const ShortString<>& typed,
                                           const ShortString<>& spelling = {});

// Closes the area and disposes of the object; false when area was none.
bool CloseMessageArea(AreaRef& area);

// Destroys the object (which closes an open message and the area); area
// becomes none. False when it already was.
bool DisposeMessageArea(AreaRef& area);

}  // namespace qv
