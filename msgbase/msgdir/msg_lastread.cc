/*
 * Reads and writes one user's word in a last-read file, opening the file anew for each call. Both
 * directions check the user number first and then work at twice that number as the byte offset.
 * Reading turns every failure into 0, so a caller cannot tell it from a stored 0, while writing
 * reports failure through its result.
 */
#include "msgbase/msgdir/msg_lastread.h"

#include <algorithm>
#include <array>
#include <memory>

#include "util/little_endian.h"
#include "util/file_factories.h"
#include "util/file_object.h"
#include "util/strings.h"

namespace qv {
namespace {

constexpr std::int32_t kWordSize = 2;

bool Opened(const std::unique_ptr<FileObject>& file) { return file != nullptr && file->Status() == 0; }

// Writes count zero bytes at the file's position, a block at a time.
void WriteZeros(FileObject& file, std::int32_t count) {
  static constexpr std::array<std::uint8_t, 1024> kZeros{};
  while (count > 0 && file.Status() == 0) {
    // The block size bounds n, so the narrowing cast loses nothing: 2500 bytes go out as 1024,
    // 1024 and 452.
    const auto n = static_cast<std::uint16_t>(std::min<std::int32_t>(count, kZeros.size()));
    file.Write(kZeros.data(), n);
    count -= n;
  }
}

}  // namespace

std::uint16_t LastReadWord(std::int32_t number) {
  // Clamping comes before the cast, which alone would wrap 65,536 to 0 and -1 to 65,535.
  return static_cast<std::uint16_t>(std::clamp<std::int32_t>(number, 0, 0xFFFF));
}

std::int32_t ReadLastRead(const ShortString<>& file_name, std::int32_t user) {
  // This also keeps the offset arithmetic in range: the highest user gives 0x7FFFFFFC, and adding
  // the word size still fits 32 bits.
  if (user < 0 || user > kMaxLastReadUser) return 0;
  std::unique_ptr<FileObject> file = NewDiskFile(file_name, kModeRead);
  if (!Opened(file)) return 0;
  const std::int32_t offset = kWordSize * user;
  // The whole word must be present: user 3 starts at byte 6 and needs a size of at least 8.
  if (file->GetSize() < offset + kWordSize) return 0;
  std::array<std::uint8_t, kWordSize> word{};
  file->Seek(offset);
  file->Read(word.data(), kWordSize);
  if (file->Status() != 0) return 0;
  return GetLe16(word, 0);
}

bool WriteLastRead(const ShortString<>& file_name, std::int32_t user, std::int32_t number) {
  if (user < 0 || user > kMaxLastReadUser) return false;
  const std::int32_t offset = kWordSize * user;
  std::unique_ptr<FileObject> file = NewDiskFile(file_name, kModeWrite);
  if (!Opened(file)) {
    // Creating empties a file of that name: only a missing file is made.
    if (FileExists(file_name)) return false;
    file = NewDiskFile(file_name, kModeCreate);
    if (!Opened(file)) return false;
    // For user 3 this writes six zero bytes, the words of users 0 to 2.
    WriteZeros(*file, offset);
  }
  std::array<std::uint8_t, kWordSize> word{};
  PutLe16(word, 0, LastReadWord(number));
  file->Seek(offset);
  file->Write(word.data(), kWordSize);
  return file->Status() == 0;
}

}  // namespace qv
