#include "msgbase/msgdir/msg_directory.h"

#include <memory>
#include <string_view>

#include "util/dir_search.h"
#include "util/file_factories.h"
#include "util/paths.h"
#include "util/strings.h"

namespace qv {
namespace {

constexpr std::string_view kMsgPattern = "*.MSG";
constexpr std::int32_t kSearchAttributes = 0x21;  // read-only and archive

bool InRange(std::int32_t number) { return number >= 1 && number <= kMaxMsgNumber; }

ShortString<> UpperCaseFileName(std::int32_t number) { return IntToText(number) + ".MSG"; }

bool SameIgnoringCase(const ShortString<>& a, const ShortString<>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerCaseAscii(a[i]) != LowerCaseAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

void MsgDirectory::Clear() {
  present_.reset();
  upper_case_.reset();
  count_ = 0;
  highest_ = 0;
  other_names_.clear();
}

void MsgDirectory::Scan(const ShortString<>& area_path) {
  Clear();
  std::unique_ptr<DirSearch> search = NewDirSearch();
  ShortString<> pattern = area_path;
  pattern += kMsgPattern;
  for (bool found = search->FindFirst(pattern.view(), kSearchAttributes); found;
       found = search->FindNext()) {
    const ShortString<> name = search->Name;
    const std::int32_t number = NumberOfFileName(name);
    if (number == 0 || area_path.size() + name.size() > ShortString<>::kCapacity) continue;
    // The plain spelling wins over "7.MSG", which wins over "007.MSG".
    if (!Contains(number) || Distance(name, number) < StoredDistance(number)) {
      other_names_.erase(number);
      upper_case_.reset(number);
      if (name == UpperCaseFileName(number)) {
        upper_case_.set(number);
      } else if (Distance(name, number) != 0) {
        other_names_.emplace(number, name);
      }
    }
    Insert(number);
  }
  search->FindClose();
}

bool MsgDirectory::Contains(std::int32_t number) const { return InRange(number) && present_.test(number); }

void MsgDirectory::Add(std::int32_t number) {
  if (!InRange(number)) return;
  other_names_.erase(number);
  upper_case_.reset(number);
  Insert(number);
}

void MsgDirectory::Insert(std::int32_t number) {
  if (!present_.test(number)) {
    present_.set(number);
    ++count_;
  }
  if (number > highest_) highest_ = number;
}

void MsgDirectory::Remove(std::int32_t number) {
  if (!Contains(number)) return;
  present_.reset(number);
  --count_;
  other_names_.erase(number);
  upper_case_.reset(number);
}

ShortString<> MsgDirectory::FileName(std::int32_t number) const {
  if (InRange(number) && upper_case_.test(number)) return UpperCaseFileName(number);
  const auto other = other_names_.find(number);
  return other != other_names_.end() ? other->second : PlainFileName(number);
}

ShortString<> MsgDirectory::PlainFileName(std::int32_t number) { return IntToText(number) + ".msg"; }

int MsgDirectory::Distance(const ShortString<>& name, std::int32_t number) {
  const ShortString<> plain = PlainFileName(number);
  if (name == plain) return 0;
  return SameIgnoringCase(name, plain) ? 1 : 2;
}

int MsgDirectory::StoredDistance(std::int32_t number) const { return Distance(FileName(number), number); }

std::int32_t MsgDirectory::NumberOfFileName(const ShortString<>& name) {
  const std::size_t dot = name.view().find('.');
  const std::int32_t number = NumberValue(ShortString<>(name.view().substr(0, dot)));
  return InRange(number) ? number : 0;
}

}  // namespace qv
