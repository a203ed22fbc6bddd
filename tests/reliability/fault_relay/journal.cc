/*
 * Appends records of file and directory changes to one shared stream, and writes nothing while no
 * stream is set. Functions given a descriptor learn its name from /proc/self/fd and those given a
 * path resolve its directory, so that both spell a file alike and a reader can join records by
 * path. The wrappers in os_faults.cc call in after the real system call has succeeded, which
 * leaves failed changes out.
 */
#include "tests/reliability/fault_relay/journal.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace qv::test {

namespace {

std::FILE* g_journal = nullptr;

// The path an open descriptor names; empty for none or one of 0, 1, 2. A
// file without a name shows as "dir/#inode (deleted)", also after a link
// gave it one: it is journaled as "dir/#inode".
std::string PathOf(int fd) {
  if (fd <= 2) return {};
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  std::string path = n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
  constexpr std::string_view kDeleted = " (deleted)";
  const std::size_t slash = path.rfind('/');
  // Only a last name that starts with # loses the suffix: "/w/#12 (deleted)" becomes "/w/#12",
  // while "/w/a (deleted)" stays whole.
  if (path.ends_with(kDeleted) && slash != std::string::npos && path.compare(slash + 1, 1, "#") == 0) {
    path.resize(path.size() - kDeleted.size());
  }
  return path;
}

// A path as the descriptor of the file would name it: the directory made
// absolute and free of links, the last name kept.
std::string Absolute(const char* path) {
  std::string text = path;
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const std::size_t slash = text.rfind('/');
  // "x" gives ".", "/x" gives "/" and "a/b" gives "a".
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : text.substr(0, slash);
  const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  char resolved[PATH_MAX];
  // Only the directory is resolved, since the last name may already be gone, as after an unlink or
  // a rename. If that fails, the text goes out as given.
  if (realpath(dir.c_str(), resolved) == nullptr) return text;
  const std::string base = resolved;
  return (base == "/" ? "" : base) + "/" + name;
}

// Needs an open journal, which the callers check first. The flush leaves the record to the reader
// even if the process dies right after.
void Record(const std::string& line) {
  std::fputs(line.c_str(), g_journal);
  std::fputc('\n', g_journal);
  std::fflush(g_journal);
}

}  // namespace

// Null switches recording off. The stream is not closed here, so that stays with the caller.
void OpenJournal(std::FILE* journal) { g_journal = journal; }

void JournalCreated(const char* path) {
  if (g_journal != nullptr) Record("C " + Absolute(path));
}

void JournalWrite(int fd, const void* bytes, std::size_t count, off_t offset) {
  if (g_journal == nullptr || count == 0) return;
  const std::string path = PathOf(fd);
  if (path.empty() || path[0] != '/') return;
  // The bytes follow raw with no newline after them, so only the length given here tells a reader
  // where the next record starts.
  Record("W " + path + " " + std::to_string(offset) + " " + std::to_string(count));
  std::fwrite(bytes, 1, count, g_journal);
  std::fflush(g_journal);
}

void JournalWriteHere(int fd, const void* bytes, std::size_t count) {
  if (g_journal == nullptr) return;
  struct stat st {};
  // Pipes and terminals hold nothing a power cut could take.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  const off_t at = lseek(fd, 0, SEEK_CUR);
  if (at >= 0) JournalWrite(fd, bytes, count, at);
}

void JournalTruncate(int fd, off_t length) {
  if (g_journal == nullptr) return;
  const std::string path = PathOf(fd);
  if (!path.empty()) Record("T " + path + " " + std::to_string(length));
}

void JournalLink(const char* from, const char* to) {
  if (g_journal != nullptr) Record("L " + Absolute(from) + " " + Absolute(to));
}

void JournalRename(const char* from, const char* to) {
  if (g_journal != nullptr) Record("R " + Absolute(from) + " " + Absolute(to));
}

void JournalUnnamed(int fd) {
  if (g_journal == nullptr) return;
  const std::string path = PathOf(fd);
  if (!path.empty()) Record("O " + path);
}

void JournalLinkUnnamed(int fd, const char* to) {
  if (g_journal == nullptr) return;
  // The same dir/#inode text that JournalUnnamed recorded, by which the reader finds the file
  // being named.
  const std::string path = PathOf(fd);
  if (!path.empty()) Record("L " + path + " " + Absolute(to));
}

void JournalUnlink(const char* path) {
  if (g_journal != nullptr) Record("U " + Absolute(path));
}

void JournalMkdir(const char* path) {
  if (g_journal != nullptr) Record("M " + Absolute(path));
}

void JournalSync(int fd) {
  if (g_journal == nullptr) return;
  const std::string path = PathOf(fd);
  struct stat st {};
  if (path.empty() || fstat(fd, &st) != 0) return;
  Record(std::string(S_ISDIR(st.st_mode) ? "D " : "S ") + path);
}

}  // namespace qv::test
