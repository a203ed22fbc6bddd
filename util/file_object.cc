#include "util/file_object.h"

#include <algorithm>

namespace qv {

void FileObject::CopyFrom(FileObject& source, std::int32_t count) {
  // Many chunks at a time, whole chunks only: the chunk edges stay where
  // chunk-by-chunk copying puts them.
  constexpr std::int32_t kBufferSize = 32 * kCopyChunk;
  unsigned char buffer[kBufferSize];
  while (count > 0) {
    const std::int32_t n = std::min(count, kBufferSize);
    source.ReadChunks(buffer, n);
    Write(buffer, static_cast<std::uint16_t>(n));
    count -= n;
  }
}

void FileObject::ReadChunks(void* buffer, std::int32_t count) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  for (std::int32_t done = 0; done < count;) {
    const std::int32_t n = std::min(count - done, kCopyChunk);
    Read(bytes + done, static_cast<std::uint16_t>(n));
    done += n;
  }
}

void FileObject::WriteChunks(const void* buffer, std::int32_t count) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  for (std::int32_t done = 0; done < count;) {
    const std::int32_t n = std::min(count - done, kCopyChunk);
    Write(bytes + done, static_cast<std::uint16_t>(n));
    done += n;
  }
}

void FileObject::ReadRecordAndChunks(void* buffer, std::uint16_t head_size, std::int32_t rest_count) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  Read(bytes, head_size);
  ReadChunks(bytes + head_size, rest_count);
}

}  // namespace qv
