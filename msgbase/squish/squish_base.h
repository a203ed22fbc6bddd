#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "msgbase/message_base.h"
#include "msgbase/squish/squish_records.h"
#include "util/file_object.h"

namespace qv {

// Status codes of a Squish area.
inline constexpr std::int32_t kSquishNoDataFile = 0x3000;       // OpenArea: no data file (or no usable name)
inline constexpr std::int32_t kSquishNoIndexFile = 0x3001;      // OpenArea: no index file
inline constexpr std::int32_t kSquishDataOpenFailed = 0x3002;   // OpenArea: data file does not open
inline constexpr std::int32_t kSquishIndexOpenFailed = 0x3003;  // OpenArea: index file does not open
inline constexpr std::int32_t kSquishBadBaseHeader = 0x3004;    // OpenArea: base header short or inconsistent
inline constexpr std::int32_t kSquishNoMessage = 0x3005;        // no open message, or no such message
inline constexpr std::int32_t kSquishIndexFailed = 0x3006;      // index file failed to seek, read or write
inline constexpr std::int32_t kSquishBadFrame = 0x3007;         // not a message frame, or lengths that do not fit
inline constexpr std::int32_t kSquishFrameFailed = 0x3008;      // frame outside the data, or the data file failed
inline constexpr std::int32_t kSquishDataCreateFailed = 0x3009;   // CreateArea: data file
inline constexpr std::int32_t kSquishIndexCreateFailed = 0x300A;  // CreateArea: index file

// The longest control information a message may have, its NUL included.
inline constexpr std::int32_t kSquishMaxControlLength = 65519;

// A message area kept in a data file (".sqd": base header and frames), an
// index (".sqi": one entry per message) and a last-read file (".sql").
// Message numbers are the area's unique numbers, found through the index.
// Both files are held while the area is open so that other programs may read
// but not write them.
//
// The index decides which messages exist: a new message exists once its
// index entry is written, which comes last, and a killed one stops existing
// when its entry goes, which comes first. Every write of a new message or a
// kill is ordered so that a cut between two of them shows in cheap checks
// (the count against the index, the ends of the two lists); the next open
// finds it and makes the lists, counts and ends whole again from the index.
class SquishBase : public MessageBase {
 public:
  SquishBase() = default;
  // Closes the area.
  ~SquishBase() override;

  // The files are the path (without a final ".") in the typed spelling plus
  // ".sqd", ".sqi", ".sql"; existing files are found ignoring case. AreaPath
  // becomes the path with a final ".". OpenArea fails with kSquishNoDataFile
  // / kSquishNoIndexFile when a file is missing, kSquishDataOpenFailed /
  // kSquishIndexOpenFailed when one does not open, kSquishBadBaseHeader
  // unless the base header reads whole with length 256, 256 <= end of data
  // <= data size, next number >= 1 and every list end inside the data. On
  // success the next number is above the number of the last index entry,
  // and what a cut run left is mended (see MendFromIndex).
  [[nodiscard]] bool OpenArea(const ShortString<>& path) override;
  // Makes the directory, then creates the files that are missing; an
  // existing file is never emptied. Files that exist must all be empty (what
  // an interrupted creation leaves); otherwise it fails. The new base header
  // is written and checked. kSquishDataCreateFailed or
  // kSquishIndexCreateFailed on failure, the area closed.
  [[nodiscard]] bool CreateArea(const ShortString<>& path) override;
  // True when the data or the index file exists, unless every one that
  // exists is empty: such an area holds nothing and CreateArea completes it.
  [[nodiscard]] bool AreaExists(const ShortString<>& path) override;
  // Writes the base header back when it was changed, then closes both files.
  void CloseArea() override;
  [[nodiscard]] bool MsgExists(std::int32_t number) override;

  // The index replaces the default navigation: the index lists only
  // existing messages, in order. After running off either end the next
  // step starts again from that end. SeekNext passes over entries
  // numbered 0.
  void SeekFrom(std::int32_t number) override;
  void SeekNext() override;
  void SeekPrior() override;
  [[nodiscard]] bool SeekFound() override;
  // The byte offset of the current index entry.
  std::int32_t GetMsgLoc() override;
  void SetMsgLoc(std::int32_t bookmark) override;

  // Reads message CurrentMsg: its control information becomes kludge lines
  // (one per 0x01-led text, cut to 16,383 bytes) ahead of the body; the
  // body's last byte is dropped only when it is the final NUL. Fails with
  // kSquishNoMessage, kSquishFrameFailed for a frame outside the data or a
  // failed read, kSquishBadFrame for a wrong identifier or type or lengths
  // that do not fit the frame and file. Where the area's bytes are wrong
  // (not where a read failed) GetDamage names what.
  [[nodiscard]] bool OpenMsg() override;
  // As OpenMsg, without the body.
  [[nodiscard]] bool OpenMsgHeader() override;
  bool CloseMsg() override;
  // Next unique number - 1, and the count of the base header.
  std::int32_t GetHighMsgNum() override;
  std::int32_t GetMsgCount() override;

  ShortString<> GetFrom() override;
  ShortString<> GetTo() override;
  ShortString<> GetSubject() override;
  // The message header's address, then INTL, FMPT and TOPT lines override
  // it in text order; a MSGID line does not change it.
  void GetOrigAddr(FtnAddress& addr) override;
  void GetDestAddr(FtnAddress& addr) override;
  void GetOrigDestAddr(FtnAddress& orig, FtnAddress& dest) override;
  // Names are cut to 35 bytes and the subject to 71.
  void SetFrom(const ShortString<>& name) override;
  void SetTo(const ShortString<>& name) override;
  void SetSubject(const ShortString<>& subject) override;
  // The kludge lines as MessageBase writes them, and the address into the
  // message header, where WriteMsg keeps it.
  void SetOrigAddr(const FtnAddress& addr, bool new_msg_id) override;
  void SetDestAddr(const FtnAddress& addr) override;
  // Both addresses into the header, as given: WriteMsg keeps them.
  void SetCopiedAddresses(const FtnAddress& orig, const FtnAddress& dest) override;

  [[nodiscard]] bool GetAttr(std::int32_t mask) override;
  void SetAttr(std::int32_t mask, bool on) override;
  // The changes in their order, as SetAttr makes them, in one call.
  void SetAttrs(std::span<const AttrChange> changes) override;
  void GetDateWritten(DateTimeRec& when) override;
  void GetDateArrived(DateTimeRec& when) override;
  void SetDateWritten(const DateTimeRec& when) override;
  void SetDateArrived(const DateTimeRec& when) override;

  // Stores the message begun by StartNewMsg in the first free frame that
  // fits, else at end of data. Leading kludge lines go to the control
  // information while it stays within kSquishMaxControlLength; the rest of
  // the text, from a line boundary on, is the body. A free frame is taken
  // only when it is a free frame, its back link names the one before it on
  // the list, and it ends where the data or the next frame begins; the walk
  // ends at the first that is not. The new link goes to the last message
  // frame: the base header's when that is a message frame with no next
  // link, else the end of the message list walked from its start; a list
  // that does not end cleanly refuses the write (kSquishBadFrame, nothing
  // written). Order on disk: for a reused frame the raised count, then the
  // frame off the free list; the frame; the link from the last message; the
  // base header; the index entry. False at the first step that fails (and
  // when no new message is open).
  [[nodiscard]] bool WriteMsg() override;
  // Stores the header of the opened message in place; false when no message
  // is open or the write failed.
  [[nodiscard]] bool RewriteMsgHeader() override;
  // Syncs the data and index files when a message was written since the
  // last Sync, and after CreateArea the directory that holds them and the
  // one above it.
  [[nodiscard]] bool Sync() override;
  // Changes nothing on disk: a new empty message with the next unique
  // number, both dates now. False when the area is closed or the numbers
  // are used up.
  [[nodiscard]] bool StartNewMsg() override;
  // Removes message CurrentMsg: its index entry, then its frame from the
  // message list to the end of the free list, then the base header. The base
  // header and the index are read afresh first, so what a writer that takes
  // no lock added meanwhile is kept. Needs a message opened since the area
  // was, and checks the frame (identifier, type and, when the header says it
  // has one, number) before writing anything. False, nothing changed, when a
  // check or a read fails; false after a failed write. A frame that a twin
  // entry (left by an interrupted removal) still lists stays a message.
  bool KillMsg() override;
  // The user's entry of the last-read file; 0 when it has none.
  std::int32_t GetLastRead(std::int32_t user) override;
  // Writes the user's entry, creating the file when it is missing.
  bool SetLastRead(std::int32_t user, std::int32_t number) override;

 private:
  enum class MsgState : std::uint8_t { kNone, kOpened, kNew };

  // The path without its final "."; whether it can name the files.
  static ShortString<> StemOf(const ShortString<>& path);
  static bool UsableStem(const ShortString<>& stem);
  // A file of the area: the stem in the typed spelling and the extension.
  ShortString<> AreaFile(const ShortString<>& stem, const char* extension) const;
  ShortString<> AreaFile(const char* extension) const;
  // Stores the path; false when it leaves no room for the file names.
  bool TakePath(const ShortString<>& path);
  void DropFiles();
  // Reads and checks the base header into header (see OpenArea); raw gets
  // its bytes.
  bool ReadBaseHeader(SquishBaseHeader& header, std::array<std::uint8_t, sq_base::kSize>& raw);
  bool LoadBaseHeader();
  // The base header as the disk holds it now, checked as on opening; the
  // next number in memory is kept when it is higher. False, base_ as it
  // was, when it does not read or check.
  bool ReloadBaseHeader();
  // The cheap checks: the count against the index, the list ends against
  // the first and last entries, no last entry twice, the last message frame
  // and the last free frame with no next link. False when one fails.
  bool LooksWhole();
  // Makes the lists, counts and ends agree with the index again: twin
  // entries side by side become one; the message list becomes the frames
  // the index names, in its order; every other frame (a killed message
  // still linked, a frame that was written but never indexed, one taken off
  // the free list and never used) becomes a free frame; bytes past the end
  // of data are cut off. The count disagrees with the index from the first
  // write to the last, so a mend that is cut is found and done again. No
  // message the index does not name comes back. Damage is not mended: when
  // an entry names no message frame, or the frames do not tile the data,
  // nothing is written (false).
  bool MendFromIndex();
  // The last frame of the message list (0 for an empty list) and its header.
  bool FindLastMessage(std::int64_t& last, SquishFrameHeader& frame);
  // scratch_ with room for size bytes.
  std::uint8_t* Scratch(std::size_t size);

  // Record helpers. Frames are read and written only at 256 or above and
  // only inside the data file; a failure records kSquishFrameFailed.
  // Bytes of the data file from start, read at once within one operation:
  // a frame that lies whole in them is taken from there, not read again.
  struct DataWindow {
    std::int64_t start = 0;
    std::int32_t got = 0;
    const std::uint8_t* bytes = nullptr;
  };
  // Reads up to count bytes at offset, where a frame header must begin; the
  // bytes that came, at least a frame header, or -1. A read that comes short
  // is where the data file ends: no size is asked for.
  // short_read_ tells afterwards whether a failure was the data ending
  // before the frame header (damage) rather than a read that failed.
  std::int32_t ReadFrameBytes(std::int64_t offset, std::uint8_t* buffer, std::int32_t count,
                              const DataWindow* window = nullptr);
  bool ReadFrame(std::int64_t offset, SquishFrameHeader& frame, const DataWindow* window = nullptr);
  bool WriteFrame(std::int64_t offset, const SquishFrameHeader& frame);
  // Reads a frame that a list holds: readable and with the identifier.
  bool ReadListFrame(std::int64_t offset, SquishFrameHeader& frame, const DataWindow* window = nullptr);
  bool WriteBaseHeader(const SquishBaseHeader& header);
  std::int64_t IndexCount();
  bool ReadIndexEntry(std::int64_t position, SquishIndexEntry& entry);
  bool WriteIndexEntry(std::int64_t position, const SquishIndexEntry& entry);
  // The first entry whose number equals number (or, inexact, is at least
  // number, signed); its byte position.
  bool SearchIndex(std::int32_t number, bool exact, SquishIndexEntry& entry, std::int64_t& position);
  bool RemoveIndexEntry(std::int64_t position);
  // The second half of a removal: writes tail, the entries after position as
  // this operation read them from an index of size bytes, down over it and
  // cuts the index one entry shorter.
  bool MoveIndexTail(std::int64_t position, const std::uint8_t* tail, std::int64_t size);
  // Cuts the index at size and flushes it; false with kSquishIndexFailed
  // when that, or an index write since the last Reset, failed.
  bool CutIndexAt(std::int64_t size);
  // The index entry of CurrentMsg and its position.
  bool FindCurrentEntry(SquishIndexEntry& entry, std::int64_t& position);
  // An index entry and those on either side of it, as one read finds them.
  struct EntryAndNeighbours {
    std::int64_t position = 0;
    SquishIndexEntry entry;
    SquishIndexEntry before;  // at position - 12
    SquishIndexEntry after;   // at position + 12
    bool has_before = false;
    bool has_after = false;
    // The entries after position to the end of an index of index_size
    // bytes, in scratch_ until it is used again; null when not read whole.
    const std::uint8_t* tail = nullptr;
    std::int64_t index_size = 0;
  };
  // Reads the index from the entry before position to its end; false when
  // the entry at position does not read whole.
  bool ReadAround(std::int64_t position, EntryAndNeighbours& around);
  // FindCurrentEntry with the neighbours of the entry found.
  bool FindCurrentAround(EntryAndNeighbours& around);
  bool LoadMessage(bool with_body);
  // The control information as kludge lines into kludge_text_: each 0x01
  // starts a line, NULs add nothing, a line is cut to what a line buffer
  // holds and ends in a CR. Answers their length.
  std::size_t KludgeLines(std::span<const std::uint8_t> control);
  // Moves the leading kludge texts of the size bytes of text (while they
  // fit) to control, which may lie up to one byte before text, without
  // their line ends; control_bytes gets their length. Answers where the
  // body starts.
  std::int64_t SplitText(const std::uint8_t* text, std::int64_t size, std::uint8_t* control, std::int64_t& control_bytes);
  // A free frame and its neighbours on the free list.
  struct FreeFrame {
    std::int64_t offset = 0;
    SquishFrameHeader frame;
    SquishFrameHeader prev;  // read when frame.Prev is not 0
    SquishFrameHeader next;  // read when frame.Next is not 0
  };
  // The first sound free frame of at least length bytes; false when none.
  bool FindFreeFrame(std::int32_t length, FreeFrame& found);
  // Takes it off the free list: writes its neighbours' links (the list
  // ends in the base header are the caller's).
  bool UnlinkFreeFrame(const FreeFrame& found);
  // The address parts as the header stores them (low 16 bits).
  static std::array<std::uint16_t, 4> Parts(const FtnAddress& addr);
  static void FromParts(const std::array<std::uint16_t, 4>& parts, FtnAddress& addr);
  // SetAttr without the call through the table of operations.
  void ChangeAttr(std::int32_t mask, bool on);

  ShortString<> stem_;
  std::unique_ptr<FileObject> data_;
  std::unique_ptr<FileObject> index_;
  SquishBaseHeader base_;
  // The base header as it is on disk; CloseArea writes base_ when they differ.
  std::array<std::uint8_t, sq_base::kSize> base_on_disk_{};
  bool base_known_ = false;  // base_on_disk_ holds what the disk holds

  SquishIndexEntry entry_;     // entry of the current message
  std::int64_t index_pos_ = -static_cast<std::int64_t>(sq_index::kSize);
  // entry_ was read by the seek that made the message current, and no open
  // has used it yet: the open that follows takes it as the index holds it,
  // which it still does, as no one else writes the files while they are held.
  bool entry_read_ = false;
  // Room for one operation's bytes (a message window, a frame being written,
  // the index tail being moved), kept so that a walk does not allocate and
  // clear a buffer for every message; what it held is never read again.
  std::vector<std::uint8_t> scratch_;
  // The kludge lines of the message being opened, while scratch_ holds its frame.
  std::vector<std::uint8_t> kludge_text_;
  // The same for the frames a kill reads, while scratch_ holds the index.
  std::vector<std::uint8_t> kill_window_;
  bool short_read_ = false;  // see ReadFrameBytes
  MsgState state_ = MsgState::kNone;
  std::int64_t frame_offset_ = 0;  // frame of the opened message
  SquishFrameHeader frame_;
  SquishMsgHeader header_;
  std::uint32_t new_number_ = 0;
  // The header addresses were set since the message was started or opened.
  bool orig_given_ = false;
  bool dest_given_ = false;
  // What the next Sync puts on stable storage: the files WriteMsg wrote, the
  // names CreateArea made.
  bool unsynced_files_ = false;
  bool unsynced_names_ = false;
};

}  // namespace qv
