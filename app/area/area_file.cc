/*
 * Reads a whole area file into memory, or only asks for its size, through a FileObject opened
 * afresh in each call and released on return.
 */
#include <algorithm>

#include "app/area/findings.h"
#include "util/file_factories.h"
#include "util/file_object.h"

namespace qv::area {

bool ReadAreaFile(const ShortString<>& name, std::vector<std::uint8_t>& bytes, bool& too_large, std::int64_t limit) {
  bytes.clear();
  too_large = false;
  const std::unique_ptr<FileObject> file = NewDiskFile(name, kModeRead | kShareDenyNone);
  if (file == nullptr || file->Status() != 0) return false;
  const std::int32_t size = file->GetSize();
  if (size < 0) return false;
  // The limit is inclusive: with a limit of 100, a file of 100 bytes is read, while one of 101
  // sets too_large and leaves bytes empty.
  if (size > limit) {
    too_large = true;
    return false;
  }
  bytes.resize(static_cast<std::size_t>(size));
  file->Seek(0);
  // The file may shrink while it is read: what came is what is checked.
  const std::int32_t got = file->ReadAvailable(bytes.data(), size);
  if (got < 0) return false;
  bytes.resize(static_cast<std::size_t>(got));
  return true;
}

std::int64_t AreaFileSize(const ShortString<>& name) {
  const std::unique_ptr<FileObject> file = NewDiskFile(name, kModeRead | kShareDenyNone);
  if (file == nullptr || file->Status() != 0) return -1;
  return file->GetSize();
}

}  // namespace qv::area
