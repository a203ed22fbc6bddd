#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dir_search.h"
#include "util/short_string.h"

namespace qv {

// A directory search. After FindFirst and FindNext the fields describe the
// entry found last (they are copied whether or not one was found).
class DirSearch {
 public:
  DirSearch() = default;
  virtual ~DirSearch() = default;
  DirSearch(const DirSearch&) = delete;
  DirSearch& operator=(const DirSearch&) = delete;

  ShortString<> Name;     // without directory
  std::int32_t Attr = 0;  // bit 0 read-only, 1 hidden, 2 system, 3 volume, 4 directory, 5 archive
  std::int32_t Time = 0;  // packed DOS stamp
  std::int32_t Size = 0;

  virtual bool FindFirst(std::string_view pattern, std::int32_t attributes);
  virtual bool FindNext();
  virtual void FindClose();

 private:
  void CopyEntry();

  platform::OsDirSearch search_;
  platform::DirEntry entry_;
};

}  // namespace qv
