#include "msgbase/msgdir/msg_dir_base.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "msgbase/msgdir/msg_attributes.h"
#include "msgbase/msgdir/msg_date_text.h"
#include "msgbase/msgdir/msg_flags_line.h"
#include "msgbase/msgdir/msg_lastread.h"
#include "platform/dir_sync.h"
#include "platform/new_name.h"
#include "platform/os_file.h"
#include "platform/path.h"
#include "platform/process.h"
#include "util/dir_search.h"
#include "util/file_factories.h"
#include "util/paths.h"
#include "util/strings.h"

namespace qv {
namespace {

constexpr std::int32_t kTextSizeHint = 65536;
constexpr std::int16_t kDefaultZone = 2;
constexpr unsigned char kKludgeByte = 0x01;
// New messages are written under hidden names that no message search
// lists: this prefix, the process id and a count.
constexpr const char* kTempPrefix = ".qvnew-";
// Temporary names tried before a new message gives up.
constexpr int kTempNameTries = 16;

// The longest line GetKludge gives whole.
constexpr std::size_t kWholeKludgeRead = 254;

// The FLAGS line as SetAttrs last saw it: whether it was looked up, whether
// the text has it, its bytes, and whether they still wait to be stored.
struct FlagsLineState {
  bool read = false;
  bool found = false;
  ShortString<> line;
  bool unstored = false;
};

bool Opened(const std::unique_ptr<FileObject>& file) { return file != nullptr && file->Status() == 0; }

// The line as the kludge code adds it to a text: its bytes up to a NUL, one CR.
void WriteFlagsLineInto(FileObject& text, const ShortString<>& line) {
  const std::string_view bytes = line.view().substr(0, line.view().find('\0'));
  text.Seek(0);
  text.Write(bytes.data(), static_cast<std::uint16_t>(bytes.size()));
  constexpr std::uint8_t kCr = 0x0D;
  text.Write(&kCr, 1);
}

void DefaultZone(FtnAddress& addr) {
  if (addr.Zone == 0) addr.Zone = kDefaultZone;
}

}  // namespace

MsgDirBase::~MsgDirBase() {
  DropMessage();
  CloseArea();
}

// --- Area ---

bool MsgDirBase::OpenArea(const ShortString<>& path) { return OpenDirectory(path, false); }

bool MsgDirBase::CreateArea(const ShortString<>& path) { return OpenDirectory(path, true); }

bool MsgDirBase::OpenDirectory(const ShortString<>& path, bool create) {
  // A message still open belongs to the area opened before: it goes while
  // its file can still be named, as on CloseArea.
  DropMessage();
  SetOpened(false);
  directory_.Clear();
  dir_sync_.Close();
  removal_rights_.reset();
  unnamed_refused_ = false;
  const ShortString<> stored = AddBackslash(path);
  SetPath(stored);
  area_dir_ = Spelled(stored);
  // An empty path would put the area in the working directory; a path
  // without room for "32767.MSG" would have its file names cut into other names.
  const bool usable = !stored.empty() && stored.size() + kLongestMsgFileName <= ShortString<>::kCapacity;
  if (!usable) {
    if (!create) SetStatus(kMsgDirNoDirectory);
    return false;
  }
  // The directory goes by its typed spelling: a new one takes it, and an
  // existing one is found by it ignoring case.
  const ShortString<>& on_disk = area_dir_;
  if (create) {
    MakePath(on_disk);
    unsynced_area_ = true;
  } else if (!DirectoryExists(on_disk)) {
    SetStatus(kMsgDirNoDirectory);
    return false;
  }
  if (!LockDirectory()) {
    SetStatus(kMsgDirInUse);
    return false;
  }
  SetOpened(true);
  return true;
}

bool MsgDirBase::LockDirectory() {
  using Kind = platform::DirectoryLock::Kind;
  const std::string_view dir = area_dir_.view();
  constexpr auto kMinSize = static_cast<std::int32_t>(kMsgHeaderSize);
  // While nobody else holds the area no temporary in it is being written:
  // the one listing of the numbers lists the leftovers of runs that died too.
  std::vector<ShortString<>> stale;
  if (ReadOnly()) {
    // A look neither waits for a run nor clears what one left.
    directory_.Scan(area_dir_, kMinSize, nullptr);
    return true;
  }
  if (GetAreaUse() == AreaUse::kScan) {
    if (lock_.Lock(dir, Kind::kExclusive) != 0) return false;
    directory_.Scan(area_dir_, kMinSize, &stale);
    RemoveTemporaries(stale);
    return true;
  }
  // A delivery holds the area alone for as long as it takes to list the
  // leftovers of runs that died, when nobody else holds it; else it shares.
  if (lock_.Lock(dir, Kind::kExclusive) == 0) {
    directory_.Scan(area_dir_, kMinSize, &stale);
    lock_.Share();
    RemoveTemporaries(stale);
    return true;
  }
  if (lock_.Lock(dir, Kind::kShared) != 0) return false;
  directory_.Scan(area_dir_, kMinSize, nullptr);
  return true;
}

void MsgDirBase::RemoveTemporaries(const std::vector<ShortString<>>& names) {
  for (const ShortString<>& name : names) EraseFile(AreaFile(name));
}

bool MsgDirBase::AreaExists(const ShortString<>& path) { return DirectoryExists(Spelled(path)); }

void MsgDirBase::CloseArea() {
  // The open message goes first, while its file can still be named.
  DropMessage();
  SetPath(ShortString<>());
  area_dir_.clear();
  spare_text_.reset();
  SetOpened(false);
  directory_.Clear();
  lock_.Unlock();
  dir_sync_.Close();
  unsynced_numbers_.clear();
  unsynced_names_ = false;
  unsynced_area_ = false;
}

bool MsgDirBase::MsgExists(std::int32_t number) { return directory_.Contains(number); }

std::int32_t MsgDirBase::GetFirstIncompleteNum() { return directory_.FirstIncomplete(); }

std::int32_t MsgDirBase::GetMsgLoc() { return GetMsgNum(); }

void MsgDirBase::SetMsgLoc(std::int32_t bookmark) { SetMsgNum(bookmark); }

std::int32_t MsgDirBase::GetHighMsgNum() { return directory_.Highest(); }

std::int32_t MsgDirBase::GetMsgCount() { return directory_.Count(); }

ShortString<> MsgDirBase::AreaFile(const ShortString<>& name) { return area_dir_ + name; }

// --- Opening and closing messages ---

void MsgDirBase::DropMessage() {
  // An unnamed file goes with its descriptor.
  msg_file_.reset();
  new_unnamed_ = false;
  loaded_number_ = 0;
  if (std::unique_ptr<FileObject> text = TakeTextStream(); text != nullptr && text->Status() == 0) {
    spare_text_ = std::move(text);
  }
  if (unwritten_new_ != 0) directory_.Remove(std::exchange(unwritten_new_, 0));
  if (!new_file_.empty()) {
    EraseFile(new_file_);
    new_file_.clear();
  }
}

bool MsgDirBase::LeaveOutMessage() {
  DropMessage();
  directory_.LeaveOut(GetMsgNum());
  SetStatus(kMsgDirCannotOpen);
  return false;
}

bool MsgDirBase::LoadMessage() {
  const std::int32_t number = GetMsgNum();
  if (!MsgExists(number)) {
    SetStatus(kMsgDirNoMessage);
    return false;
  }
  DropMessage();
  ShortString<> path = AreaFile(directory_.FileName(number));
  msg_file_ = NewDiskFile(path, ReadOnly() ? kModeRead : kModeReadWrite);
  loaded_file_ = std::move(path);
  if (!Opened(msg_file_)) {
    msg_file_.reset();
    SetStatus(kMsgDirCannotOpen);
    return false;
  }
  SetTextStream(spare_text_ != nullptr ? std::move(spare_text_) : NewMemoryFile(kTextSizeHint));
  FileObject* text = GetTextStream();
  if (text == nullptr || text->Status() != 0) {
    DropMessage();
    SetStatus(kMsgDirCannotOpen);
    return false;
  }

  // Everything read is bounded by the size the file has now. A file too
  // short for a header is still being written, or was cut: no message.
  FileObject& file = *msg_file_;
  const std::int32_t size = file.GetSizeAtOpen();
  if (size < static_cast<std::int32_t>(kMsgHeaderSize)) {
    header_ = MsgHeader{};
    return LeaveOutMessage();
  }
  // The header and the start of the text (all of it, for most messages)
  // come in one read; the rest of a long text follows as a copy.
  constexpr std::int32_t kFirstRead = static_cast<std::int32_t>(kMsgHeaderSize) + 32 * kCopyChunk;
  // Every byte of the part read is set by the read: a read that fails or
  // comes short gives zeros, so nothing needs clearing first.
  std::array<std::uint8_t, kFirstRead> first;
  const std::int32_t first_size = std::min(size, kFirstRead);
  file.Seek(0);
  file.ReadRecordAndChunks(first.data(), kMsgHeaderSize, first_size - static_cast<std::int32_t>(kMsgHeaderSize));
  // A failed read gives an empty header. Every field is decoded, so nothing
  // of the message read before remains.
  static constexpr std::array<std::uint8_t, kMsgHeaderSize> kNoHeader{};
  (void)DecodeMsgHeader(file.Status() == 0 ? std::span<const std::uint8_t>(first.data(), kMsgHeaderSize)
                                           : std::span<const std::uint8_t>(kNoHeader),
                        header_);

  // The final NUL ends the text; a file written without one keeps its last
  // byte. It comes with the text, in the same read: a text read whole in it
  // is stored without it, a longer one is cut after. The stream may hold
  // the message read before: the text is written over it from the start
  // and whatever lay beyond its end is cut off. A message is handed out
  // whole or not at all: one whose bytes did not all arrive must never be
  // copied as if complete, nor killed.
  const std::int32_t text_size = size - static_cast<std::int32_t>(kMsgHeaderSize);
  text->Seek(0);
  if (first_size == size) {
    const std::int32_t kept = text_size > 0 && first[static_cast<std::size_t>(size - 1)] == 0 ? text_size - 1 : text_size;
    text->Write(first.data() + kMsgHeaderSize, static_cast<std::uint16_t>(kept));
    text->Truncate();
    if (file.Status() != 0 || text->GetSize() != kept) return LeaveOutMessage();
    text->Seek(0);
    loaded_number_ = number;
    return true;
  }
  text->Write(first.data() + kMsgHeaderSize, static_cast<std::uint16_t>(first_size - kMsgHeaderSize));
  text->CopyFrom(file, size - first_size);
  text->Truncate();
  if (file.Status() != 0 || text->GetSize() != text_size) return LeaveOutMessage();
  if (text_size > 0) {
    std::uint8_t last = 0xFF;
    text->Seek(text_size - 1);
    text->Read(&last, 1);
    if (last == 0) {
      text->Seek(text_size - 1);
      text->Truncate();
    }
  }
  text->Seek(0);
  loaded_number_ = number;
  return true;
}

bool MsgDirBase::OpenMsg() { return LoadMessage(); }

bool MsgDirBase::OpenMsgHeader() {
  if (!LoadMessage()) return false;
  // Keep the leading kludge lines only, each rewritten with one CR. A line
  // never grows by more than its own line end, so the lines are moved down
  // in place: the write position never passes the read position.
  LineBuffer line;
  std::int32_t read_at = 0;
  std::int32_t write_at = 0;
  TextSeek(0);
  while (!TextEof()) {
    ReadTextLineZ(line.data(), kLineBufferSize);
    read_at = TextPos();
    if (static_cast<unsigned char>(line.data()[0]) != kKludgeByte) break;
    TextSeek(write_at);
    WriteTextLineZ(line.data());
    write_at = TextPos();
    TextSeek(read_at);
  }
  TextSeek(write_at);
  TextTruncate();
  TextSeek(0);
  return true;
}

bool MsgDirBase::CloseMsg() {
  if (!msg_file_) {
    SetStatus(kMsgDirNoneOpen);
    return false;
  }
  DropMessage();
  return true;
}

// --- Header fields ---

ShortString<> MsgDirBase::GetFrom() { return header_.From; }

ShortString<> MsgDirBase::GetTo() { return header_.To; }

ShortString<> MsgDirBase::GetSubject() { return header_.Subject; }

void MsgDirBase::SetFrom(const ShortString<>& name) {
  header_.From = ShortString<msg_header::kFromSize - 1>(name);
}

void MsgDirBase::SetTo(const ShortString<>& name) { header_.To = ShortString<msg_header::kToSize - 1>(name); }

void MsgDirBase::SetSubject(const ShortString<>& subject) {
  header_.Subject = ShortString<msg_header::kSubjectSize - 1>(subject);
}

void MsgDirBase::GetOrigAddr(FtnAddress& addr) {
  ClearAddress(addr);
  addr.Net = static_cast<std::int16_t>(header_.OrigNet);
  addr.Node = static_cast<std::int16_t>(header_.OrigNode);
  MessageBase::GetOrigAddr(addr);
  DefaultZone(addr);
}

void MsgDirBase::GetDestAddr(FtnAddress& addr) {
  ClearAddress(addr);
  addr.Net = static_cast<std::int16_t>(header_.DestNet);
  addr.Node = static_cast<std::int16_t>(header_.DestNode);
  MessageBase::GetDestAddr(addr);
  DefaultZone(addr);
}

void MsgDirBase::GetOrigDestAddr(FtnAddress& orig, FtnAddress& dest) {
  ClearAddress(orig);
  ClearAddress(dest);
  orig.Net = static_cast<std::int16_t>(header_.OrigNet);
  orig.Node = static_cast<std::int16_t>(header_.OrigNode);
  dest.Net = static_cast<std::int16_t>(header_.DestNet);
  dest.Node = static_cast<std::int16_t>(header_.DestNode);
  MessageBase::GetOrigDestAddr(orig, dest);
  DefaultZone(orig);
  DefaultZone(dest);
}

void MsgDirBase::SetOrigAddr(const FtnAddress& addr, bool new_msg_id) {
  MessageBase::SetOrigAddr(addr, new_msg_id);
  header_.OrigNet = static_cast<std::uint16_t>(addr.Net);
  header_.OrigNode = static_cast<std::uint16_t>(addr.Node);
}

void MsgDirBase::SetDestAddr(const FtnAddress& addr) {
  MessageBase::SetDestAddr(addr);
  header_.DestNet = static_cast<std::uint16_t>(addr.Net);
  header_.DestNode = static_cast<std::uint16_t>(addr.Node);
}

void MsgDirBase::SetOrigDestAddr(const FtnAddress& orig, const FtnAddress& dest, bool new_msg_id) {
  SetOrigAddr(orig, new_msg_id);
  SetDestAddr(dest);
}

void MsgDirBase::SetCopiedAddresses(const FtnAddress& orig, const FtnAddress& dest) {
  header_.OrigNet = static_cast<std::uint16_t>(orig.Net);
  header_.OrigNode = static_cast<std::uint16_t>(orig.Node);
  header_.DestNet = static_cast<std::uint16_t>(dest.Net);
  header_.DestNode = static_cast<std::uint16_t>(dest.Node);
}

// --- Attributes and dates ---

bool MsgDirBase::GetAttr(std::int32_t mask) {
  MsgAttribute attribute;
  if (!FindMsgAttribute(mask, attribute)) return false;
  return (header_.Attr & attribute.HeaderBit) == attribute.HeaderBit;
}

bool MsgDirBase::SetHeaderBit(std::int32_t mask, bool on, MsgAttribute& attribute) {
  if (!FindMsgAttribute(mask, attribute)) return false;
  if (on) {
    header_.Attr = static_cast<std::uint16_t>(header_.Attr | attribute.HeaderBit);
  } else {
    header_.Attr = static_cast<std::uint16_t>(header_.Attr & ~attribute.HeaderBit);
  }
  return true;
}

void MsgDirBase::SetAttr(std::int32_t mask, bool on) {
  MsgAttribute attribute;
  if (!SetHeaderBit(mask, on, attribute)) return;
  if (attribute.FlagsName.empty() || GetTextStream() == nullptr) return;
  const ShortString<> name(kFlagsKludgeName);
  ShortString<> line;
  const bool found = GetKludge(name, line);
  switch (EditFlagsLine(found, line, attribute.FlagsName, on)) {
    case FlagsLineEdit::kKeep:
      break;
    case FlagsLineEdit::kReplace:
      StoreFlagsLine(line);
      break;
    case FlagsLineEdit::kDelete:
      DeleteKludge(name);
      break;
  }
}

void MsgDirBase::SetAttrs(std::span<const AttrChange> changes) {
  const ShortString<> name(kFlagsKludgeName);
  FlagsLineState flags;
  for (const AttrChange& change : changes) {
    MsgAttribute attribute;
    if (!SetHeaderBit(change.Mask, change.On, attribute)) continue;
    if (attribute.FlagsName.empty() || GetTextStream() == nullptr) continue;
    if (!flags.read) {
      flags.found = GetKludge(name, flags.line);
      flags.read = true;
    }
    // A line that cannot grow past what is read back whole is edited in
    // place (an edit that keeps or takes out the line leaves it as it is);
    // only one that may grow past it is edited in a copy, as the line before
    // the edit is then stored first.
    const std::size_t longest =
        std::max(flags.line.size(), kFlagsKludgeName.size()) + 1 + attribute.FlagsName.size();
    std::optional<ShortString<>> copy;
    if (longest > kWholeKludgeRead) copy.emplace(flags.line);
    ShortString<>& edited = copy ? *copy : flags.line;
    const FlagsLineEdit edit = EditFlagsLine(flags.found, edited, attribute.FlagsName, change.On);
    if (edit == FlagsLineEdit::kKeep) continue;
    if (edit == FlagsLineEdit::kReplace && edited.size() <= kWholeKludgeRead) {
      // Stored and looked up again, the line would read back as it is.
      if (copy) flags.line = *copy;
      flags.found = true;
      flags.unstored = true;
      continue;
    }
    // Taken out, a later FLAGS line may come first; too long, it is cut when
    // read. The text is brought to what SetAttr leaves, and read again.
    if (std::exchange(flags.unstored, false)) SetKludge(name, flags.line);
    if (edit == FlagsLineEdit::kReplace) {
      SetKludge(name, edited);
    } else {
      DeleteKludge(name);
    }
    flags.found = GetKludge(name, flags.line);
  }
  if (flags.unstored) StoreFlagsLine(flags.line);
}

void MsgDirBase::StoreFlagsLine(const ShortString<>& line) {
  FileObject* text = GetTextStream();
  // A new message's text is still empty: the line is all of it, written as
  // is instead of being searched for and added by the kludge code.
  if (text != nullptr && text->GetSize() == 0) {
    WriteFlagsLineInto(*text, line);
    return;
  }
  SetKludge(ShortString<>(kFlagsKludgeName), line);
}

void MsgDirBase::GetDateWritten(DateTimeRec& when) { ReadMsgDateText(header_.DateText.view(), when); }

void MsgDirBase::GetDateArrived(DateTimeRec& when) {
  when = DateTimeRec{};
  FtsStampToDateTime(header_.DateArrived, when);
}

void MsgDirBase::SetDateWritten(const DateTimeRec& when) {
  header_.DateText = DateText(when);
  header_.DateWritten = DateTimeToFtsStamp(when);
}

void MsgDirBase::SetDateArrived(const DateTimeRec& when) { header_.DateArrived = DateTimeToFtsStamp(when); }

// --- Writing ---

bool MsgDirBase::WriteMsg() {
  if (ReadOnly()) return false;
  if (!msg_file_ || GetTextStream() == nullptr) return false;
  if (!StoreMessage()) return false;
  const bool is_new = new_unnamed_ || !new_file_.empty();
  // A new message that is to be durable has its bytes on stable storage
  // before it has its name: a power cut never leaves the name without them.
  const bool synced_now = is_new && DurableWrites();
  if (synced_now && !SyncMessageFile()) return false;
  if (is_new) {
    if (!PublishNewMessage(synced_now)) return false;
    unsynced_names_ = true;
  }
  unwritten_new_ = 0;
  // By number: a run that copies without moving keeps one per copy until the area closes.
  if (!synced_now) unsynced_numbers_.push_back(GetMsgNum());
  return true;
}

bool MsgDirBase::StoreMessage() {
  FileObject* text = GetTextStream();
  FileObject& file = *msg_file_;
  std::array<std::uint8_t, kMsgHeaderSize> raw{};
  EncodeMsgHeader(header_, raw);
  file.Reset();
  file.Seek(0);
  // Header, text and the final NUL in one write when they fit the buffer.
  const std::int32_t text_size = std::max(0, text->GetSize());
  constexpr std::int32_t kWhole = 32 * kCopyChunk;
  if (text_size + static_cast<std::int32_t>(kMsgHeaderSize) + 1 <= kWhole) {
    std::array<std::uint8_t, kWhole> whole;  // every byte written is set below
    std::copy(raw.begin(), raw.end(), whole.begin());
    text->Seek(0);
    text->ReadChunks(whole.data() + kMsgHeaderSize, text_size);
    whole[kMsgHeaderSize + static_cast<std::size_t>(text_size)] = 0;
    file.Write(whole.data(), static_cast<std::uint16_t>(kMsgHeaderSize + text_size + 1));
  } else {
    file.Write(raw.data(), kMsgHeaderSize);
    text->Seek(0);
    file.CopyFrom(*text, text_size);
    const std::uint8_t nul = 0;
    file.Write(&nul, 1);
  }
  file.Truncate();  // a shorter message leaves none of the old bytes behind
  file.Flush();
  return file.Status() == 0;
}

bool MsgDirBase::SyncMessageFile() {
  msg_file_->Sync();
  return msg_file_->Status() == 0;
}

bool MsgDirBase::Sync() {
  bool synced = true;
  // Each file by its name: the message is closed by now, and a file opened
  // again is synced all the same.
  for (const std::int32_t number : unsynced_numbers_) {
    const std::unique_ptr<FileObject> file = NewDiskFile(AreaFile(directory_.FileName(number)), kModeReadWrite);
    if (Opened(file)) file->Sync();
    synced = synced && Opened(file);
  }
  // The names after the files they name: a name that survived must never
  // stand for bytes that did not. Every name is made in the area directory.
  const ShortString<>& dir = area_dir_;
  const std::string_view dir_name = dir.view().substr(0, dir.size() - 1);
  if (synced && unsynced_names_) synced = dir_sync_.Sync(dir.size() > 1 ? dir_name : dir.view()) == 0;
  if (synced && unsynced_area_) {
    // The area directory's own entry, in the directory above it.
    synced = SyncDirectoryOf(ShortString<>(dir_name));
  }
  unsynced_numbers_.clear();
  unsynced_names_ = false;
  unsynced_area_ = false;
  return synced;
}

bool MsgDirBase::PublishNewMessage(bool synced) {
  std::int32_t number = GetMsgNum();
  bool temp_kept = true;
  while (number != 0) {
    const ShortString<> name = AreaFile(MsgDirectory::PlainFileName(number));
    if (new_unnamed_) {
      const NameGiven given = msg_file_->GiveName(name);
      if (given == NameGiven::kGiven) break;
      if (given == NameGiven::kFailed) return false;
      if (given == NameGiven::kRefused) {
        // The file system makes the file but will not link it: the bytes go
        // under a hidden name, as where it makes none.
        unnamed_refused_ = true;
        if (!MakeHiddenFile() || !StoreMessage() || (synced && !SyncMessageFile())) return false;
        continue;
      }
    } else {
      const int error = platform::LinkNewName(new_file_.view(), name.view(), &temp_kept);
      if (error == 0) break;
      if (error != platform::kNameTaken) return false;
    }
    // Another program took the number since it was chosen: the next one.
    directory_.Remove(number);
    directory_.Hold(number);
    unwritten_new_ = 0;
    number = NextFreeNumber(number);
    if (number == 0) return false;
    directory_.Add(number);
    unwritten_new_ = number;
    SetMsgNum(number);
  }
  new_unnamed_ = false;
  // The message has its name; a temporary one goes, unless it was moved.
  if (!new_file_.empty() && temp_kept) EraseFile(new_file_);
  new_file_.clear();
  return true;
}

bool MsgDirBase::RewriteMsgHeader() {
  if (ReadOnly()) return false;
  if (!msg_file_) return false;
  FileObject& file = *msg_file_;
  std::array<std::uint8_t, kMsgHeaderSize> raw{};
  EncodeMsgHeader(header_, raw);
  file.Reset();
  file.Seek(0);
  file.Write(raw.data(), kMsgHeaderSize);
  file.Flush();
  return file.Status() == 0;
}

// --- New messages, killing, last-read ---

std::int32_t MsgDirBase::NextFreeNumber(std::int32_t after) {
  // A name whose file exists is passed by too: another program may have
  // written a message since the directory was read.
  const std::int32_t from = std::max(after, directory_.Highest()) + 1;
  for (std::int32_t number = from; number <= kMaxMsgNumber; ++number) {
    if (directory_.Taken(number)) continue;
    if (!platform::NameInUse(AreaFile(MsgDirectory::PlainFileName(number)).view())) return number;
    directory_.Hold(number);
  }
  return 0;
}

bool MsgDirBase::MakeHiddenFile() {
  static std::int32_t made = 0;  // temporaries made by this process
  new_unnamed_ = false;
  msg_file_.reset();
  ShortString<> temp;
  {
    // The name is this process's own: O_EXCL alone tells whether it is free,
    // and one left by an earlier process of the same id makes it take the next.
    const platform::MadeUpNames own_names;
    for (int tries = 0; tries < kTempNameTries && !Opened(msg_file_); ++tries) {
      temp = AreaFile(kTempPrefix + IntToText(platform::ProcessId()) + "-" + IntToText(++made));
      msg_file_ = NewDiskFile(temp, kModeCreateNew);
    }
  }
  if (!Opened(msg_file_)) {
    msg_file_.reset();
    return false;
  }
  new_file_ = temp;
  return true;
}

bool MsgDirBase::StartNewMsg() {
  if (ReadOnly()) return false;
  DropMessage();
  if (!IsOpened()) return false;
  const std::int32_t number = NextFreeNumber(0);
  if (number == 0) return false;
  // A file without a name needs neither a name of its own nor its removal,
  // and one that a run leaves behind when it dies is gone with it.
  if (!unnamed_refused_) {
    msg_file_ = NewDiskFile(area_dir_, kModeCreateUnnamed);
    new_unnamed_ = Opened(msg_file_);
    if (!new_unnamed_) {
      msg_file_.reset();
      unnamed_refused_ = true;
    }
  }
  if (!new_unnamed_ && !MakeHiddenFile()) return false;
  SetMsgNum(number);
  directory_.Add(number);
  unwritten_new_ = number;
  // The room of the last message's text serves again, emptied.
  if (spare_text_ != nullptr) {
    spare_text_->Seek(0);
    spare_text_->Truncate();
    SetTextStream(std::move(spare_text_));
  } else {
    SetTextStream(NewMemoryFile(kTextSizeHint));
  }
  FileObject* text = GetTextStream();
  if (text == nullptr || text->Status() != 0) {
    DropMessage();
    return false;
  }
  header_ = MsgHeader{};
  SetDatesToNow();
  return true;
}

bool MsgDirBase::KillMsg() {
  if (ReadOnly()) return false;
  const std::int32_t number = GetMsgNum();
  if (!MsgExists(number)) return false;
  if (!EraseFile(AreaFile(directory_.FileName(number)))) return false;
  directory_.Remove(number);
  return true;
}

int MsgDirBase::KillRefusal(std::string& reason) {
  const std::int32_t number = GetMsgNum();
  if (!MsgExists(number)) return 0;  // KillMsg answers that itself
  if (!removal_rights_) removal_rights_ = platform::RemovalRightsIn(area_dir_.view());
  // The message is open, as a scan asks before its copy: its file was named
  // when it was read.
  ShortString<> named;
  const ShortString<>& file =
      loaded_number_ == number ? loaded_file_ : (named = AreaFile(directory_.FileName(number)));
  return platform::MayRemoveFile(*removal_rights_, file.view(), reason);
}

std::int32_t MsgDirBase::GetLastRead(std::int32_t user) {
  if (!IsOpened()) return 0;
  return ReadLastRead(AreaFile(ShortString<>(kLastReadFileName)), user);
}

bool MsgDirBase::SetLastRead(std::int32_t user, std::int32_t number) {
  if (ReadOnly()) return false;
  if (!IsOpened()) return false;
  return WriteLastRead(AreaFile(ShortString<>(kLastReadFileName)), user, number);
}

}  // namespace qv
