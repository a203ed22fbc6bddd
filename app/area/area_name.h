#pragma once

#include <string>

#include "msgbase/area_open.h"
#include "util/short_string.h"

namespace qv::area {

// An area as the command line names it: a format letter and a path, as in
// the relay's configuration. The relay works with the upper-cased path and
// creates names in the typed spelling; so does qv_area.
class AreaName {
 public:
  explicit AreaName(const std::string& typed) : typed_(typed) {}

  // Empty when the name is usable; else why not, for an error line.
  std::string Problem() const;
  const std::string& Typed() const { return typed_; }
  ShortString<> Upper() const;
  ShortString<> Spelling() const { return ShortString<>(typed_); }

  // Opens the existing area for reading only. False when it does not open;
  // why then says so, for an error line.
  [[nodiscard]] bool OpenToRead(AreaRef& area, std::string& why) const;

 private:
  std::string typed_;
};

}  // namespace qv::area
