/*
 * Builds the bulk transfers of FileObject out of the virtual Read, Write, GetSize and GetPos, so a
 * variant has to supply only the primitives. The defaults lean on each other: CopyFrom,
 * ReadRecordAndChunks and ReadAvailable read through ReadChunks, and WriteParts writes through
 * WriteChunks, so overriding one of those two changes these as well.
 */
#include "util/file_object.h"

#include <algorithm>
#include <cstring>

namespace qv {

void FileObject::CopyFrom(FileObject& source, std::int32_t count) {
  // Many chunks at a time, whole chunks only: the chunk edges stay where
  // chunk-by-chunk copying puts them.
  constexpr std::int32_t kBufferSize = 32 * kCopyChunk;
  unsigned char buffer[kBufferSize];
  while (count > 0) {
    const std::int32_t n = std::min(count, kBufferSize);
    source.ReadChunks(buffer, n);
    // The cast loses nothing, since n is at most 32 * 1024 = 32768 and fits 16 bits. A count of
    // 70000 goes out as 32768, 32768 and 4464.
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

void FileObject::WriteParts(const void* buffer, std::int32_t count, std::span<const std::int32_t> cuts) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  std::int32_t begin = 0;
  for (const std::int32_t cut : cuts) {
    // Chunking starts afresh at each cut: count 3000 with a cut at 1500 gives writes of 1024, 476,
    // 1024 and 476.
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

std::int32_t FileObject::ReadAvailable(void* buffer, std::int32_t count) {
  if (count <= 0) return 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  const std::int32_t size = GetSize();
  const std::int32_t position = GetPos();
  std::memset(bytes, 0, static_cast<std::size_t>(count));
  if (size < 0 || position < 0) return -1;
  // Past the end the difference is negative and becomes 0, so meeting the end never turns into a
  // short read. With size 100, position 90 and count 50, n is 10 and the other 40 bytes stay zero.
  const std::int32_t n = std::clamp(size - position, std::int32_t{0}, count);
  ReadChunks(bytes, n);
  return Status() == kFileOk ? n : -1;
}

}  // namespace qv
