/*
 * Turns a directory listing into bit tables indexed by message number, then answers from those
 * tables without touching the disk again. Scan clears everything, classifies each entry as a
 * message, a held number or an incomplete one, and records a file spelling only where it differs
 * from the plain one. Later single-number changes go through the same Insert, Hold and
 * SetIncomplete steps, which keep the count, the highest number and the lowest incomplete number
 * in step with the bits. A number marked present is never marked incomplete.
 */
#include "msgbase/msgdir/msg_directory.h"

#include <memory>
#include <string_view>

#include "util/dir_search.h"
#include "util/file_factories.h"
#include "util/paths.h"
#include "util/strings.h"

namespace qv {
namespace {

// Every entry: files, hidden ones (the temporaries), and the entries that
// are none (system: links and special files; directories), so that those
// hold their numbers too.
constexpr std::string_view kEveryName = "*";
// Must include the bits of kNotAFile and kHidden, or Scan could not count on being shown the
// entries it tests for them.
constexpr std::int32_t kSearchAttributes = 0x37;
constexpr std::int32_t kNotAFile = 0x14;  // system or directory
constexpr std::int32_t kHidden = 0x02;
constexpr std::string_view kMsgSuffix = ".msg";      // of the names "*.MSG" matches
constexpr std::string_view kTempPrefix = ".qvnew-";  // of the names ".QVNEW-*" matches

// Only the characters of name are folded, so part must be given in lower case.
bool HasIgnoringCase(std::string_view name, std::size_t at, std::string_view part) {
  if (at + part.size() > name.size()) return false;
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (LowerCaseAscii(name[at + i]) != part[i]) return false;
  }
  return true;
}
// A directory search shows sizes beyond 32 bits as this one: the size
// cannot be told.
constexpr std::int32_t kUntoldSize = INT32_MAX;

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
  held_.reset();
  incomplete_.reset();
  first_incomplete_ = 0;
  upper_case_.reset();
  count_ = 0;
  highest_ = 0;
  other_names_.clear();
}

void MsgDirectory::Scan(const ShortString<>& area_path, std::int32_t min_size,
                        std::vector<ShortString<>>* leftovers) {
  Clear();
  std::unique_ptr<DirSearch> search = NewDirSearch();
  ShortString<> pattern = area_path;
  pattern += kEveryName;
  for (bool found = search->FindFirst(pattern.view(), kSearchAttributes); found;
       found = search->FindNext()) {
    const ShortString<> name = search->Name;
    const std::string_view text = name.view();
    // Tested before the hidden entries are skipped below, since the temporaries are hidden
    // themselves.
    if (leftovers != nullptr && (search->Attr & kNotAFile) == 0 && HasIgnoringCase(text, 0, kTempPrefix)) {
      leftovers->push_back(name);
    }
    // Numbers come from "*.MSG" names that are not hidden.
    if ((search->Attr & kHidden) != 0 || text.size() < kMsgSuffix.size() ||
        !HasIgnoringCase(text, text.size() - kMsgSuffix.size(), kMsgSuffix)) {
      continue;
    }
    const std::int32_t number = NumberOfFileName(name);
    if (number == 0 || area_path.size() + name.size() > ShortString<>::kCapacity) continue;
    if ((search->Attr & kNotAFile) != 0) {
      Hold(number);
      continue;
    }
    if (search->Size < min_size || search->Size == kUntoldSize) {
      // A short duplicate such as "007.msg" must not turn message 7, already found under another
      // name, into an incomplete one.
      if (!Contains(number)) {
        Hold(number);
        SetIncomplete(number, true);
      }
      continue;
    }
    // The plain spelling wins over "7.MSG", which wins over "007.MSG".
    if (!Contains(number) || Distance(name, number) < StoredDistance(number)) {
      other_names_.erase(number);
      upper_case_.reset(number);
      if (name == UpperCaseFileName(number)) {
        upper_case_.set(number);
      } else if (Distance(name, number) != 0) {
        // A plain name is stored nowhere: with the bit clear and no map entry, FileName builds it.
        other_names_.emplace(number, name);
      }
    }
    Insert(number);
  }
  search->FindClose();
}

bool MsgDirectory::Contains(std::int32_t number) const { return InRange(number) && present_.test(number); }

// The new file has the plain name, so any spelling left from an earlier holder of the number is
// dropped.
void MsgDirectory::Add(std::int32_t number) {
  if (!InRange(number)) return;
  other_names_.erase(number);
  upper_case_.reset(number);
  held_.reset(static_cast<std::size_t>(number));
  SetIncomplete(number, false);
  Insert(number);
}

// Counts a number once however many files name it. A held bit stays set, so the number remains
// taken even after the message is removed.
void MsgDirectory::Insert(std::int32_t number) {
  if (!present_.test(number)) {
    present_.set(number);
    ++count_;
  }
  SetIncomplete(number, false);  // another spelling of it is a message
  if (number > highest_) highest_ = number;
}

void MsgDirectory::Hold(std::int32_t number) {
  if (!InRange(number) || Contains(number)) return;
  held_.set(static_cast<std::size_t>(number));
}

void MsgDirectory::LeaveOut(std::int32_t number) {
  if (!Contains(number)) return;
  // Has to precede Hold, which ignores a number that is still present.
  Remove(number);
  Hold(number);
  SetIncomplete(number, true);
}

bool MsgDirectory::Taken(std::int32_t number) const {
  return InRange(number) && (present_.test(number) || held_.test(number));
}

// The number must be in range, because bitset access throws beyond its size; the callers see to
// that.
void MsgDirectory::SetIncomplete(std::int32_t number, bool on) {
  const auto bit = static_cast<std::size_t>(number);
  if (incomplete_.test(bit) == on) return;
  incomplete_.set(bit, on);
  if (on) {
    if (first_incomplete_ == 0 || number < first_incomplete_) first_incomplete_ = number;
    return;
  }
  if (number != first_incomplete_) return;
  // Rare: the lowest one became a message. Look for the next one up.
  first_incomplete_ = 0;
  if (incomplete_.none()) return;
  // Searching upwards is enough, as the cleared number was the lowest: with 5 and 9 incomplete,
  // clearing 5 finds 9.
  for (std::int32_t next = number + 1; next <= kMaxMsgNumber; ++next) {
    if (incomplete_.test(static_cast<std::size_t>(next))) {
      first_incomplete_ = next;
      break;
    }
  }
}

// The highest number stays as it was, even when that very message goes; only Clear lowers it.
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

// Text after the first dot is ignored, so "12.old.msg" gives 12, while "40000.msg" is out of range
// and gives 0.
std::int32_t MsgDirectory::NumberOfFileName(const ShortString<>& name) {
  const std::size_t dot = name.view().find('.');
  const std::int32_t number = NumberValue(ShortString<>(name.view().substr(0, dot)));
  return InRange(number) ? number : 0;
}

}  // namespace qv
