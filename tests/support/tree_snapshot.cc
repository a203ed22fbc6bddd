/*
 * Turns a directory tree into a map from relative path to a string of facts, so that comparing two
 * trees is comparing two maps.
 */
#include "tests/support/tree_snapshot.h"

#include <sys/stat.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace qv::test {

TreeSnapshot TreeSnapshot::Of(const std::string& root) {
  TreeSnapshot snapshot;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const std::string path = it->path().string();
    struct stat st {};
    // lstat describes a symbolic link itself, not its target; an entry that cannot be examined is
    // left out.
    if (::lstat(path.c_str(), &st) != 0) continue;
    std::string facts = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                        std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
                        std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
    // Contents go last, so the 60 characters Describe keeps start with the metadata.
    if (S_ISREG(st.st_mode)) facts += " " + ReadText(path);
    snapshot.entries_[path.substr(root.size())] = facts;
  }
  return snapshot;
}

std::string TreeSnapshot::Describe() const {
  std::string text;
  for (const auto& [path, facts] : entries_) text += path + " " + facts.substr(0, 60) + "\n";
  return text;
}

}  // namespace qv::test
