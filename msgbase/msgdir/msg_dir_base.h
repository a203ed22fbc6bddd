#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "msgbase/message_base.h"
#include "msgbase/msgdir/msg_attributes.h"
#include "msgbase/msgdir/msg_directory.h"
#include "msgbase/msgdir/msg_header.h"
#include "platform/dir_lock.h"
#include "platform/dir_sync.h"
#include "platform/path.h"
#include "util/file_object.h"

namespace qv {

// Status codes of a *.MSG area.
inline constexpr std::int32_t kMsgDirNoDirectory = 0x1000;  // OpenArea: no such directory
inline constexpr std::int32_t kMsgDirNoMessage = 0x1001;    // CurrentMsg is not a message
inline constexpr std::int32_t kMsgDirCannotOpen = 0x1002;   // message file or text stream failed
inline constexpr std::int32_t kMsgDirNoneOpen = 0x1003;     // CloseMsg without an open message
inline constexpr std::int32_t kMsgDirInUse = 0x1004;        // OpenArea: another run holds the directory

// A message area kept as one directory of numbered message files ("7.MSG"
// is message 7: a 190-byte header, the text, one NUL) and a "lastread" file.
// The numbers are learnt by scanning the directory when the area opens.
// At most one message is open at a time; its file stays open until
// CloseMsg, the next OpenMsg/StartNewMsg, or destruction.
//
// While open, the area holds a lock on its directory: exclusive when it is
// opened to be scanned (AreaUse::kScan), shared otherwise, so one run
// scans an area at a time and nobody delivers into an area another run
// scans. A new message is written as a file without a name and linked
// under its message name only when complete, so no program ever sees a
// partial message, and a run that dies leaves nothing. Where the file
// system makes no such files it is written under a hidden temporary name
// instead; temporaries left by a run that died are removed by the next
// open that finds the area unused.
class MsgDirBase : public MessageBase {
 public:
  MsgDirBase() = default;
  // Closes the open message and then the area.
  ~MsgDirBase() override;

  // Both first give up a message still open. The path is stored with a
  // trailing separator. OpenArea answers true when the directory exists
  // (else status kMsgDirNoDirectory); CreateArea first makes the
  // directories. Both then lock the directory (false, status kMsgDirInUse,
  // when another holder's lock conflicts) and scan it, and both refuse an
  // empty path and one too long to name a message file in.
  [[nodiscard]] bool OpenArea(const ShortString<>& path) override;
  [[nodiscard]] bool CreateArea(const ShortString<>& path) override;
  [[nodiscard]] bool AreaExists(const ShortString<>& path) override;
  // Forgets the path and the numbers and releases the lock; the area is closed.
  void CloseArea() override;
  [[nodiscard]] bool MsgExists(std::int32_t number) override;
  std::int32_t GetFirstIncompleteNum() override;
  std::int32_t GetMsgLoc() override;
  void SetMsgLoc(std::int32_t bookmark) override;

  // Opens the file of CurrentMsg for reading and writing and reads it; the
  // text is everything after the header but a final NUL byte. A file that
  // is shorter than the header, or cannot be read whole, is no message: it
  // leaves the area's numbers (holding its number as an incomplete entry)
  // and the answer is false with kMsgDirCannotOpen.
  [[nodiscard]] bool OpenMsg() override;
  // As OpenMsg, but the text gets only the leading kludge lines (up to the
  // first line that does not begin with 0x01), each ended by one CR.
  [[nodiscard]] bool OpenMsgHeader() override;
  bool CloseMsg() override;
  std::int32_t GetHighMsgNum() override;
  std::int32_t GetMsgCount() override;

  ShortString<> GetFrom() override;
  ShortString<> GetTo() override;
  ShortString<> GetSubject() override;
  // Net and node from the header, then the kludge lines; zone 2 when none
  // is named.
  void GetOrigAddr(FtnAddress& addr) override;
  void GetDestAddr(FtnAddress& addr) override;
  void GetOrigDestAddr(FtnAddress& orig, FtnAddress& dest) override;
  // Names are cut to 35 bytes and the subject to 71, so each NUL fits.
  void SetFrom(const ShortString<>& name) override;
  void SetTo(const ShortString<>& name) override;
  void SetSubject(const ShortString<>& subject) override;
  // The kludge lines as MessageBase writes them, then net and node into the header.
  void SetOrigAddr(const FtnAddress& addr, bool new_msg_id) override;
  void SetDestAddr(const FtnAddress& addr) override;
  void SetOrigDestAddr(const FtnAddress& orig, const FtnAddress& dest, bool new_msg_id) override;
  // The nets and nodes of the header; zones and points live in the text.
  void SetCopiedAddresses(const FtnAddress& orig, const FtnAddress& dest) override;

  // The header bit of the attribute; false for a mask that is not one of
  // the fifteen attributes.
  [[nodiscard]] bool GetAttr(std::int32_t mask) override;
  // Sets or clears the header bit and, for attributes with a FLAGS name,
  // keeps the FLAGS line of the text in step.
  void SetAttr(std::int32_t mask, bool on) override;
  // The same header and text as SetAttr for each change in turn, with the
  // FLAGS line looked up once and stored once (again only when a change
  // takes the line out or makes it too long to be read back whole).
  void SetAttrs(std::span<const AttrChange> changes) override;
  void GetDateWritten(DateTimeRec& when) override;
  void GetDateArrived(DateTimeRec& when) override;
  // The date text and the packed date written.
  void SetDateWritten(const DateTimeRec& when) override;
  void SetDateArrived(const DateTimeRec& when) override;

  // Stores header, text and one NUL, and cuts the file after them. False
  // when no message is open or a seek, write, truncate or flush failed.
  // A new message is written whole without a name (or under its temporary
  // one) and then given its message name without replacing anything: when
  // another program took that number meanwhile, the next free one;
  // CurrentMsg tells which. With DurableWrites its bytes are synced before
  // it is named.
  [[nodiscard]] bool WriteMsg() override;
  // Stores the header in place; false when no message is open or it failed.
  [[nodiscard]] bool RewriteMsgHeader() override;
  // Syncs the file of each message WriteMsg stored since the last Sync and
  // did not sync itself, then the directory once a new name is in place,
  // and, after CreateArea, the directory above that holds the area's own name.
  [[nodiscard]] bool Sync() override;
  // Takes the number after the highest, skipping numbers that an entry
  // holds and numbers whose file exists (another program may have written one since the scan).
  // Creates the unnamed (or temporary) file; nothing is written before WriteMsg. False
  // when the area is closed, no number up to 32,767 is free, or the file or
  // text stream cannot be made.
  [[nodiscard]] bool StartNewMsg() override;
  // Deletes the file of CurrentMsg; false when there is no such message or
  // the file cannot be deleted.
  bool KillMsg() override;
  // The file of CurrentMsg may be deleted: the directory is writable and,
  // when sticky, leaves the file to this program.
  [[nodiscard]] int KillRefusal(std::string& reason) override;
  std::int32_t GetLastRead(std::int32_t user) override;
  bool SetLastRead(std::int32_t user, std::int32_t number) override;

 private:
  // Stores the path, makes the directory when asked, then scans it.
  bool OpenDirectory(const ShortString<>& path, bool create);
  // The path of a file in the area directory, the directory spelled as typed (area_dir_).
  ShortString<> AreaFile(const ShortString<>& name);
  // Steps shared by OpenMsg and OpenMsgHeader: opens the file of CurrentMsg,
  // installs an empty text stream, reads the header and copies the text.
  bool LoadMessage();
  // Gives up the open message, if any, without touching the status. A new
  // message that was never written is removed with its file: an empty or
  // half-written file is not a message, and other programs would read it.
  void DropMessage();
  // The first number above after and above the highest that nothing holds
  // and whose file name is free; 0 when none up to kMaxMsgNumber is.
  std::int32_t NextFreeNumber(std::int32_t after);
  // Gives the written file of the new message its message name, the first
  // free one from CurrentMsg on; synced: its bytes were synced, and are
  // again when a refused link makes them go under a hidden name. False when
  // that fails.
  bool PublishNewMessage(bool synced);
  // Writes header, text and the final NUL into the open message's file and
  // cuts it after them; false when that failed.
  bool StoreMessage();
  // fdatasync of the open message's file; false when it failed.
  bool SyncMessageFile();
  // Makes msg_file_ a new file under a hidden name of this process's own
  // (new_file_); false when none could be made.
  bool MakeHiddenFile();
  // The message file of CurrentMsg turned out not to be a message.
  bool LeaveOutMessage();
  // Locks the stored directory as the area's use asks and lists its
  // numbers; removes stale temporaries when nobody else holds it.
  bool LockDirectory();
  void RemoveTemporaries(const std::vector<ShortString<>>& names);
  // Sets or clears the header bit of mask and gives its place; false for a
  // mask that is not one of the fifteen attributes.
  bool SetHeaderBit(std::int32_t mask, bool on, MsgAttribute& attribute);
  // Makes line the text's FLAGS line.
  void StoreFlagsLine(const ShortString<>& line);

  // The text stream of the last message read, kept for the next one: a
  // message read reuses its room instead of making and clearing new room.
  std::unique_ptr<FileObject> spare_text_;
  // The number of the message read and open, 0 when none, and the file it
  // was read from.
  std::int32_t loaded_number_ = 0;
  ShortString<> loaded_file_;
  MsgDirectory directory_;
  // The stored path with the directory spelled as typed (the spelling is
  // given before the area opens), from which every file of the area is named.
  ShortString<> area_dir_;
  platform::DirectoryLock lock_;
  // The area directory kept open for the syncs of its new names.
  platform::KeptDirectorySync dir_sync_;
  ShortString<> new_file_;  // temporary name of the new message until it has its own; empty when none
  bool new_unnamed_ = false;  // the open message is new and its file has no name yet
  // This area's file system made no unnamed file or would not link one:
  // hidden names from then on, until the area is opened again.
  bool unnamed_refused_ = false;
  std::unique_ptr<FileObject> msg_file_;  // the open message's file; null when none
  // What may be removed from the directory, found at the first KillRefusal
  // after the area was opened.
  std::optional<platform::RemovalRights> removal_rights_;
  std::int32_t unwritten_new_ = 0;  // number of a message StartNewMsg made and no WriteMsg stored yet
  MsgHeader header_;
  // What the next Sync puts on stable storage: the messages WriteMsg stored
  // since the last one and did not sync itself, whether a new name was made,
  // whether the area was created.
  std::vector<std::int32_t> unsynced_numbers_;
  bool unsynced_names_ = false;
  bool unsynced_area_ = false;
};

}  // namespace qv
