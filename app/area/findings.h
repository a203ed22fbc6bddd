#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/short_string.h"

namespace qv::area {

// One thing a check found wrong: the message it concerns (0 for the area
// as a whole) and what is wrong.
struct Finding {
  std::int64_t Number = 0;
  std::string What;
};

// What the checks of one area found, in the order they found it.
class Findings {
 public:
  void Add(std::int64_t number, std::string what) { list_.push_back({number, std::move(what)}); }
  void Area(std::string what) { Add(0, std::move(what)); }
  const std::vector<Finding>& List() const { return list_; }
  bool Sound() const { return list_.empty(); }

 private:
  std::vector<Finding> list_;
};

// The bytes of an area file, read without holding it against anyone. False
// when it does not open or a read fails; a file above limit bytes is not
// read (too_large is then set).
[[nodiscard]] bool ReadAreaFile(const ShortString<>& name, std::vector<std::uint8_t>& bytes, bool& too_large,
                                std::int64_t limit = 0x7FFFFFFF);

// The size of an area file, -1 when it does not open.
std::int64_t AreaFileSize(const ShortString<>& name);

// The checks of the three formats. Each is given the bare path (the area
// path without its letter) in its typed spelling and reads only.
void CheckMsgDirArea(const ShortString<>& path, Findings& findings);
void CheckSquishArea(const ShortString<>& path, Findings& findings);
void CheckJamArea(const ShortString<>& path, Findings& findings);

}  // namespace qv::area
