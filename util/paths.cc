#include "util/paths.h"

#include <memory>
#include <string>

#include "platform/path.h"
#include "platform/text_file.h"
#include "util/dir_search.h"
#include "util/file_factories.h"
#include "util/number_reader.h"
#include "util/strings.h"

namespace qv {

namespace {

constexpr std::int32_t kAnyEntry = 0x3F;  // files, read-only, hidden, system, volume, directory, archive

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool SearchFindsEntry(std::string_view pattern) {
  const std::unique_ptr<DirSearch> search = NewDirSearch();
  const bool found = search->FindFirst(pattern, kAnyEntry);
  search->FindClose();
  return found;
}

// Errors are discarded: an existing directory simply fails, and a directory
// that could not be made shows up when the files in it are created.
void MakeOneDirectory(std::string_view dir) { static_cast<void>(platform::MakeDirectory(dir)); }

}  // namespace

bool FileExists(const ShortString<>& name) {
  std::uint8_t attributes = 0;
  return platform::GetAttributes(name.view(), attributes) == 0;
}

bool DirectoryExists(const ShortString<>& dir) {
  // Built as a std::string: a long dir must not be cut into another pattern.
  std::string pattern(dir.view());
  if (pattern.empty() || !IsSeparator(pattern.back())) pattern += '/';
  pattern += "*.*";
  return SearchFindsEntry(pattern);
}

bool EntryExists(const ShortString<>& name) { return SearchFindsEntry(name.view()); }

bool EraseFile(const ShortString<>& name) {
  const int pending = platform::PendingIoError();
  platform::SetPendingIoError(0);
  const bool erased = platform::RemoveFile(name.view()) == 0;
  platform::SetPendingIoError(pending);
  return erased;
}

bool MakePath(const ShortString<>& path) {
  std::string full;
  if (platform::FullPath(path.view(), full) != 0) return true;
  if (full.empty() || full == "/") return true;  // the root is always there
  if (full.back() == '/') full.pop_back();
  for (std::size_t i = 1; i < full.size(); ++i) {
    if (full[i] == '/') MakeOneDirectory(std::string_view(full).substr(0, i));
  }
  MakeOneDirectory(full);
  return true;
}

ShortString<> ExtractDir(const ShortString<>& path) {
  std::string full;
  if (platform::FullPath(path.view(), full) != 0) return ShortString<>();
  const std::size_t last = full.rfind('/');
  if (last == std::string::npos) return ShortString<>();
  // A name right under the root keeps the root, so that MakePath of the
  // result stays a harmless no-op instead of naming the current directory.
  if (last == 0) return ShortString<>("/");
  // A directory longer than a text holds has no text form; cutting it would
  // name another directory.
  if (last > ShortString<>::kCapacity) return ShortString<>();
  return ShortString<>(std::string_view(full).substr(0, last));
}

unsigned char LowerCaseAscii(unsigned char ch) {
  return ch >= 'A' && ch <= 'Z' ? static_cast<unsigned char>(ch + 32) : ch;
}

void StringToZStr(const ShortString<>& s, char* buffer) {
  s.view().copy(buffer, s.size());
  buffer[s.size()] = '\0';
}

ShortString<> ZStrToString(const char* z) {
  ShortString<> result;
  if (z == nullptr) return result;
  // Never looks past the 255th byte, so an unterminated buffer is safe too.
  for (std::size_t i = 0; i < ShortString<>::kCapacity && z[i] != '\0'; ++i) {
    result.Append(static_cast<unsigned char>(z[i]));
  }
  return result;
}

void TextToInt16(const ShortString<>& text, std::int16_t& n) {
  const std::int32_t value = ReadNumber(text.view()).value_or(0);
  n = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFF));
}

}  // namespace qv
