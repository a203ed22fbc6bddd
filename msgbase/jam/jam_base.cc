#include "msgbase/jam/jam_base.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>

#include "msgbase/jam/jam_attributes.h"
#include "msgbase/line_reader.h"
#include "util/date_time.h"
#include "util/file_factories.h"
#include "util/paths.h"
#include "util/strings.h"

namespace qv {
namespace {

constexpr std::int32_t kTextSizeHint = 65536;
constexpr std::int32_t kAreaMode = kModeReadWrite | kShareDenyWrite;
constexpr std::int32_t kNewAreaFileMode = kModeCreateNew | kShareDenyWrite;
constexpr std::int32_t kInspectMode = kModeRead | kShareDenyNone;
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
// Index records read at once when the whole index is counted.
constexpr std::int32_t kIndexChunkRecords = 1024;
constexpr std::int32_t kLastReadChunkRecords = 512;
// A header read takes this window first: the fixed part and the subfields
// of nearly every header. Longer subfields need a second read.
constexpr std::int32_t kHeaderWindow = 4096;
static_assert(kHeaderWindow >= static_cast<std::int32_t>(jam_msg::kSize) &&
              kHeaderWindow <= static_cast<std::int32_t>(jam_msg::kMaxHeaderRead));
// Bodies are read in pieces of this size as long as the file has bytes, so
// a length past the end of .jdt costs no more than the bytes there are.
constexpr std::int32_t kBodyPiece = 256 * 1024;
// Text lines are compared and their kludge data taken within this many bytes.
constexpr std::size_t kKludgeLineLimit = 255;

constexpr const char* kHeaderExt = ".jhr";
constexpr const char* kIndexExt = ".jdx";
constexpr const char* kTextExt = ".jdt";
constexpr const char* kLastReadExt = ".jlr";

bool Opened(const std::unique_ptr<FileObject>& file) { return file != nullptr && file->Status() == 0; }

// The size of an existing file, -1 when it cannot be learnt.
std::int32_t SizeOfFile(const ShortString<>& name) {
  std::unique_ptr<FileObject> file = NewDiskFile(name, kModeRead);
  if (!Opened(file)) return -1;
  return file->GetSize();
}

// Opens an existing area file held against writers, or makes it new; an
// existing file is never emptied.
std::unique_ptr<FileObject> OpenOrMake(const ShortString<>& name) {
  if (!FileExists(name)) {
    std::unique_ptr<FileObject> made = NewDiskFile(name, kNewAreaFileMode);
    if (Opened(made) || !FileExists(name)) return made;
  }
  return NewDiskFile(name, kAreaMode);
}

// How WriteMsg stores a text line that begins with prefix: as subfield id,
// or dropped (kDrop). The first match in table order decides. FLAGS lines
// are taken apart before the table is asked and what is left of them is
// stored as a plain kludge (SplitText); their entry is the head a FLAGS
// subfield another program wrote is shown with.
constexpr std::uint16_t kDrop = 0xFFFF;
struct LinePrefix {
  std::string_view Prefix;
  std::uint16_t Id;
};
constexpr std::array<LinePrefix, 11> kLinePrefixes = {{
    {"\x01MSGID: ", kSubMsgId},
    {"\x01REPLY: ", kSubReplyId},
    {"\x01PID: ", kSubPid},
    {"\x01"
     "FLAGS ",
     kSubFlags},
    {"\x01Via ", kSubTrace},
    {"SEEN-BY: ", kSubSeenBy},
    {"\x01PATH: ", kSubPath},
    {"\x01INTL", kDrop},
    {"\x01"
     "FMPT",
     kDrop},
    {"\x01TOPT", kDrop},
    {"\x01", kSubFtsKludge},
}};

// For every first byte, whether some entry of kLinePrefixes begins with it:
// every other line is a body line without a look at the table.
constexpr std::array<bool, 256> MakePrefixStarts() {
  std::array<bool, 256> starts{};
  for (const LinePrefix& entry : kLinePrefixes) starts[static_cast<std::uint8_t>(entry.Prefix[0])] = true;
  return starts;
}
constexpr std::array<bool, 256> kPrefixStarts = MakePrefixStarts();

bool MayStartPrefix(char c) { return kPrefixStarts[static_cast<std::uint8_t>(c)]; }

// The text line shown for a kludge subfield; the prefix is what
// kLinePrefixes takes off when the line is stored.
std::string_view PrefixOfSubfield(std::uint16_t id) {
  for (const LinePrefix& entry : kLinePrefixes) {
    if (entry.Id == id) return entry.Prefix;
  }
  return {};
}

// Every line that is not a body line begins with 0x01 or with SEEN-BY:
// SplitText passes over the lines before the next of these at once.
constexpr std::string_view kSeenByPrefix = "SEEN-BY: ";
constexpr bool OnlySeenByLacksSoh() {
  for (const LinePrefix& entry : kLinePrefixes) {
    if (entry.Prefix[0] != '\x01' && entry.Prefix != kSeenByPrefix) return false;
  }
  return true;
}
static_assert(OnlySeenByLacksSoh());

// Where the first SEEN-BY prefix at or after from begins in text, anywhere
// in a line; text.size() for none. Found by its dash, a rare byte in a
// text, so the search does not stop at every capital S.
std::size_t FindSeenBy(std::string_view text, std::size_t from) {
  constexpr std::size_t kDash = 4;
  static_assert(kSeenByPrefix[kDash] == '-');
  for (std::size_t at = from + kDash; at < text.size();) {
    const void* hit = std::memchr(text.data() + at, '-', text.size() - at);
    if (hit == nullptr) break;
    const auto dash = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    // The byte after the dash first: the dashes of a tear line or a rule
    // fail there.
    if (dash + 1 < text.size() && text[dash + 1] == kSeenByPrefix[kDash + 1] &&
        text.substr(dash - kDash).starts_with(kSeenByPrefix)) {
      return dash - kDash;
    }
    at = dash + 1;
  }
  return text.size();
}

// True when kludge (a kludge line without its 0x01) is a FLAGS line:
// "FLAGS" alone or followed by a blank or a colon; names is the rest, from
// its first word on.
bool FlagsKludgeNames(std::string_view kludge, std::string_view& names) {
  constexpr std::string_view kFlags = "FLAGS";
  if (!kludge.starts_with(kFlags)) return false;
  names = kludge.substr(kFlags.size());
  if (!names.empty() && names[0] != ' ' && names[0] != ':') return false;
  if (!names.empty() && names[0] == ':') names.remove_prefix(1);
  names.remove_prefix(std::min(names.size(), names.find_first_not_of(' ')));
  return true;
}

// The words of a file-attach or file-request subject, one per file; in a
// request a password ("!" and the word) stays with the name before it.
std::vector<std::string_view> SubjectFiles(std::string_view subject, bool request) {
  std::vector<std::string_view> files;
  std::size_t at = 0;
  while ((at = subject.find_first_not_of(' ', at)) != std::string_view::npos) {
    std::size_t end = subject.find(' ', at);
    if (end == std::string_view::npos) end = subject.size();
    if (request && subject[at] == '!' && !files.empty()) {
      const char* first = files.back().data();
      files.back() = std::string_view(first, static_cast<std::size_t>(subject.data() + end - first));
    } else {
      files.push_back(subject.substr(at, end - at));
    }
    at = end;
  }
  return files;
}

// Reads up to count bytes of file at offset into buffer (made count bytes
// long); answers how many came, -1 when reading failed.
std::int32_t ReadAt(FileObject& file, std::uint32_t offset, std::int32_t count, std::vector<std::uint8_t>& buffer) {
  buffer.resize(static_cast<std::size_t>(count));
  file.Seek(static_cast<std::int32_t>(offset));
  return file.ReadAvailable(buffer.data(), count);
}

// Scratch room beyond this is given back after use: one long message must
// not hold its memory for the rest of the run.
constexpr std::size_t kKeptScratch = 1 << 20;

template <typename Buffer>
void KeepSmall(Buffer& scratch) {
  if (scratch.capacity() > kKeptScratch) Buffer().swap(scratch);
}

// An offset or length read from the area, for the text of a damage.
ShortString<> Decimal(std::uint32_t value) { return ShortString<>(std::to_string(value)); }

// What is wrong with a damaged message, as GetDamage says it.
ShortString<> InsideFixedHeader(std::uint32_t offset) {
  return "header offset " + Decimal(offset) + " lies inside the fixed header";
}
ShortString<> PastEndOfHeaders(std::uint32_t offset) {
  return "header at offset " + Decimal(offset) + " runs past the end of the header file";
}
ShortString<> NoHeaderAt(std::uint32_t offset) { return "no message header at offset " + Decimal(offset); }
ShortString<> HeaderOfAnother(std::uint32_t offset, std::int32_t owner) {
  return "header at offset " + Decimal(offset) + " is that of message " + IntToText(owner);
}
ShortString<> TextOutside(std::int32_t offset) {
  return "text offset " + IntToText(offset) + " lies outside the text file";
}
ShortString<> TextPastEnd(std::int32_t offset, std::int32_t length) {
  return "text of " + IntToText(length) + " bytes at offset " + IntToText(offset) +
         " runs past the end of the text file";
}

// Why the text of header is not held whole by a .jdt of text_size bytes
// (it never reached the disk); empty when it is.
ShortString<> TextFault(const JamMsgHeader& header, std::int32_t text_size) {
  if (header.TextOffset < 0 || header.TextOffset > text_size) return TextOutside(header.TextOffset);
  if (header.TxtLen > text_size - header.TextOffset) return TextPastEnd(header.TextOffset, header.TxtLen);
  return ShortString<>();
}

void TruncateAt(FileObject& file, std::int32_t size) {
  file.Reset();
  file.Seek(size);
  file.Truncate();
  file.Flush();
}

}  // namespace

JamBase::JamBase() {
  SetPath(ShortString<>());
  SetMsgNum(0);
}

JamBase::~JamBase() {
  CloseMsg();
  CloseArea();
}

// --- Files ---

ShortString<> JamBase::FileName(const ShortString<>& path, const char* extension) const {
  ShortString<> stem = path;
  if (!stem.empty() && stem[stem.size() - 1] == '.') stem = stem.Head(stem.size() - 1);
  return Spelled(stem) + extension;
}

void JamBase::ResetAndFlushAll() {
  for (FileObject* file : {jdx_.get(), jdt_.get(), jhr_.get(), jlr_.get()}) {
    if (file == nullptr) continue;
    file->Reset();
    file->Flush();
  }
}

void JamBase::DropFiles() {
  peeked_number_ = 0;
  jdt_.reset();
  jdx_.reset();
  jhr_.reset();
  jlr_.reset();
  SetOpened(false);
  unsynced_files_ = false;
  unsynced_names_ = false;
}

std::unique_ptr<FileObject> JamBase::OpenLastRead(const ShortString<>& name) {
  // Lastread records are the user's reading position: an existing file
  // that does not open is reported, never replaced by an empty one.
  if (FileExists(name)) return NewDiskFile(name, kModeReadWrite);
  std::unique_ptr<FileObject> made = NewDiskFile(name, kModeCreateNew);
  if (Opened(made) || !FileExists(name)) return made;
  return NewDiskFile(name, kModeReadWrite);
}

// --- Area ---

JamBase::AreaNames JamBase::Names(const ShortString<>& path) const {
  AreaNames names;
  names.Header = FileName(path, kHeaderExt);
  names.Index = FileName(path, kIndexExt);
  names.Text = FileName(path, kTextExt);
  names.LastRead = FileName(path, kLastReadExt);
  // A name cut to 255 bytes would be another file's name.
  names.Usable = names.Header.view().ends_with(kHeaderExt) && names.Index.view().ends_with(kIndexExt) &&
                 names.Text.view().ends_with(kTextExt) && names.LastRead.view().ends_with(kLastReadExt);
  return names;
}

void JamBase::StoreBaseName(const ShortString<>& path) {
  ShortString<> base = path;
  if (base.empty() || base[base.size() - 1] != '.') base += ".";
  SetPath(base);
}

namespace {

// True when the files are what an interrupted creation leaves, which holds
// no message that can be read: a creation makes .jhr, .jdx and .jdt in that
// order, and a power cut may keep the first names and lose the others, or
// keep a name and lose its bytes. So: .jhr missing or cut inside its fixed
// header beside an index and a text that hold nothing (the fixed header
// never got as far as a message); .jhr empty (its fixed header never
// reached the disk, so no header can lie in it); .jdt missing (no text
// reached the disk); .jdx missing beside an empty text. Completing such an
// area makes what is missing and writes over no byte that is there.
// Headers and texts without an index, or a fixed header torn beside records
// or text, are damage that nothing is made over.
bool InterruptedCreation(const ShortString<>& header, const ShortString<>& index, const ShortString<>& text) {
  const auto size_of = [](const ShortString<>& name) { return FileExists(name) ? SizeOfFile(name) : -1; };
  const std::int32_t header_size = size_of(header);
  const std::int32_t index_size = size_of(index);
  const std::int32_t text_size = size_of(text);
  if (header_size == 0) return true;
  if (header_size < static_cast<std::int32_t>(jam_fixed::kSize)) return index_size <= 0 && text_size <= 0;
  return !FileExists(text) || (!FileExists(index) && text_size == 0);
}

}  // namespace

bool JamBase::AreaExists(const ShortString<>& path) {
  const AreaNames names = Names(path);
  if (!FileExists(names.Header)) return false;
  return !InterruptedCreation(names.Header, names.Index, names.Text);
}

bool JamBase::OpenArea(const ShortString<>& path) {
  if (IsOpen()) CloseArea();
  DropFiles();
  ClearDamage();
  StoreBaseName(path);
  const AreaNames names = Names(path);
  const std::array<std::pair<const ShortString<>*, std::int32_t>, 3> required = {
      {{&names.Header, kJamNoHeaderFile}, {&names.Index, kJamNoIndexFile}, {&names.Text, kJamNoTextFile}}};
  for (const auto& [name, code] : required) {
    if (!names.Usable || !FileExists(*name)) {
      SetStatus(code);
      return false;
    }
  }
  const std::array<std::tuple<std::unique_ptr<FileObject>*, const ShortString<>*, std::int32_t>, 3> files = {
      {{&jhr_, &names.Header, kJamHeaderOpenFailed},
       {&jdx_, &names.Index, kJamIndexOpenFailed},
       {&jdt_, &names.Text, kJamTextOpenFailed}}};
  for (const auto& [slot, name, code] : files) {
    *slot = NewDiskFile(*name, ReadOnly() ? kInspectMode : kAreaMode);
    if (!Opened(*slot)) {
      DropFiles();
      SetStatus(code);
      return false;
    }
  }
  // An inspection does without a lastread file that is not there.
  if (ReadOnly()) {
    if (FileExists(names.LastRead)) jlr_ = NewDiskFile(names.LastRead, kInspectMode);
  } else {
    jlr_ = OpenLastRead(names.LastRead);
  }
  if (!Opened(jlr_) && !(ReadOnly() && jlr_ == nullptr)) {
    DropFiles();
    SetStatus(kJamLastReadFailed);
    return false;
  }
  if (!LoadArea()) {
    DropFiles();
    SetStatus(kJamHeaderOpenFailed);
    return false;
  }
  SetOpened(true);
  return true;
}

bool JamBase::LoadArea() {
  std::array<std::uint8_t, jam_fixed::kSize> raw{};
  jhr_->Seek(0);
  jhr_->Read(raw.data(), static_cast<std::uint16_t>(raw.size()));
  if (jhr_->Status() == kFileShortRead) {
    jhr_->Reset();
    SetDamage("fixed header of " + IntToText(std::max(jhr_->GetSize(), std::int32_t{0})) +
              " bytes, shorter than 1024");
    return false;
  }
  if (jhr_->Status() != 0 || !DecodeJamFixedHeader(raw, fixed_)) return false;
  fixed_dirty_ = false;
  const std::int32_t index_size = jdx_->GetSize();
  jhr_size_ = jhr_->GetSize();
  jdt_size_ = jdt_->GetSize();
  if (index_size < 0 || jhr_size_ < 0 || jdt_size_ < 0) return false;
  records_ = index_size / static_cast<std::int32_t>(jam_index::kSize);
  index_size_ = index_size;
  first_number_ = fixed_.BaseMsgNum >= 1 && fixed_.BaseMsgNum <= kMaxDirectBase ? fixed_.BaseMsgNum : 1;
  // ActiveMsgs counts the messages. A run that ended without closing leaves
  // it behind; it is recounted in memory (and written at close, with
  // ModCounter raised so that other programs look again), while the index
  // itself is never rewritten here. The headers the index names are
  // counted cheaply from the index first; they are read only when that
  // count disagrees.
  std::uint32_t named = 0;
  if (!ReadNamed(named)) return false;
  count_exact_ = false;
  if (named != fixed_.ActiveMsgs) Recount();
  ResetAndFlushAll();
  return true;
}

bool JamBase::ReadNamed(std::uint32_t& count) {
  std::vector<std::pair<std::uint32_t, std::int32_t>> named;
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kIndexChunkRecords) * jam_index::kSize);
  for (std::int32_t first = 0; first < records_; first += kIndexChunkRecords) {
    const std::int32_t n = std::min(kIndexChunkRecords, records_ - first);
    const auto bytes = static_cast<std::size_t>(n) * jam_index::kSize;
    jdx_->Reset();
    jdx_->Seek(first * static_cast<std::int32_t>(jam_index::kSize));
    jdx_->Read(chunk.data(), static_cast<std::uint16_t>(bytes));
    if (jdx_->Status() != 0) return false;
    for (std::int32_t i = 0; i < n; ++i) {
      JamIndexRecord record;
      // A record pointing into the fixed header names no message and no
      // place a header is ever written to.
      const auto bytes_at = std::span(chunk).subspan(static_cast<std::size_t>(i) * jam_index::kSize);
      if (DecodeJamIndexRecord(bytes_at, record) && !record.Deleted() &&
          record.HdrOffset >= jam_fixed::kSize) {
        named.emplace_back(record.HdrOffset, first + i);
      }
    }
  }
  std::sort(named.begin(), named.end());
  named_.swap(named);
  count = 0;
  for (std::size_t i = 0; i < named_.size(); ++i) {
    if (i == 0 || named_[i].first != named_[i - 1].first) ++count;
  }
  return true;
}

std::uint32_t JamBase::CountHeaders() {
  // One header per offset: the records after the first that name it show
  // no message of their own.
  std::uint32_t live = 0;
  for (std::size_t i = 0; i < named_.size(); ++i) {
    if (i != 0 && named_[i].first == named_[i - 1].first) continue;
    const std::uint32_t offset = named_[i].first;
    JamMsgHeader header;
    if (offset < jam_fixed::kSize || !ReadHeaderAt(offset, header) || (header.Attribute & kJamDeleted) != 0) {
      continue;
    }
    if (HeaderFault(offset, header, std::int64_t{jhr_size_} - offset).empty() &&
        TextFault(header, jdt_size_).empty()) {
      ++live;
    }
  }
  return live;
}

void JamBase::Recount() {
  const std::uint32_t live = CountHeaders();
  count_exact_ = true;
  if (live != fixed_.ActiveMsgs) {
    fixed_.ActiveMsgs = live;
    MarkModified();
  }
}

bool JamBase::CreateArea(const ShortString<>& path) {
  if (IsOpen()) CloseArea();
  DropFiles();
  ClearDamage();
  StoreBaseName(path);
  const AreaNames names = Names(path);
  const std::array<std::pair<const ShortString<>*, std::int32_t>, 4> files = {
      {{&names.Header, kJamHeaderCreateFailed},
       {&names.Index, kJamIndexCreateFailed},
       {&names.Text, kJamTextCreateFailed},
       {&names.LastRead, kJamLastReadFailed}}};
  if (!names.Usable) {
    SetStatus(kJamHeaderCreateFailed);
    return false;
  }
  // Any other area is opened as it is, never created over.
  if (!InterruptedCreation(names.Header, names.Index, names.Text)) return OpenArea(path);
  MakePath(ExtractDir(names.Header));
  std::array<std::unique_ptr<FileObject>*, 4> slots = {&jhr_, &jdx_, &jdt_, &jlr_};
  for (std::size_t i = 0; i < files.size(); ++i) {
    *slots[i] = i == 3 ? OpenLastRead(*files[i].first) : OpenOrMake(*files[i].first);
    if (!Opened(*slots[i])) {
      DropFiles();
      SetStatus(files[i].second);
      return false;
    }
  }
  // Held against writers now; another program may have filled a file since
  // it was looked at. A .jhr cut inside its fixed header is completed: the
  // bytes it has stay, the rest of a new fixed header follows them.
  const std::int32_t header_size = jhr_->GetSize();
  const std::int32_t index_size = jdx_->GetSize();
  const std::int32_t text_size = jdt_->GetSize();
  const bool torn = header_size >= 0 && header_size < static_cast<std::int32_t>(jam_fixed::kSize);
  std::array<std::uint8_t, jam_fixed::kSize> raw{};
  if (torn) {
    fixed_ = JamFixedHeader{};
    DateTimeRec now;
    GetNow(now);
    fixed_.DateCreated = static_cast<std::uint32_t>(DateTimeToUnixTime(now));
    EncodeJamFixedHeader(fixed_, raw);
    jhr_->Seek(0);
    if (header_size > 0) jhr_->Read(raw.data(), static_cast<std::uint16_t>(header_size));
    jhr_->Seek(header_size);
    const auto rest = static_cast<std::uint16_t>(jam_fixed::kSize - static_cast<std::size_t>(header_size));
    jhr_->Write(raw.data() + header_size, rest);
    jhr_->Flush();
    if (jhr_->Status() != 0) {
      TruncateAt(*jhr_, header_size);  // the area can still be completed later
      DropFiles();
      SetStatus(kJamHeaderCreateFailed);
      return false;
    }
  }
  // Records or text beside the new fixed header, or a fixed header that was
  // whole: the area is read as any other, and its records judged.
  if (!torn || index_size != 0 || text_size != 0 || !DecodeJamFixedHeader(raw, fixed_)) {
    DropFiles();
    if (!OpenArea(path)) return false;
    unsynced_names_ = true;
    return true;
  }
  fixed_dirty_ = false;
  records_ = 0;
  index_size_ = 0;
  first_number_ = fixed_.BaseMsgNum >= 1 && fixed_.BaseMsgNum <= kMaxDirectBase ? fixed_.BaseMsgNum : 1;
  jhr_size_ = static_cast<std::int32_t>(jam_fixed::kSize);
  jdt_size_ = 0;
  named_.clear();
  count_exact_ = true;
  SetOpened(true);
  unsynced_names_ = true;
  return true;
}

void JamBase::CloseArea() {
  if (!IsOpen()) return;
  CloseMsg();
  ResetAndFlushAll();
  if (!ReadOnly()) StoreFixedHeader();
  for (FileObject* file : {jhr_.get(), jdx_.get(), jdt_.get(), jlr_.get()}) {
    if (file != nullptr) file->Flush();
  }
  DropFiles();
}

// --- Numbers ---

bool JamBase::ReadIndexRecord(std::int32_t number, JamIndexRecord& record) {
  if (!IsOpen()) return false;
  return ReadRecordAt(static_cast<std::int64_t>(number) - First(), record);
}

bool JamBase::ReadRecordAt(std::int64_t position, JamIndexRecord& record) {
  if (position < 0 || position >= records_) return false;
  std::array<std::uint8_t, jam_index::kSize> raw{};
  jdx_->Reset();
  jdx_->Seek(static_cast<std::int32_t>(position * static_cast<std::int64_t>(jam_index::kSize)));
  jdx_->Read(raw.data(), static_cast<std::uint16_t>(raw.size()));
  return jdx_->Status() == 0 && DecodeJamIndexRecord(raw, record);
}

bool JamBase::MarkRecord(std::int64_t position) {
  if (ReadOnly()) return false;
  peeked_number_ = 0;
  const JamIndexRecord marked{kJamNone, kJamNone};
  std::array<std::uint8_t, jam_index::kSize> raw{};
  EncodeJamIndexRecord(marked, raw);
  jdx_->Reset();
  jdx_->Seek(static_cast<std::int32_t>(position * static_cast<std::int64_t>(jam_index::kSize)));
  jdx_->Write(raw.data(), static_cast<std::uint16_t>(raw.size()));
  jdx_->Flush();
  return jdx_->Status() == 0;
}

bool JamBase::JamNumber(std::int64_t position, std::uint32_t& number) const {
  const std::int64_t jam = std::int64_t{fixed_.BaseMsgNum} + position;
  if (position < 0 || jam > std::int64_t{kJamNone}) return false;
  number = static_cast<std::uint32_t>(jam);
  return true;
}

bool JamBase::ReadHeaderAt(std::uint32_t offset, JamMsgHeader& header) {
  // A header past the end of the file reads short: no size to ask first.
  if (offset > static_cast<std::uint32_t>(INT32_MAX) - jam_msg::kSize) return false;
  std::array<std::uint8_t, jam_msg::kSize> raw{};
  jhr_->Reset();
  jhr_->Seek(static_cast<std::int32_t>(offset));
  jhr_->Read(raw.data(), static_cast<std::uint16_t>(raw.size()));
  const bool read = jhr_->Status() == 0;
  // A short read is a header past the end: no message, and nothing left
  // behind for the next operation. Any other failure stays in the status,
  // so that a walk knows the number could not be read.
  if (jhr_->Status() == kFileShortRead) jhr_->Reset();
  return read && DecodeJamMsgHeader(raw, header);
}

bool JamBase::ReadWindowAt(std::uint32_t offset, JamMsgHeader& header) {
  window_got_ = -1;
  if (offset > static_cast<std::uint32_t>(kInt32Max) - jam_msg::kSize) return false;
  jhr_->Reset();
  const std::int32_t got = ReadAt(*jhr_, offset, kHeaderWindow, read_buffer_);
  if (got < 0) return false;
  window_got_ = got;
  // A window cut short before a whole fixed part is a header past the end.
  return static_cast<std::size_t>(got) >= jam_msg::kSize && DecodeJamMsgHeader(read_buffer_, header);
}

ShortString<> JamBase::HeaderFault(std::uint32_t offset, const JamMsgHeader& header, std::int64_t available) {
  if (header.Signature != kJamSignature || header.Revision != 1) return NoHeaderAt(offset);
  if (available < static_cast<std::int64_t>(jam_msg::kSize) + header.SubfieldLen) {
    return PastEndOfHeaders(offset);
  }
  return ShortString<>();
}

std::int32_t JamBase::EarlierOwner(std::int64_t position, std::uint32_t offset) {
  // Only the records that named the offset when the index was read can
  // name it now: a header this object writes goes where no record points.
  // A record that no longer names it (killed, or its message stored anew)
  // is passed, so each is read at most once per question.
  auto it = std::lower_bound(named_.begin(), named_.end(), std::make_pair(offset, std::int32_t{-1}));
  for (; it != named_.end() && it->first == offset && it->second < position; ++it) {
    JamIndexRecord earlier;
    if (ReadRecordAt(it->second, earlier) && earlier.HdrOffset == offset) {
      return static_cast<std::int32_t>(std::min<std::int64_t>(First() + it->second, kInt32Max));
    }
  }
  return 0;
}

JamBase::RecordKind JamBase::Classify(std::int64_t position, const JamIndexRecord& record,
                                      JamMsgHeader& header, ShortString<>& why, bool keep_window) {
  if (keep_window) window_got_ = -1;
  if (record.Deleted()) return RecordKind::kMarked;
  const std::uint32_t offset = record.HdrOffset;
  if (offset < jam_fixed::kSize) {
    why = InsideFixedHeader(offset);
    return RecordKind::kDamaged;
  }
  const bool header_read = keep_window ? ReadWindowAt(offset, header) : ReadHeaderAt(offset, header);
  if (!header_read) {
    if (jhr_->Status() != 0) return RecordKind::kUnread;
    why = PastEndOfHeaders(offset);
    return RecordKind::kDamaged;
  }
  why = HeaderFault(offset, header, std::int64_t{jhr_size_} - offset);
  if (!why.empty()) return RecordKind::kDamaged;
  if ((header.Attribute & kJamDeleted) != 0) return RecordKind::kKilled;
  why = TextFault(header, jdt_size_);
  if (!why.empty()) return RecordKind::kDamaged;
  if (const std::int32_t owner = EarlierOwner(position, offset); owner != 0) {
    why = HeaderOfAnother(offset, owner);
    return RecordKind::kDamaged;
  }
  if (jdx_->Status() != 0) return RecordKind::kUnread;
  return RecordKind::kMessage;
}

bool JamBase::MsgExists(std::int32_t number) {
  JamIndexRecord record;
  JamMsgHeader header;
  ShortString<> why;
  if (!ReadIndexRecord(number, record)) return false;
  const RecordKind kind = Classify(static_cast<std::int64_t>(number) - First(), record, header, why);
  return kind == RecordKind::kMessage || kind == RecordKind::kDamaged;
}

void JamBase::SeekNext() {
  peeked_number_ = 0;
  std::int64_t next = GetMsgNum();
  for (;;) {
    next = std::max<std::int64_t>({next < 1 ? 1 : next + 1, First()});
    if (next > GetHighMsgNum()) {
      SetMsgNum(0);
      return;
    }
    SetMsgNum(static_cast<std::int32_t>(next));
    const std::int64_t position = next - First();
    JamIndexRecord record;
    JamMsgHeader header;
    ShortString<> why;
    RecordKind kind = RecordKind::kUnread;
    if (ReadRecordAt(position, record)) kind = Classify(position, record, header, why, true);
    if (kind == RecordKind::kMessage || kind == RecordKind::kDamaged) {
      // The OpenMsg that follows takes the record and the header window
      // read here instead of reading them again.
      peeked_number_ = static_cast<std::int32_t>(next);
      peeked_record_ = record;
      return;
    }
    if (kind == RecordKind::kKilled) {
      // A kill cut between its two writes: the header says deleted, the
      // record does not. Marking the record finishes it; the count the open
      // trusted may still hold the message, so it is counted afresh once.
      if (MarkRecord(position)) {
        MarkModified();
        std::uint32_t named = 0;
        if (!count_exact_ && ReadNamed(named)) Recount();
      }
      jdx_->Reset();
      continue;
    }
    // A number whose records could not be read is not stepped over as if
    // it held no message: the scan tries it, and passes it by knowingly.
    if (jdx_->Status() != 0 || jhr_->Status() != 0 || jdt_->Status() != 0) return;
  }
}

std::int32_t JamBase::GetMsgLoc() { return GetMsgNum(); }

void JamBase::SetMsgLoc(std::int32_t bookmark) { SetMsgNum(bookmark); }

std::int32_t JamBase::GetHighMsgNum() {
  if (!IsOpen()) return 0;
  return static_cast<std::int32_t>(std::min<std::int64_t>(First() + records_, kInt32Max));
}

std::int32_t JamBase::GetMsgCount() {
  return static_cast<std::int32_t>(std::min<std::uint32_t>(fixed_.ActiveMsgs, kInt32Max));
}

// --- Subfields ---

bool JamBase::GetSubfield(std::int32_t i, std::uint16_t& lo_id, ShortString<>& text) const {
  if (i < 1 || static_cast<std::size_t>(i) > subfields_.size()) return false;
  const JamSubfield& subfield = subfields_[static_cast<std::size_t>(i) - 1];
  lo_id = subfield.LoId;
  text = ShortString<>(subfield.Data);
  return true;
}

bool JamBase::AddSubfield(std::uint16_t lo_id, std::string_view text) {
  const std::size_t at = subfield_area_.size();
  const std::size_t size = JamSubfieldSize(text);
  if (size > jam_msg::kSubfieldAreaSize - at) return false;
  // Room for the whole area at once, so that the area does not move while
  // it fills: the subfields decoded so far then stay valid, and when their
  // walk ended at the end of the area only the new one needs decoding.
  const bool moves = subfield_area_.capacity() < jam_msg::kSubfieldAreaSize;
  subfield_area_.reserve(jam_msg::kSubfieldAreaSize);
  subfield_area_.resize(at + size);
  EncodeJamSubfield(lo_id, text, subfield_area_, at);
  header_.SubfieldLen = static_cast<std::uint32_t>(subfield_area_.size());
  if (moves || decoded_to_ != at) {
    DecodeSubfields();
    return true;
  }
  // What decoding the bytes just encoded would give.
  const auto* data = reinterpret_cast<const char*>(subfield_area_.data() + at + jam_subfield::kHeadSize);
  subfields_.push_back(JamSubfield{lo_id, std::string_view(data, text.size())});
  decoded_to_ = at + size;
  return true;
}

bool JamBase::WalkSubfields(std::span<const std::uint8_t> area, std::size_t limit, std::size_t& at) {
  subfields_.clear();
  at = 0;
  JamSubfield subfield;
  std::size_t next = 0;
  // Each step moves past at least the 8-byte head, so the walk ends.
  while (at < limit) {
    if (!DecodeJamSubfield(area, at, subfield, next)) return false;
    subfields_.push_back(subfield);
    at = next;
  }
  // Only the bytes the walk took are kept; the subfields point into them.
  const auto* from = reinterpret_cast<const char*>(area.data());
  subfield_area_.assign(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(at));
  const auto* to = reinterpret_cast<const char*>(subfield_area_.data());
  for (JamSubfield& taken : subfields_) taken.Data = std::string_view(to + (taken.Data.data() - from), taken.Data.size());
  decoded_to_ = at;
  return true;
}

void JamBase::DecodeSubfields() {
  subfields_.clear();
  std::size_t offset = 0;
  JamSubfield subfield;
  std::size_t next = 0;
  // Each step moves past at least the 8-byte head, so the walk ends.
  while (DecodeJamSubfield(subfield_area_, offset, subfield, next)) {
    subfields_.push_back(subfield);
    offset = next;
  }
  decoded_to_ = offset;
}

// --- Opening messages ---

bool JamBase::CloseMsg() {
  if (GetTextStream() == nullptr) return false;
  SetTextStream(nullptr);
  return true;
}

void JamBase::ApplyHeaderSubfields() {
  ClearAddress(orig_);
  ClearAddress(dest_);
  from_.clear();
  to_.clear();
  subject_.clear();
  // The subject comes from the last of SUBJECT, ENCLOSEDFILE (file attach)
  // and ENCLOSEDFREQ (file request) in the header. Tossers write one
  // enclosed-file subfield per word of a file-attach subject, so the
  // subfields of that kind are joined, in order, by one blank.
  const bool attach = GetAttr(kAttrFileAttached);
  const bool request = GetAttr(kAttrFileRequest);
  std::uint16_t decider = 0xFFFF;
  std::string_view subject;
  ShortString<> files;
  ShortString<> requests;
  bool any_file = false;
  bool any_request = false;
  // Each field takes the data cut as a ShortString cuts it; the names are
  // appended to their emptied fields, which keeps their room.
  for (const JamSubfield& subfield : subfields_) {
    const std::string_view data = subfield.Data.substr(0, std::min(subfield.Data.size(), ShortString<>::kCapacity));
    switch (subfield.LoId) {
      case kSubOrigAddress:
        ParseAddressText(data, orig_);
        break;
      case kSubDestAddress:
        ParseAddressText(data, dest_);
        break;
      case kSubSenderName:
        from_.clear();
        from_ += data;
        break;
      case kSubReceiverName:
        to_.clear();
        to_ += data;
        break;
      case kSubSubject:
        subject = data;
        decider = kSubSubject;
        break;
      case kSubEnclosedFile:
        if (!attach) break;
        if (any_file) files += " ";
        files += data;
        any_file = true;
        decider = kSubEnclosedFile;
        break;
      case kSubEnclosedFreq:
        if (!request) break;
        if (any_request) requests += " ";
        requests += data;
        any_request = true;
        decider = kSubEnclosedFreq;
        break;
      default:
        break;
    }
  }
  if (decider == kSubSubject) subject_ += subject;
  if (decider == kSubEnclosedFile) subject_ = files;
  if (decider == kSubEnclosedFreq) subject_ = requests;
}

namespace {

// Subfields shown before the body and after it.
constexpr std::array<std::uint16_t, 5> kLeading = {kSubMsgId, kSubReplyId, kSubPid, kSubFtsKludge, kSubFlags};
constexpr std::array<std::uint16_t, 3> kTrailing = {kSubTrace, kSubSeenBy, kSubPath};

// Which of the INTL, FMPT and TOPT lines a text has.
struct AddressLinesSeen {
  bool Intl = false;
  bool Fmpt = false;
  bool Topt = false;
};

void NoteAddressLine(std::string_view line, AddressLinesSeen& seen) {
  seen.Intl = seen.Intl || line.starts_with("\x01INTL");
  seen.Fmpt = seen.Fmpt || line.starts_with("\x01"
                                            "FMPT");
  seen.Topt = seen.Topt || line.starts_with("\x01TOPT");
}

// Hands put the lines a netmail lacks, in the order they are added.
template <typename Put>
void PutMissingAddressLines(const AddressLinesSeen& seen, const FtnAddress& orig, const FtnAddress& dest, Put put) {
  const bool orig_known = orig.Zone != 0;
  const bool dest_known = dest.Zone != 0;
  if (!seen.Intl && orig_known && dest_known) {
    put("\x01INTL " + FormatAddress3D(dest) + " " + FormatAddress3D(orig));
  }
  if (!seen.Fmpt && orig_known && orig.Point != 0) {
    put("\x01"
        "FMPT " +
        IntToText(orig.Point));
  }
  if (!seen.Topt && dest_known && dest.Point != 0) put("\x01TOPT " + IntToText(dest.Point));
}

bool HasCrWithinLimit(std::string_view data) {
  return std::memchr(data.data(), '\r', std::min(data.size(), kKludgeLineLimit)) != nullptr;
}

}  // namespace

namespace {

// Appends a text line as WriteTextLineZ writes it: the bytes before a NUL,
// then a CR.
void AppendLine(std::string& text, std::string_view head, std::string_view rest) {
  text += head;
  text += rest.substr(0, rest.find('\0'));
  text += '\r';
}

// The line shown for a kludge subfield, within the limit of a line.
void AppendSubfieldLine(std::string& text, const JamSubfield& subfield) {
  AppendLine(text, PrefixOfSubfield(subfield.LoId),
             subfield.Data.substr(0, std::min(subfield.Data.size(), kKludgeLineLimit)));
}

}  // namespace

void JamBase::WriteKludgeLines(bool trailing, std::string& text) const {
  if (!trailing) {
    // One pass in header order. The bits that only FLAGS names carry
    // elsewhere join the first FLAGS line, or make one at the end.
    const std::uint32_t flags_bits = header_.Attribute & JamNamedBits();
    bool flags_shown = false;
    for (const JamSubfield& subfield : subfields_) {
      if (std::find(kLeading.begin(), kLeading.end(), subfield.LoId) == kLeading.end()) continue;
      const std::string_view data = subfield.Data.substr(0, std::min(subfield.Data.size(), kKludgeLineLimit));
      std::string_view names = data;
      if (!flags_shown && (subfield.LoId == kSubFlags ||
                           (subfield.LoId == kSubFtsKludge && FlagsKludgeNames(data, names)))) {
        flags_shown = true;
        AppendLine(text, PrefixOfSubfield(kSubFlags), AddJamFlagsNames(names, flags_bits));
        continue;
      }
      AppendSubfieldLine(text, subfield);
    }
    if (!flags_shown && flags_bits != 0) AppendLine(text, PrefixOfSubfield(kSubFlags), AddJamFlagsNames({}, flags_bits));
    return;
  }
  // One pass per kind: Via lines, then SEEN-BY, then PATH.
  bool line_end_checked = false;
  for (const std::uint16_t id : kTrailing) {
    for (const JamSubfield& subfield : subfields_) {
      if (subfield.LoId != id) continue;
      if (!line_end_checked) {
        // A body stored without a final CR must not run into the first
        // trailing line.
        line_end_checked = true;
        if (!text.empty() && text.back() != '\r') text += '\r';
      }
      AppendSubfieldLine(text, subfield);
    }
  }
}

bool JamBase::AddressLinesInline(bool with_body, std::string_view body) const {
  bool any_trailing = false;
  for (const JamSubfield& subfield : subfields_) {
    const bool leading = std::find(kLeading.begin(), kLeading.end(), subfield.LoId) != kLeading.end();
    const bool after = std::find(kTrailing.begin(), kTrailing.end(), subfield.LoId) != kTrailing.end();
    any_trailing = any_trailing || after;
    if ((leading || after) && HasCrWithinLimit(subfield.Data)) return false;
  }
  if (!with_body) return true;
  if (body.empty()) return !any_trailing;
  return body[0] != '\n' && std::memchr(body.data(), 0x01, body.size()) == nullptr;
}

void JamBase::WriteAddressLinesInline(std::string& text) {
  FtnAddress orig = orig_;
  FtnAddress dest = dest_;
  AddressLinesSeen seen;
  // Of the leading lines only FTSKLUDGE ones can start with these names.
  for (const JamSubfield& subfield : subfields_) {
    if (subfield.LoId != kSubFtsKludge) continue;
    // The line as shown: 0x01 and the data, within the limit of a line and
    // up to a NUL.
    std::string_view data = subfield.Data.substr(0, std::min(subfield.Data.size(), kKludgeLineLimit - 1));
    data = data.substr(0, data.find('\0'));
    const bool intl = data.starts_with("INTL");
    const bool fmpt = data.starts_with("FMPT");
    const bool topt = data.starts_with("TOPT");
    seen.Intl = seen.Intl || intl;
    seen.Fmpt = seen.Fmpt || fmpt;
    seen.Topt = seen.Topt || topt;
    if (!intl && !fmpt && !topt) continue;
    const ShortString<> parsed("\x01" + std::string(data));
    ParseOrigKludge(parsed, orig);
    ParseDestKludge(parsed, dest);
  }
  PutMissingAddressLines(seen, orig, dest, [&text](const ShortString<>& line) { AppendLine(text, {}, line.view()); });
}

void JamBase::AddAddressKludges() {
  // Only the lines a stored message has lost (WriteMsg drops INTL, FMPT and
  // TOPT) are made again, from the addresses the getters answer: the
  // header's, where lines the message kept do not override them. A line
  // the message kept stays as it is, so the text says what the getters say.
  if (!HasMailKindFlag(kMailNetmail)) return;
  FtnAddress orig;
  FtnAddress dest;
  GetOrigDestAddr(orig, dest);
  AddressLinesSeen seen;
  ForEachKludgeLine(*GetTextStream(), kKludgeLineLimit, [&](std::string_view line) { NoteAddressLine(line, seen); });
  PutMissingAddressLines(seen, orig, dest, [this](const ShortString<>& line) { AddKludge(line); });
}

bool JamBase::FailOpen(std::int32_t status, const ShortString<>& why) {
  ClearSubfields();
  SetStatus(status);
  if (!why.empty()) SetDamage(why);
  return false;
}

bool JamBase::LoadMessage(bool with_body) {
  CloseMsg();
  ResetAndFlushAll();
  ClearDamage();
  header_offset_ = -1;
  new_number_ = 0;
  opened_number_ = 0;
  given_orig_.reset();
  given_dest_.reset();
  header_ = JamMsgHeader{};
  ClearSubfields();
  ClearAddress(orig_);
  ClearAddress(dest_);
  from_.clear();
  to_.clear();
  subject_.clear();
  if (!IsOpen()) {
    SetStatus(kJamReadFailed);
    return false;
  }
  const std::int32_t number = GetMsgNum();
  // What SeekNext read of this number, when nothing was written since.
  const bool peeked = peeked_number_ == number && number != 0;
  peeked_number_ = 0;
  if (peeked) {
    index_record_ = peeked_record_;
  } else if (!ReadIndexRecord(number, index_record_)) {
    return FailOpen(kJamReadFailed);
  }
  const std::int64_t position = static_cast<std::int64_t>(number) - First();
  const std::uint32_t offset = index_record_.HdrOffset;
  if (index_record_.Deleted()) return FailOpen(kJamBadHeaderOffset);
  if (offset < jam_fixed::kSize) return FailOpen(kJamBadHeaderOffset, InsideFixedHeader(offset));
  if (offset > static_cast<std::uint32_t>(kInt32Max) - jam_msg::kSize) {
    return FailOpen(kJamBadHeaderOffset, PastEndOfHeaders(offset));
  }
  // The header and its subfields in one read of a window; what came back
  // bounds them, so a header cut by the end of .jhr needs no size first.
  std::int32_t got = peeked && window_got_ >= 0 ? window_got_ : ReadAt(*jhr_, offset, kHeaderWindow, read_buffer_);
  if (got < 0) return FailOpen(kJamReadFailed);
  bool file_ended = got < kHeaderWindow;
  if (static_cast<std::size_t>(got) < jam_msg::kSize) {
    return FailOpen(kJamBadHeaderOffset, PastEndOfHeaders(offset));
  }
  JamMsgHeader header;
  if (!DecodeJamMsgHeader(read_buffer_, header)) return FailOpen(kJamReadFailed);
  // The rest of what a header read may take, up to its bound.
  const auto read_rest = [&]() {
    if (offset > static_cast<std::uint32_t>(kInt32Max - got)) return false;
    std::vector<std::uint8_t> rest;
    const std::int32_t wanted = static_cast<std::int32_t>(jam_msg::kMaxHeaderRead) - got;
    const std::int32_t more = ReadAt(*jhr_, offset + static_cast<std::uint32_t>(got), wanted, rest);
    if (more < 0) return false;
    read_buffer_.resize(static_cast<std::size_t>(got));
    read_buffer_.insert(read_buffer_.end(), rest.begin(), rest.begin() + more);
    got += more;
    file_ended = more < wanted;
    return true;
  };
  const std::size_t needed =
      jam_msg::kSize + std::min<std::size_t>(header.SubfieldLen, jam_msg::kSubfieldAreaSize);
  if (!file_ended && needed > static_cast<std::size_t>(got) && !read_rest()) return FailOpen(kJamReadFailed);
  // Bytes of .jhr from the offset: exact once the file ended, otherwise at
  // least what the header needs, or a size asked for.
  std::int64_t available = got;
  if (!file_ended && std::int64_t{got} < std::int64_t{jam_msg::kSize} + header.SubfieldLen) {
    const std::int32_t size = jhr_->GetSize();
    if (size < 0) return FailOpen(kJamReadFailed);
    available = std::int64_t{size} - offset;
  }
  if (const ShortString<> fault = HeaderFault(offset, header, available); !fault.empty()) {
    return FailOpen(kJamBadHeaderOffset, fault);
  }
  if ((header.Attribute & kJamDeleted) != 0) return FailOpen(kJamBadHeaderOffset);
  if (const std::int32_t owner = EarlierOwner(position, offset); owner != 0) {
    return FailOpen(kJamBadHeaderOffset, HeaderOfAnother(offset, owner));
  }
  if (jdx_->Status() != 0) return FailOpen(kJamReadFailed);
  if (header.SubfieldLen > jam_msg::kSubfieldAreaSize) {
    return FailOpen(kJamBadSubfields,
                    "subfields of " + Decimal(header.SubfieldLen) + " bytes, more than the 12288 read");
  }
  // A subfield that starts before SubfieldLen is taken whole, within the
  // bytes a header read may take; one that runs past them is damage.
  const auto loaded = [&]() {
    const std::size_t size =
        std::min<std::size_t>(static_cast<std::size_t>(got) - jam_msg::kSize, jam_msg::kSubfieldAreaSize);
    return std::span<const std::uint8_t>(read_buffer_).subspan(jam_msg::kSize, size);
  };
  std::size_t stop = 0;
  bool walked = WalkSubfields(loaded(), header.SubfieldLen, stop);
  if (!walked && !file_ended && static_cast<std::size_t>(got) < jam_msg::kMaxHeaderRead) {
    if (!read_rest()) return FailOpen(kJamReadFailed);
    walked = WalkSubfields(loaded(), header.SubfieldLen, stop);
  }
  if (!walked) {
    return FailOpen(kJamBadSubfields, "subfield at byte " + IntToText(static_cast<std::int32_t>(stop)) +
                                          " of the header at offset " + Decimal(offset) +
                                          " runs past its end");
  }

  // A text that .jdt does not hold whole never reached the disk: the
  // message is damaged, not shown cut.
  if (const ShortString<> fault = TextFault(header, jdt_size_); !fault.empty()) {
    return FailOpen(kJamBadTextOffset, fault);
  }
  bool body_read = true;
  std::string_view body;
  if (with_body && header.TxtLen > 0) body_read = ReadBody(header.TextOffset, header.TxtLen, body);
  header_ = header;
  ApplyHeaderSubfields();

  SetTextStream(NewMemoryFile(kTextSizeHint));
  FileObject* stream = GetTextStream();
  if (stream == nullptr) {
    SetStatus(kJamReadFailed);
    return false;
  }
  // The text is put together here and handed to the stream in one write.
  std::string& text = text_buffer_;
  text.clear();
  WriteKludgeLines(false, text);
  // The address lines in the same pass where that gives the same text;
  // otherwise added to the finished text.
  const bool inline_lines =
      HasMailKindFlag(kMailNetmail) && (!text.empty() || !with_body) && AddressLinesInline(with_body, body);
  if (inline_lines) WriteAddressLinesInline(text);
  if (with_body) {
    if (!body_read) {
      SetTextStream(nullptr);
      SetStatus(kJamReadFailed);
      return false;
    }
    text += body;
    KeepSmall(body_buffer_);
    WriteKludgeLines(true, text);
  }
  stream->WriteChunks(text.data(), static_cast<std::int32_t>(text.size()));
  KeepSmall(text_buffer_);
  if (!inline_lines) AddAddressKludges();
  header_offset_ = static_cast<std::int32_t>(offset);
  opened_number_ = number;
  TextSeek(0);
  return true;
}

bool JamBase::ReadBody(std::int32_t offset, std::int32_t length, std::string_view& body) {
  // The buffer only grows, so the bytes read over are not cleared first.
  std::size_t at = 0;
  jdt_->Seek(offset);
  while (length > 0) {
    const std::int32_t n = std::min(length, kBodyPiece);
    if (body_buffer_.size() < at + static_cast<std::size_t>(n)) body_buffer_.resize(at + static_cast<std::size_t>(n));
    const std::int32_t got = jdt_->ReadAvailable(body_buffer_.data() + at, n);
    if (got < 0) return false;
    at += static_cast<std::size_t>(got);
    if (got < n) break;
    length -= n;
  }
  body = std::string_view(body_buffer_.data(), at);
  return true;
}

bool JamBase::OpenMsg() { return LoadMessage(true); }

bool JamBase::OpenMsgHeader() { return LoadMessage(false); }

// --- Header fields ---

ShortString<> JamBase::GetFrom() { return from_; }

ShortString<> JamBase::GetTo() { return to_; }

ShortString<> JamBase::GetSubject() { return subject_; }

void JamBase::GetOrigAddr(FtnAddress& addr) {
  addr = orig_;
  ScanRoutingKludges(&addr, nullptr);
}

void JamBase::GetDestAddr(FtnAddress& addr) {
  addr = dest_;
  ScanRoutingKludges(nullptr, &addr);
}

void JamBase::GetOrigDestAddr(FtnAddress& orig, FtnAddress& dest) {
  orig = orig_;
  dest = dest_;
  ScanRoutingKludges(&orig, &dest);
}

void JamBase::SetFrom(const ShortString<>& name) { from_ = name; }

void JamBase::SetTo(const ShortString<>& name) { to_ = name; }

void JamBase::SetSubject(const ShortString<>& subject) { subject_ = subject; }

void JamBase::SetOrigAddr(const FtnAddress& addr, bool new_msg_id) {
  orig_ = addr;
  given_orig_ = addr;
  MessageBase::SetOrigAddr(addr, new_msg_id);
}

void JamBase::SetDestAddr(const FtnAddress& addr) {
  dest_ = addr;
  given_dest_ = addr;
  MessageBase::SetDestAddr(addr);
}

// --- Attributes and dates ---

bool JamBase::GetAttr(std::int32_t mask) {
  const std::uint32_t bit = JamAttributeBit(mask);
  return bit != 0 && (header_.Attribute & bit) != 0;
}

void JamBase::SetAttr(std::int32_t mask, bool on) {
  const std::uint32_t bit = JamAttributeBit(mask);
  if (bit == 0) return;
  header_.Attribute = on ? header_.Attribute | bit : header_.Attribute & ~bit;
}

void JamBase::SetAttrs(std::span<const AttrChange> changes) {
  std::uint32_t attribute = header_.Attribute;
  for (const AttrChange& change : changes) {
    const std::uint32_t bit = JamAttributeBit(change.Mask);
    attribute = change.On ? attribute | bit : attribute & ~bit;
  }
  header_.Attribute = attribute;
}

void JamBase::GetDateWritten(DateTimeRec& when) {
  UnixTimeToDateTime(static_cast<std::int32_t>(header_.DateWritten), when);
}

void JamBase::GetDateArrived(DateTimeRec& when) {
  UnixTimeToDateTime(static_cast<std::int32_t>(header_.DateProcessed), when);
}

void JamBase::SetDateWritten(const DateTimeRec& when) {
  header_.DateWritten = static_cast<std::uint32_t>(DateTimeToUnixTime(when));
}

void JamBase::SetDateArrived(const DateTimeRec& when) {
  header_.DateProcessed = static_cast<std::uint32_t>(DateTimeToUnixTime(when));
}

// --- Writing ---

bool JamBase::StartNewMsg() {
  if (ReadOnly()) return false;
  CloseMsg();
  ResetAndFlushAll();
  if (!IsOpen()) return false;
  // The new message's number is the one after the last record; the current
  // number is one more, as GetHighMsgNum will be once it is written.
  const std::int64_t number = First() + records_;
  std::uint32_t jam_number = 0;
  if (number + 1 > kInt32Max || !JamNumber(records_, jam_number)) {
    SetStatus(kJamNumbersExhausted);
    return false;
  }
  header_ = JamMsgHeader{};
  header_.MessageNumber = jam_number;
  ClearSubfields();
  ClearAddress(orig_);
  ClearAddress(dest_);
  given_orig_.reset();
  given_dest_.reset();
  from_.clear();
  to_.clear();
  subject_.clear();
  index_record_ = JamIndexRecord{};
  header_offset_ = -1;
  opened_number_ = 0;
  SetTextStream(NewMemoryFile(kTextSizeHint));
  if (GetTextStream() == nullptr) return false;
  new_number_ = static_cast<std::int32_t>(number);
  SetMsgNum(new_number_ + 1);
  SetDatesToNow();
  return true;
}

std::string_view JamBase::SplitText() {
  bool fits = true;
  const auto add = [this, &fits](std::uint16_t id, std::string_view data) {
    if (fits) fits = AddSubfield(id, data);
    return fits;
  };

  FtnAddress kludge_orig;
  FtnAddress kludge_dest;
  // The text's kludge lines are looked through only for an address not given.
  if (!given_orig_ || !given_dest_) {
    GetOrigDestAddr(kludge_orig, kludge_dest);
    // An origin named nowhere else is where the MSGID was made.
    if (kludge_orig.Zone == 0) ScanKludgesWithMsgId(kludge_orig);
  }
  const FtnAddress orig = given_orig_.value_or(kludge_orig);
  const FtnAddress dest = given_dest_.value_or(kludge_dest);
  add(kSubSenderName, from_.view());
  add(kSubOrigAddress, FormatAddress4D(orig).view());
  add(kSubReceiverName, to_.view());
  // A destination nobody named is left out: storing the origin in its
  // place would send the message back to its sender.
  if (!AddressIsEmpty(dest)) add(kSubDestAddress, FormatAddress4D(dest).view());
  if (!subject_.empty()) add(kSubSubject, subject_.view());
  // Other programs take each enclosed-file subfield for one file: a subject
  // of several files is stored as one subfield per file.
  if (GetAttr(kAttrFileAttached)) {
    for (const std::string_view file : SubjectFiles(subject_.view(), false)) add(kSubEnclosedFile, file);
  }
  if (GetAttr(kAttrFileRequest)) {
    for (const std::string_view file : SubjectFiles(subject_.view(), true)) add(kSubEnclosedFreq, file);
  }
  // The routing bits without a mask come from the names of the FLAGS lines.
  std::uint32_t flags_bits = 0;

  // The whole text at once, then one pass over its lines: a line is the
  // bytes up to a CR or NUL (a LF right after either belongs to the line
  // end) or the end of the text.
  FileObject& stream = *GetTextStream();
  const std::int32_t size = std::max(stream.GetSize(), std::int32_t{0});
  text_buffer_.resize(static_cast<std::size_t>(size));
  stream.Seek(0);
  stream.ReadChunks(text_buffer_.data(), size);
  const std::string_view text(text_buffer_);
  // The next CR and the next NUL at or after the position; each is looked
  // for again only once the position has passed it, so the text is scanned
  // once for each.
  const auto find = [text](char c, std::size_t from) {
    const void* hit = std::memchr(text.data() + from, c, text.size() - from);
    return hit == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
  };
  std::size_t next_cr = find('\r', 0);
  std::size_t next_nul = find('\0', 0);
  // The body is the body lines, each ended by one CR. Lines the text holds
  // just so (ended by a lone CR, one right after the other) are a run that
  // is taken as it stands: most bodies are one run and are stored straight
  // from the text. Otherwise the body is put together in body_buffer_,
  // which then holds all of it before the run.
  std::size_t run_begin = 0;
  std::size_t run_end = 0;
  bool built = false;
  const auto build_body = [&]() {
    if (!built) {
      body_buffer_.clear();
      body_buffer_.reserve(text.size() + 1);
      built = true;
    }
    body_buffer_.append(text.substr(run_begin, run_end - run_begin));
    run_begin = run_end;
  };
  // Takes body lines [begin, end), held just so by the text, into the body.
  const auto take_lines = [&](std::size_t begin, std::size_t end) {
    if (run_begin != run_end && begin != run_end) build_body();
    if (run_begin == run_end) run_begin = begin;
    run_end = end;
  };
  // Up to the next 0x01, NUL, LF or SEEN-BY line no line is anything but
  // a body line ended by a lone CR, so the lines before it are taken at
  // once, without a look at each. Each mark is looked for again only once
  // the position has passed it.
  std::size_t next_soh = find('\x01', 0);
  std::size_t next_lf = find('\n', 0);
  std::size_t next_seen_by = FindSeenBy(text, 0);
  for (std::size_t pos = 0; pos < text.size();) {
    if (next_cr < pos) next_cr = find('\r', pos);
    if (next_nul < pos) next_nul = find('\0', pos);
    if (next_soh < pos) next_soh = find('\x01', pos);
    if (next_lf < pos) next_lf = find('\n', pos);
    if (next_seen_by < pos) next_seen_by = FindSeenBy(text, pos);
    std::size_t plain_end = std::min({next_nul, next_soh, next_lf, next_seen_by});
    // A CR right before a LF is no lone CR.
    if (plain_end > pos && plain_end < text.size() && text[plain_end] == '\n') --plain_end;
    if (next_cr < plain_end) {
      const void* last_cr = memrchr(text.data() + pos, '\r', plain_end - pos);
      const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(last_cr) - text.data()) + 1;
      take_lines(pos, end);
      pos = end;
      continue;
    }
    const std::size_t stop = std::min(next_cr, next_nul);
    const std::string_view line = text.substr(pos, stop - pos);
    pos = stop;
    if (pos < text.size()) {
      ++pos;
      if (pos < text.size() && text[pos] == '\n') ++pos;
    }
    const std::string_view s = line.substr(0, std::min(line.size(), kKludgeLineLimit));
    std::string_view names;
    if (s.starts_with('\x01') && FlagsKludgeNames(s.substr(1), names)) {
      // The names the header's bits say leave the line; a line left
      // without a name is not stored. The rest is kept as the plain kludge
      // line tossers store and JAM readers show, not as a FLAGS subfield,
      // which they do not know.
      const std::string left = TakeJamFlagsNames(names, header_.Attribute, flags_bits);
      if (left.find_first_not_of(' ') != std::string::npos) add(kSubFtsKludge, "FLAGS " + left);
      continue;
    }
    const LinePrefix* match = nullptr;
    if (!s.empty() && MayStartPrefix(s[0])) {
      const auto found = std::find_if(kLinePrefixes.begin(), kLinePrefixes.end(),
                                      [s](const LinePrefix& entry) { return s.starts_with(entry.Prefix); });
      if (found != kLinePrefixes.end()) match = &*found;
    }
    if (match == nullptr) {
      // Body lines are stored whole, whatever their length.
      const std::size_t begin = static_cast<std::size_t>(line.data() - text.data());
      const std::size_t end = begin + line.size();
      if (end < text.size() && text[end] == '\r' && pos == end + 1) {
        take_lines(begin, pos);
        continue;
      }
      build_body();
      body_buffer_ += line;
      body_buffer_ += '\r';
      continue;
    }
    if (match->Id == kDrop) continue;
    const std::string_view data = s.substr(match->Prefix.size());
    if (!add(match->Id, data)) continue;
    if (match->Id == kSubMsgId) header_.MsgIdCrc = NameCRC(data);
    if (match->Id == kSubReplyId) header_.ReplyCrc = NameCRC(data);
  }
  header_.Attribute = (header_.Attribute & ~JamFlagsOnlyBits()) | flags_bits;
  if (!built) return text.substr(run_begin, run_end - run_begin);
  build_body();
  return body_buffer_;
}

bool JamBase::StoreMessage(std::string_view body) {
  peeked_number_ = 0;
  const std::int32_t number = new_number_ != 0 ? new_number_ : opened_number_;
  const std::int64_t position = (static_cast<std::int64_t>(number) - First()) * jam_index::kSize;
  const std::int32_t text_before = jdt_->GetSize();
  const std::int32_t header_before = jhr_->GetSize();
  // The index's size matters only to take a new record back off again.
  const std::int32_t index_before = new_number_ != 0 ? index_size_ : 0;
  // A record that points past the end of .jhr names a header that never
  // reached the disk; one written over where it points could be taken for
  // it. The header goes to the first offset behind the end where it covers
  // no offset a record names, zero bytes in between.
  const std::size_t own_bytes = jam_msg::kSize + subfield_area_.size();
  const std::int32_t end = std::max(header_before, std::int32_t{0});
  std::int64_t header_start = end;
  for (auto it = std::lower_bound(named_.begin(), named_.end(),
                                  std::make_pair(static_cast<std::uint32_t>(end), std::int32_t{-1}));
       it != named_.end() && it->first < header_start + static_cast<std::int64_t>(own_bytes); ++it) {
    header_start = std::max<std::int64_t>(header_start, std::int64_t{it->first} + 1);
  }
  const auto pad = static_cast<std::size_t>(header_start - end);
  if (pad > static_cast<std::size_t>(kInt32Max) - own_bytes) return false;
  const std::size_t header_bytes = pad + own_bytes;
  std::uint32_t jam_number = 0;
  if (text_before < 0 || header_before < 0 || index_before < 0 || body.size() > kInt32Max || position < 0 ||
      position > kInt32Max - static_cast<std::int64_t>(jam_index::kSize) ||
      !JamNumber(position / static_cast<std::int64_t>(jam_index::kSize), jam_number) ||
      text_before > kInt32Max - static_cast<std::int32_t>(body.size()) ||
      header_before > kInt32Max - static_cast<std::int32_t>(header_bytes)) {
    return false;
  }
  const auto body_size = static_cast<std::int32_t>(body.size());
  const auto header_at = static_cast<std::int32_t>(static_cast<std::size_t>(header_before) + pad);

  header_.TextOffset = text_before;
  header_.TxtLen = body_size;
  header_.MessageNumber = jam_number;
  header_.SubfieldLen = static_cast<std::uint32_t>(subfield_area_.size());
  std::vector<std::uint8_t>& raw = write_buffer_;
  raw.assign(pad, 0);
  raw.resize(pad + jam_msg::kSize);
  EncodeJamMsgHeader(header_, std::span<std::uint8_t, jam_msg::kSize>(raw.data() + pad, jam_msg::kSize));
  raw.insert(raw.end(), subfield_area_.begin(), subfield_area_.end());

  // Body, then header, and only when both are in place the index record: a
  // record never points at a message that is not whole.
  jdt_->Seek(text_before);
  jdt_->WriteChunks(body.data(), static_cast<std::int32_t>(body.size()));
  jdt_->Flush();
  jhr_->Seek(header_before);
  jhr_->WriteChunks(raw.data(), static_cast<std::int32_t>(raw.size()));
  jhr_->Flush();
  const bool stored = jdt_->Status() == 0 && jhr_->Status() == 0;

  JamIndexRecord record;
  record.UserCrc = NameCRC(to_.view());
  record.HdrOffset = static_cast<std::uint32_t>(header_at);
  std::array<std::uint8_t, jam_index::kSize> raw_record{};
  EncodeJamIndexRecord(record, raw_record);
  bool indexed = false;
  if (stored) {
    jdx_->Seek(static_cast<std::int32_t>(position));
    jdx_->Write(raw_record.data(), static_cast<std::uint16_t>(raw_record.size()));
    jdx_->Flush();
    indexed = jdx_->Status() == 0;
  }
  if (!indexed) {
    TruncateAt(*jdt_, text_before);
    TruncateAt(*jhr_, header_before);
    jhr_size_ = header_before;
    jdt_size_ = text_before;
    if (stored) {
      if (new_number_ != 0) {
        TruncateAt(*jdx_, index_before);
        index_size_ = index_before;
      } else {
        // The opened message keeps its old record.
        EncodeJamIndexRecord(index_record_, raw_record);
        jdx_->Reset();
        jdx_->Seek(static_cast<std::int32_t>(position));
        jdx_->Write(raw_record.data(), static_cast<std::uint16_t>(raw_record.size()));
      }
    }
    return false;
  }

  if (new_number_ != 0) {
    records_ = std::max(records_, static_cast<std::int32_t>(position / jam_index::kSize) + 1);
    index_size_ = std::max(index_size_, static_cast<std::int32_t>(position + std::int64_t{jam_index::kSize}));
    ++fixed_.ActiveMsgs;
    // Stored once; writing it again would point the same record elsewhere.
    opened_number_ = new_number_;
    new_number_ = 0;
  }
  index_record_ = record;
  header_offset_ = header_at;
  jhr_size_ = header_before + static_cast<std::int32_t>(header_bytes);
  jdt_size_ = text_before + body_size;
  MarkModified();
  StoreFixedHeader();
  return true;
}

bool JamBase::WriteMsg() {
  if (ReadOnly()) return false;
  if (!IsOpen() || GetTextStream() == nullptr || (new_number_ == 0 && opened_number_ == 0)) return false;
  ResetAndFlushAll();
  ClearSubfields();
  header_.SubfieldLen = 0;
  header_.MsgIdCrc = kJamNone;
  header_.ReplyCrc = kJamNone;
  header_.Attribute &= ~(kJamTypeEcho | kJamTypeNet | kJamTypeLocal);
  if (HasMailKindFlag(kMailEchomail)) header_.Attribute |= kJamTypeEcho;
  if (HasMailKindFlag(kMailNetmail)) header_.Attribute |= kJamTypeNet;
  if (HasMailKindFlag(kMailLocal)) header_.Attribute |= kJamTypeLocal;
  const std::string_view body = SplitText();
  unsynced_files_ = true;
  const bool stored = StoreMessage(body);
  KeepSmall(body_buffer_);
  KeepSmall(text_buffer_);
  KeepSmall(write_buffer_);
  return stored;
}

bool JamBase::Sync() {
  bool synced = true;
  if (unsynced_files_ && IsOpen()) {
    for (FileObject* file : {jdt_.get(), jhr_.get(), jdx_.get()}) {
      file->Reset();
      file->Sync();
      synced = synced && file->Status() == 0;
    }
  }
  // The names after the files they name; a new directory's own name too.
  if (synced && unsynced_names_ && IsOpen()) {
    synced = SyncDirectoryOf(jhr_->Name()) && SyncDirectoryOf(ExtractDir(jhr_->Name()));
  }
  unsynced_files_ = false;
  unsynced_names_ = false;
  return synced;
}

bool JamBase::RewriteMsgHeader() {
  if (ReadOnly()) return false;
  if (!IsOpen() || header_offset_ < 0) return false;
  peeked_number_ = 0;
  ResetAndFlushAll();
  std::array<std::uint8_t, jam_msg::kSize> raw{};
  EncodeJamMsgHeader(header_, raw);
  jhr_->Seek(header_offset_);
  jhr_->Write(raw.data(), static_cast<std::uint16_t>(raw.size()));
  jhr_->Flush();
  return jhr_->Status() == 0;
}

// --- Killing ---

bool JamBase::KillMsg() {
  if (ReadOnly()) return false;
  peeked_number_ = 0;
  ResetAndFlushAll();
  const std::int32_t number = GetMsgNum();
  const std::int64_t position = static_cast<std::int64_t>(number) - First();
  JamIndexRecord record;
  JamMsgHeader header;
  ShortString<> why;
  // Only a header checked as this record's message is written into: a
  // record that points elsewhere must not flag bytes of another message.
  if (!ReadIndexRecord(number, record) || Classify(position, record, header, why) != RecordKind::kMessage) {
    return false;
  }

  // The header carries the deletion (every reader honours it); the index
  // record is marked as well, and no other record moves.
  header.Attribute |= kJamDeleted;
  std::array<std::uint8_t, jam_msg::kSize> raw{};
  EncodeJamMsgHeader(header, raw);
  jhr_->Reset();
  jhr_->Seek(static_cast<std::int32_t>(record.HdrOffset));
  jhr_->Write(raw.data(), static_cast<std::uint16_t>(raw.size()));
  jhr_->Flush();
  if (jhr_->Status() != 0) return false;
  if (fixed_.ActiveMsgs > 0) --fixed_.ActiveMsgs;
  MarkModified();
  if (!MarkRecord(position)) return false;
  StoreFixedHeader();
  return true;
}

void JamBase::StoreFixedHeader() {
  if (!fixed_dirty_) return;
  // Encoding writes every byte: the room needs no clearing first.
  std::array<std::uint8_t, jam_fixed::kSize>& raw = fixed_raw_;
  EncodeJamFixedHeader(fixed_, raw);
  jhr_->Reset();
  jhr_->Seek(0);
  jhr_->Write(raw.data(), static_cast<std::uint16_t>(raw.size()));
  jhr_->Flush();
  // A failed write is tried again at the next change or at close; the
  // counts are recounted at every open in any case.
  fixed_dirty_ = jhr_->Status() != 0;
  jhr_->Reset();
}

// --- Last-read ---

std::int32_t JamBase::FromJamNumber(std::uint32_t jam) const {
  if (First() == fixed_.BaseMsgNum) return static_cast<std::int32_t>(jam);
  // Numbered by position: a JAM number below the base names no message
  // (with base 0, the 0 of "none" reads as the first message, which the
  // resume state checks before it trusts it).
  if (jam < fixed_.BaseMsgNum) return 0;
  const std::int64_t number = First() + (std::int64_t{jam} - fixed_.BaseMsgNum);
  return number > kInt32Max ? 0 : static_cast<std::int32_t>(number);
}

std::uint32_t JamBase::ToJamNumber(std::int32_t number) const {
  if (First() == fixed_.BaseMsgNum) return static_cast<std::uint32_t>(number);
  if (number < First()) return 0;
  return static_cast<std::uint32_t>(fixed_.BaseMsgNum + static_cast<std::uint32_t>(number - First()));
}

std::int32_t JamBase::GetLastRead(std::int32_t user) {
  ResetAndFlushAll();
  if (!IsOpen() || jlr_ == nullptr) return 0;
  const std::int32_t size = jlr_->GetSize();
  const std::int32_t count = size < 0 ? 0 : size / static_cast<std::int32_t>(jam_lastread::kSize);
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kLastReadChunkRecords) * jam_lastread::kSize);
  for (std::int32_t first = 0; first < count; first += kLastReadChunkRecords) {
    const std::int32_t n = std::min(kLastReadChunkRecords, count - first);
    jlr_->Seek(first * static_cast<std::int32_t>(jam_lastread::kSize));
    jlr_->Read(chunk.data(), static_cast<std::uint16_t>(static_cast<std::size_t>(n) * jam_lastread::kSize));
    if (jlr_->Status() != 0) return 0;
    for (std::int32_t i = 0; i < n; ++i) {
      JamLastRead record;
      if (DecodeJamLastRead(std::span(chunk).subspan(static_cast<std::size_t>(i) * jam_lastread::kSize),
                            record) &&
          record.UserId == static_cast<std::uint32_t>(user)) {
        return FromJamNumber(record.HighReadMsg);
      }
    }
  }
  return 0;
}

bool JamBase::SetLastRead(std::int32_t user, std::int32_t number) {
  if (ReadOnly()) return false;
  ResetAndFlushAll();
  if (!IsOpen()) return false;
  const std::int32_t size = jlr_->GetSize();
  const std::int32_t count = size < 0 ? 0 : size / static_cast<std::int32_t>(jam_lastread::kSize);
  std::array<std::uint8_t, jam_lastread::kSize> raw{};
  JamLastRead record;
  std::int32_t at = count;
  for (std::int32_t i = 0; i < count; ++i) {
    jlr_->Seek(i * static_cast<std::int32_t>(jam_lastread::kSize));
    jlr_->Read(raw.data(), static_cast<std::uint16_t>(raw.size()));
    if (jlr_->Status() != 0) return false;
    if (DecodeJamLastRead(raw, record) && record.UserId == static_cast<std::uint32_t>(user)) {
      at = i;
      break;
    }
  }
  if (at == count) {
    record = JamLastRead{};
    record.UserCrc = static_cast<std::uint32_t>(user);
    record.UserId = static_cast<std::uint32_t>(user);
  }
  record.LastReadMsg = ToJamNumber(number);
  record.HighReadMsg = record.LastReadMsg;
  EncodeJamLastRead(record, raw);
  jlr_->Seek(at * static_cast<std::int32_t>(jam_lastread::kSize));
  jlr_->Write(raw.data(), static_cast<std::uint16_t>(raw.size()));
  jlr_->Flush();
  return jlr_->Status() == 0;
}

}  // namespace qv
