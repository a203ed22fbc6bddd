#include "util/paths.h"

#include <memory>
#include <string>

#include "platform/dir_sync.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "util/dir_search.h"
#include "util/file_factories.h"
#include "util/number_reader.h"
#include "util/strings.h"

namespace qv {

namespace {

constexpr std::int32_t kAnyEntry = 0x3F;  // files, read-only, hidden, system, volume, directory, archive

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

// A search for dir + "/*.*" finds something exactly when dir is a directory
// ("." is always in it): asked directly, that costs a look at one entry
// instead of reading and sorting the whole listing.
bool DirectoryExists(const ShortString<>& dir) {
  const std::string_view path = dir.empty() ? std::string_view("/") : dir.view();
  std::uint8_t attributes = 0;
  return platform::GetAttributes(path, attributes) == 0 && (attributes & platform::kAttrDirectory) != 0;
}

// Only a name with wildcards needs the search; a plain name is looked at
// directly, which answers the same as a search with every attribute.
bool EntryExists(const ShortString<>& name) {
  const std::string_view path = name.view();
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.empty()) return false;  // no name to match
  if (last.find_first_of("*?") != std::string_view::npos) return SearchFindsEntry(path);
  std::uint8_t attributes = 0;
  return platform::GetAttributes(path, attributes) == 0;
}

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

bool SyncDirectoryOf(const ShortString<>& path) {
  const ShortString<> dir = ExtractDir(path);
  return !dir.empty() && platform::SyncDirectory(dir.view()) == 0;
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
