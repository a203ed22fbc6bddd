/*
 * Judges a typed area name and opens the area it stands for to inspect it. The first character is
 * the format letter and the rest is the path, so the name needs that letter before OpenToRead cuts
 * it off for the existence probe.
 */
#include "app/area/area_name.h"

#include "util/strings.h"

namespace qv::area {

std::string AreaName::Problem() const {
  // The length is tested before a ShortString is built from the name, as that type holds no more
  // than kCapacity characters.
  if (typed_.size() > ShortString<>::kCapacity) return typed_.substr(0, 40) + "...: path longer than 255 characters";
  AreaType type = AreaType::kInvalid;
  ShortString<> bare;
  SplitAreaPath(ShortString<>(typed_), type, bare);
  if (type == AreaType::kInvalid || bare.empty()) {
    return typed_ + ": not an area (a letter M, F or * for *.MSG, S for Squish, J for JAM, then the path)";
  }
  return {};
}

ShortString<> AreaName::Upper() const { return UpperCase(ShortString<>(typed_)); }

bool AreaName::OpenToRead(AreaRef& area, std::string& why) const {
  if (OpenMessageArea(area, Upper(), Spelling(), AreaUse::kInspect)) return true;
  // Files that are there but do not open are told apart from no area.
  AreaRef probe;
  bool exists = false;
  if (NewMessageAreaObject(Upper(), probe)) {
    probe->SetTypedSpelling(ShortString<>(Spelling().view().substr(1)));
    exists = probe->AreaExists(ShortString<>(Upper().view().substr(1)));
  }
  why = typed_ + (exists ? ": the area does not open (damaged or unreadable)" : ": no such area");
  return false;
}

}  // namespace qv::area
