#include "msgbase/squish/squish_base.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/line_reader.h"
#include "msgbase/squish/squish_fields.h"
#include "util/file_factories.h"
#include "util/little_endian.h"
#include "util/paths.h"
#include "util/strings.h"

namespace qv {
namespace {

constexpr std::int32_t kTextSizeHint = 65536;
// What opening a message reads at once: frame header, message header,
// control information and text of most messages.
constexpr std::int32_t kMessageWindow = 8192;
// The most a kill reads at once of the frames it needs.
constexpr std::int64_t kKillWindow = 32768;
constexpr unsigned char kKludgeByte = 0x01;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;
constexpr std::int64_t kFrameSize = static_cast<std::int64_t>(sq_frame::kSize);
constexpr std::int64_t kMsgSize = static_cast<std::int64_t>(sq_msg::kSize);
constexpr std::int64_t kBaseSize = static_cast<std::int64_t>(sq_base::kSize);
constexpr std::int64_t kEntrySize = static_cast<std::int64_t>(sq_index::kSize);
constexpr std::int64_t kMaxOffset = std::numeric_limits<std::int32_t>::max();
// Index entries read at once while searching.
constexpr std::int64_t kEntriesPerRead = 85;
constexpr std::int32_t kOpenMode = kModeReadWrite | kShareDenyWrite;
constexpr std::int32_t kCreateMode = kModeCreateNew | kShareDenyWrite;
constexpr std::int32_t kLastReadReadMode = kModeRead | kShareDenyWrite;
constexpr std::int32_t kLastReadWriteMode = kModeWrite | kShareDenyWrite;
constexpr std::int32_t kPeekMode = kModeRead | kShareDenyNone;
constexpr std::int32_t kInspectMode = kModeRead | kShareDenyNone;

bool Usable(const std::unique_ptr<FileObject>& file) { return file != nullptr && file->Status() == 0; }

// Whether a list end or link names a frame header that lies in [256, limit).
bool FrameInside(std::int64_t offset, std::int64_t limit) {
  return offset >= kBaseSize && offset + kFrameSize <= limit;
}

// The name field of a new base header: the path as the area works with it,
// "/" as separator.
ShortString<> BaseName(const ShortString<>& stem) {
  ShortString<> name;
  for (std::size_t i = 0; i < stem.size(); ++i) name.Append(stem[i] == '\\' ? '/' : stem[i]);
  return name;
}

// A file's size, learnt without holding it; -1 when it does not open.
std::int64_t PeekSize(const ShortString<>& name) {
  const std::unique_ptr<FileObject> file = NewDiskFile(name, kPeekMode);
  if (!Usable(file)) return -1;
  return file->GetSize();
}

}  // namespace

SquishBase::~SquishBase() { CloseArea(); }

// --- Names ---

ShortString<> SquishBase::StemOf(const ShortString<>& path) {
  if (!path.empty() && path[path.size() - 1] == '.') return path.Head(path.size() - 1);
  return path;
}

bool SquishBase::UsableStem(const ShortString<>& stem) {
  // stem + ".sqd" must fit a path, or the names would be cut into others.
  return !stem.empty() && stem.size() + 4 <= ShortString<>::kCapacity;
}

ShortString<> SquishBase::AreaFile(const ShortString<>& stem, const char* extension) const {
  return Spelled(stem) + extension;
}

ShortString<> SquishBase::AreaFile(const char* extension) const { return AreaFile(stem_, extension); }

bool SquishBase::TakePath(const ShortString<>& path) {
  stem_ = StemOf(path);
  SetPath(stem_ + ".");
  return UsableStem(stem_);
}

// --- Area files ---

void SquishBase::DropFiles() {
  data_.reset();
  index_.reset();
  base_known_ = false;
  state_ = MsgState::kNone;
  frame_offset_ = 0;
  entry_ = SquishIndexEntry{};
  index_pos_ = -kEntrySize;
  entry_read_ = false;
  std::vector<std::uint8_t>().swap(scratch_);
  std::vector<std::uint8_t>().swap(kill_window_);
  std::vector<std::uint8_t>().swap(kludge_text_);
  unsynced_files_ = false;
  unsynced_names_ = false;
}

std::uint8_t* SquishBase::Scratch(std::size_t size) {
  // It only grows, so that the bytes are cleared once, not at every use.
  if (scratch_.size() < size) scratch_.resize(size);
  return scratch_.data();
}

bool SquishBase::ReadBaseHeader(SquishBaseHeader& header, std::array<std::uint8_t, sq_base::kSize>& raw) {
  FileObject& data = *data_;
  data.Reset();
  const std::int64_t size = data.GetSize();
  if (size < kBaseSize) return false;
  data.Seek(0);
  data.Read(raw.data(), static_cast<std::uint16_t>(kBaseSize));
  if (data.Status() != 0 || !DecodeSquishBaseHeader(raw, header)) {
    data.Reset();
    return false;
  }
  const std::int64_t end = header.EndOfData;
  if (header.Length != kBaseSize || end < kBaseSize || end > size || header.NextNumber < 1) return false;
  for (const std::uint32_t list_end : {header.FirstFrame, header.LastFrame, header.FirstFree, header.LastFree}) {
    if (list_end != 0 && !FrameInside(list_end, end)) return false;
  }
  return true;
}

bool SquishBase::LoadBaseHeader() {
  if (!ReadBaseHeader(base_, base_on_disk_)) return false;
  base_known_ = true;
  return true;
}

bool SquishBase::ReloadBaseHeader() {
  SquishBaseHeader fresh;
  std::array<std::uint8_t, sq_base::kSize> raw{};
  if (!ReadBaseHeader(fresh, raw)) {
    SetStatus(kSquishBadBaseHeader);
    return false;
  }
  fresh.NextNumber = std::max(fresh.NextNumber, base_.NextNumber);
  base_ = fresh;
  base_on_disk_ = raw;
  base_known_ = true;
  return true;
}

bool SquishBase::LooksWhole() {
  const std::int64_t count = IndexCount();
  if (count != base_.Count) return false;
  if (count == 0) {
    if (base_.FirstFrame != 0 || base_.LastFrame != 0) return false;
  } else {
    SquishIndexEntry first;
    SquishIndexEntry last;
    SquishIndexEntry before;
    // An index that does not read is no sign of a cut: nothing is mended then.
    if (!ReadIndexEntry(0, first) || !ReadIndexEntry((count - 1) * kEntrySize, last)) return true;
    if (first.FrameOffset != base_.FirstFrame || last.FrameOffset != base_.LastFrame) return false;
    // A removal cut between moving the entries down and cutting the index.
    if (count > 1 && ReadIndexEntry((count - 2) * kEntrySize, before) && before.FrameOffset == last.FrameOffset) {
      return false;
    }
  }
  if ((base_.FirstFree == 0) != (base_.LastFree == 0)) return false;
  SquishFrameHeader frame;
  if (base_.LastFrame != 0 &&
      (!ReadListFrame(base_.LastFrame, frame) || frame.Type != sq_frame::kTypeMessage || frame.Next != 0)) {
    return false;
  }
  return base_.LastFree == 0 ||
         (ReadListFrame(base_.LastFree, frame) && frame.Type == sq_frame::kTypeFree && frame.Next == 0);
}

bool SquishBase::MendFromIndex() {
  FileObject& data = *data_;
  FileObject& index = *index_;
  data.Reset();
  const std::int64_t size = data.GetSize();
  const std::int64_t count = IndexCount();
  if (size < kBaseSize || count * kEntrySize > kMaxOffset) return false;

  // The index as it stands, twins side by side taken once.
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(count * kEntrySize));
  index.Seek(0);
  index.ReadChunks(raw.data(), static_cast<std::int32_t>(raw.size()));
  if (index.Status() != 0) {
    index.Reset();
    return false;
  }
  std::vector<SquishIndexEntry> entries;
  for (std::int64_t i = 0; i < count; ++i) {
    SquishIndexEntry entry;
    (void)DecodeSquishIndexEntry(std::span(raw).subspan(static_cast<std::size_t>(i * kEntrySize)), entry);
    if (!entries.empty() && entries.back().FrameOffset == entry.FrameOffset && entries.back().Number == entry.Number) {
      continue;
    }
    entries.push_back(entry);
  }

  // The message list: the frames the index names, in its order. Only a cut
  // is mended, not damage: when an entry names no whole message frame, or
  // the frames do not tile the data from 256 to its end, the area is left
  // as it is, for the walk to pass over what it cannot read.
  std::map<std::int64_t, SquishFrameHeader> frames;  // every frame, by offset
  std::vector<std::int64_t> live;
  std::set<std::int64_t> named;
  std::int64_t end = base_.EndOfData;
  const auto whole_frame = [&](std::int64_t at, std::int64_t limit, SquishFrameHeader& frame) {
    return FrameInside(at, limit) && ReadFrame(at, frame) && frame.Id == sq_frame::kId && frame.FrameLength >= 0 &&
           at + kFrameSize + frame.FrameLength <= limit;
  };
  for (const SquishIndexEntry& entry : entries) {
    const std::int64_t at = entry.FrameOffset;
    SquishFrameHeader frame;
    if (!whole_frame(at, size, frame) || frame.Type != sq_frame::kTypeMessage) return false;
    if (!named.insert(at).second) return false;  // two entries, one frame
    frames[at] = frame;
    live.push_back(at);
    end = std::max(end, at + kFrameSize + frame.FrameLength);
  }
  // Every other frame becomes free.
  std::vector<std::int64_t> spare;
  std::int64_t at = kBaseSize;
  while (at < end) {
    SquishFrameHeader frame;
    if (!whole_frame(at, end, frame)) return false;
    if (named.erase(at) == 0) {
      frames[at] = frame;
      spare.push_back(at);
    }
    at += kFrameSize + frame.FrameLength;
  }
  if (!named.empty()) return false;  // an entry that names the middle of a frame

  // What the area is to be.
  SquishBaseHeader header = base_;
  header.Count = static_cast<std::uint32_t>(entries.size());
  header.High = header.Count;
  header.FirstFrame = live.empty() ? 0 : static_cast<std::uint32_t>(live.front());
  header.LastFrame = live.empty() ? 0 : static_cast<std::uint32_t>(live.back());
  header.FirstFree = spare.empty() ? 0 : static_cast<std::uint32_t>(spare.front());
  header.LastFree = spare.empty() ? 0 : static_cast<std::uint32_t>(spare.back());
  header.EndOfData = static_cast<std::uint32_t>(end);
  if (!entries.empty() && entries.back().Number >= header.NextNumber &&
      entries.back().Number < std::numeric_limits<std::uint32_t>::max()) {
    header.NextNumber = entries.back().Number + 1;
  }
  std::vector<std::pair<std::int64_t, SquishFrameHeader>> relinks;
  const auto relink = [&](const std::vector<std::int64_t>& list, std::uint16_t type) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      SquishFrameHeader frame = frames[list[i]];
      const SquishFrameHeader was = frame;
      frame.Type = type;
      frame.Prev = i == 0 ? 0 : static_cast<std::uint32_t>(list[i - 1]);
      frame.Next = i + 1 == list.size() ? 0 : static_cast<std::uint32_t>(list[i + 1]);
      if (frame.Type != was.Type || frame.Prev != was.Prev || frame.Next != was.Next) relinks.emplace_back(list[i], frame);
    }
  };
  relink(live, sq_frame::kTypeMessage);
  relink(spare, sq_frame::kTypeFree);
  const bool twins = static_cast<std::int64_t>(entries.size()) != count;
  const bool cut = size > end;
  std::array<std::uint8_t, sq_base::kSize> wanted{};
  EncodeSquishBaseHeader(header, wanted);
  if (!twins && relinks.empty() && !cut && wanted == base_on_disk_) return true;

  // From the first write to the last the count disagrees with the index,
  // whatever length it has meanwhile.
  SquishBaseHeader on_disk;
  if (!DecodeSquishBaseHeader(base_on_disk_, on_disk)) return false;
  if (on_disk.Count == entries.size() || on_disk.Count == count) {
    on_disk.Count = static_cast<std::uint32_t>(std::max<std::int64_t>(count, static_cast<std::int64_t>(entries.size())) + 1);
    if (!WriteBaseHeader(on_disk)) return false;
  }
  if (twins) {
    std::vector<std::uint8_t> bytes(entries.size() * sq_index::kSize);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EncodeSquishIndexEntry(entries[i], std::span<std::uint8_t, sq_index::kSize>(bytes.data() + i * sq_index::kSize, sq_index::kSize));
    }
    index.Reset();
    index.Seek(0);
    index.WriteChunks(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    if (!CutIndexAt(static_cast<std::int64_t>(bytes.size()))) return false;
  }
  for (const auto& [offset, frame] : relinks) {
    if (!WriteFrame(offset, frame)) return false;
  }
  if (cut) {
    data.Seek(static_cast<std::int32_t>(end));
    data.Truncate();
  }
  if (!WriteBaseHeader(header)) return false;
  base_ = header;
  return true;
}

bool SquishBase::OpenArea(const ShortString<>& path) {
  if (IsOpened()) CloseArea();
  if (!TakePath(path)) {
    SetStatus(kSquishNoDataFile);
    return false;
  }
  const ShortString<> data_name = AreaFile(".sqd");
  const ShortString<> index_name = AreaFile(".sqi");
  if (!EntryExists(data_name)) {
    SetStatus(kSquishNoDataFile);
    return false;
  }
  if (!EntryExists(index_name)) {
    SetStatus(kSquishNoIndexFile);
    return false;
  }
  const std::int32_t mode = ReadOnly() ? kInspectMode : kOpenMode;
  data_ = NewDiskFile(data_name, mode);
  if (!Usable(data_)) {
    DropFiles();
    SetStatus(kSquishDataOpenFailed);
    return false;
  }
  index_ = NewDiskFile(index_name, mode);
  if (!Usable(index_)) {
    DropFiles();
    SetStatus(kSquishIndexOpenFailed);
    return false;
  }
  if (!LoadBaseHeader()) {
    DropFiles();
    SetStatus(kSquishBadBaseHeader);
    return false;
  }
  // The area is held alone now: what a cut run left is mended before
  // anything reads or writes it. A mend that fails leaves the area to be
  // read as it is; the next open tries again. An inspection reads it as
  // it is.
  if (!ReadOnly() && !LooksWhole()) (void)MendFromIndex();
  data_->Reset();
  index_->Reset();
  // A header that fell behind its index (another program, an interrupted
  // write) must not hand out a number that is already taken.
  const std::int64_t count = IndexCount();
  SquishIndexEntry last;
  if (count > 0 && ReadIndexEntry((count - 1) * kEntrySize, last) && last.Number >= base_.NextNumber &&
      last.Number < std::numeric_limits<std::uint32_t>::max()) {
    base_.NextNumber = last.Number + 1;
  }
  SetOpened(true);
  return true;
}

bool SquishBase::AreaExists(const ShortString<>& path) {
  const ShortString<> stem = StemOf(path);
  if (!UsableStem(stem)) return false;
  bool exists = false;
  bool holds_something = false;
  for (const char* extension : {".sqd", ".sqi"}) {
    const ShortString<> name = AreaFile(stem, extension);
    if (!EntryExists(name)) continue;
    exists = true;
    // A file that cannot be looked at might hold anything.
    if (PeekSize(name) != 0) holds_something = true;
  }
  return exists && holds_something;
}

bool SquishBase::CreateArea(const ShortString<>& path) {
  if (IsOpened()) CloseArea();
  SetOpened(false);
  if (!TakePath(path)) {
    SetStatus(kSquishDataCreateFailed);
    return false;
  }
  MakePath(ExtractDir(Spelled(stem_)));
  // A file that is there is taken only when it is empty; nothing is lost then.
  const auto open_or_create = [](const ShortString<>& name) {
    std::unique_ptr<FileObject> file;
    if (EntryExists(name)) {
      file = NewDiskFile(name, kOpenMode);
      if (Usable(file) && file->GetSize() != 0) file.reset();
    } else {
      file = NewDiskFile(name, kCreateMode);
    }
    if (!Usable(file)) file.reset();
    return file;
  };
  data_ = open_or_create(AreaFile(".sqd"));
  if (data_ == nullptr) {
    DropFiles();
    SetStatus(kSquishDataCreateFailed);
    return false;
  }
  index_ = open_or_create(AreaFile(".sqi"));
  if (index_ == nullptr) {
    DropFiles();
    SetStatus(kSquishIndexCreateFailed);
    return false;
  }
  const SquishBaseHeader fresh = NewSquishBaseHeader(BaseName(stem_));
  if (!WriteBaseHeader(fresh) || data_->GetSize() != kBaseSize) {
    DropFiles();
    SetStatus(kSquishDataCreateFailed);
    return false;
  }
  base_ = fresh;
  unsynced_names_ = true;
  SetOpened(true);
  return true;
}

void SquishBase::CloseArea() {
  if (IsOpened()) {
    SetOpened(false);
    std::array<std::uint8_t, sq_base::kSize> now{};
    EncodeSquishBaseHeader(base_, now);
    // Only a header that was read whole is written back, and only a changed one.
    if (base_known_ && now != base_on_disk_ && !ReadOnly()) {
      data_->Reset();
      (void)WriteBaseHeader(base_);
    }
  }
  DropFiles();
}

// --- Record helpers ---

std::int32_t SquishBase::ReadFrameBytes(std::int64_t offset, std::uint8_t* buffer, std::int32_t count,
                                        const DataWindow* window) {
  FileObject& data = *data_;
  data.Reset();
  short_read_ = true;
  if (!FrameInside(offset, kMaxOffset)) {  // where a 32-bit position reaches
    SetStatus(kSquishFrameFailed);
    return -1;
  }
  short_read_ = false;
  if (window != nullptr && offset >= window->start && offset + count <= window->start + window->got) {
    std::copy_n(window->bytes + (offset - window->start), count, buffer);
    return count;
  }
  data.Seek(static_cast<std::int32_t>(offset));
  const std::int32_t got = data.ReadAvailable(buffer, count);
  if (got < static_cast<std::int32_t>(kFrameSize)) {
    short_read_ = got >= 0;
    data.Reset();
    SetStatus(kSquishFrameFailed);
    return -1;
  }
  return got;
}

bool SquishBase::ReadFrame(std::int64_t offset, SquishFrameHeader& frame, const DataWindow* window) {
  std::array<std::uint8_t, sq_frame::kSize> raw{};
  if (ReadFrameBytes(offset, raw.data(), static_cast<std::int32_t>(raw.size()), window) < 0) return false;
  return DecodeSquishFrameHeader(raw, frame);
}

bool SquishBase::ReadListFrame(std::int64_t offset, SquishFrameHeader& frame, const DataWindow* window) {
  if (!ReadFrame(offset, frame, window)) return false;
  if (frame.Id != sq_frame::kId) {
    SetStatus(kSquishBadFrame);
    return false;
  }
  return true;
}

bool SquishBase::WriteFrame(std::int64_t offset, const SquishFrameHeader& frame) {
  FileObject& data = *data_;
  if (!FrameInside(offset, kMaxOffset)) {  // where a 32-bit position reaches
    SetStatus(kSquishFrameFailed);
    return false;
  }
  std::array<std::uint8_t, sq_frame::kSize> raw{};
  EncodeSquishFrameHeader(frame, raw);
  data.Seek(static_cast<std::int32_t>(offset));
  data.Write(raw.data(), static_cast<std::uint16_t>(raw.size()));
  if (data.Status() != 0) {
    SetStatus(kSquishFrameFailed);
    return false;
  }
  return true;
}

bool SquishBase::WriteBaseHeader(const SquishBaseHeader& header) {
  FileObject& data = *data_;
  std::array<std::uint8_t, sq_base::kSize> raw{};
  EncodeSquishBaseHeader(header, raw);
  data.Seek(0);
  data.Write(raw.data(), static_cast<std::uint16_t>(raw.size()));
  data.Flush();
  if (data.Status() != 0) {
    // What reached the disk is unknown now; the close writes it again.
    base_known_ = true;
    base_on_disk_.fill(0);
    SetStatus(kSquishFrameFailed);
    return false;
  }
  base_on_disk_ = raw;
  base_known_ = true;
  return true;
}

std::int64_t SquishBase::IndexCount() {
  index_->Reset();
  const std::int64_t size = index_->GetSize();
  return size < 0 ? 0 : size / kEntrySize;
}

bool SquishBase::ReadIndexEntry(std::int64_t position, SquishIndexEntry& entry) {
  FileObject& index = *index_;
  index.Reset();
  // An entry past the end of the file reads short: no size to ask first.
  if (position < 0 || position + kEntrySize > INT32_MAX) return false;
  std::array<std::uint8_t, sq_index::kSize> raw{};
  index.Seek(static_cast<std::int32_t>(position));
  index.Read(raw.data(), static_cast<std::uint16_t>(raw.size()));
  if (index.Status() != 0) {
    index.Reset();
    return false;
  }
  return DecodeSquishIndexEntry(raw, entry);
}

bool SquishBase::WriteIndexEntry(std::int64_t position, const SquishIndexEntry& entry) {
  FileObject& index = *index_;
  index.Reset();
  std::array<std::uint8_t, sq_index::kSize> raw{};
  EncodeSquishIndexEntry(entry, raw);
  index.Seek(static_cast<std::int32_t>(position));
  index.Write(raw.data(), static_cast<std::uint16_t>(raw.size()));
  index.Flush();
  if (index.Status() != 0) {
    index.Reset();
    SetStatus(kSquishIndexFailed);
    return false;
  }
  return true;
}

bool SquishBase::SearchIndex(std::int32_t number, bool exact, SquishIndexEntry& entry, std::int64_t& position) {
  const std::int64_t count = IndexCount();
  FileObject& index = *index_;
  std::vector<std::uint8_t> block(static_cast<std::size_t>(kEntriesPerRead * kEntrySize));
  for (std::int64_t first = 0; first < count; first += kEntriesPerRead) {
    const std::int64_t n = std::min(kEntriesPerRead, count - first);
    index.Seek(static_cast<std::int32_t>(first * kEntrySize));
    index.Read(block.data(), static_cast<std::uint16_t>(n * kEntrySize));
    if (index.Status() != 0) {
      index.Reset();
      return false;
    }
    for (std::int64_t i = 0; i < n; ++i) {
      SquishIndexEntry found;
      (void)DecodeSquishIndexEntry(std::span(block).subspan(static_cast<std::size_t>(i * kEntrySize)), found);
      const auto found_number = static_cast<std::int32_t>(found.Number);
      if (found_number == number || (!exact && found_number >= number)) {
        entry = found;
        position = (first + i) * kEntrySize;
        return true;
      }
    }
  }
  return false;
}

bool SquishBase::RemoveIndexEntry(std::int64_t position) {
  FileObject& index = *index_;
  index.Reset();
  const std::int64_t size = IndexCount() * kEntrySize;
  const std::int64_t rest = size - position - kEntrySize;
  std::uint8_t* saved = nullptr;
  if (rest > 0) {
    // The tail moves down one entry: one read and one write of it.
    saved = Scratch(static_cast<std::size_t>(rest));
    index.Seek(static_cast<std::int32_t>(position + kEntrySize));
    index.ReadChunks(saved, static_cast<std::int32_t>(rest));
    if (index.Status() != 0) {
      index.Reset();
      SetStatus(kSquishIndexFailed);
      return false;
    }
  }
  return MoveIndexTail(position, saved, size);
}

bool SquishBase::MoveIndexTail(std::int64_t position, const std::uint8_t* tail, std::int64_t size) {
  FileObject& index = *index_;
  index.Reset();
  const std::int64_t rest = size - position - kEntrySize;
  if (rest > 0) {
    index.Seek(static_cast<std::int32_t>(position));
    index.WriteChunks(tail, static_cast<std::int32_t>(rest));
  }
  return CutIndexAt(size - kEntrySize);
}

bool SquishBase::CutIndexAt(std::int64_t size) {
  FileObject& index = *index_;
  index.Seek(static_cast<std::int32_t>(size));
  index.Truncate();
  index.Flush();
  if (index.Status() == 0) return true;
  index.Reset();
  SetStatus(kSquishIndexFailed);
  return false;
}

// --- Walking the index ---

bool SquishBase::MsgExists(std::int32_t number) {
  if (!IsOpened() || number == 0) return false;
  SquishIndexEntry scratch;
  std::int64_t position = 0;
  return SearchIndex(number, true, scratch, position);
}

void SquishBase::SeekFrom(std::int32_t number) {
  entry_read_ = IsOpened() && SearchIndex(number, false, entry_, index_pos_);
  if (entry_read_) {
    SetMsgNum(static_cast<std::int32_t>(entry_.Number));
    return;
  }
  SetMsgNum(0);
  index_pos_ = -kEntrySize;
}

void SquishBase::SeekNext() {
  const bool on_entry = index_pos_ >= 0 && GetMsgNum() != 0;
  const std::uint32_t frame = entry_.FrameOffset;
  SetMsgLoc(static_cast<std::int32_t>(std::max(index_pos_, -kEntrySize) + kEntrySize));
  // A removal interrupted while it moved entries down lists one message
  // twice, side by side: it is one message, visited once.
  if (on_entry && SeekFound() && entry_.FrameOffset == frame) {
    SetMsgLoc(static_cast<std::int32_t>(index_pos_ + kEntrySize));
  }
  // An entry numbered 0 names no message anyone can ask for (0 is "none"):
  // it is passed over, not taken for the end of the index.
  while (entry_read_ && GetMsgNum() == 0 && index_pos_ + 2 * kEntrySize <= kMaxOffset) {
    SetMsgLoc(static_cast<std::int32_t>(index_pos_ + kEntrySize));
  }
}

void SquishBase::SeekPrior() {
  // From before the first entry there is no prior one.
  if (index_pos_ < 0) {
    SetMsgNum(0);
    return;
  }
  const std::int64_t position = index_pos_ - kEntrySize;
  if (position < 0) {
    SetMsgNum(0);
    index_pos_ = -kEntrySize;
    entry_read_ = false;
    return;
  }
  SetMsgLoc(static_cast<std::int32_t>(position));
}

bool SquishBase::SeekFound() { return GetMsgNum() != 0; }

std::int32_t SquishBase::GetMsgLoc() { return static_cast<std::int32_t>(index_pos_); }

void SquishBase::SetMsgLoc(std::int32_t bookmark) {
  SquishIndexEntry entry;
  if (IsOpened() && bookmark >= 0 && bookmark % kEntrySize == 0 && ReadIndexEntry(bookmark, entry)) {
    entry_ = entry;
    index_pos_ = bookmark;
    entry_read_ = true;
    SetMsgNum(static_cast<std::int32_t>(entry.Number));
    return;
  }
  SetMsgNum(0);
  index_pos_ = -kEntrySize;
  entry_read_ = false;
}

std::int32_t SquishBase::GetHighMsgNum() {
  if (!IsOpened()) return 0;
  return static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{base_.NextNumber} - 1, kMaxOffset));
}

std::int32_t SquishBase::GetMsgCount() {
  if (!IsOpened()) return 0;
  return static_cast<std::int32_t>(std::min<std::int64_t>(base_.Count, kMaxOffset));
}

// --- Reading a message ---

bool SquishBase::FindCurrentEntry(SquishIndexEntry& entry, std::int64_t& position) {
  const std::int32_t number = GetMsgNum();
  if (number == 0) return false;
  // The entry the walk stands on, unless the index changed under it.
  SquishIndexEntry here;
  if (index_pos_ >= 0 && ReadIndexEntry(index_pos_, here) && static_cast<std::int32_t>(here.Number) == number) {
    entry = here;
    position = index_pos_;
    return true;
  }
  return SearchIndex(number, true, entry, position);
}

bool SquishBase::ReadAround(std::int64_t position, EntryAndNeighbours& around) {
  around = EntryAndNeighbours{};
  around.position = position;
  // From the entry before to the end of the index: a kill moves the entries
  // after the one it removes down, and has them then.
  const std::int64_t size = IndexCount() * kEntrySize;
  if (position < 0 || position + kEntrySize > size) return false;
  const std::int64_t first = position >= kEntrySize ? position - kEntrySize : position;
  const std::int64_t wanted = size - first;
  std::uint8_t* bytes = Scratch(static_cast<std::size_t>(wanted));
  FileObject& index = *index_;
  index.Seek(static_cast<std::int32_t>(first));
  const std::int32_t got = index.ReadAvailable(bytes, static_cast<std::int32_t>(wanted));
  if (got < 0) {
    index.Reset();
    return false;
  }
  // Entries that came whole; one cut by the end of the file is none.
  const auto whole = [&](std::int64_t at, SquishIndexEntry& entry) {
    const std::int64_t from = at - first;
    return at >= 0 && from + kEntrySize <= got &&
           DecodeSquishIndexEntry(std::span<const std::uint8_t>(bytes + from, sq_index::kSize), entry);
  };
  around.has_before = whole(position - kEntrySize, around.before);
  around.has_after = whole(position + kEntrySize, around.after);
  if (got == wanted) {
    around.tail = bytes + (position + kEntrySize - first);
    around.index_size = size;
  }
  return whole(position, around.entry);
}

bool SquishBase::FindCurrentAround(EntryAndNeighbours& around) {
  const std::int32_t number = GetMsgNum();
  if (number == 0) return false;
  // The entry the walk stands on, unless the index changed under it.
  if (index_pos_ >= 0 && ReadAround(index_pos_, around) && static_cast<std::int32_t>(around.entry.Number) == number) {
    return true;
  }
  SquishIndexEntry entry;
  std::int64_t position = 0;
  return SearchIndex(number, true, entry, position) && ReadAround(position, around);
}

bool SquishBase::LoadMessage(bool with_body) {
  ClearDamage();
  CloseMsg();
  state_ = MsgState::kNone;
  frame_offset_ = 0;
  const bool seen = entry_read_ && index_pos_ >= 0 && GetMsgNum() != 0 &&
                    static_cast<std::int32_t>(entry_.Number) == GetMsgNum();
  entry_read_ = false;
  SquishIndexEntry entry = entry_;
  std::int64_t position = index_pos_;
  if (!IsOpened() || (!seen && !FindCurrentEntry(entry, position))) {
    SetStatus(kSquishNoMessage);
    return false;
  }
  entry_ = entry;
  index_pos_ = position;

  // One read takes the whole of most messages; where the file ends it comes
  // short, which bounds the frame as well as the file's size would.
  // Where the area's own bytes are wrong, the open fails naming the damage.
  const auto damaged = [this](std::int32_t status, const char* why) {
    SetStatus(status);
    SetDamage(why);
    return false;
  };
  FileObject& data = *data_;
  const std::int64_t offset = entry.FrameOffset;
  if (offset < kBaseSize) return damaged(kSquishFrameFailed, "index entry points into the base header");
  std::uint8_t* bytes = Scratch(kMessageWindow);
  const std::int32_t got = ReadFrameBytes(offset, bytes, kMessageWindow);
  if (got < 0) return short_read_ ? damaged(kSquishFrameFailed, "index entry points past the end of the data") : false;
  SquishFrameHeader frame;
  (void)DecodeSquishFrameHeader(std::span<const std::uint8_t>(bytes, sq_frame::kSize), frame);
  const std::int64_t control = frame.ControlLength;
  const std::int64_t length = frame.MsgLength;
  if (frame.Id != sq_frame::kId) return damaged(kSquishBadFrame, "index entry points at no frame");
  if (frame.Type == sq_frame::kTypeFree) return damaged(kSquishBadFrame, "index entry points at a free frame");
  if (frame.Type != sq_frame::kTypeMessage) return damaged(kSquishBadFrame, "frame of unknown type");
  if (control > kSquishMaxControlLength) return damaged(kSquishBadFrame, "control length over the limit");
  if (control < 0 || length < kMsgSize + control || length > frame.FrameLength) {
    return damaged(kSquishBadFrame, "frame lengths do not fit");
  }
  if (kFrameSize + length > got) {
    // A message that passes the window: the file is asked how far it goes.
    const std::int64_t size = got < kMessageWindow ? offset + got : data.GetSize();
    if (size < 0) {
      data.Reset();
      SetStatus(kSquishFrameFailed);
      return false;
    }
    if (offset + kFrameSize + length > size) return damaged(kSquishBadFrame, "frame runs past the end of the data");
  }
  // The text proper and its final NUL, as far as the message length counts
  // them: a writer that does not count the NUL has its whole text read.
  const std::int64_t stored = with_body ? length - kMsgSize - control : 0;
  const std::int64_t control_at = kFrameSize + kMsgSize;
  const std::int64_t wanted = control_at + control + stored;
  if (wanted > got) {
    bytes = Scratch(static_cast<std::size_t>(wanted));
    const auto rest = static_cast<std::int32_t>(wanted - got);
    if (data.ReadAvailable(bytes + got, rest) != rest) {
      data.Reset();
      SetStatus(kSquishFrameFailed);
      return false;
    }
  }
  // Straight into the fields of the open message: they keep their storage
  // from one message to the next.
  (void)DecodeSquishMsgHeader(std::span<const std::uint8_t>(bytes + kFrameSize, sq_msg::kSize), header_);

  SetTextStream(NewMemoryFile(kTextSizeHint));
  const std::uint8_t* body = bytes + control_at + control;
  const std::int64_t text = stored > 0 && body[stored - 1] == 0 ? stored - 1 : stored;
  const std::size_t kludges = KludgeLines(std::span<const std::uint8_t>(bytes + control_at, static_cast<std::size_t>(control)));
  FileObject& stream = *GetTextStream();
  stream.WriteChunks(kludge_text_.data(), static_cast<std::int32_t>(kludges));
  stream.WriteChunks(body, static_cast<std::int32_t>(text));
  TextSeek(0);
  frame_ = frame;
  frame_offset_ = offset;
  state_ = MsgState::kOpened;
  orig_given_ = false;
  dest_given_ = false;
  return true;
}

std::size_t SquishBase::KludgeLines(std::span<const std::uint8_t> control) {
  // Each line ends in a CR where the next 0x01 or the end comes, so there
  // are at most as many line ends as bytes.
  if (kludge_text_.size() < 2 * control.size()) kludge_text_.resize(2 * control.size());
  std::uint8_t* out = kludge_text_.data();
  std::size_t length = 0;
  const std::uint8_t* at = control.data();
  const std::uint8_t* const end = at + control.size();
  while (at < end) {
    // One line: from here to the next 0x01 after its first byte.
    const auto* kludge = static_cast<const std::uint8_t*>(std::memchr(at + 1, kKludgeByte, static_cast<std::size_t>(end - at - 1)));
    const std::uint8_t* const stop = kludge != nullptr ? kludge : end;
    std::size_t line = 0;
    while (at < stop && line < kLineBufferSize - 1u) {
      const auto* nul = static_cast<const std::uint8_t*>(std::memchr(at, 0, static_cast<std::size_t>(stop - at)));
      const std::uint8_t* const piece_end = nul != nullptr ? nul : stop;
      const std::size_t piece = std::min<std::size_t>(static_cast<std::size_t>(piece_end - at), kLineBufferSize - 1u - line);
      std::memcpy(out + length, at, piece);
      length += piece;
      line += piece;
      at = nul != nullptr ? nul + 1 : stop;
    }
    if (line > 0) out[length++] = kCr;
    at = stop;
  }
  return length;
}

bool SquishBase::OpenMsg() { return LoadMessage(true); }

bool SquishBase::OpenMsgHeader() { return LoadMessage(false); }

bool SquishBase::CloseMsg() {
  if (GetTextStream() == nullptr) return false;
  SetTextStream(nullptr);
  // A new message that was not stored is given up; an opened one can still
  // be killed or have its header rewritten.
  if (state_ == MsgState::kNew) state_ = MsgState::kNone;
  return true;
}

// --- Header fields ---

ShortString<> SquishBase::GetFrom() { return header_.From; }

ShortString<> SquishBase::GetTo() { return header_.To; }

ShortString<> SquishBase::GetSubject() { return header_.Subject; }

// The fields are assigned in place: they keep their storage from one
// message to the next.
void SquishBase::SetFrom(const ShortString<>& name) {
  header_.From.clear();
  header_.From.Append(name.view());
}

void SquishBase::SetTo(const ShortString<>& name) {
  header_.To.clear();
  header_.To.Append(name.view());
}

void SquishBase::SetSubject(const ShortString<>& subject) {
  header_.Subject.clear();
  header_.Subject.Append(subject.view());
}

std::array<std::uint16_t, 4> SquishBase::Parts(const FtnAddress& addr) {
  return {static_cast<std::uint16_t>(addr.Zone), static_cast<std::uint16_t>(addr.Net),
          static_cast<std::uint16_t>(addr.Node), static_cast<std::uint16_t>(addr.Point)};
}

void SquishBase::FromParts(const std::array<std::uint16_t, 4>& parts, FtnAddress& addr) {
  addr.Zone = static_cast<std::int16_t>(parts[0]);
  addr.Net = static_cast<std::int16_t>(parts[1]);
  addr.Node = static_cast<std::int16_t>(parts[2]);
  addr.Point = static_cast<std::int16_t>(parts[3]);
}

void SquishBase::GetOrigAddr(FtnAddress& addr) {
  FromParts(header_.Orig, addr);
  ScanRoutingKludges(&addr, nullptr);
}

void SquishBase::GetDestAddr(FtnAddress& addr) {
  FromParts(header_.Dest, addr);
  ScanRoutingKludges(nullptr, &addr);
}

void SquishBase::GetOrigDestAddr(FtnAddress& orig, FtnAddress& dest) {
  FromParts(header_.Orig, orig);
  FromParts(header_.Dest, dest);
  ScanRoutingKludges(&orig, &dest);
}

void SquishBase::SetOrigAddr(const FtnAddress& addr, bool new_msg_id) {
  header_.Orig = Parts(addr);
  orig_given_ = true;
  MessageBase::SetOrigAddr(addr, new_msg_id);
}

void SquishBase::SetDestAddr(const FtnAddress& addr) {
  header_.Dest = Parts(addr);
  dest_given_ = true;
  MessageBase::SetDestAddr(addr);
}

void SquishBase::SetCopiedAddresses(const FtnAddress& orig, const FtnAddress& dest) {
  header_.Orig = Parts(orig);
  orig_given_ = true;
  header_.Dest = Parts(dest);
  dest_given_ = true;
}

// --- Attributes and dates ---

bool SquishBase::GetAttr(std::int32_t mask) {
  std::uint32_t bit = 0;
  return FindSquishAttribute(mask, bit) && (header_.Attr & bit) != 0;
}

void SquishBase::SetAttr(std::int32_t mask, bool on) { ChangeAttr(mask, on); }

void SquishBase::SetAttrs(std::span<const AttrChange> changes) {
  for (const AttrChange& change : changes) ChangeAttr(change.Mask, change.On);
}

void SquishBase::ChangeAttr(std::int32_t mask, bool on) {
  std::uint32_t bit = 0;
  if (!FindSquishAttribute(mask, bit)) return;
  header_.Attr = on ? (header_.Attr | bit) : (header_.Attr & ~bit);
}

void SquishBase::GetDateWritten(DateTimeRec& when) {
  when = DateTimeRec{};
  SquishStampToDateTime(header_.DateWritten, when);
}

void SquishBase::GetDateArrived(DateTimeRec& when) {
  when = DateTimeRec{};
  SquishStampToDateTime(header_.DateArrived, when);
}

void SquishBase::SetDateWritten(const DateTimeRec& when) { header_.DateWritten = DateTimeToSquishStamp(when); }

void SquishBase::SetDateArrived(const DateTimeRec& when) { header_.DateArrived = DateTimeToSquishStamp(when); }

// --- Writing ---

bool SquishBase::StartNewMsg() {
  if (ReadOnly()) return false;
  SetTextStream(nullptr);
  state_ = MsgState::kNone;
  frame_offset_ = 0;
  entry_read_ = false;
  if (!IsOpened() || base_.NextNumber > static_cast<std::uint32_t>(kMaxOffset)) return false;
  // A cleared header whose texts keep the storage of the last message's.
  SquishMsgHeader cleared;
  const auto take = [](auto& to, auto& from) {
    to = std::move(from);
    to.clear();
  };
  take(cleared.From, header_.From);
  take(cleared.To, header_.To);
  take(cleared.Subject, header_.Subject);
  take(cleared.DateText, header_.DateText);
  header_ = std::move(cleared);
  frame_ = SquishFrameHeader{};
  orig_given_ = false;
  dest_given_ = false;
  new_number_ = base_.NextNumber;
  SetMsgNum(static_cast<std::int32_t>(new_number_));
  header_.Number = new_number_;
  header_.Attr = kSquishNumberPresent;
  SetTextStream(NewMemoryFile(kTextSizeHint));
  SetDatesToNow();
  state_ = MsgState::kNew;
  return true;
}

std::int64_t SquishBase::SplitText(const std::uint8_t* text, std::int64_t size, std::uint8_t* control,
                                   std::int64_t& control_bytes) {
  // Lines end as a text line read ends: at a CR or NUL, a LF right after it
  // belonging to the end; a kludge keeps what a line buffer holds of it.
  control_bytes = 0;
  std::int64_t at = 0;
  while (at < size) {
    const std::uint8_t* line = text + at;
    const auto rest = static_cast<std::size_t>(size - at);
    const void* cr = std::memchr(line, kCr, rest);
    const std::size_t before_cr = cr != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(cr) - line) : rest;
    const void* nul = std::memchr(line, 0, before_cr);
    const std::size_t end = nul != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - line) : before_cr;
    if (end == 0 || line[0] != kKludgeByte) return at;
    const std::size_t length = std::min<std::size_t>(end, kLineBufferSize - 1u);
    // A line that would pass the limit starts the body, kludges and all.
    if (control_bytes + static_cast<std::int64_t>(length) + 1 > kSquishMaxControlLength) return at;
    // The control information ends at least one byte before the line: the
    // move never overtakes what it has still to read.
    std::memmove(control + control_bytes, line, length);
    control_bytes += static_cast<std::int64_t>(length);
    std::int64_t next = at + static_cast<std::int64_t>(end);
    if (end < rest) {
      ++next;
      if (next < size && text[next] == kLf) ++next;
    }
    at = next;
  }
  return at;
}

bool SquishBase::FindFreeFrame(std::int32_t length, FreeFrame& found) {
  const std::int64_t end = base_.EndOfData;
  std::set<std::int64_t> visited;
  SquishFrameHeader before;  // the frame before on the list
  std::int64_t before_at = 0;
  SquishFrameHeader frame;
  for (std::int64_t at = base_.FirstFree; at != 0; at = frame.Next) {
    // The walk ends at a frame it cannot trust: one it has seen, one it
    // cannot read, a message frame, or one whose back link is wrong.
    if (!visited.insert(at).second || !FrameInside(at, end) || !ReadListFrame(at, frame) ||
        frame.Type != sq_frame::kTypeFree || frame.Prev != before_at || frame.FrameLength < 0) {
      return false;
    }
    const std::int64_t stop = at + kFrameSize + frame.FrameLength;
    if (frame.FrameLength >= length && stop <= end) {
      // It must end where the data or the next frame begins, or it runs
      // over a frame that lies after it.
      SquishFrameHeader after;
      if (stop < end && !ReadListFrame(stop, after)) return false;
      found.offset = at;
      found.frame = frame;
      found.prev = before;
      if (frame.Next != 0 && (!FrameInside(frame.Next, end) || !ReadListFrame(frame.Next, found.next) ||
                              found.next.Type != sq_frame::kTypeFree || found.next.Prev != at)) {
        return false;
      }
      return true;
    }
    before = frame;
    before_at = at;
  }
  return false;
}

bool SquishBase::UnlinkFreeFrame(const FreeFrame& found) {
  const SquishFrameHeader& frame = found.frame;
  if (frame.Prev != 0) {
    SquishFrameHeader prev = found.prev;
    prev.Next = frame.Next;
    if (!WriteFrame(frame.Prev, prev)) return false;
  }
  if (frame.Next != 0) {
    SquishFrameHeader next = found.next;
    next.Prev = frame.Prev;
    if (!WriteFrame(frame.Next, next)) return false;
  }
  return true;
}

bool SquishBase::FindLastMessage(std::int64_t& last, SquishFrameHeader& frame) {
  const std::int64_t end = base_.EndOfData;
  last = base_.LastFrame;
  if (last == 0 && base_.FirstFrame == 0) return true;
  if (last != 0 && FrameInside(last, end) && ReadListFrame(last, frame) && frame.Type == sq_frame::kTypeMessage &&
      frame.Next == 0) {
    return true;
  }
  // The base header names no sound last message (another program was cut
  // while it killed one): the list is walked from its start, within as
  // many steps as frames fit in the data.
  const std::int64_t steps = end / kFrameSize + 1;
  std::int64_t prev = 0;
  std::int64_t at = base_.FirstFrame;
  for (std::int64_t walked = 0; at != 0 && walked < steps; ++walked) {
    if (!FrameInside(at, end) || !ReadListFrame(at, frame) || frame.Type != sq_frame::kTypeMessage ||
        frame.Prev != prev) {
      break;
    }
    if (frame.Next == 0) {
      last = at;
      return true;
    }
    prev = at;
    at = frame.Next;
  }
  SetStatus(kSquishBadFrame);
  return false;
}

bool SquishBase::WriteMsg() {
  if (ReadOnly()) return false;
  FileObject* text = GetTextStream();
  if (!IsOpened() || state_ != MsgState::kNew || text == nullptr) return false;
  data_->Reset();
  index_->Reset();
  unsynced_files_ = true;

  // The text is read once, into the frame where its control information
  // begins, one byte on: its leading kludge lines are moved down into the
  // control information in place, and the body after them.
  const std::int64_t size = std::max(TextSize(), std::int32_t{0});
  const std::int64_t control_at = kFrameSize + kMsgSize;
  if (size + kFrameSize + kMsgSize + 2 > kMaxOffset) {
    SetStatus(kSquishFrameFailed);
    return false;
  }
  std::uint8_t* bytes = Scratch(static_cast<std::size_t>(control_at + size + 2));
  TextSeek(0);
  text->ReadChunks(bytes + control_at + 1, static_cast<std::int32_t>(size));
  std::int64_t kludge_bytes = 0;
  const std::int64_t body_start = SplitText(bytes + control_at + 1, size, bytes + control_at, kludge_bytes);
  const std::int64_t body = size - body_start;
  bytes[control_at + kludge_bytes] = 0;
  const std::int64_t control_length = kludge_bytes + 1;
  const std::int64_t body_at = control_at + control_length;
  std::memmove(bytes + body_at, bytes + control_at + 1 + body_start, static_cast<std::size_t>(body));
  const std::int64_t length = kMsgSize + control_length + body + 1;
  if (std::int64_t{base_.EndOfData} + kFrameSize + length > kMaxOffset) {
    SetStatus(kSquishFrameFailed);
    return false;
  }

  // The last message gets the link to the new one; it is read first.
  std::int64_t last = 0;
  SquishFrameHeader last_frame;
  if (!FindLastMessage(last, last_frame)) return false;

  FreeFrame free;
  const bool appended = !FindFreeFrame(static_cast<std::int32_t>(length), free);
  const std::int64_t offset = appended ? std::int64_t{base_.EndOfData} : free.offset;
  const std::int32_t frame_length = appended ? static_cast<std::int32_t>(length) : free.frame.FrameLength;
  if (offset == last) {  // only a damaged list gets here
    SetStatus(kSquishBadFrame);
    return false;
  }

  SquishFrameHeader frame;
  frame.Id = sq_frame::kId;
  frame.Prev = static_cast<std::uint32_t>(last);
  frame.FrameLength = frame_length;
  frame.MsgLength = static_cast<std::int32_t>(length);
  frame.ControlLength = static_cast<std::int32_t>(control_length);
  frame.Type = sq_frame::kTypeMessage;

  // Addresses that were set stay; the others come from the kludge lines,
  // which need no look when both were set.
  if (!orig_given_ || !dest_given_) {
    FtnAddress orig;
    FtnAddress dest;
    GetOrigDestAddr(orig, dest);
    if (!orig_given_) header_.Orig = Parts(orig);
    if (!dest_given_) header_.Dest = Parts(dest);
  }
  header_.UtcOffset = 0;
  DateTimeRec written;
  GetDateWritten(written);
  header_.DateText.clear();
  header_.DateText.Append(DateText(written).view());
  header_.Number = new_number_;

  FileObject& data = *data_;
  if (!FrameInside(offset, kMaxOffset)) {  // where a 32-bit position reaches
    SetStatus(kSquishFrameFailed);
    return false;
  }
  SquishBaseHeader header = base_;
  ++header.Count;
  ++header.High;
  header.NextNumber = new_number_ + 1;
  if (!appended) {
    // The count goes up, and a list end that named the frame moves on,
    // before the frame leaves the free list: until the index entry matches
    // the count again an open sees the cut.
    if (free.frame.Prev == 0) header.FirstFree = free.frame.Next;
    if (free.frame.Next == 0) header.LastFree = free.frame.Prev;
    if (!WriteBaseHeader(header)) return false;
    base_ = header;
    if (!UnlinkFreeFrame(free)) return false;
  }

  // The frame, complete, before anything points to it: frame header,
  // message header, control information, text and NUL lie side by side and
  // go in one write. An appended one lies past the end of data until the
  // base header takes it in.
  const std::int64_t total = kFrameSize + length;
  EncodeSquishFrameHeader(frame, std::span<std::uint8_t, sq_frame::kSize>(bytes, sq_frame::kSize));
  EncodeSquishMsgHeader(header_, std::span<std::uint8_t, sq_msg::kSize>(bytes + kFrameSize, sq_msg::kSize));
  bytes[total - 1] = 0;
  const std::array<std::int32_t, 4> parts = {static_cast<std::int32_t>(kFrameSize), static_cast<std::int32_t>(control_at),
                                             static_cast<std::int32_t>(body_at), static_cast<std::int32_t>(total - 1)};
  data.Seek(static_cast<std::int32_t>(offset));
  data.WriteParts(bytes, static_cast<std::int32_t>(total), parts);
  data.Flush();
  if (data.Status() != 0) {
    SetStatus(kSquishFrameFailed);
    return false;
  }

  // The link from the last message: its next link is no longer 0, which
  // an open sees until the base header names the new frame.
  if (last != 0) {
    last_frame.Next = static_cast<std::uint32_t>(offset);
    if (!WriteFrame(last, last_frame)) return false;
  }
  if (last == 0) header.FirstFrame = static_cast<std::uint32_t>(offset);
  header.LastFrame = static_cast<std::uint32_t>(offset);
  if (appended) header.EndOfData = static_cast<std::uint32_t>(offset + kFrameSize + frame_length);
  if (!WriteBaseHeader(header)) return false;
  base_ = header;

  SquishIndexEntry entry;
  entry.FrameOffset = static_cast<std::uint32_t>(offset);
  entry.Number = new_number_;
  entry.Hash = SquishHash(header_.To.view());
  const std::int64_t position = IndexCount() * kEntrySize;
  if (!WriteIndexEntry(position, entry)) return false;

  entry_ = entry;
  index_pos_ = position;
  entry_read_ = false;
  frame_ = frame;
  frame_offset_ = offset;
  state_ = MsgState::kOpened;
  return true;
}

bool SquishBase::Sync() {
  bool synced = true;
  if (unsynced_files_ && IsOpened()) {
    for (FileObject* file : {data_.get(), index_.get()}) {
      file->Reset();
      file->Sync();
      synced = synced && file->Status() == 0;
    }
  }
  // The names after the files they name; a new directory's own name too.
  if (synced && unsynced_names_) {
    synced = SyncDirectoryOf(AreaFile(".sqd")) && SyncDirectoryOf(ExtractDir(Spelled(stem_)));
  }
  unsynced_files_ = false;
  unsynced_names_ = false;
  return synced;
}

bool SquishBase::RewriteMsgHeader() {
  if (ReadOnly()) return false;
  if (!IsOpened() || state_ != MsgState::kOpened || frame_offset_ < kBaseSize) return false;
  FileObject& data = *data_;
  data.Reset();
  std::array<std::uint8_t, sq_msg::kSize> raw{};
  EncodeSquishMsgHeader(header_, raw);
  data.Seek(static_cast<std::int32_t>(frame_offset_ + kFrameSize));
  data.Write(raw.data(), static_cast<std::uint16_t>(raw.size()));
  data.Flush();
  if (data.Status() != 0) {
    SetStatus(kSquishFrameFailed);
    return false;
  }
  return true;
}

// --- Killing ---

bool SquishBase::KillMsg() {
  if (ReadOnly()) return false;
  if (!IsOpened() || state_ != MsgState::kOpened || frame_offset_ < kBaseSize) {
    SetStatus(kSquishNoMessage);
    return false;
  }
  data_->Reset();
  entry_read_ = false;
  // What another writer stored meanwhile is in the base header and the
  // index as they are now, not as this open read them.
  if (!ReloadBaseHeader()) return false;
  EntryAndNeighbours around;
  if (!FindCurrentAround(around)) {
    SetStatus(kSquishNoMessage);
    return false;
  }
  const SquishIndexEntry entry = around.entry;
  std::int64_t position = around.position;
  // The frames a kill reads lie close together as a rule: the end of the
  // free list is often the message before, the next message follows. One
  // read takes them where they lie within a window from the first of them
  // to the end of the next frame's header, as the opened message's frame
  // tells where those are likely to be.
  const std::int64_t offset = entry.FrameOffset;
  const std::int64_t last_free = base_.LastFree;
  DataWindow window;
  if (offset >= kBaseSize && offset + kKillWindow <= kMaxOffset) {
    const std::int64_t end =
        offset + kFrameSize + std::clamp<std::int64_t>(frame_.FrameLength, kMsgSize, kKillWindow) + kFrameSize;
    std::int64_t start = offset;
    for (const std::int64_t at : {last_free, std::int64_t{frame_.Prev}}) {
      if (at >= kBaseSize && at < start && end - at <= kKillWindow) start = at;
    }
    const auto count = static_cast<std::int32_t>(std::min(end, start + kKillWindow) - start);
    if (kill_window_.size() < static_cast<std::size_t>(count)) kill_window_.resize(static_cast<std::size_t>(count));
    data_->Seek(static_cast<std::int32_t>(start));
    window = {start, std::max(data_->ReadAvailable(kill_window_.data(), count), std::int32_t{0}), kill_window_.data()};
    data_->Reset();
  }
  // The frame header and the message header, read together.
  std::array<std::uint8_t, sq_frame::kSize + sq_msg::kSize> raw{};
  const std::int32_t got = ReadFrameBytes(offset, raw.data(), static_cast<std::int32_t>(raw.size()), &window);
  if (got < 0) return false;
  SquishFrameHeader frame;
  (void)DecodeSquishFrameHeader(raw, frame);
  if (frame.Id != sq_frame::kId || frame.Type != sq_frame::kTypeMessage) {
    SetStatus(kSquishBadFrame);
    return false;
  }
  SquishMsgIdentity header;
  if (got < static_cast<std::int32_t>(raw.size()) ||
      !DecodeSquishMsgIdentity(std::span(raw).subspan(sq_frame::kSize), header)) {
    SetStatus(kSquishFrameFailed);
    return false;
  }
  if ((header.Attr & kSquishNumberPresent) != 0 && header.Number != entry.Number) {
    SetStatus(kSquishBadFrame);
    return false;
  }

  // Every neighbour is read, and must be another frame, before the first write.
  const std::int64_t prev_at = frame.Prev;
  const std::int64_t next_at = frame.Next;
  SquishFrameHeader prev;
  SquishFrameHeader next;
  SquishFrameHeader tail;
  const std::array<std::int64_t, 3> links = {prev_at, next_at, last_free};
  bool distinct = true;
  for (std::size_t i = 0; i < links.size(); ++i) {
    if (links[i] == 0) continue;
    if (links[i] == offset || std::find(links.begin(), links.begin() + static_cast<std::ptrdiff_t>(i), links[i]) !=
                                  links.begin() + static_cast<std::ptrdiff_t>(i)) {
      distinct = false;
    }
  }
  if (!distinct || (prev_at != 0 && !ReadListFrame(prev_at, prev, &window)) ||
      (next_at != 0 && !ReadListFrame(next_at, next, &window)) ||
      (last_free != 0 && !ReadListFrame(last_free, tail, &window))) {
    if (GetStatus() != kSquishBadFrame) SetStatus(kSquishFrameFailed);
    return false;
  }

  // A twin beside the entry (a removal interrupted while it moved entries
  // down) lists the same message: it goes with it.
  const bool twin_after = around.has_after && around.after.FrameOffset == entry.FrameOffset;
  const bool twin_before = around.has_before && around.before.FrameOffset == entry.FrameOffset;
  if (twin_after && !RemoveIndexEntry(position + kEntrySize)) return false;
  if (twin_before) {
    if (!RemoveIndexEntry(position - kEntrySize)) return false;
    position -= kEntrySize;
  }

  // The message stops existing with its index entry. A removal that failed
  // after entries were moved down over it has done that already (the last
  // entry stays twice, which the walk takes as one): the kill goes on, and
  // the walk goes on with the entry that took the message's place.
  SquishIndexEntry twin;
  const bool removed = twin_after || twin_before || around.tail == nullptr
                           ? RemoveIndexEntry(position)
                           : MoveIndexTail(position, around.tail, around.index_size);
  if (!removed) {
    if (!ReadIndexEntry(position, twin) || twin.FrameOffset == entry.FrameOffset) return false;
  }
  index_pos_ = position - kEntrySize;
  state_ = MsgState::kNone;
  frame_offset_ = 0;
  // The frame stays a message while any entry beside still lists it. With
  // no twin on either side none can: the entries beside are those read
  // above, or the one just checked.
  if (twin_after || twin_before) {
    for (const std::int64_t beside : {position - kEntrySize, position}) {
      if (ReadIndexEntry(beside, twin) && twin.FrameOffset == entry.FrameOffset) return true;
    }
  }

  SquishBaseHeader header_now = base_;
  if (prev_at != 0) {
    prev.Next = static_cast<std::uint32_t>(next_at);
    if (!WriteFrame(prev_at, prev)) return false;
  } else {
    header_now.FirstFrame = static_cast<std::uint32_t>(next_at);
  }
  if (next_at != 0) {
    next.Prev = static_cast<std::uint32_t>(prev_at);
    if (!WriteFrame(next_at, next)) return false;
  } else {
    header_now.LastFrame = static_cast<std::uint32_t>(prev_at);
  }
  // The base header is written once, last: until then its count is one
  // above the index, which an open sees.
  if (header_now.Count > 0) --header_now.Count;
  if (header_now.High > 0) --header_now.High;

  frame.Type = sq_frame::kTypeFree;
  frame.Next = 0;
  frame.Prev = static_cast<std::uint32_t>(last_free);
  if (!WriteFrame(offset, frame)) return false;
  if (last_free != 0) {
    tail.Next = static_cast<std::uint32_t>(offset);
    if (!WriteFrame(last_free, tail)) return false;
  } else {
    header_now.FirstFree = static_cast<std::uint32_t>(offset);
  }
  header_now.LastFree = static_cast<std::uint32_t>(offset);
  if (!WriteBaseHeader(header_now)) return false;
  base_ = header_now;
  return true;
}

// --- Last-read numbers ---

std::int32_t SquishBase::GetLastRead(std::int32_t user) {
  if (!IsOpened() || user < 0 || user > (kMaxOffset / 4) - 1) return 0;
  const std::unique_ptr<FileObject> file = NewDiskFile(AreaFile(".sql"), kLastReadReadMode);
  if (!Usable(file)) return 0;
  const std::int64_t at = std::int64_t{user} * 4;
  if (file->GetSize() < at + 4) return 0;
  std::array<std::uint8_t, sq_lastread::kSize> raw{};
  file->Seek(static_cast<std::int32_t>(at));
  file->Read(raw.data(), static_cast<std::uint16_t>(raw.size()));
  if (file->Status() != 0) return 0;
  return static_cast<std::int32_t>(GetLe32(raw, 0));
}

bool SquishBase::SetLastRead(std::int32_t user, std::int32_t number) {
  if (ReadOnly()) return false;
  if (!IsOpened() || user < 0 || user > (kMaxOffset / 4) - 1) return false;
  const ShortString<> name = AreaFile(".sql");
  std::unique_ptr<FileObject> file = NewDiskFile(name, kLastReadWriteMode);
  // Only a missing file is created: one that exists but does not open is
  // never emptied.
  if (!Usable(file) && !EntryExists(name)) file = NewDiskFile(name, kCreateMode);
  if (!Usable(file)) return false;
  std::array<std::uint8_t, sq_lastread::kSize> raw{};
  PutLe32(raw, 0, static_cast<std::uint32_t>(number));
  file->Seek(user * 4);
  file->Write(raw.data(), static_cast<std::uint16_t>(raw.size()));
  return file->Status() == 0;
}

}  // namespace qv
