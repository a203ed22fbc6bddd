#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::platform {

// Every operation takes paths as the rest of the program writes them: "\" is
// read as "/", and each existing component is found ignoring ASCII letter case
// when the exact spelling does not exist (the first match in byte order when
// several do). Results are 0 or a run-time error number as in os_file.h;
// a path with a NUL byte or longer than 255 bytes gives kBadPath.

// Whether path may reach the operating system: no NUL byte and at most
// 255 bytes (kMaxPathLength). Everything here refuses other paths.
bool IsAcceptablePath(std::string_view path);

// Resolves path for the file system: existing components get their spelling
// on disk, the first missing component and everything after it keep the
// spelling given. Cheap: the exact spelling is tried with one system call,
// and directory listings needed for other spellings are cached. "//" and a
// trailing "/" are dropped. Gives 0 or kBadPath: a component that cannot be
// looked at ends the resolution like a missing one, and the operation that
// uses the path reports the failure.
[[nodiscard]] int ResolvePath(std::string_view path, std::string& resolved);

// path with "\" read as "/" and empty components dropped, spelled as given:
// what resolution gives whenever that spelling exists.
std::string ExactSpelling(std::string_view path);

// ResolvePath for an operation that just looked at ExactSpelling(path) and
// got exact_error, so that the exact spelling is not looked at again.
// followed_links: that look followed a symbolic link at the last name, so a
// link to nothing may stand there; it is still preferred over other
// spellings, as ResolvePath would.
// True when every component was found on disk.
bool ResolveMissing(std::string_view path, int exact_error, bool followed_links, std::string& resolved);

// Whether anything (a file, directory, link, special file) has the last
// name of path in any letter case, for a name about to be given: the
// directory's listing answers for every spelling at once, so the exact one
// gets no look of its own. False for a path that is not acceptable.
bool NameInUse(std::string_view path);

// ResolveMissing for a name about to be given that NameInUse found free:
// while the directory's listing is watched and no change was reported since
// that answer, the exact spelling is the answer again, without a look at
// the directory. The exact spelling itself is the caller's own test (link
// refuses it).
void ResolveNewName(std::string_view path, std::string& resolved);

// The absolute form of path against the current directory, as realpath
// gives it but without requiring the last components to exist: existing
// components take their spelling on disk (found as ResolvePath finds them),
// a symbolic link is replaced by its target, so that a ".." after it goes up
// from the target as the kernel goes when the path is opened. From the first
// missing component on, "." and ".." are folded by text. "/" as separator.
// Fails with the error number of ELOOP after 40 links, or of a link that
// cannot be read.
[[nodiscard]] int FullPath(std::string_view path, std::string& full);

// DOS attribute bits of what the name refers to.
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrVolume = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;

// Attribute byte of an existing name (file or directory).
[[nodiscard]] int GetAttributes(std::string_view path, std::uint8_t& attributes);
// Deletes a file (not a directory).
[[nodiscard]] int RemoveFile(std::string_view path);
// Creates one directory (mode 0777 before the umask); the parent must exist.
[[nodiscard]] int MakeDirectory(std::string_view path);

// Whether a directory or file could be made at path: the nearest name on
// the way to it that exists is a directory this process may write into and
// search. Nothing is made. False for a path that is not acceptable.
bool CanCreate(std::string_view path);

// What this process may remove from one directory, found once for many
// removals: it must be able to write and search the directory, and in a
// sticky directory that neither it nor root owns only its own files go.
struct RemovalRights {
  int error = 0;                // 0, or the run-time error number why nothing may be removed
  std::string reason;           // then why: the directory and the operating system's text
  bool own_files_only = false;  // sticky, and neither the directory nor this process is the owner or root
  std::string directory;        // as found on disk, for reasons
};
[[nodiscard]] RemovalRights RemovalRightsIn(std::string_view directory);

// Whether RemoveFile(path), for a file of the directory that rights
// describe, may succeed as far as permissions tell. 0, or the run-time
// error number with reason saying why not.
[[nodiscard]] int MayRemoveFile(const RemovalRights& rights, std::string_view path, std::string& reason);

}  // namespace qv::platform
