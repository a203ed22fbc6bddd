#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "msgbase/area_open.h"
#include "util/short_string.h"

namespace qv {

// The destination areas of one inbox scan. An area is opened (or created)
// on the first copy into it and stays open for the copies after it, so a
// long scan does not read a destination's directory again for every message
// it receives. Every area is closed by CloseAll, which the scan calls before
// it writes its resume state and before any fatal end; the destructor closes
// what is left.
class DestinationAreas {
 public:
  DestinationAreas() = default;
  ~DestinationAreas() { CloseAll(); }
  DestinationAreas(const DestinationAreas&) = delete;
  DestinationAreas& operator=(const DestinationAreas&) = delete;

  // The open area of the typed path: the one opened before, or a new one
  // opened or created now, its new names spelled as `spelling` (the path as
  // the configuration typed it; empty: as typed_path). Null when it can
  // neither be opened nor created; nothing of it stays then. Areas are told
  // apart by format and resolved full path, so two spellings of one area
  // share one open object (a second open would be refused by the first one's
  // sharing mode). The inbox being scanned is never among them: a destination
  // naming it is a second open, which the inbox's sharing mode refuses.
  MessageBase* Get(const ShortString<>& typed_path, const ShortString<>& spelling = {});

  // Closes and disposes of every area.
  void CloseAll();

 private:
  // Format letter and resolved full path of the name an area's files are
  // named by.
  static std::string Key(const ShortString<>& typed_path);

  std::vector<std::pair<std::string, AreaRef>> open_;
  // Typed paths already looked up, with the index of their area in open_.
  std::vector<std::pair<std::string, std::size_t>> typed_;
};

}  // namespace qv
