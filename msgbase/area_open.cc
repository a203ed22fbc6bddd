/*
 * Turns a typed area path into a message-base object of the matching format and takes it through
 * opening, creating and closing. The open functions read the path twice, once to choose the class
 * and once for the bare path the object receives. The caller's AreaRef owns the object throughout.
 * The spelling is set before OpenArea or CreateArea, since file names are built during those
 * calls.
 */
#include "msgbase/area_open.h"

#include "msgbase/jam/jam_base.h"
#include "msgbase/msgdir/msg_dir_base.h"
#include "msgbase/squish/squish_base.h"

namespace qv {
namespace {

AreaType TypeOfLetter(unsigned char letter) {
  switch (letter) {
    case 'J':
    case 'j':
      return AreaType::kJam;
    case 'F':
    case 'f':
    case 'M':
    case 'm':
    case '*':
      return AreaType::kMsgDir;
    case 'S':
    case 's':
      return AreaType::kSquish;
    default:
      return AreaType::kInvalid;
  }
}

// The path the area's own operations receive.
ShortString<> BarePath(const ShortString<>& typed) {
  AreaType type = AreaType::kInvalid;
  ShortString<> bare;
  SplitAreaPath(typed, type, bare);
  return bare;
}

}  // namespace

void SplitAreaPath(const ShortString<>& typed, AreaType& type, ShortString<>& bare) {
  if (typed.empty()) {
    type = AreaType::kInvalid;
    bare.clear();
    return;
  }
  type = TypeOfLetter(typed[0]);
  // A lone letter is a valid type with an empty path: "J" gives kJam and "".
  bare = type == AreaType::kInvalid ? typed : ShortString<>(typed.view().substr(1));
}

bool NewMessageAreaObject(const ShortString<>& typed, AreaRef& area) {
  // An object the caller still held is destroyed first, even if the new path turns out to be
  // invalid.
  area.reset();
  AreaType type = AreaType::kInvalid;
  ShortString<> bare;
  SplitAreaPath(typed, type, bare);
  switch (type) {
    case AreaType::kMsgDir:
      area = std::make_unique<MsgDirBase>();
      return true;
    case AreaType::kSquish:
      area = std::make_unique<SquishBase>();
      return true;
    case AreaType::kJam:
      area = std::make_unique<JamBase>();
      return true;
      return false;
    case AreaType::kInvalid:
      return false;
  }
  return false;
}

bool OpenMessageArea(AreaRef& area, const ShortString<>& typed, const ShortString<>& spelling,
                     AreaUse use) {
  if (!NewMessageAreaObject(typed, area)) return false;
  // The spelling carries the type letter too and loses it the same way: "jMail" becomes "Mail".
  area->SetTypedSpelling(BarePath(spelling));
  area->SetAreaUse(use);
  const ShortString<> bare = BarePath(typed);
  if (area->OpenArea(bare)) return true;
  DisposeMessageArea(area);
  return false;
}

bool OpenOrCreateMessageArea(AreaRef& area, const ShortString<>& typed,
                             const ShortString<>& spelling) {
  if (!NewMessageAreaObject(typed, area)) return false;
  area->SetTypedSpelling(BarePath(spelling));
  const ShortString<> bare = BarePath(typed);
  if (area->OpenArea(bare)) return true;
  // A JAM area whose files are all empty counts as absent, so an interrupted creation is completed
  // below.
  if (area->AreaExists(bare)) return false;
  return area->CreateArea(bare);
}

bool CloseMessageArea(AreaRef& area) {
  if (!area) return false;
  area->CloseArea();
  // The result tells that an object was held, not how closing went.
  return DisposeMessageArea(area);
}

bool DisposeMessageArea(AreaRef& area) {
  // Noted before the reset, which leaves area null either way.
  const bool held = area != nullptr;
  area.reset();
  return held;
}

}  // namespace qv
