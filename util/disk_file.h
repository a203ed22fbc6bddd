#pragma once

#include <cstdint>

#include "platform/os_file.h"
#include "util/file_object.h"

namespace qv {

// An operating-system file; no read-ahead, no write-behind. Open from
// construction (when Status() is 0) until destruction.
class DiskFile : public FileObject {
 public:
  // mode: the open-mode word (kind in bits 0-7, sharing in bits 8-15); the
  // kind must be 1, 2, 4, 8, 16 or 32 (NewDiskFile checks it); for 32 the
  // name is the directory the unnamed file is made in.
  DiskFile(const ShortString<>& name, std::int32_t mode);
  ~DiskFile() override = default;

  void Read(void* buffer, std::uint16_t count) override;
  // One read for all the chunks.
  void ReadChunks(void* buffer, std::int32_t count) override;
  // One read for the record and the chunks.
  void ReadRecordAndChunks(void* buffer, std::uint16_t head_size, std::int32_t rest_count) override;
  // One read; a short one is the end of the file.
  std::int32_t ReadAvailable(void* buffer, std::int32_t count) override;
  void Write(const void* buffer, std::uint16_t count) override;
  // One write for all the chunks.
  void WriteChunks(const void* buffer, std::int32_t count) override;
  // One write for all the parts.
  void WriteParts(const void* buffer, std::int32_t count, std::span<const std::int32_t> cuts) override;
  void Seek(std::int32_t position) override;
  std::int32_t GetPos() override;
  std::int32_t GetSize() override;
  // The size the open's own look at the file found.
  std::int32_t GetSizeAtOpen() override;
  void Flush() override;
  // fdatasync.
  void Sync() override;
  void Truncate() override;
  void Reset() override;
  NameGiven GiveName(const ShortString<>& name) override;

 private:
  platform::OsFile file_;
};

}  // namespace qv
