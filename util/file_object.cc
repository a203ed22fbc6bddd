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

std::int32_t FileObject::ReadUpTo(void* buffer, std::int32_t count) {
  const std::int32_t position = GetPos();
  const std::int32_t size = GetSize();
  if (Status() != kFileOk) return -1;
  const std::int32_t n = std::clamp(size - position, std::int32_t{0}, std::max(count, std::int32_t{0}));
  ReadChunks(buffer, n);
  return Status() == kFileOk ? n : -1;
}

void FileObject::WriteParts(const void* buffer, std::int32_t count, std::span<const std::int32_t> cuts) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  std::int32_t begin = 0;
  for (const std::int32_t cut : cuts) {
    if (cut > begin) WriteChunks(bytes + begin, cut - begin);
    begin = cut;
  }
  if (count > begin) WriteChunks(bytes + begin, count - begin);
}

void FileObject::ReadRecordAndChunks(void* buffer, std::uint16_t head_size, std::int32_t rest_count) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  Read(bytes, head_size);
  ReadChunks(bytes + head_size, rest_count);
}

}  // namespace qv
