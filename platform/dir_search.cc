#include "platform/dir_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "platform/entry_facts.h"
#include "platform/path.h"

namespace qv::platform {
namespace {

char FoldChar(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

// "*" any run of bytes, "?" one byte, everything else itself ignoring ASCII
// case. Iterative with one back-track point, so no pattern can take long.
bool Matches(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_name = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || FoldChar(pattern[p]) == FoldChar(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool Qualifies(std::uint8_t attributes, std::uint16_t mask) {
  constexpr std::uint8_t kOnlyOnRequest = kAttrHidden | kAttrSystem | kAttrVolume | kAttrDirectory;
  return (attributes & kOnlyOnRequest & ~mask) == 0;
}

}  // namespace

struct OsDirSearch::State {
  std::string dir;                 // as resolved; "" is the current directory
  std::uint16_t mask = 0;
  std::vector<std::string> names;  // matching names, in byte order
  std::size_t next = 0;
};

OsDirSearch::OsDirSearch() = default;
OsDirSearch::~OsDirSearch() = default;

bool OsDirSearch::FindFirst(std::string_view pattern, std::uint16_t attribute_mask, DirEntry& entry) {
  Close();
  entry = DirEntry{};
  if (!IsAcceptablePath(pattern)) return false;
  const std::size_t slash = pattern.find_last_of("/\\");
  const std::string_view name_pattern = slash == std::string_view::npos ? pattern : pattern.substr(slash + 1);
  auto state = std::make_unique<State>();
  if (slash != std::string_view::npos) {
    const std::string_view dir = slash == 0 ? pattern.substr(0, 1) : pattern.substr(0, slash);
    if (ResolvePath(dir, state->dir) != 0) return false;
  }
  DIR* handle = opendir(state->dir.empty() ? "." : state->dir.c_str());
  if (handle == nullptr) return false;
  while (const struct dirent* found = readdir(handle)) {
    if (Matches(name_pattern, found->d_name)) state->names.emplace_back(found->d_name);
  }
  closedir(handle);
  std::sort(state->names.begin(), state->names.end());
  state->mask = attribute_mask;
  state_ = std::move(state);
  return FindNext(entry);
}

bool OsDirSearch::FindNext(DirEntry& entry) {
  if (!state_) return false;
  while (state_->next < state_->names.size()) {
    const std::string& name = state_->names[state_->next++];
    std::string path = name;
    if (state_->dir == "/") {
      path = "/" + name;
    } else if (!state_->dir.empty()) {
      path = state_->dir + "/" + name;
    }
    struct stat st {};
    // The entry itself, not what a link names: a link is reported as such
    // (system), never as the file it points at. Entries gone since the
    // listing was read are skipped.
    if (lstat(path.c_str(), &st) != 0) continue;
    const std::uint8_t attributes = AttributeByte(name, st);
    if (!Qualifies(attributes, state_->mask)) continue;
    entry.name = name;
    entry.attributes = attributes;
    entry.dos_time = PackedDosTime(st.st_mtim.tv_sec);
    entry.size = st.st_size;
    return true;
  }
  return false;
}

void OsDirSearch::Close() { state_.reset(); }

}  // namespace qv::platform
