#include "app/destination_areas.h"

namespace qv {

MessageBase* DestinationAreas::Get(const ShortString<>& typed_path, const ShortString<>& spelling) {
  for (auto& [path, area] : open_) {
    if (path == typed_path) return area.get();
  }
  AreaRef area;
  if (!OpenOrCreateMessageArea(area, typed_path, spelling)) {
    DisposeMessageArea(area);
    return nullptr;
  }
  open_.emplace_back(typed_path, std::move(area));
  return open_.back().second.get();
}

void DestinationAreas::CloseAll() {
  for (auto& entry : open_) CloseMessageArea(entry.second);
  open_.clear();
}

}  // namespace qv
