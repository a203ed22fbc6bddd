#pragma once

#include <map>
#include <string>

namespace qv::test {

// Everything a test can see of a directory tree: for each entry below root
// (its path relative to root), its type, mode, size, modification and
// status-change times to the nanosecond, and a file's whole contents. Two
// snapshots are equal exactly when nothing in the tree was created,
// removed, written, renamed or changed in its metadata in between.
class TreeSnapshot {
 public:
  static TreeSnapshot Of(const std::string& root);
  bool operator==(const TreeSnapshot&) const = default;
  // One line per entry, for a failure message.
  std::string Describe() const;

 private:
  std::map<std::string, std::string> entries_;
};

}  // namespace qv::test
