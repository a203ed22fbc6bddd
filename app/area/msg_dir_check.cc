/*
 * Checks a message directory in three passes: List groups the entries by message number,
 * CheckNumber examines each group in rising number order, and Leftovers asks MsgDirectory for
 * unfinished temporaries. CheckFile reads only the fixed header of a file, not its text. It tests
 * by attribute, by size and then by content, and a failure at one stage ends the check of that
 * file. Names within a group and leftovers are sorted, so the order of the directory search does
 * not change how they are reported.
 */
#include <algorithm>
#include <map>
#include <memory>

#include "app/area/findings.h"
#include "msgbase/msgdir/msg_directory.h"
#include "msgbase/msgdir/msg_header.h"
#include "util/dir_search.h"
#include "util/file_factories.h"
#include "util/file_object.h"
#include "util/paths.h"
#include "util/strings.h"

namespace qv::area {

namespace {

// The mask includes the bits of kNotAFile and kHidden, so such entries are asked for too and
// sorted out by the code below.
constexpr std::int32_t kEveryEntry = 0x37;
constexpr std::int32_t kNotAFile = 0x14;  // system (links, special files) or directory
constexpr std::int32_t kHidden = 0x02;

bool EndsWithMsg(const ShortString<>& name) {
  const std::string_view text = name.view();
  // Without this test a name such as ab would make size() - 4 wrap round to a huge start for
  // substr.
  if (text.size() < 4) return false;
  const std::string_view tail = text.substr(text.size() - 4);
  return tail[0] == '.' && LowerCaseAscii(tail[1]) == 'm' && LowerCaseAscii(tail[2]) == 's' &&
         LowerCaseAscii(tail[3]) == 'g';
}

// One directory entry that names a message number.
struct MessageEntry {
  ShortString<> Name;
  std::int32_t Attr = 0;
  std::int32_t Size = 0;
};

// Checks a directory of *.MSG files: every entry named like a message, and
// what interrupted copies left.
class MsgDirCheck {
 public:
  // The trailing separator lets the other methods form paths by plain joining, as in dir_ +
  // entry.Name.
  MsgDirCheck(const ShortString<>& path, Findings& findings) : dir_(AddBackslash(path)), findings_(findings) {}

  void Run() {
    if (!DirectoryExists(dir_)) {
      findings_.Area("no directory " + dir_.str());
      return;
    }
    std::map<std::int32_t, std::vector<MessageEntry>> numbers;
    List(numbers);
    for (const auto& [number, entries] : numbers) CheckNumber(number, entries);
    Leftovers();
  }

 private:
  void List(std::map<std::int32_t, std::vector<MessageEntry>>& numbers) {
    std::unique_ptr<DirSearch> search = NewDirSearch();
    for (bool found = search->FindFirst((dir_ + "*").view(), kEveryEntry); found; found = search->FindNext()) {
      // Hidden entries and names with another ending are passed over without a finding.
      if ((search->Attr & kHidden) != 0 || !EndsWithMsg(search->Name)) continue;
      const std::int32_t number = MsgDirectory::NumberOfFileName(search->Name);
      if (number == 0) {
        findings_.Area(search->Name.str() + ": the name gives no message number from 1 to 32767");
        continue;
      }
      // Entries that give the same number are kept together so that CheckNumber can report the
      // clash.
      numbers[number].push_back({search->Name, search->Attr, search->Size});
    }
    search->FindClose();
  }

  void CheckNumber(std::int32_t number, std::vector<MessageEntry> entries) {
    std::sort(entries.begin(), entries.end(),
              [](const MessageEntry& a, const MessageEntry& b) { return a.Name.view() < b.Name.view(); });
    if (entries.size() > 1) {
      std::string names;
      for (const MessageEntry& entry : entries) names += (names.empty() ? "" : ", ") + entry.Name.str();
      findings_.Add(number, "the number is held by " + std::to_string(entries.size()) + " files: " + names);
    }
    for (const MessageEntry& entry : entries) CheckFile(number, entry);
  }

  void CheckFile(std::int32_t number, const MessageEntry& entry) {
    const std::string name = entry.Name.str();
    // Tested before the file is opened, so an entry marked as a directory or special file is not
    // opened here.
    if ((entry.Attr & kNotAFile) != 0) {
      findings_.Add(number, name + ": not a regular file");
      return;
    }
    // A file of exactly kMsgHeaderSize bytes passes: a message without text is no finding.
    if (entry.Size < static_cast<std::int32_t>(kMsgHeaderSize)) {
      findings_.Add(number, name + ": " + std::to_string(entry.Size) + " bytes, too short for the " +
                                std::to_string(kMsgHeaderSize) + "-byte header");
      return;
    }
    std::array<std::uint8_t, kMsgHeaderSize> raw{};
    const std::unique_ptr<FileObject> file = NewDiskFile(dir_ + entry.Name, kModeRead | kShareDenyNone);
    // A file that shrank after the search fails here, since a short read counts as an unreadable
    // header.
    if (file == nullptr || file->Status() != 0 ||
        file->ReadAvailable(raw.data(), static_cast<std::int32_t>(raw.size())) != static_cast<std::int32_t>(raw.size())) {
      findings_.Add(number, name + ": the header cannot be read");
      return;
    }
    MsgHeader header;
    if (!DecodeMsgHeader(raw, header)) return;
    // The decoder keeps a whole field when it has no NUL: the field does not end.
    const struct {
      const char* field;
      std::size_t got;
      std::size_t size;
    } fields[] = {{"from", header.From.size(), msg_header::kFromSize},
                  {"to", header.To.size(), msg_header::kToSize},
                  {"subject", header.Subject.size(), msg_header::kSubjectSize},
                  {"date", header.DateText.size(), msg_header::kDateTextSize}};
    for (const auto& field : fields) {
      // A field of 36 bytes holds at most 35 characters and its NUL; a decoded length of 36 means
      // that no NUL was found.
      if (field.got == field.size) {
        findings_.Add(number, name + ": the " + field.field + " field does not end within its " +
                                  std::to_string(field.size) + " bytes");
      }
    }
  }

  // Temporaries of new messages that a run did not finish.
  void Leftovers() {
    MsgDirectory directory;
    std::vector<ShortString<>> leftovers;
    directory.Scan(dir_, static_cast<std::int32_t>(kMsgHeaderSize), &leftovers);
    std::sort(leftovers.begin(), leftovers.end(),
              [](const ShortString<>& a, const ShortString<>& b) { return a.view() < b.view(); });
    for (const ShortString<>& name : leftovers) {
      // No message number is worked out for these names, so the finding goes to the area as a
      // whole.
      findings_.Area(name.str() + ": left over from an interrupted copy");
    }
  }

  const ShortString<> dir_;
  Findings& findings_;
};

}  // namespace

void CheckMsgDirArea(const ShortString<>& path, Findings& findings) { MsgDirCheck(path, findings).Run(); }

}  // namespace qv::area
