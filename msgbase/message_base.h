#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "util/date_time.h"
#include "util/file_object.h"
#include "util/ftn_address.h"
#include "util/short_string.h"

namespace qv {

// Message attributes, exchanged as masks with exactly one bit set. Each
// format maps them to its own storage; a mask a format cannot store is
// ignored by its SetAttr.
inline constexpr std::int32_t kAttrPrivate = 0x0001;
inline constexpr std::int32_t kAttrCrash = 0x0002;
inline constexpr std::int32_t kAttrReceived = 0x0004;
inline constexpr std::int32_t kAttrSent = 0x0008;
inline constexpr std::int32_t kAttrFileAttached = 0x0010;
inline constexpr std::int32_t kAttrInTransit = 0x0020;
inline constexpr std::int32_t kAttrOrphan = 0x0040;
inline constexpr std::int32_t kAttrKillSent = 0x0080;
inline constexpr std::int32_t kAttrLocal = 0x0100;
inline constexpr std::int32_t kAttrHold = 0x0200;
inline constexpr std::int32_t kAttrFileRequest = 0x0400;
inline constexpr std::int32_t kAttrReturnReceiptRequest = 0x0800;
inline constexpr std::int32_t kAttrIsReturnReceipt = 0x1000;
inline constexpr std::int32_t kAttrAuditRequest = 0x2000;
inline constexpr std::int32_t kAttrFileUpdateRequest = 0x4000;
// Kept by Squish areas only; no other meaning.
inline constexpr std::int32_t kAttrSquishOnly = 0x8000;

// One attribute to set (on) or clear, as SetAttrs takes a list of them.
struct AttrChange {
  std::int32_t Mask = 0;
  bool On = false;
};

// Mail-kind flags of an area (MailKind). Netmail makes SetOrigAddr and
// SetDestAddr write the INTL, FMPT and TOPT lines too.
inline constexpr std::int32_t kMailNetmail = 1;
inline constexpr std::int32_t kMailEchomail = 2;
inline constexpr std::int32_t kMailLocal = 4;

// Kinds for SetMailKind.
inline constexpr std::uint8_t kKindNetmail = 0;
inline constexpr std::uint8_t kKindEchomail = 1;
inline constexpr std::uint8_t kKindLocal = 2;

// Capacity of the line buffers of the kludge operations and of the formats'
// own line work.
inline constexpr std::uint16_t kLineBufferSize = 16384;

// A line buffer of kLineBufferSize bytes. Not cleared: every line read into
// it is stored with its 0 byte, and clearing 16 KB per kludge operation cost
// more than all the rest of the operation.
class LineBuffer {
 public:
  LineBuffer() : bytes_(new char[kLineBufferSize]) { bytes_[0] = '\0'; }
  char* data() { return bytes_.get(); }

 private:
  std::unique_ptr<char[]> bytes_;
};

// Eight lowercase hex digits made from the local clock. Serials only go up
// within a run, so none is given twice: when the clock has not moved on since
// the last one (or went back), the next value above the last is taken.
ShortString<> NewMsgIdSerial();
// The serial value for a clock reading: seconds since a made-up epoch (years
// of 355 days, months of 30), shifted left 7 bits, hundredths in the low 7
// bits; 32-bit arithmetic that wraps.
std::uint32_t MsgIdSerialValue(const DateTimeRec& when);

// What an area is opened for. A scan reads, copies out and kills messages and
// writes the resume state, so it wants the area to itself; a delivery only
// adds new messages and can share the area with other deliveries. Formats
// whose files carry sharing modes get the same answers from those modes and
// need not look at this. An inspection only looks: every file is opened for
// reading and shared with writers, nothing is created, removed, locked or
// written back, and the operations that would change the area refuse.
enum class AreaUse : std::uint8_t {
  kDeliver,  // the default
  kScan,
  kInspect,
};

// The abstract message area. The application reaches every area through
// these operations only; MsgDirBase, SquishBase and JamBase supply the
// format-specific ones. An operation marked abstract ends the program with
// run-time error 217 when a format does not supply it.
//
// The text of the open message is one stream of bytes (TextStream, owned by
// the area): kludge lines (first byte 0x01) and body, each line ended by a
// carriage return. All line and kludge work on it is done here.
class MessageBase {
 public:
  MessageBase();
  // Releases the text stream; formats close their message and area first.
  virtual ~MessageBase();
  MessageBase(const MessageBase&) = delete;
  MessageBase& operator=(const MessageBase&) = delete;

  // --- Area (abstract) ---
  // Opens an existing area; on success the path is stored and Opened is
  // true, on failure a status is recorded and the area stays closed.
  [[nodiscard]] virtual bool OpenArea(const ShortString<>& path);
  // Creates a new empty area with its directories and leaves it open.
  [[nodiscard]] virtual bool CreateArea(const ShortString<>& path);
  // True when the area's files are present.
  [[nodiscard]] virtual bool AreaExists(const ShortString<>& path);
  virtual void CloseArea();
  [[nodiscard]] virtual bool MsgExists(std::int32_t number);
  // The lowest number held by an entry that is not a message yet but may
  // become one: a file still being written, or one that could not be read
  // whole. It is not among the messages (no Seek finds it) and no new
  // message takes it; whoever remembers a place in the area stays below it,
  // so the entry is looked at again once it is complete. 0 when none.
  virtual std::int32_t GetFirstIncompleteNum() { return 0; }

  // Set before OpenArea or CreateArea: what the area is opened for.
  void SetAreaUse(AreaUse use) { Use_ = use; }
  AreaUse GetAreaUse() const { return Use_; }
  bool ReadOnly() const { return Use_ == AreaUse::kInspect; }

  // --- Navigation ---
  virtual std::int32_t GetMsgNum();
  // Makes the first existing message numbered >= number current, or none.
  virtual void SeekFrom(std::int32_t number);
  // Next existing message up to GetHighMsgNum, or none (CurrentMsg 0).
  virtual void SeekNext();
  // Previous existing message, or none.
  virtual void SeekPrior();
  [[nodiscard]] virtual bool SeekFound();
  virtual std::int32_t GetMsgLoc();  // abstract
  virtual void SetMsgLoc(std::int32_t bookmark);  // abstract

  // --- Messages (abstract) ---
  // Reads the message CurrentMsg: header, and kludge lines then body into
  // a new TextStream at position 0. False with a status on failure.
  [[nodiscard]] virtual bool OpenMsg();
  // As OpenMsg, but the text holds only the leading kludge lines.
  [[nodiscard]] virtual bool OpenMsgHeader();
  // Releases the open message; false when none was open.
  virtual bool CloseMsg();
  virtual std::int32_t GetHighMsgNum();
  virtual std::int32_t GetMsgCount();

  // --- Header (names and subject abstract) ---
  virtual ShortString<> GetFrom();
  virtual ShortString<> GetTo();
  virtual ShortString<> GetSubject();
  // Address parts named by the INTL, FMPT and TOPT lines, in any order,
  // override what addr holds. A MSGID line names where the identifier was
  // made, not where the mail comes from: it gives only what is still 0
  // after them, the zone, and net, node and point only when net and node
  // are both 0.
  virtual void GetOrigAddr(FtnAddress& addr);
  virtual void GetDestAddr(FtnAddress& addr);
  virtual void GetOrigDestAddr(FtnAddress& orig, FtnAddress& dest);
  virtual void SetFrom(const ShortString<>& name);
  virtual void SetTo(const ShortString<>& name);
  virtual void SetSubject(const ShortString<>& subject);
  // Writes the MSGID line (keeping the old serial unless new_msg_id), and
  // for netmail the INTL and FMPT lines.
  virtual void SetOrigAddr(const FtnAddress& addr, bool new_msg_id);
  // For netmail writes the INTL and TOPT lines.
  virtual void SetDestAddr(const FtnAddress& addr);
  virtual void SetOrigDestAddr(const FtnAddress& orig, const FtnAddress& dest, bool new_msg_id);
  // The addresses of a copy whose text, its MSGID, INTL, FMPT and TOPT lines
  // with it, comes whole from the original and replaces the new text: only
  // what the format keeps outside the text is stored, as SetOrigDestAddr
  // would store it. Here, for a format that keeps nothing outside the text,
  // it is SetOrigDestAddr keeping the MSGID serial.
  virtual void SetCopiedAddresses(const FtnAddress& orig, const FtnAddress& dest);

  // --- Text lines ---
  // Reads the next line (ended by CR or NUL, an LF right after either
  // belongs to the end) into buffer: at most capacity - 1 bytes and a 0
  // byte; the rest of a longer line is consumed and dropped.
  virtual void ReadTextLineZ(char* buffer, std::uint16_t capacity);
  // The same, at most 255 characters.
  virtual void ReadTextLine(ShortString<>& line);
  // Writes the line and one CR at the current position.
  virtual void WriteTextLineZ(const char* line);
  virtual void WriteTextLine(const ShortString<>& line);

  // --- Raw text stream access; with no message open these do nothing
  // (TextEof true, positions and sizes 0, reads give zeros). ---
  virtual bool TextEof();
  virtual void TextSeek(std::int32_t position);
  virtual std::int32_t TextPos();
  virtual std::int32_t TextSize();
  virtual void TextTruncate();
  virtual void TextRead(void* bytes, std::uint16_t count);
  virtual void TextWrite(const void* bytes, std::uint16_t count);

  // --- Attributes and dates (abstract) ---
  [[nodiscard]] virtual bool GetAttr(std::int32_t mask);
  virtual void SetAttr(std::int32_t mask, bool on);
  // The changes in their order, as many SetAttr calls would make them; a
  // format may make them in one pass over the text.
  virtual void SetAttrs(std::span<const AttrChange> changes);
  virtual void GetDateWritten(DateTimeRec& when);
  virtual void GetDateArrived(DateTimeRec& when);
  virtual void SetDateWritten(const DateTimeRec& when);
  virtual void SetDateArrived(const DateTimeRec& when);
  // Stores the message built since StartNewMsg; true on success.
  [[nodiscard]] virtual bool WriteMsg();
  // Puts on stable storage what the messages written since the last Sync
  // need to survive a power cut: the bytes of the area's files they wrote,
  // and the directory entries they made. Does nothing when nothing was
  // written. False when a sync failed; what was written stays as it is.
  [[nodiscard]] virtual bool Sync();
  // Whether the messages WriteMsg stores are to be synced (a move kills
  // their originals after the next Sync). Known before the write, a format
  // may put a new message's bytes on stable storage before the message
  // gets its name, which no later sync can do; Sync then has less to do.
  void SetDurableWrites(bool on) { DurableWrites_ = on; }
  bool DurableWrites() const { return DurableWrites_; }
  // Stores the changed header of the open message in place.
  [[nodiscard]] virtual bool RewriteMsgHeader();

  // --- Kludge lines. A name is a line prefix given with its 0x01 and
  // compared byte for byte; the whole text is searched, first match wins. ---
  // On a match KludgeStart/KludgeEnd bound the line and its line end and
  // the position is just past it; otherwise buffer holds the last line read.
  virtual bool FindKludgeZ(const char* name, char* buffer, std::uint16_t capacity);
  // line receives at most 254 characters of the found line, name included.
  virtual bool GetKludge(const ShortString<>& name, ShortString<>& line);
  // Replaces the first line starting with name by line, or adds line.
  virtual void SetKludgeZ(const char* name, const char* line);
  virtual void SetKludge(const ShortString<>& name, const ShortString<>& line);
  // Removes the first line starting with name, if any.
  virtual void DeleteKludgeZ(const char* name);
  virtual void DeleteKludge(const ShortString<>& name);
  // Inserts line at FindKludgeEnd.
  virtual void AddKludgeZ(const char* line);
  virtual void AddKludge(const ShortString<>& line);

  // The text of the open message, or nullptr; the area keeps ownership.
  virtual FileObject* GetTextStream();

  // --- Mail kind ---
  virtual void SetMailKindFlag(std::int32_t mask, bool on);
  // True when every bit of mask is set.
  [[nodiscard]] virtual bool HasMailKindFlag(std::int32_t mask);
  // Takes origin parts from one MSGID, INTL or FMPT line.
  virtual void ParseOrigKludge(const ShortString<>& line, FtnAddress& addr);
  // Takes destination parts from one INTL or TOPT line.
  virtual void ParseDestKludge(const ShortString<>& line, FtnAddress& addr);

  // --- New messages, killing, last-read (abstract) ---
  // Gives up an open message, clears the header, makes the next free number
  // current, installs an empty memory text and sets both dates to now.
  [[nodiscard]] virtual bool StartNewMsg();
  // Deletes the message CurrentMsg; the caller closes it first.
  virtual bool KillMsg();
  // Whether KillMsg may delete CurrentMsg as far as can be told before
  // trying: 0, or a run-time error number with reason saying why it will
  // fail (a directory the program may not write, say), so that a message
  // about to be moved is not copied when its kill will be refused. Formats
  // that kill inside files they hold open for writing answer 0.
  [[nodiscard]] virtual int KillRefusal(std::string& reason);
  // Stored last-read number of the user slot; 0 when never written.
  virtual std::int32_t GetLastRead(std::int32_t user);
  // Stores number in the user slot; false when it could not be written.
  virtual bool SetLastRead(std::int32_t user, std::int32_t number);

  // Makes MailKind exactly the flag of kind (kKindNetmail, kKindEchomail,
  // kKindLocal); none of the three for a kind above 2.
  virtual void SetMailKind(std::uint8_t kind);
  // Writes " * Origin: text (address)" of at most 79 characters at the
  // current position.
  virtual void AddOriginLine(const FtnAddress& addr, const ShortString<>& text);
  // Start of the first line after the leading kludge lines, or the end of
  // the text when it has no kludge line or nothing but kludge lines.
  virtual std::int32_t FindKludgeEnd();
  // Disposes of the current text stream and takes the new one (may be null).
  virtual void SetTextStream(std::unique_ptr<FileObject> stream);

  // --- Field accessors ---
  virtual void SetStatus(std::int32_t code);
  virtual std::int32_t GetStatus();
  virtual void SetOpened(bool open);
  [[nodiscard]] virtual bool IsOpened();
  virtual void SetMsgNum(std::int32_t number);
  virtual void SetPath(const ShortString<>& path);
  virtual ShortString<> GetPath();

  // The configured spelling of the area's path, as typed (the Parts work with
  // its upper-cased twin). Names the area has to create take this spelling,
  // so a directory or base name comes out as the sysop wrote it. Set before
  // OpenArea or CreateArea; empty means the paths are used as given.
  void SetTypedSpelling(const ShortString<>& spelling) { TypedSpelling_ = spelling; }
  // path with its leading part in the typed spelling when that part is the
  // typed path ignoring letter case; otherwise path unchanged. What follows
  // the typed part is kept as it is.
  ShortString<> Spelled(const ShortString<>& path) const;

  // Not virtual: GetNow, then SetDateWritten and SetDateArrived with it.
  void SetDatesToNow();

 protected:
  // Formats clear the damage at the start of every open and name it where
  // an open fails on the area's bytes.
  void ClearDamage() { Damage_.clear(); }
  void SetDamage(const ShortString<>& why) { Damage_ = why; }
  // As GetOrigDestAddr, but a MSGID line is passed by: for formats that
  // store both addresses, which only the INTL, FMPT and TOPT lines override
  // (a MSGID names where the identifier was made, not where mail goes).
  void ScanRoutingKludges(FtnAddress* orig, FtnAddress* dest);
  // The origin parts of every MSGID, INTL and FMPT line in text order, a
  // MSGID taking all four: for a message that names its origin nowhere
  // else, where the identifier was made is the best there is.
  void ScanKludgesWithMsgId(FtnAddress& orig);
  // Hands the text stream over to the format and leaves none installed:
  // for a format that keeps the stream of a closed message to fill with
  // the next one instead of making a new one for every message.
  std::unique_ptr<FileObject> TakeTextStream() { return std::move(TextStream_); }

 public:

  // Why the last OpenMsg or OpenMsgHeader failed, when it failed because the
  // area's own bytes are wrong (a damaged message: an entry that names no
  // message, a header that does not decode) rather than because a read
  // failed; empty otherwise. A scan passes such a message over with a
  // warning and goes on; a failed read still stops it.
  const ShortString<>& GetDamage() const { return Damage_; }

  // Where the line last examined by FindKludgeZ begins, and where the line
  // after the last match begins.
  std::int32_t KludgeStart() const { return KludgeStart_; }
  std::int32_t KludgeEnd() const { return KludgeEnd_; }

 private:
  // Copies the text from `from` to the end into a scratch memory file, writes
  // `line` (when not null) at `at`, puts the saved text after it and cuts the
  // stream there.
  void SpliceText(std::int32_t at, std::int32_t from, const char* line);
  // What a MSGID line gives an origin: nothing, the parts still 0 after
  // the other lines (GetOrigAddr), or all four parts in text order.
  enum class MsgIdUse { kNone, kZone, kWhole };
  // Passes every kludge line, in text order, to ParseOrigKludge (orig) and
  // ParseDestKludge (dest), MSGID lines as msgid_use says; a null address
  // is skipped.
  void ScanAddressKludges(FtnAddress* orig, FtnAddress* dest, MsgIdUse msgid_use);
  // True when the text is empty or its last line has a line end.
  bool TextEndsWithLineEnd();

  std::int32_t KludgeStart_ = 0;
  std::int32_t KludgeEnd_ = 0;
  std::int32_t Status_ = 0;
  bool Opened_ = false;
  std::int32_t MailKind_ = 0;
  std::int32_t CurrentMsg_ = 0;
  std::unique_ptr<FileObject> TextStream_;
  ShortString<> AreaPath_;
  ShortString<> TypedSpelling_;
  ShortString<> Damage_;
  AreaUse Use_ = AreaUse::kDeliver;
  bool DurableWrites_ = false;
};

}  // namespace qv
