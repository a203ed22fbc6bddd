#include "platform/new_name.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/name_cache.h"
#include "platform/os_error.h"
#include "platform/os_file.h"
#include "platform/path.h"

namespace qv::platform {

int LinkNewName(std::string_view existing, std::string_view name, bool* old_name_kept) {
  if (old_name_kept != nullptr) *old_name_kept = true;
  if (!IsAcceptablePath(existing) || !IsAcceptablePath(name)) return kBadPath;
  // The new name is wanted missing, and link itself refuses its exact
  // spelling: only the listing is asked, for any other spelling.
  std::string to;
  ResolveMissing(name, ENOENT, false, to);
  // The existing file by its exact spelling first (link does not follow a
  // link there, as lstat would not); another spelling only when it is missing.
  std::string from = ExactSpelling(existing);
  // A caller that lets the old name go gets one rename that replaces
  // nothing, where the file system has it, instead of a link and an unlink.
  bool renamed = false;
  const auto give_name = [&](const std::string& source) {
    if (old_name_kept != nullptr) {
      renamed = renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
      if (renamed || (errno != EINVAL && errno != ENOSYS)) return renamed ? 0 : -1;
    }
    return link(source.c_str(), to.c_str());
  };
  int result = give_name(from);
  if (result != 0 && errno == ENOENT) {
    std::string other;
    ResolveMissing(existing, ENOENT, false, other);
    if (other != from) {
      from = std::move(other);
      result = give_name(from);
    } else {
      errno = ENOENT;
    }
  }
  if (result != 0 && (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK)) {
    result = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    renamed = result == 0;
  }
  if (result == 0) {
    NoteEntryAdded(to);
    if (renamed) NoteEntryRemoved(from);
    if (old_name_kept != nullptr) *old_name_kept = !renamed;
    return 0;
  }
  if (errno == EEXIST) return kNameTaken;
  return RunErrorNumber(errno, IoOperation::kWrite);
}

int LinkNewName(OsFile& unnamed, std::string_view name) {
  if (!IsAcceptablePath(name)) return kBadPath;
  // As above: the listing answers for the other spellings (from the look
  // that found the name free, when nothing changed since), linkat for the
  // exact one.
  std::string to;
  ResolveNewName(name, to);
  const int error = unnamed.LinkUnnamed(to);
  if (error == 0) NoteEntryAdded(to);
  return error;
}

}  // namespace qv::platform
