#include "util/dir_search.h"

#include <algorithm>

namespace qv {

bool DirSearch::FindFirst(std::string_view pattern, std::int32_t attributes) {
  const bool found = search_.FindFirst(pattern, static_cast<std::uint16_t>(attributes & 0xFFFF), entry_);
  CopyEntry();
  return found;
}

bool DirSearch::FindNext() {
  const bool found = search_.FindNext(entry_);
  CopyEntry();
  return found;
}

void DirSearch::FindClose() { search_.Close(); }

void DirSearch::CopyEntry() {
  Name = ShortString<>(entry_.name);
  Attr = entry_.attributes;
  Time = static_cast<std::int32_t>(entry_.dos_time);
  // Sizes beyond 32 bits are shown as the largest one, never as negative.
  Size = static_cast<std::int32_t>(std::clamp<std::int64_t>(entry_.size, 0, INT32_MAX));
}

}  // namespace qv
