#include "app/destination_areas.h"

#include "platform/path.h"

namespace qv {

std::string DestinationAreas::Key(const ShortString<>& typed_path) {
  AreaType type = AreaType::kInvalid;
  ShortString<> bare;
  SplitAreaPath(typed_path, type, bare);
  // Squish and JAM name their files by the path without a final ".", so
  // "dest" and "dest." are one area.
  if ((type == AreaType::kSquish || type == AreaType::kJam) && bare.size() > 1 && bare[bare.size() - 1] == '.') {
    bare = bare.Head(bare.size() - 1);
  }
  // The full path already carries every existing component's spelling on
  // disk, with links replaced by their targets.
  std::string full;
  if (type == AreaType::kInvalid || platform::FullPath(bare.view(), full) != 0) return typed_path.str();
  return std::string(1, static_cast<char>('0' + static_cast<int>(type))) + full;
}

MessageBase* DestinationAreas::Get(const ShortString<>& typed_path, const ShortString<>& spelling) {
  // A path seen before names the area it named then: the scan does not
  // resolve it again for every message it copies.
  for (const auto& [typed, index] : typed_) {
    if (typed == typed_path.view()) return open_[index].second.get();
  }
  const std::string key = Key(typed_path);
  for (std::size_t i = 0; i < open_.size(); ++i) {
    if (open_[i].first == key) {
      typed_.emplace_back(typed_path.str(), i);
      return open_[i].second.get();
    }
  }
  AreaRef area;
  if (!OpenOrCreateMessageArea(area, typed_path, spelling)) {
    DisposeMessageArea(area);
    return nullptr;
  }
  // The key as it resolves now that the area exists, so that later
  // spellings find it under the names it was created with.
  open_.emplace_back(Key(typed_path), std::move(area));
  typed_.emplace_back(typed_path.str(), open_.size() - 1);
  return open_.back().second.get();
}

void DestinationAreas::CloseAll() {
  for (auto& entry : open_) CloseMessageArea(entry.second);
  open_.clear();
  typed_.clear();
}

}  // namespace qv
