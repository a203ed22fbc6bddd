/*
 * Turns each file operation into at most one transfer and folds the outcome into the sticky
 * Status_. Once that is set, the reads hand back zeros, writes and seeks do nothing and the
 * position and size queries answer -1, until Reset. A transfer that comes short counts as a
 * failure, except in ReadAvailable. The chunked reads ask for everything at once and afterwards
 * zero what reading chunk by chunk would not have delivered.
 */
#include "util/disk_file.h"

#include <cstring>

#include "platform/new_name.h"

namespace qv {

// The mode 0x2004 splits into kind 4 and sharing 0x20. A failed open does not throw: the object
// exists either way, and only Status_ tells.
DiskFile::DiskFile(const ShortString<>& name, std::int32_t mode) : FileObject(mode, name) {
  const auto kind = static_cast<platform::OpenKind>(mode & 0xFF);
  const auto sharing = static_cast<platform::Sharing>((mode >> 8) & 0xFF);
  if (file_.Open(name.view(), kind, sharing) != 0) Status_ = kFileOpenFailed;
}

void DiskFile::Read(void* buffer, std::uint16_t count) {
  if (Status_ == kFileOk) {
    std::size_t got = 0;
    if (file_.Read(buffer, count, got) != 0) {
      Status_ = kFileOsError;
    } else if (got < count) {
      Status_ = kFileShortRead;
    }
  }
  // A failed or short read hands back zeros, never a partial record.
  if (Status_ != kFileOk && count > 0) std::memset(buffer, 0, count);
}

void DiskFile::ReadChunks(void* buffer, std::int32_t count) {
  if (count <= 0) return;
  auto* bytes = static_cast<unsigned char*>(buffer);
  const auto wanted = static_cast<std::size_t>(count);
  // Stays 0 when an earlier failure skips the read, so the code below then clears the whole
  // buffer.
  std::size_t got = 0;
  if (Status_ == kFileOk) {
    if (file_.Read(bytes, wanted, got) != 0) {
      Status_ = kFileOsError;
    } else if (got < wanted) {
      Status_ = kFileShortRead;
    }
  }
  // The whole chunks that came are kept; the chunk that came short and
  // every one after it are zeros, as when each was read by itself.
  if (Status_ != kFileOk) {
    // Rounds down to whole chunks: with 2500 of 3000 bytes read, kept is 2048, and bytes 2048 to
    // 2999 become zeros, including the 452 that did arrive.
    const std::size_t kept = got / kCopyChunk * kCopyChunk;
    std::memset(bytes + kept, 0, wanted - kept);
  }
}

void DiskFile::ReadRecordAndChunks(void* buffer, std::uint16_t head_size, std::int32_t rest_count) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  // A negative rest count means no chunks, so only the record is read.
  const std::size_t rest = rest_count > 0 ? static_cast<std::size_t>(rest_count) : 0;
  const std::size_t wanted = head_size + rest;
  std::size_t got = 0;
  if (Status_ == kFileOk && wanted > 0) {
    if (file_.Read(bytes, wanted, got) != 0) {
      Status_ = kFileOsError;
    } else if (got < wanted) {
      Status_ = kFileShortRead;
    }
  }
  if (Status_ == kFileOk) return;
  // As the two reads would leave it: a record that came short is zeros, and
  // so is every chunk after the first one that did.
  if (got < head_size) {
    std::memset(bytes, 0, wanted);
    return;
  }
  // Chunks are counted from the end of the record, not from the start of the buffer. With a
  // 100-byte record and 2500 bytes read, kept is 100 + 2400 / 1024 * 1024 = 2148.
  const std::size_t kept = head_size + (got - head_size) / kCopyChunk * kCopyChunk;
  std::memset(bytes + kept, 0, wanted - kept);
}

std::int32_t DiskFile::ReadAvailable(void* buffer, std::int32_t count) {
  // Answers 0 even when the status is already set, so a count of 0 or less cannot be used to
  // detect a failure.
  if (count <= 0) return 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  const auto wanted = static_cast<std::size_t>(count);
  std::size_t got = 0;
  if (Status_ == kFileOk && file_.Read(bytes, wanted, got) != 0) Status_ = kFileOsError;
  // A failing read may have reported some bytes; dropping them clears the whole buffer.
  if (Status_ != kFileOk) got = 0;
  std::memset(bytes + got, 0, wanted - got);
  return Status_ == kFileOk ? static_cast<std::int32_t>(got) : -1;
}

void DiskFile::Write(const void* buffer, std::uint16_t count) {
  if (Status_ != kFileOk) return;
  std::size_t put = 0;
  if (file_.Write(buffer, count, put) != 0) {
    Status_ = kFileOsError;
  } else if (put < count) {
    Status_ = kFileShortWrite;
  }
}

void DiskFile::WriteChunks(const void* buffer, std::int32_t count) {
  if (Status_ != kFileOk || count <= 0) return;
  std::size_t put = 0;
  if (file_.Write(buffer, static_cast<std::size_t>(count), put) != 0) {
    Status_ = kFileOsError;
  } else if (put < static_cast<std::size_t>(count)) {
    Status_ = kFileShortWrite;
  }
}

// The cuts can be ignored because the parts lie back to back in the buffer: one write puts the
// same bytes in the same order.
void DiskFile::WriteParts(const void* buffer, std::int32_t count, std::span<const std::int32_t>) {
  WriteChunks(buffer, count);
}

void DiskFile::Seek(std::int32_t position) {
  if (Status_ != kFileOk) return;
  // A negative position goes to the start of the file and is no error.
  if (file_.Seek(position < 0 ? 0 : position) != 0) Status_ = kFileOsError;
}

std::int32_t DiskFile::GetPos() {
  if (Status_ != kFileOk) return -1;
  std::int64_t position = 0;
  // A position a 32-bit offset cannot express is an error as well.
  if (file_.Tell(position) != 0 || position > INT32_MAX) {
    Status_ = kFileOsError;
    return -1;
  }
  return static_cast<std::int32_t>(position);
}

std::int32_t DiskFile::GetSize() {
  if (Status_ != kFileOk) return -1;
  std::int64_t size = 0;
  // A size above 2147483647 sets the sticky status, so merely asking the size of such a file also
  // blocks later reads and writes until Reset.
  if (file_.Size(size) != 0 || size > INT32_MAX) {
    Status_ = kFileOsError;
    return -1;
  }
  return static_cast<std::int32_t>(size);
}

std::int32_t DiskFile::GetSizeAtOpen() {
  if (Status_ != kFileOk) return -1;
  const std::int64_t size = file_.SizeAtOpen();
  if (size > INT32_MAX) {
    Status_ = kFileOsError;
    return -1;
  }
  return static_cast<std::int32_t>(size);
}

// Nothing is held back: every operation went straight to the system.
void DiskFile::Flush() {}

void DiskFile::Sync() {
  if (Status_ != kFileOk) return;
  if (file_.SyncData() != 0) Status_ = kFileOsError;
}

void DiskFile::Truncate() {
  if (Status_ != kFileOk) return;
  if (file_.TruncateHere() != 0) Status_ = kFileOsError;
}

// Clears the status and nothing else: the position is not moved back, and a failed open is not
// tried again.
void DiskFile::Reset() { Status_ = kFileOk; }

// The outcome is told only by the answer; Status_ stays 0, so a taken name can be followed by a
// try with another one.
NameGiven DiskFile::GiveName(const ShortString<>& name) {
  if (Status_ != kFileOk) return NameGiven::kFailed;
  if (!file_.IsUnnamed()) return NameGiven::kRefused;
  switch (platform::LinkNewName(file_, name.view())) {
    case 0:
      return NameGiven::kGiven;
    case platform::kNameTaken:
      return NameGiven::kTaken;
    case platform::kUnnamedRefused:
      return NameGiven::kRefused;
    default:
      return NameGiven::kFailed;
  }
}

}  // namespace qv
