#include "util/file_object.h"

#include <algorithm>

namespace qv {

void FileObject::CopyFrom(FileObject& source, std::int32_t count) {
  constexpr std::int32_t kChunk = 1024;
  unsigned char buffer[kChunk];
  while (count > 0) {
    const std::int32_t n = std::min(count, kChunk);
    // A failing source zero-fills the buffer; those zeros are written.
    source.Read(buffer, static_cast<std::uint16_t>(n));
    Write(buffer, static_cast<std::uint16_t>(n));
    count -= n;
  }
}

}  // namespace qv
