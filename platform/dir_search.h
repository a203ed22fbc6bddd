#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv::platform {

// One entry of a directory search.
struct DirEntry {
  std::string name;          // without directory, as spelled on disk
  std::uint8_t attributes = 0;  // DOS attribute byte (path.h kAttr*)
  std::uint32_t dos_time = 0;   // modification time, packed DOS stamp (date high, time low), local time
  std::int64_t size = 0;
};

// Directory search by pattern, as DOS find-first/find-next: the last
// component of the pattern may hold "*" and "?" and matches ignoring ASCII
// case ("*.*" matches every name); the directory part is resolved like every
// other path. Each entry is described as it is itself (lstat): a symbolic
// link, FIFO, socket or device has the system bit. Normal files always qualify; hidden, system and directory
// entries only when their bit is in the attribute mask; "." and ".." are
// listed for directories when the mask asks for directories.
class OsDirSearch {
 public:
  OsDirSearch();
  ~OsDirSearch();
  OsDirSearch(const OsDirSearch&) = delete;
  OsDirSearch& operator=(const OsDirSearch&) = delete;

  // Starts a search; true when an entry was found (then entry holds it).
  // The names are read at once and given in byte order; entries that vanish
  // before their turn are skipped. On false entry is empty. A pattern that
  // is not an acceptable path (path.h) finds nothing.
  bool FindFirst(std::string_view pattern, std::uint16_t attribute_mask, DirEntry& entry);
  // Continues the search started last; true when another entry was found.
  // On false entry keeps the entry found last.
  bool FindNext(DirEntry& entry);
  // Ends the search and releases what it holds. Safe to call twice.
  void Close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qv::platform
