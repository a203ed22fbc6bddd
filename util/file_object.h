#pragma once

#include <cstdint>
#include <span>

#include "util/short_string.h"

namespace qv {

// Status codes of a file object. Callers treat any non-zero value as failure.
inline constexpr std::int32_t kFileOk = 0;
inline constexpr std::int32_t kFileOsError = -1;     // read, write, seek, size or truncate failed
inline constexpr std::int32_t kFileOpenFailed = -2;  // open or create failed (sharing included)
inline constexpr std::int32_t kFileShortRead = -3;   // fewer bytes than asked; buffer zero-filled
inline constexpr std::int32_t kFileShortWrite = -4;  // fewer bytes written than asked

// The unit of CopyFrom: what it leaves is what copying this many bytes at a
// time gives, however many it moves per system call.
inline constexpr std::int32_t kCopyChunk = 1024;

// What FileObject::GiveName answers.
enum class NameGiven : std::uint8_t {
  kGiven,    // the file has the name now
  kTaken,    // something has that name already, in some spelling
  kRefused,  // no unnamed file here, or the file system will not link one: write the bytes under a name instead
  kFailed,   // the system failed
};

// A file that area formats read and write. The status is sticky: once it is
// not 0, operations are ignored (Read zero-fills, GetPos and GetSize give
// -1) until Reset.
class FileObject {
 public:
  FileObject(std::int32_t mode, const ShortString<>& name) : Mode_(mode), Name_(name) {}
  virtual ~FileObject() = default;
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;

  std::int32_t Status() const { return Status_; }
  std::int32_t Mode() const { return Mode_; }
  const ShortString<>& Name() const { return Name_; }

  // Copies count bytes from source's position to this file's position as
  // kCopyChunk-byte Reads and Writes would; statuses are not looked at, so a
  // failing source gives zeros, which are written.
  virtual void CopyFrom(FileObject& source, std::int32_t count);
  // Fills buffer with count bytes as successive Reads of kCopyChunk bytes
  // (the last one shorter) would: a chunk that fails or comes short is
  // zeros, and so is every chunk after it. CopyFrom reads its source
  // through this; a variant that can do it in one step overrides it.
  virtual void ReadChunks(void* buffer, std::int32_t count);
  // A record of head_size bytes followed by rest_count bytes of chunks: what
  // Read(buffer, head_size) and then ReadChunks(buffer + head_size,
  // rest_count) give. A variant that can do it in one step overrides it.
  virtual void ReadRecordAndChunks(void* buffer, std::uint16_t head_size, std::int32_t rest_count);
  // Writes count bytes as successive Writes of kCopyChunk bytes would; a
  // variant that can do it in one step overrides it.
  virtual void WriteChunks(const void* buffer, std::int32_t count);
  // Reads up to count bytes from the position, as many as the file holds
  // there: meeting the end is no failure and leaves the status as it was.
  // Answers how many bytes came (the rest of buffer is zeros), or -1 with
  // the status set when reading failed. Lets a caller bound a read by what
  // came back instead of asking the size first; a variant that can do it in
  // one step overrides it.
  virtual std::int32_t ReadAvailable(void* buffer, std::int32_t count);
  // Writes count bytes as one WriteChunks for each part would, in order: the
  // parts begin at 0 and at each of the ascending offsets in cuts; an empty
  // part writes nothing. A variant that can do it in one step overrides it.
  virtual void WriteParts(const void* buffer, std::int32_t count, std::span<const std::int32_t> cuts);
  virtual void Read(void* buffer, std::uint16_t count) = 0;
  virtual void Write(const void* buffer, std::uint16_t count) = 0;
  virtual void Seek(std::int32_t position) = 0;
  virtual std::int32_t GetPos() = 0;
  virtual std::int32_t GetSize() = 0;
  // GetSize for a caller that asks right after opening: a variant that saw
  // the size when it opened answers with that instead of asking again.
  virtual std::int32_t GetSizeAtOpen() { return GetSize(); }
  virtual void Flush() = 0;
  // Puts the file's bytes and size on stable storage, so that a power cut
  // cannot take them; a failure sets the status. Unlike Flush it costs a
  // disk's round trip, so callers sync only files they wrote and whose bytes
  // must survive before they let something else go. A file whose bytes live
  // in memory has nothing to keep.
  virtual void Sync() {}
  virtual void Truncate() = 0;
  virtual void Reset() = 0;
  // For a file opened without a name (kModeCreateUnnamed): gives it name,
  // in the directory it was opened in, replacing nothing; other spellings
  // of the name count as taken. A file that is no such file refuses.
  [[nodiscard]] virtual NameGiven GiveName(const ShortString<>& /*name*/) { return NameGiven::kRefused; }

 protected:
  std::int32_t Status_ = kFileOk;

 private:
  std::int32_t Mode_;
  ShortString<> Name_;
};

}  // namespace qv
