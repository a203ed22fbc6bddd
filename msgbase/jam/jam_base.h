#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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
//   0x2007         OpenMsg: record deleted, or no whole header at its offset
//   0x2008         OpenMsg: body offset outside .jdt
//   0x200A-0x200C  CreateArea: .jhr, .jdx, .jdt cannot be made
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
inline constexpr std::int32_t kJamHeaderCreateFailed = 0x200A;
inline constexpr std::int32_t kJamIndexCreateFailed = 0x200B;
inline constexpr std::int32_t kJamTextCreateFailed = 0x200C;
inline constexpr std::int32_t kJamLastReadFailed = 0x200F;

// A message area in the JAM format (jam_format.h). Message n is index record
// n - BaseMsgNum, for as long as the area exists: killing a message marks its
// record and its header as deleted and never moves another record, so the
// numbers other programs remember (lastread pointers, reply links) stay
// right. On disk the kludge lines of a message live in subfields of its
// header and only the body lines in .jdt; the text stream the area shows
// carries them all.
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
  // match the index (the count reaches the disk at close); no existing
  // file is written by opening. On failure the area is closed with one of the
  // status codes 0x2000-0x2005 or 0x200F.
  [[nodiscard]] bool OpenArea(const ShortString<>& path) override;
  // Makes the directories and the files that are missing and writes the
  // fixed header into an empty .jhr; never empties a file. An area whose
  // .jhr, .jdx or .jdt holds anything is opened as OpenArea does, so this
  // answers what that open answers.
  [[nodiscard]] bool CreateArea(const ShortString<>& path) override;
  // True when the area's .jhr exists, unless it and .jdx and .jdt are all
  // empty or missing: what an interrupted CreateArea leaves holds nothing,
  // and CreateArea completes it.
  [[nodiscard]] bool AreaExists(const ShortString<>& path) override;
  // Writes the fixed header when it changed and releases the files; does
  // nothing when the area is not open.
  void CloseArea() override;
  // True for a number inside the index whose record is not marked deleted
  // and whose header lies whole inside .jhr, without the deleted attribute
  // and with its body offset inside .jdt: exactly the messages OpenMsg reads.
  [[nodiscard]] bool MsgExists(std::int32_t number) override;
  // Numbers below BaseMsgNum are passed by without a look at the index.
  void SeekNext() override;
  std::int32_t GetMsgLoc() override;
  void SetMsgLoc(std::int32_t bookmark) override;

  // Reads header, kludge lines, body and the trailing SEEN-BY, PATH and Via
  // lines of CurrentMsg into a new text stream at position 0. The MSGID and
  // REPLY lines are shown as stored; INTL, FMPT and TOPT lines the message
  // lacks are made from the addresses the getters answer, when known
  // (netmail only). Routing bits that have no attribute mask (DIR, KFS, ...)
  // are shown as names of the first FLAGS line, or of a FLAGS line of their
  // own. At most
  // min(TxtLen, bytes left in .jdt) body bytes are read. False with status
  // 0x2006-0x2008 on failure; the previous text is gone either way.
  [[nodiscard]] bool OpenMsg() override;
  // As OpenMsg without the body and the lines after it.
  [[nodiscard]] bool OpenMsgHeader() override;
  // Releases the text stream; false when none was held.
  bool CloseMsg() override;
  // BaseMsgNum + number of index records: one more than the last number.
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

  [[nodiscard]] bool GetAttr(std::int32_t mask) override;
  void SetAttr(std::int32_t mask, bool on) override;
  void GetDateWritten(DateTimeRec& when) override;
  void GetDateArrived(DateTimeRec& when) override;
  void SetDateWritten(const DateTimeRec& when) override;
  void SetDateArrived(const DateTimeRec& when) override;

  // Stores the message: body into .jdt, header into .jhr, both flushed, and
  // only then its index record, so an index record always points at a whole
  // message. Addresses are those given to SetOrigAddr / SetDestAddr since
  // StartNewMsg (or OpenMsg), else the text's kludge lines; an unknown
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
  // The new message takes the number BaseMsgNum + records (its record goes
  // at the end of .jdx when written); CurrentMsg becomes one more.
  [[nodiscard]] bool StartNewMsg() override;
  // Marks the header of CurrentMsg deleted (in place) and its index record;
  // lowers ActiveMsgs and raises ModCounter. True when the message existed
  // and both marks were written.
  bool KillMsg() override;
  std::int32_t GetLastRead(std::int32_t user) override;
  // Rewrites the user's record in place, or appends one.
  bool SetLastRead(std::int32_t user, std::int32_t number) override;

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

  bool IsOpen() const { return jhr_ && jdx_ && jdt_ && jlr_; }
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
  // Live messages of the index: records not marked, and, when
  // with_headers, those IsLive takes for messages.
  std::uint32_t CountLive(bool with_headers);
  // A record not marked whose header is whole, not deleted, and whose body
  // starts inside .jdt.
  bool IsLive(const JamIndexRecord& record);
  // IsLive, keeping the header it read.
  bool ReadLiveHeader(const JamIndexRecord& record, JamMsgHeader& header);
  std::int64_t Base() const { return fixed_.BaseMsgNum; }
  // The index record of number into record; false when it lies outside the
  // index or cannot be read.
  bool ReadIndexRecord(std::int32_t number, JamIndexRecord& record);
  // The fixed part of the header at offset; false unless it lies whole
  // inside .jhr and reads.
  bool ReadHeaderAt(std::uint32_t offset, JamMsgHeader& header);
  // Steps shared by OpenMsg and OpenMsgHeader.
  bool LoadMessage(bool with_body);
  // Up to length bytes of .jdt from offset into body, fewer where the file
  // ends; false when reading failed.
  bool ReadBody(std::int32_t offset, std::int32_t length, std::string& body);
  void DecodeSubfields();
  void ApplyHeaderSubfields();
  void WriteKludgeLines(bool trailing);
  void AddAddressKludges();
  // WriteMsg's steps: turns the text into subfields and a body store.
  // The subfields go to subfield_area_, the body to body_buffer_.
  void SplitText();
  bool StoreMessage(std::string_view body);
  void MarkModified() {
    ++fixed_.ModCounter;
    fixed_dirty_ = true;
  }

  std::unique_ptr<FileObject> jlr_;
  JamFixedHeader fixed_;
  bool fixed_dirty_ = false;  // fixed_ differs from what .jhr holds
  std::int32_t records_ = 0;  // index records in .jdx

  // The current message.
  std::int32_t header_offset_ = -1;  // where its header lies in .jhr; -1 for none read
  std::int32_t new_number_ = 0;      // the number StartNewMsg gave, 0 when none
  std::int32_t opened_number_ = 0;   // the number OpenMsg read, 0 when none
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
  std::string text_buffer_;                // the text stream, whole, as WriteMsg splits it

  std::unique_ptr<FileObject> jhr_;
  std::unique_ptr<FileObject> jdx_;
  std::unique_ptr<FileObject> jdt_;
};

}  // namespace qv
