#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "msgbase/jam/jam_format.h"
#include "msgbase/message_base.h"
#include "util/file_object.h"

namespace qv {

// Status codes of a JAM area.
//   0x2000-0x2002  OpenArea: no .jhr, .jdx, .jdt
//   0x2003         .jhr does not open, or its fixed header does not read whole
//   0x2004-0x2005  OpenArea: .jdx, .jdt do not open
//   0x2006         OpenMsg: no such index record, or reading failed
//   0x2007         OpenMsg: record or header deleted, or no message header at its offset
//   0x2008         OpenMsg: body offset outside .jdt
//   0x2009         OpenMsg: the header's subfields do not walk cleanly
//   0x200A-0x200C  CreateArea: .jhr, .jdx, .jdt cannot be made
//   0x200E         StartNewMsg: the next message's number cannot be represented
//   0x200F         .jlr can be neither opened nor made
inline constexpr std::int32_t kJamNoHeaderFile = 0x2000;
inline constexpr std::int32_t kJamNoIndexFile = 0x2001;
inline constexpr std::int32_t kJamNoTextFile = 0x2002;
inline constexpr std::int32_t kJamHeaderOpenFailed = 0x2003;
inline constexpr std::int32_t kJamIndexOpenFailed = 0x2004;
inline constexpr std::int32_t kJamTextOpenFailed = 0x2005;
inline constexpr std::int32_t kJamReadFailed = 0x2006;
inline constexpr std::int32_t kJamBadHeaderOffset = 0x2007;
inline constexpr std::int32_t kJamBadTextOffset = 0x2008;
inline constexpr std::int32_t kJamBadSubfields = 0x2009;
inline constexpr std::int32_t kJamHeaderCreateFailed = 0x200A;
inline constexpr std::int32_t kJamIndexCreateFailed = 0x200B;
inline constexpr std::int32_t kJamTextCreateFailed = 0x200C;
inline constexpr std::int32_t kJamNumbersExhausted = 0x200E;
inline constexpr std::int32_t kJamLastReadFailed = 0x200F;

// A message area in the JAM format (jam_format.h). Message n is index record
// n - BaseMsgNum, for as long as the area exists: killing a message marks its
// record and its header as deleted and never moves another record, so the
// numbers other programs remember (lastread pointers, reply links) stay
// right. An area whose BaseMsgNum is 0 (a number that means "no message"
// here) or above kMaxDirectBase numbers its records 1, 2, 3... instead; the
// headers and lastread records it writes still carry the JAM numbers. On
// disk the kludge lines of a message live in subfields of its header and
// only the body lines in .jdt; the text stream the area shows carries them
// all.
//
// A record names a message only when it points behind the fixed header at
// a header with the signature and revision 1 that lies whole inside .jhr
// and that no earlier record names. Any other record that is not marked
// deleted is a damaged message: the walk stops at it, OpenMsg fails on it
// with GetDamage saying what is wrong, and nothing is ever written into it.
//
// While the area is open its .jhr, .jdx and .jdt are held so that other
// programs may read but not write them. The fixed header is read once at
// open and written back at close when it changed.
class JamBase : public MessageBase {
 public:
  JamBase();
  // Closes the open message, then the area.
  ~JamBase() override;

  // Opens the four files of the base name path (a trailing "." is allowed).
  // A missing .jlr is made empty; an existing one that does not open fails
  // the open and is never emptied. ActiveMsgs is recounted when it does not
  // match the headers the index names (the count, and a raised ModCounter
  // when it changed, reach the disk at close); no existing file is written
  // by opening. On failure the area is closed with one of the status codes
  // 0x2000-0x2005 or 0x200F; a fixed header shorter than 1024 bytes is
  // also named by GetDamage.
  [[nodiscard]] bool OpenArea(const ShortString<>& path) override;
  // Makes the directories and the files that are missing and completes the
  // fixed header of a .jhr shorter than one, after the bytes it has, when
  // the files are what an interrupted creation leaves (see AreaExists);
  // never empties a file or writes over a byte that is there. The records
  // such an area may hold are judged as at any open. Any other area is
  // opened as OpenArea does, so this answers what that open answers.
  [[nodiscard]] bool CreateArea(const ShortString<>& path) override;
  // True when the area's .jhr exists, unless the files are what an
  // interrupted creation leaves: .jhr empty; .jdt missing; .jdx missing
  // beside an empty .jdt; or .jhr shorter than a fixed header beside a .jdx
  // and a .jdt that hold nothing. Such an area holds no message that can
  // be read, and CreateArea completes it.
  [[nodiscard]] bool AreaExists(const ShortString<>& path) override;
  // Writes the fixed header when it changed and releases the files; does
  // nothing when the area is not open.
  void CloseArea() override;
  // True for a number inside the index whose record is not marked deleted
  // and does not point at a message header flagged deleted: the messages
  // OpenMsg reads, and the damaged ones on which it fails with GetDamage
  // set. False when the record or the header could not be read.
  [[nodiscard]] bool MsgExists(std::int32_t number) override;
  // Stops at the next number MsgExists takes, or at one whose records could
  // not be read. Numbers below the first are passed by without a look at the
  // index. A record it passes that still points at a header flagged deleted
  // (a kill that was cut before its record was marked) is marked, so the
  // kill is finished; the first such mark of an open recounts ActiveMsgs
  // unless the open already did.
  void SeekNext() override;
  std::int32_t GetMsgLoc() override;
  void SetMsgLoc(std::int32_t bookmark) override;

  // Reads header, kludge lines, body and the trailing SEEN-BY, PATH and Via
  // lines of CurrentMsg into a new text stream at position 0. The MSGID and
  // REPLY lines are shown as stored; INTL, FMPT and TOPT lines the message
  // lacks are made from the addresses the getters answer, when known
  // (netmail only). Routing bits that have no attribute mask (DIR, KFS, ...)
  // are shown as names of the first FLAGS line, or of a FLAGS line of their
  // own. Subfields are taken while they start before SubfieldLen, each
  // whole, all within the 12288 bytes after the fixed part; a walk that does
  // not end there cleanly is damage, and so is a body that .jdt does not
  // hold whole (its text never reached the disk). False with status 0x2006-0x2009 on failure, and
  // GetDamage set when the area's bytes are wrong rather than a read failed;
  // the previous text is gone either way. Right after a SeekNext that
  // stopped at this number, with nothing written since, the index record
  // and header window it read are judged instead of being read again.
  [[nodiscard]] bool OpenMsg() override;
  // As OpenMsg without the body and the lines after it.
  [[nodiscard]] bool OpenMsgHeader() override;
  // Releases the text stream; false when none was held.
  bool CloseMsg() override;
  // The number of index record 0 + number of records: one more than the
  // last number.
  std::int32_t GetHighMsgNum() override;
  // ActiveMsgs: the live messages.
  std::int32_t GetMsgCount() override;

  ShortString<> GetFrom() override;
  ShortString<> GetTo() override;
  ShortString<> GetSubject() override;
  // The stored address (OADDRESS, DADDRESS) of an opened message, or the
  // one given to SetOrigAddr / SetDestAddr, with the parts the INTL, FMPT
  // and TOPT lines of the text name put over it; a MSGID line never counts.
  void GetOrigAddr(FtnAddress& addr) override;
  void GetDestAddr(FtnAddress& addr) override;
  void GetOrigDestAddr(FtnAddress& orig, FtnAddress& dest) override;
  void SetFrom(const ShortString<>& name) override;
  void SetTo(const ShortString<>& name) override;
  void SetSubject(const ShortString<>& subject) override;
  // The kludge lines as MessageBase writes them; the address is also kept
  // for the header that WriteMsg stores.
  void SetOrigAddr(const FtnAddress& addr, bool new_msg_id) override;
  void SetDestAddr(const FtnAddress& addr) override;
  // Both addresses kept for the header, as given.
  void SetCopiedAddresses(const FtnAddress& orig, const FtnAddress& dest) override {
    orig_ = orig;
    given_orig_ = orig;
    dest_ = dest;
    given_dest_ = dest;
  }

  [[nodiscard]] bool GetAttr(std::int32_t mask) override;
  void SetAttr(std::int32_t mask, bool on) override;
  // Each change as SetAttr makes it, in order, without a call for each.
  void SetAttrs(std::span<const AttrChange> changes) override;
  void GetDateWritten(DateTimeRec& when) override;
  void GetDateArrived(DateTimeRec& when) override;
  void SetDateWritten(const DateTimeRec& when) override;
  void SetDateArrived(const DateTimeRec& when) override;

  // Stores the message: body into .jdt, header into .jhr, both flushed, and
  // only then its index record, so an index record always points at a whole
  // message. The header goes at the end of .jhr, zero bytes further when
  // it would cover an offset a record names (a header that never reached
  // the disk), so that no other record takes it, or a part of it, for its
  // own. Addresses are those given to SetOrigAddr / SetDestAddr
  // since StartNewMsg (or OpenMsg), else the text's kludge lines; an unknown
  // destination is not stored. The routing bits without a mask and the
  // confirmation request are set from the names of the FLAGS lines; those
  // names, and the names of the attributes set, leave the line
  // (TakeJamFlagsNames); a line left with names is stored as a plain
  // kludge line, one left with none is not stored. A file-attach or
  // file-request subject is stored as one enclosed-file (or request)
  // subfield per file. Body lines are stored whole, each ended by
  // one CR; subfields that do not fit the 12288-byte area are cut. False
  // when no message is held or a write failed; .jdt and .jhr are then cut
  // back to their sizes before the call and the index is unchanged.
  [[nodiscard]] bool WriteMsg() override;
  // Rewrites the 76-byte fixed part of the header that OpenMsg read; false
  // when none was read or the write failed.
  [[nodiscard]] bool RewriteMsgHeader() override;
  // Syncs the text, header and index files when a message was written since
  // the last Sync, and after CreateArea the directory that holds them and
  // the one above it.
  [[nodiscard]] bool Sync() override;
  // The new message takes the number after the last record's (its record
  // goes at the end of .jdx when written); CurrentMsg becomes one more. False with
  // status 0x200E when that number, or its JAM number BaseMsgNum + records,
  // cannot be represented.
  [[nodiscard]] bool StartNewMsg() override;
  // Marks the header of CurrentMsg deleted (in place) and its index record;
  // lowers ActiveMsgs and raises ModCounter. True when the record names a
  // message (never a damaged one) and both marks were written.
  bool KillMsg() override;
  // The user's highest read message, as a number of this area.
  std::int32_t GetLastRead(std::int32_t user) override;
  // Rewrites the user's record in place, or appends one; the record holds
  // the JAM number of the message.
  bool SetLastRead(std::int32_t user, std::int32_t number) override;

  // Areas whose BaseMsgNum lies in 1..kMaxDirectBase number their messages
  // from it. The bound leaves room for every record an index can hold.
  static constexpr std::uint32_t kMaxDirectBase = 0x40000000;

  // The i-th subfield (from 1) of the header read or built last; false when
  // there are fewer. text is its first 255 bytes.
  bool GetSubfield(std::int32_t i, std::uint16_t& lo_id, ShortString<>& text) const;
  // Appends a subfield to the header being built; false (nothing added)
  // when it would not fit the subfield area.
  bool AddSubfield(std::uint16_t lo_id, std::string_view text);

  // Resets the sticky status of every file, then flushes it.
  void ResetAndFlushAll();

 private:
  // The four file names of base name path; Usable is false when the path
  // leaves no room for an extension in a 255-byte name.
  struct AreaNames {
    ShortString<> Header;
    ShortString<> Index;
    ShortString<> Text;
    ShortString<> LastRead;
    bool Usable = false;
  };

  // An inspection may do without a lastread file.
  bool IsOpen() const { return jhr_ && jdx_ && jdt_ && (jlr_ || ReadOnly()); }
  AreaNames Names(const ShortString<>& path) const;
  // Stores path with a "." appended unless it ends in one.
  void StoreBaseName(const ShortString<>& path);
  // The file name of one extension (".jhr", ...) of base name path, in the
  // typed spelling.
  ShortString<> FileName(const ShortString<>& path, const char* extension) const;
  // Releases every file object; the area is closed.
  void DropFiles();
  // Opens an existing .jlr, or makes a new one; never empties a file.
  std::unique_ptr<FileObject> OpenLastRead(const ShortString<>& name);
  // Reads the fixed header and the record count; recounts ActiveMsgs.
  bool LoadArea();
  // Reads the whole index into named_; false when reading failed. count is
  // the number of distinct header offsets it names.
  bool ReadNamed(std::uint32_t& count);
  // The headers named_ names that are message headers not flagged deleted.
  std::uint32_t CountHeaders();
  // Sets ActiveMsgs from the index and the headers it names, raising
  // ModCounter when that changes it.
  void Recount();

  // What an index record names, judged by the fixed part of its header.
  enum class RecordKind : std::uint8_t {
    kMarked,   // the record is marked deleted
    kKilled,   // a message header flagged deleted
    kMessage,  // a message header that no earlier record names
    kDamaged,  // anything else: no message header, or an earlier record's
    kUnread,   // reading the header failed
  };
  // Classifies the record at position, reading the fixed part of its header
  // into header; why says what is wrong with a damaged one. With
  // keep_window the header is read as OpenMsg reads it, a whole window into
  // read_buffer_ (ReadWindowAt).
  RecordKind Classify(std::int64_t position, const JamIndexRecord& record, JamMsgHeader& header,
                      ShortString<>& why, bool keep_window = false);
  // Reads the header window at offset into read_buffer_, window_got_ bytes
  // (-1 when reading failed), and decodes its fixed part into header; false
  // unless a whole fixed part came.
  bool ReadWindowAt(std::uint32_t offset, JamMsgHeader& header);
  // Why the header at offset, whose fixed part is header and of which
  // available bytes lie in .jhr (at least as many as it needs when more),
  // is no message header; empty when it is one.
  static ShortString<> HeaderFault(std::uint32_t offset, const JamMsgHeader& header, std::int64_t available);
  // The number of a record before position that names offset, 0 for none.
  std::int32_t EarlierOwner(std::int64_t position, std::uint32_t offset);
  // Marks the record at position deleted.
  bool MarkRecord(std::int64_t position);

  // The number of index record 0: BaseMsgNum, or 1 when BaseMsgNum is 0 or
  // above kMaxDirectBase.
  std::int64_t First() const { return first_number_; }
  // The JAM number of index position: BaseMsgNum + position; false when it
  // passes 32 bits.
  bool JamNumber(std::int64_t position, std::uint32_t& number) const;
  // A lastread value as a number of this area, and back. The identity
  // unless the area is numbered by position; a JAM number past 32 bits
  // wraps, and so reads back as none.
  std::int32_t FromJamNumber(std::uint32_t jam) const;
  std::uint32_t ToJamNumber(std::int32_t number) const;
  // The index record of number into record; false when it lies outside the
  // index or cannot be read.
  bool ReadIndexRecord(std::int32_t number, JamIndexRecord& record);
  bool ReadRecordAt(std::int64_t position, JamIndexRecord& record);
  // The fixed part of the header at offset; false unless it lies whole
  // inside .jhr and reads.
  bool ReadHeaderAt(std::uint32_t offset, JamMsgHeader& header);
  // Steps shared by OpenMsg and OpenMsgHeader.
  bool LoadMessage(bool with_body);
  // Up to length bytes of .jdt from offset, fewer where the file ends, as
  // body (in body_buffer_); false when reading failed.
  bool ReadBody(std::int32_t offset, std::int32_t length, std::string_view& body);
  // Fails LoadMessage with status and, when why is not empty, damage.
  bool FailOpen(std::int32_t status, const ShortString<>& why = ShortString<>());
  // Decodes the subfields of area as a header read takes them: each that
  // starts before limit, whole; those bytes become subfield_area_. False
  // when one does not fit; at is then where it starts.
  bool WalkSubfields(std::span<const std::uint8_t> area, std::size_t limit, std::size_t& at);
  void DecodeSubfields();
  // No subfields, and none decoded: the next one added is decoded alone.
  void ClearSubfields() {
    subfield_area_.clear();
    subfields_.clear();
    decoded_to_ = 0;
  }
  void ApplyHeaderSubfields();
  // Appends the kludge lines shown before the body, or those after it, to
  // text.
  void WriteKludgeLines(bool trailing, std::string& text) const;
  // True when the INTL, FMPT and TOPT lines a netmail lacks may be written
  // straight after the leading kludge lines: no subfield line holds a CR,
  // the body has no 0x01 and does not start with a LF, and trailing lines
  // follow a body. Then only the leading lines name addresses, and the
  // first line after them is where AddAddressKludges would put the lines.
  bool AddressLinesInline(bool with_body, std::string_view body) const;
  // Appends to text the lines AddAddressKludges would add, from the
  // header's addresses and the leading FTSKLUDGE lines.
  void WriteAddressLinesInline(std::string& text);
  void AddAddressKludges();
  // WriteMsg's steps: turns the text into subfields and a body store.
  // The subfields go to subfield_area_; the body answered lies in
  // text_buffer_ or body_buffer_.
  std::string_view SplitText();
  bool StoreMessage(std::string_view body);
  // Writes the fixed header when it differs from what .jhr holds: after
  // every stored or killed message, so that other programs see the counters
  // at once and a run cut after a message leaves them in step with it.
  void StoreFixedHeader();
  void MarkModified() {
    ++fixed_.ModCounter;
    fixed_dirty_ = true;
  }

  std::unique_ptr<FileObject> jlr_;
  JamFixedHeader fixed_;
  bool fixed_dirty_ = false;  // fixed_ differs from what .jhr holds
  std::int32_t records_ = 0;  // index records in .jdx
  // The size of .jdx: a new record goes at records_, so only a store that
  // must be taken back needs it, and only this object writes the index.
  std::int32_t index_size_ = 0;
  // The sizes of .jhr and .jdt: only this object writes them while the area
  // is open.
  std::int32_t jhr_size_ = 0;
  std::int32_t jdt_size_ = 0;
  std::int64_t first_number_ = 1;
  // (header offset, position) of every record not marked deleted when the
  // index was last read, sorted. Records change only by this object's own
  // writes while it holds the area, and those are read afresh where it
  // matters.
  std::vector<std::pair<std::uint32_t, std::int32_t>> named_;
  bool count_exact_ = false;  // ActiveMsgs was counted from the headers in this open

  // The current message.
  std::int32_t header_offset_ = -1;  // where its header lies in .jhr; -1 for none read
  std::int32_t new_number_ = 0;      // the number StartNewMsg gave, 0 when none
  std::int32_t opened_number_ = 0;   // the number OpenMsg read, 0 when none
  // The number SeekNext stopped at, 0 for none, with its index record and,
  // in read_buffer_, window_got_ bytes of its header window (-1: none read).
  // Only the OpenMsg right after it takes them: every write forgets them.
  std::int32_t peeked_number_ = 0;
  JamIndexRecord peeked_record_;
  std::int32_t window_got_ = -1;
  JamIndexRecord index_record_;
  JamMsgHeader header_;
  std::vector<std::uint8_t> subfield_area_;  // the header's subfields as read or built
  std::vector<JamSubfield> subfields_;       // decoded from subfield_area_
  std::size_t decoded_to_ = 0;               // where the walk that decoded them stopped
  FtnAddress orig_;
  FtnAddress dest_;
  std::optional<FtnAddress> given_orig_;  // from SetOrigAddr, for WriteMsg
  std::optional<FtnAddress> given_dest_;
  ShortString<> from_;
  ShortString<> to_;
  ShortString<> subject_;

  // Scratch room of one operation, kept to spare an allocation per message.
  std::vector<std::uint8_t> read_buffer_;  // a header window as read
  std::string body_buffer_;                // a body as read or built
  std::string text_buffer_;                // the text stream, whole, as made or as WriteMsg splits it
  std::vector<std::uint8_t> write_buffer_;  // a header as WriteMsg stores it
  std::array<std::uint8_t, jam_fixed::kSize> fixed_raw_{};  // the fixed header as last written

  std::unique_ptr<FileObject> jhr_;
  std::unique_ptr<FileObject> jdx_;
  std::unique_ptr<FileObject> jdt_;
  // What the next Sync puts on stable storage: the files WriteMsg wrote, the
  // names CreateArea made.
  bool unsynced_files_ = false;
  bool unsynced_names_ = false;
};

}  // namespace qv
