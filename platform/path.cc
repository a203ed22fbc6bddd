#include "platform/path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>
#include <vector>

#include "platform/entry_facts.h"
#include "platform/name_cache.h"
#include "platform/os_error.h"
#include "platform/os_file.h"

namespace qv::platform {
namespace {

// As many symbolic links as the kernel follows in one path before it gives up.
constexpr int kMaxLinksFollowed = 40;

// The components of path with "\" read as "/"; empty components (from "//"
// or a trailing "/") are dropped.
std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  for (const char ch : path) {
    if (ch == '/' || ch == '\\') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part.push_back(ch);
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

bool IsAbsolute(std::string_view path) { return !path.empty() && (path[0] == '/' || path[0] == '\\'); }

// Built by appending: g++ 12 at -O3 takes "/" + std::string for a
// possible overlap and warns (-Wrestrict) inside the standard library.
std::string Join(const std::string& dir, std::string_view name) {
  std::string joined;
  joined.reserve(dir.size() + 1 + name.size());
  joined.append(dir);
  if (!dir.empty() && dir.back() != '/') joined.push_back('/');
  joined.append(name);
  return joined;
}


// "/" followed by the components joined with "/".
std::string JoinAll(const std::vector<std::string>& parts) {
  std::string joined = "/";
  for (const std::string& part : parts) joined = Join(joined, part);
  return joined;
}

// The text of the symbolic link at path; false (errno set) when unreadable.
bool ReadLink(const std::string& path, std::string& target) {
  char buffer[PATH_MAX];
  const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
  if (n < 0) return false;
  if (static_cast<std::size_t>(n) >= sizeof buffer) {
    errno = ENAMETOOLONG;
    return false;
  }
  target.assign(buffer, static_cast<std::size_t>(n));
  return true;
}

std::string_view LastName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool IsAcceptablePath(std::string_view path) {
  return path.size() <= kMaxPathLength && path.find('\0') == std::string_view::npos;
}

std::string ExactSpelling(std::string_view path) {
  // Most paths are spelled so already but for "/" at the end: one "/"
  // between names, never two in a row, no "\".
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  bool plain = true;
  char previous = 0;
  for (std::size_t i = 0; i < end && plain; ++i) {
    const char ch = path[i];
    plain = ch != '\\' && !(ch == '/' && previous == '/');
    previous = ch;
  }
  if (plain) return std::string(path.substr(0, end));
  // Otherwise one pass, as joining the components would give: every run of
  // separators one "/", none at the end, "/" first for an absolute path.
  std::string exact;
  exact.reserve(path.size());
  if (IsAbsolute(path)) exact.push_back('/');
  bool separated = false;  // a separator came after the last name
  for (const char ch : path) {
    if (ch == '/' || ch == '\\') {
      separated = !exact.empty() && exact.back() != '/';
      continue;
    }
    if (std::exchange(separated, false)) exact.push_back('/');
    exact.push_back(ch);
  }
  return exact;
}

bool ResolveMissing(std::string_view path, int exact_error, bool followed_links, std::string& resolved) {
  struct stat st {};
  // A new name in a directory spelled exactly: one more call settles every
  // component but the last, and the last one was just looked at. The
  // common case, taken without splitting the path into its components.
  {
    std::string exact = ExactSpelling(path);
    const std::size_t slash = exact.rfind('/');
    if (slash != std::string::npos && slash > 0) {
      const std::string parent = exact.substr(0, slash);
      if (lstat(parent.c_str(), &st) == 0) {
        const std::string_view last = std::string_view(exact).substr(slash + 1);
        std::string found;
        errno = exact_error;
        if (exact_error == ENOENT && FindIgnoringCase(parent, last, found, S_ISDIR(st.st_mode) ? &st : nullptr)) {
          if (followed_links && found != last && lstat(exact.c_str(), &st) == 0) found = last;
          resolved = Join(parent, found);
          return true;
        }
        resolved = std::move(exact);
        return false;
      }
    }
  }
  const std::vector<std::string> parts = Components(path);
  std::string out = IsAbsolute(path) ? "/" : "";
  // Otherwise component by component from the top.
  bool resolving = true;
  for (const std::string& part : parts) {
    std::string candidate = Join(out, part);
    if (resolving) {
      if (lstat(candidate.c_str(), &st) == 0) {
        out = std::move(candidate);
        continue;
      }
      std::string found;
      if (errno == ENOENT && FindIgnoringCase(out, part, found)) {
        out = Join(out, found);
        continue;
      }
      resolving = false;
    }
    out = std::move(candidate);
  }
  resolved = std::move(out);
  return resolving;
}

bool NameInUse(std::string_view path) {
  if (!IsAcceptablePath(path)) return false;
  std::string resolved;
  return ResolveMissing(path, ENOENT, false, resolved);
}

void ResolveNewName(std::string_view path, std::string& resolved) {
  if (IsAcceptablePath(path)) {
    std::string exact = ExactSpelling(path);
    const std::size_t slash = exact.rfind('/');
    // The listing key of the directory, as ResolveMissing makes it when the
    // directory is spelled as given.
    const std::string dir = slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : exact.substr(0, slash);
    const std::string_view name = slash == std::string::npos ? std::string_view(exact) : std::string_view(exact).substr(slash + 1);
    if (!name.empty() && StillMissing(dir, name)) {
      resolved = std::move(exact);
      return;
    }
  }
  ResolveMissing(path, ENOENT, false, resolved);
}

int ResolvePath(std::string_view path, std::string& resolved) {
  if (!IsAcceptablePath(path)) return kBadPath;
  const std::string exact = ExactSpelling(path);
  struct stat st {};
  if (!exact.empty() && lstat(exact.c_str(), &st) == 0) {
    resolved = exact;
    return 0;
  }
  ResolveMissing(path, errno, false, resolved);
  return 0;
}

int FullPath(std::string_view path, std::string& full) {
  if (!IsAcceptablePath(path)) return kBadPath;
  // The real directories reached so far, as components: no "." or "..",
  // no symbolic link. getcwd gives the current directory in that form.
  std::vector<std::string> real;
  if (!IsAbsolute(path)) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return RunErrorNumber(errno, IoOperation::kName);
    real = Components(cwd);
  }
  // What is still to walk, the next component last.
  std::vector<std::string> pending = Components(path);
  std::reverse(pending.begin(), pending.end());
  // While true, every component in real exists as a directory, so the next
  // one is looked up; after the first missing one the rest is folded by text.
  bool on_disk = true;
  int links = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.back());
    pending.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      // real holds no link, so its text parent is the parent on disk.
      if (!real.empty()) real.pop_back();
      continue;
    }
    if (!on_disk) {
      real.push_back(std::move(part));
      continue;
    }
    const std::string dir = JoinAll(real);
    std::string entry = Join(dir, part);
    struct stat st {};
    bool exists = lstat(entry.c_str(), &st) == 0;
    if (!exists && errno == ENOENT) {
      std::string found;
      if (FindIgnoringCase(dir, part, found)) {
        part = std::move(found);
        entry = Join(dir, part);
        exists = lstat(entry.c_str(), &st) == 0;
      }
    }
    if (exists && S_ISLNK(st.st_mode)) {
      // The link's target takes its place, so a ".." after it goes up from
      // the target, as the kernel will when the path is opened.
      if (++links > kMaxLinksFollowed) return RunErrorNumber(ELOOP, IoOperation::kName);
      std::string target;
      if (!ReadLink(entry, target)) return RunErrorNumber(errno, IoOperation::kName);
      if (IsAbsolute(target)) real.clear();
      std::vector<std::string> parts = Components(target);
      pending.insert(pending.end(), parts.rbegin(), parts.rend());
      continue;
    }
    on_disk = exists && S_ISDIR(st.st_mode);
    real.push_back(std::move(part));
  }
  full = JoinAll(real);
  return 0;
}

int GetAttributes(std::string_view path, std::uint8_t& attributes) {
  if (!IsAcceptablePath(path)) return kBadPath;
  struct stat st {};
  // The exact spelling first, in one call: when it is there, every component
  // is, and it is what resolution would give.
  const std::string exact = ExactSpelling(path);
  if (!exact.empty() && stat(exact.c_str(), &st) == 0) {
    attributes = AttributeByte(LastName(exact), st);
    return 0;
  }
  const int exact_error = errno;
  std::string resolved;
  if (exact.empty() || exact_error != ENOENT) {
    if (const int error = ResolvePath(path, resolved); error != 0) return error;
  } else {
    ResolveMissing(path, exact_error, true, resolved);
  }
  // Resolution that kept the exact spelling names what was just looked at.
  if (resolved == exact && !exact.empty()) return RunErrorNumber(exact_error, IoOperation::kName);
  if (stat(resolved.c_str(), &st) != 0) return RunErrorNumber(errno, IoOperation::kName);
  attributes = AttributeByte(LastName(resolved), st);
  return 0;
}

int RemoveFile(std::string_view path) {
  if (!IsAcceptablePath(path)) return kBadPath;
  // The exact spelling first: unlink looks at the name as lstat would, so
  // only a name it does not find needs resolving.
  std::string resolved = ExactSpelling(path);
  if (resolved.empty()) return RunErrorNumber(ENOENT, IoOperation::kName);
  if (unlink(resolved.c_str()) != 0) {
    if (errno != ENOENT) return RunErrorNumber(errno, IoOperation::kName);
    std::string other;
    ResolveMissing(path, ENOENT, false, other);
    if (other == resolved) return RunErrorNumber(ENOENT, IoOperation::kName);
    resolved = std::move(other);
    if (unlink(resolved.c_str()) != 0) return RunErrorNumber(errno, IoOperation::kName);
  }
  NoteEntryRemoved(resolved);
  return 0;
}

int MakeDirectory(std::string_view path) {
  std::string resolved;
  if (const int error = ResolvePath(path, resolved); error != 0) return error;
  if (mkdir(resolved.c_str(), 0777) != 0) return RunErrorNumber(errno, IoOperation::kName);
  NoteEntryAdded(resolved);
  return 0;
}

bool CanCreate(std::string_view path) {
  if (!IsAcceptablePath(path)) return false;
  std::string full;
  if (FullPath(path, full) != 0) return false;
  std::vector<std::string> parts = Components(full);
  for (;;) {
    const std::string at = JoinAll(parts);
    struct stat st {};
    // The effective ids decide, as for the creation itself.
    if (::stat(at.c_str(), &st) == 0) {
      return S_ISDIR(st.st_mode) && faccessat(AT_FDCWD, at.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    }
    // Only a name that is not there can be made; any other failure cannot be passed.
    if (errno != ENOENT || parts.empty()) return false;
    parts.pop_back();
  }
}

RemovalRights RemovalRightsIn(std::string_view directory) {
  RemovalRights rights;
  if (!IsAcceptablePath(directory)) {
    rights.error = kBadPath;
    rights.reason = "the directory name is too long";
    return rights;
  }
  (void)ResolvePath(directory, rights.directory);
  if (rights.directory.empty()) rights.directory = directory.empty() ? "." : "/";
  // The effective ids decide, as for the unlink itself; for root only a
  // read-only file system says no.
  struct stat st {};
  if (faccessat(AT_FDCWD, rights.directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0 ||
      stat(rights.directory.c_str(), &st) != 0) {
    const int error = errno;
    rights.reason = "the directory " + rights.directory + " may not be written: " + OsErrorText(error);
    rights.error = RunErrorNumber(error, IoOperation::kName);
    return rights;
  }
  const uid_t me = geteuid();
  rights.own_files_only = (st.st_mode & S_ISVTX) != 0 && me != 0 && st.st_uid != me;
  return rights;
}

int MayRemoveFile(const RemovalRights& rights, std::string_view path, std::string& reason) {
  if (rights.error != 0) {
    reason = rights.reason;
    return rights.error;
  }
  if (!rights.own_files_only) return 0;
  std::string resolved;
  if (const int error = ResolvePath(path, resolved); error != 0) return error;
  struct stat st {};
  if (lstat(resolved.c_str(), &st) != 0) {
    const int error = errno;
    reason = resolved + ": " + OsErrorText(error);
    return RunErrorNumber(error, IoOperation::kName);
  }
  if (st.st_uid == geteuid()) return 0;
  reason = std::string(LastName(resolved)) + " belongs to another user in the sticky directory " + rights.directory +
           ": " + OsErrorText(EPERM);
  return RunErrorNumber(EPERM, IoOperation::kName);
}

}  // namespace qv::platform
