#include "platform/path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "platform/entry_facts.h"
#include "platform/name_cache.h"
#include "platform/os_error.h"
#include "platform/os_file.h"

namespace qv::platform {
namespace {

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

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir == "/") return "/" + std::string(name);
  return dir + "/" + std::string(name);
}

std::string_view LastName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool IsAcceptablePath(std::string_view path) {
  return path.size() <= kMaxPathLength && path.find('\0') == std::string_view::npos;
}

int ResolvePath(std::string_view path, std::string& resolved) {
  if (!IsAcceptablePath(path)) return kBadPath;
  const std::vector<std::string> parts = Components(path);
  std::string out = IsAbsolute(path) ? "/" : "";
  std::string exact = out;
  for (const std::string& part : parts) exact = Join(exact, part);

  struct stat st {};
  if (!exact.empty() && lstat(exact.c_str(), &st) == 0) {
    resolved = std::move(exact);
    return 0;
  }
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
  return 0;
}

int FullPath(std::string_view path, std::string& full) {
  if (!IsAcceptablePath(path)) return kBadPath;
  std::vector<std::string> folded;
  if (!IsAbsolute(path)) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return RunErrorNumber(errno, IoOperation::kName);
    folded = Components(cwd);
  }
  for (std::string& part : Components(path)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!folded.empty()) folded.pop_back();
      continue;
    }
    folded.push_back(std::move(part));
  }
  full = "/";
  for (const std::string& part : folded) full = Join(full, part);
  return 0;
}

int GetAttributes(std::string_view path, std::uint8_t& attributes) {
  std::string resolved;
  if (const int error = ResolvePath(path, resolved); error != 0) return error;
  struct stat st {};
  if (stat(resolved.c_str(), &st) != 0) return RunErrorNumber(errno, IoOperation::kName);
  attributes = AttributeByte(LastName(resolved), st);
  return 0;
}

int RemoveFile(std::string_view path) {
  std::string resolved;
  if (const int error = ResolvePath(path, resolved); error != 0) return error;
  if (unlink(resolved.c_str()) != 0) return RunErrorNumber(errno, IoOperation::kName);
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

}  // namespace qv::platform
