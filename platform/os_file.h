#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::platform {

// What an open asks for: the kind of the open-mode word (bits 0-7).
enum class OpenKind : std::uint8_t {
  kCreate = 1,     // make the file, emptying an existing one; read and write
  kReadWrite = 2,  // existing file, read and write
  kRead = 4,       // existing file, read only
  kWrite = 8,      // existing file, write only
  kCreateNew = 16,  // make a new file, read and write; fails when the name exists
  // A new file without a name in the directory the path names, read and
  // write: nobody can see it until LinkNewName gives it one, and a run that
  // dies before leaves nothing behind. kUnnamedRefused where the file
  // system has no such files.
  kCreateUnnamed = 32,
};

// What others may do while this open holds the file (bits 8-15 of the word).
enum class Sharing : std::uint8_t {
  kDefault = 0x00,    // compatibility: behaves as deny-none here
  kDenyAll = 0x10,    // others may not read or write
  kDenyWrite = 0x20,  // others may not write
  kDenyRead = 0x30,   // others may not read
  kDenyNone = 0x40,   // others may do both
};

// Results of the operations below: 0 on success, otherwise the run-time
// error number that errno maps to (2 not found, 3 path not found, 4 too many
// open files, 5 access denied, 6 bad handle, 100 read error, 101 write error,
// 150 write-protected, 12 for a kind outside OpenKind). kShareViolation is
// the answer when the sharing emulation refuses an open; it is the number DOS
// gives for a sharing violation, and the file-object layer turns any failed
// open into its status -2. A path with a NUL byte or longer than
// kMaxPathLength bytes is refused with kBadPath before any system call.
inline constexpr int kShareViolation = 5;
// The file system makes no unnamed files, or cannot link one into place:
// the caller writes under a hidden name instead.
inline constexpr int kUnnamedRefused = 0x100;
inline constexpr int kBadPath = 3;
inline constexpr std::size_t kMaxPathLength = 255;

// Whether an open that writes may go through a symbolic link named by the
// path's last component. Files inside areas are never written through one:
// whoever may write an area directory could otherwise point a message,
// lastread or msgid file at any file the relay can reach. Directories named
// on the way are still followed. Opens for reading always follow.
enum class WriteLinks : std::uint8_t {
  kRefuse,  // a link as the last component fails the open (3, path not found)
  kFollow,  // for files the operator names himself, such as the log
};

// While one of these lives, opens with kCreateNew on this thread take the
// last name of the path as spelled, without looking for other spellings of
// it: for names the program makes up for its own use (a hidden copy being
// written), which nobody else spells otherwise. O_EXCL still refuses any
// existing entry of that spelling; the caller takes another name then.
class MadeUpNames {
 public:
  MadeUpNames();
  ~MadeUpNames();
  MadeUpNames(const MadeUpNames&) = delete;
  MadeUpNames& operator=(const MadeUpNames&) = delete;
};

// An operating-system file. Paths are resolved ignoring letter case and with
// "\" read as "/" (see path.h). Sharing bits are emulated with
// open-file-description locks, so a second open in this or another process
// gets the answer DOS would give: while an open denies writing (kDenyWrite,
// kDenyAll) an open for writing fails, and an open that denies writing fails
// while another has the file open for writing; reading likewise for
// kDenyRead and kDenyAll. An open that denies writing also holds a shared
// POSIX-visible lock over the file's bytes and a shared flock() on it, so
// programs that lock before writing, with either kind of lock, are kept out. Directories cannot be opened (5). The locks belong
// to the open itself: a forked child that inherits the descriptor shares
// them. Move-only; the destructor closes.
class OsFile {
 public:
  OsFile() = default;
  ~OsFile();
  OsFile(OsFile&& other) noexcept;
  OsFile& operator=(OsFile&& other) noexcept;
  OsFile(const OsFile&) = delete;
  OsFile& operator=(const OsFile&) = delete;

  // Opens path. kCreate empties an existing file only after the sharing check
  // passed. Every kind but kRead refuses a symbolic link as the last
  // component unless links says kFollow. On failure the object stays closed.
  [[nodiscard]] int Open(std::string_view path, OpenKind kind, Sharing sharing,
                         WriteLinks links = WriteLinks::kRefuse);

  // Reads up to count bytes at the current position; got tells how many came.
  // Reading a file opened with kWrite, or writing one opened with kRead,
  // gives 5 (access denied); any operation on a closed file gives 6.
  [[nodiscard]] int Read(void* buffer, std::size_t count, std::size_t& got);
  // Writes count bytes at the current position; put tells how many went.
  [[nodiscard]] int Write(const void* buffer, std::size_t count, std::size_t& put);
  // Absolute position from the start of the file. On a regular file the
  // position is kept by this object: Seek and Tell make no system call, and
  // every transfer takes effect in the file before it returns.
  [[nodiscard]] int Seek(std::int64_t position);
  [[nodiscard]] int Tell(std::int64_t& position) const;
  [[nodiscard]] int Size(std::int64_t& size) const;
  // The size the open found (0 for a file it created), for a caller that
  // asks right after the open and would otherwise ask Size again.
  std::int64_t SizeAtOpen() const { return size_at_open_; }
  // Cuts the file at the current position. A file this open created (or
  // emptied) that its writes made exactly this long is left as it is.
  [[nodiscard]] int TruncateHere();
  // Puts the file's data and size on stable storage (fdatasync), whoever
  // wrote them. The name is the directory's business: see SyncDirectory.
  [[nodiscard]] int SyncData();
  // Closes the file (releasing its sharing locks); closing a closed file is 0.
  int Close();

  bool IsOpen() const { return fd_ >= 0; }
  // Whether the open made the file without a name (kCreateUnnamed) and no
  // name was given to it since.
  bool IsUnnamed() const { return unnamed_; }

  // Gives the unnamed file the resolved name `to` with one link that never
  // replaces anything: 0, kNameTaken (new_name.h) when an entry of that
  // spelling exists, kUnnamedRefused when the file system will not link it,
  // else a run-time error number. LinkNewName is the caller that resolves.
  [[nodiscard]] int LinkUnnamed(const std::string& to);

 private:
  // Open for kCreateUnnamed: dir is the directory the file will be named in.
  int OpenWithoutName(std::string_view dir, Sharing sharing);
  // Sets the whole state of an open (Close: of none) at once, at position 0
  // with nothing written yet.
  void Adopt(int fd, bool readable, bool writable, bool positioned, std::int64_t size_at_open, bool created_empty,
             bool unnamed);

  int fd_ = -1;
  bool readable_ = false;  // kWrite files are opened read-write for the locks alone
  bool writable_ = false;
  // A regular file keeps its position here and is read and written at it
  // (pread, pwrite), so a seek costs no system call; the descriptor is this
  // object's alone, so no one else moves it. Other files use the system's
  // position as they must.
  bool positioned_ = false;
  std::int64_t position_ = 0;
  std::int64_t size_at_open_ = 0;
  // The open made the file empty, and written_end_ is where the writes of
  // this open ended: the file's size unless another program wrote to it.
  bool created_empty_ = false;
  std::int64_t written_end_ = 0;
  bool unnamed_ = false;
};

}  // namespace qv::platform
