#include "platform/name_cache.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv::platform {
namespace {

// Time stamps of FAT file systems step by two seconds, most others by far less.
constexpr std::time_t kStampStepSeconds = 2;
// More directories than this and the cache starts over.
constexpr std::size_t kMaxListings = 256;
// A name with at most this many letters is looked up by trying each of its
// spellings (32 at most) instead of reading the whole directory again.
constexpr int kMaxProbedLetters = 5;

char FoldLetter(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

// Whether name folds to folded, without making the folded copy.
bool FoldsTo(std::string_view name, std::string_view folded) {
  if (name.size() != folded.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (FoldLetter(name[i]) != folded[i]) return false;
  }
  return true;
}

std::string FoldCase(std::string_view name) {
  std::string folded(name);
  for (char& ch : folded) ch = FoldLetter(ch);
  return folded;
}

// The names of one directory by their folded spelling: one hash lookup per
// question, however large the directory. The spellings of a folded name are
// kept in byte order (nearly always there is one), so the first is the one
// a lookup gives.
class NameSet {
 public:
  void Clear() { names_.clear(); }

  void Add(std::string folded, std::string_view name) {
    auto [it, added] = names_.try_emplace(std::move(folded));
    Spellings& spellings = it->second;
    if (added) {
      spellings.first.assign(name);
      return;
    }
    if (name == spellings.first) return;
    std::vector<std::string>& more = spellings.more;
    if (name < spellings.first) {
      more.insert(more.begin(), std::exchange(spellings.first, std::string(name)));
      return;
    }
    const auto at = std::lower_bound(more.begin(), more.end(), name);
    if (at == more.end() || *at != name) more.emplace(at, name);
  }

  void Remove(const std::string& folded, std::string_view name) {
    const auto it = names_.find(folded);
    if (it == names_.end()) return;
    Spellings& spellings = it->second;
    std::vector<std::string>& more = spellings.more;
    if (name == spellings.first) {
      if (more.empty()) {
        names_.erase(it);
      } else {
        spellings.first = std::move(more.front());
        more.erase(more.begin());
      }
      return;
    }
    const auto at = std::lower_bound(more.begin(), more.end(), name);
    if (at != more.end() && *at == name) more.erase(at);
  }

  // The first spelling of folded in byte order; null when there is none.
  const std::string* First(const std::string& folded) const {
    const auto it = names_.find(folded);
    return it == names_.end() ? nullptr : &it->second.first;
  }

 private:
  struct Spellings {
    std::string first;
    std::vector<std::string> more;  // the others, in byte order
  };
  std::unordered_map<std::string, Spellings> names_;
};

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

struct Listing {
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec modified {};
  struct timespec changed {};
  bool just_changed = false;  // a miss must read the directory again
  // A watch number while the kernel reports every change of the directory
  // to this process: the entries are then exact, whatever the time stamps
  // say, and a lookup needs no look at the entry. -1 otherwise.
  int watch = -1;
  NameSet entries;

  bool Matches(const struct stat& st) const {
    return st.st_dev == device && st.st_ino == inode && SameTime(st.st_mtim, modified) &&
           SameTime(st.st_ctim, changed);
  }

  void TakeStamp(const struct stat& st, const struct timespec& now) {
    device = st.st_dev;
    inode = st.st_ino;
    modified = st.st_mtim;
    changed = st.st_ctim;
    just_changed = modified.tv_sec + kStampStepSeconds >= now.tv_sec ||
                   changed.tv_sec + kStampStepSeconds >= now.tv_sec;
  }

  bool Find(std::string_view name, std::string& found) const {
    const std::string* first = entries.First(FoldCase(name));
    if (first == nullptr) return false;
    found = *first;
    return true;
  }
};

std::unordered_map<std::string, Listing>& Listings() {
  static auto* listings = new std::unordered_map<std::string, Listing>();
  return *listings;
}

// Watches tell the changes of a directory as they happen, so that a
// directory this process itself keeps changing (a destination receiving a
// message after another) is not looked at spelling by spelling for every
// new name. One inotify descriptor serves the process; the listing keys of
// each watch are kept beside it (two spellings of one directory share one).
std::unordered_map<int, std::vector<std::string>>& WatchedKeys() {
  static auto* keys = new std::unordered_map<int, std::vector<std::string>>();
  return *keys;
}

// Grows with every change to any listing: the reports applied, our own
// changes, listings read or dropped. A miss remembered at one count still
// holds while the count stays.
std::uint64_t changes_seen = 0;

// The last miss that a watched listing answered.
struct Miss {
  bool valid = false;
  std::string dir;
  std::string folded;
  std::uint64_t at = 0;
};
Miss last_miss;

int watch_fd = -1;  // made on first use; -1 also when the system gives none
bool watch_fd_made = false;

// A forked child shares the parent's descriptor, and with it the queue of
// reports: reading it would take the parent's reports away, removing a
// watch would remove the parent's. The child lets go of it and of every
// listing, without a call that touches the shared watches.
void ForgetWatchesInChild() {
  if (watch_fd >= 0) close(watch_fd);
  watch_fd = -1;
  last_miss.valid = false;
  Listings().clear();
  WatchedKeys().clear();
}

int WatchDescriptor() {
  if (!watch_fd_made) {
    watch_fd_made = true;
    watch_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_fd >= 0 && pthread_atfork(nullptr, nullptr, &ForgetWatchesInChild) != 0) {
      close(watch_fd);
      watch_fd = -1;
    }
  }
  return watch_fd;
}

constexpr std::uint32_t kWatchedEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// File systems where other machines change directories without the kernel
// here telling: their listings go by time stamps alone.
bool IsNetworkFileSystem(const char* dir) {
  struct statfs fs {};
  if (statfs(dir, &fs) != 0) return true;
  switch (static_cast<std::uint32_t>(fs.f_type)) {
    case 0x6969u:      // NFS
    case 0x517Bu:      // SMB
    case 0xFF534D42u:  // CIFS
    case 0xFE534D42u:  // SMB2
    case 0x65735546u:  // FUSE
    case 0x00C36400u:  // Ceph
    case 0x01021997u:  // 9P
      return true;
    default:
      return false;
  }
}

// Forgets the watch of listing (the kernel keeps it while another key uses it).
void Unwatch(const std::string& dir, Listing& listing) {
  if (listing.watch < 0) return;
  auto& keys = WatchedKeys();
  auto it = keys.find(listing.watch);
  if (it != keys.end()) {
    std::erase(it->second, dir);
    if (it->second.empty()) {
      inotify_rm_watch(WatchDescriptor(), listing.watch);
      keys.erase(it);
    }
  }
  listing.watch = -1;
}

void DropListing(std::unordered_map<std::string, Listing>::iterator it) {
  ++changes_seen;
  Unwatch(it->first, it->second);
  Listings().erase(it);
}

void DropAllListings() {
  auto& listings = Listings();
  while (!listings.empty()) DropListing(listings.begin());
}

// Applies the changes the kernel reported since the last call. A directory
// that went away or was renamed loses its listing; when the kernel lost
// events, every listing goes.
void ApplyReportedChanges() {
  const int fd = WatchDescriptor();
  if (fd < 0 || WatchedKeys().empty()) return;
  alignas(struct inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    // A read takes every whole report that fits: when room for the longest
    // one was left, the queue was empty, and asking again would only say so.
    const bool drained = static_cast<std::size_t>(n) + sizeof(struct inotify_event) + NAME_MAX + 1 <= sizeof buffer;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
      struct inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof event;
      at += static_cast<ssize_t>(sizeof event + event.len);
      ++changes_seen;
      if ((event.mask & IN_Q_OVERFLOW) != 0) {
        DropAllListings();
        continue;
      }
      auto keys = WatchedKeys().find(event.wd);
      if (keys == WatchedKeys().end()) continue;
      auto& listings = Listings();
      if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0) {
        // Dropping a listing changes the list of keys: walk a copy.
        const std::vector<std::string> dirs = keys->second;
        for (const std::string& dir : dirs) {
          if (auto it = listings.find(dir); it != listings.end()) DropListing(it);
        }
        continue;
      }
      if (event.len == 0) continue;
      // Every listing of the directory gets the same entry: folded once.
      const std::string_view entry(name, strnlen(name, event.len));
      const std::string folded = FoldCase(entry);
      const bool added = (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0;
      const bool removed = (event.mask & (IN_DELETE | IN_MOVED_FROM)) != 0;
      for (const std::string& dir : keys->second) {
        auto it = listings.find(dir);
        if (it == listings.end()) continue;
        if (added) {
          it->second.entries.Add(folded, entry);
        } else if (removed) {
          it->second.entries.Remove(folded, entry);
        }
      }
    }
    if (drained) return;
  }
}

// Asks the kernel to report the changes of dir from now on; the listing is
// read after this, so nothing made between the two goes unseen.
int WatchDirectory(const std::string& dir) {
  const int fd = WatchDescriptor();
  const char* path = dir.empty() ? "." : dir.c_str();
  if (fd < 0 || IsNetworkFileSystem(path)) return -1;
  return inotify_add_watch(fd, path, kWatchedEvents);
}

const char* DirForSystem(const std::string& dir) { return dir.empty() ? "." : dir.c_str(); }

std::string EntryPath(const std::string& dir, const std::string& name) {
  std::string path;
  path.reserve(dir.size() + 1 + name.size());
  path.append(dir);
  if (!dir.empty() && dir.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

bool IsLetter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

int LetterCount(std::string_view name) {
  int count = 0;
  for (const char ch : name) count += IsLetter(ch) ? 1 : 0;
  return count;
}

// Tries every spelling of name in dir; the first existing one in byte order.
bool ProbeSpellings(const std::string& dir, std::string_view name, std::string& found) {
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (IsLetter(name[i])) letters.push_back(i);
  }
  std::string spelling = FoldCase(name);
  bool any = false;
  struct stat st {};
  for (unsigned bits = 0; bits < (1u << letters.size()); ++bits) {
    for (std::size_t k = 0; k < letters.size(); ++k) {
      const char lower = static_cast<char>(name[letters[k]] | 0x20);
      spelling[letters[k]] = (bits & (1u << k)) != 0 ? static_cast<char>(lower - 'a' + 'A') : lower;
    }
    if ((!any || spelling < found) && lstat(EntryPath(dir, spelling).c_str(), &st) == 0) {
      found = spelling;
      any = true;
    }
  }
  return any;
}

bool ReadListing(const std::string& dir, Listing& listing) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct stat st {};
  if (stat(DirForSystem(dir), &st) != 0) return false;
  DIR* handle = opendir(DirForSystem(dir));
  if (handle == nullptr) return false;
  listing.entries.Clear();
  listing.TakeStamp(st, now);
  listing.watch = WatchDirectory(dir);
  errno = 0;
  while (const struct dirent* entry = readdir(handle)) {
    const std::string_view name(entry->d_name);
    listing.entries.Add(FoldCase(name), name);
  }
  const bool complete = errno == 0;
  closedir(handle);
  return complete;
}

// Splits a resolved path into its directory (as a listing key) and last name.
bool SplitPath(std::string_view path, std::string& dir, std::string& name) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    dir.clear();
    name = std::string(path);
  } else {
    dir = slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
    name = std::string(path.substr(slash + 1));
  }
  return !name.empty();
}

void NoteChange(std::string_view path, bool added) {
  ++changes_seen;
  std::string dir;
  std::string name;
  if (!SplitPath(path, dir, name)) return;
  auto& listings = Listings();
  auto it = listings.find(dir);
  if (it == listings.end() || it->second.watch >= 0) return;  // the kernel reports it
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct stat st {};
  if (stat(DirForSystem(dir), &st) != 0) {
    listings.erase(it);
    return;
  }
  Listing& listing = it->second;
  if (added) {
    listing.entries.Add(FoldCase(name), name);
  } else {
    listing.entries.Remove(FoldCase(name), name);
  }
  listing.TakeStamp(st, now);
  listing.just_changed = true;
}

}  // namespace

bool FindIgnoringCase(const std::string& dir, std::string_view name, std::string& found,
                      const struct stat* dir_now) {
  ApplyReportedChanges();
  auto& listings = Listings();
  auto it = listings.find(dir);
  if (it != listings.end()) {
    struct stat st {};
    if (dir_now != nullptr) {
      st = *dir_now;
    } else if (stat(DirForSystem(dir), &st) != 0) {
      DropListing(it);
      return false;
    }
    Listing& listing = it->second;
    if (listing.watch >= 0 && st.st_dev == listing.device && st.st_ino == listing.inode) {
      const bool hit = listing.Find(name, found);
      if (!hit) {
        // Kept in place: its strings keep their room from one miss to the next.
        last_miss.valid = true;
        last_miss.dir.assign(dir);
        last_miss.folded.assign(name);
        for (char& ch : last_miss.folded) ch = FoldLetter(ch);
        last_miss.at = changes_seen;
      }
      return hit;
    }
    if (listing.watch < 0 && listing.Matches(st)) {
      const bool hit = listing.Find(name, found);
      if (!listing.just_changed) return hit;
      if (hit) {
        if (lstat(EntryPath(dir, found).c_str(), &st) == 0) return true;
        listing.entries.Remove(FoldCase(found), found);
      }
      if (LetterCount(name) <= kMaxProbedLetters) {
        if (!ProbeSpellings(dir, name, found)) return false;
        listing.entries.Add(FoldCase(found), found);
        return true;
      }
    }
    DropListing(it);
  }
  ++changes_seen;
  Listing fresh;
  const bool complete = ReadListing(dir, fresh);
  if (!complete) {
    // A watch no listing uses is given back.
    if (fresh.watch >= 0 && !WatchedKeys().contains(fresh.watch)) {
      inotify_rm_watch(WatchDescriptor(), fresh.watch);
    }
    return false;
  }
  const bool hit = fresh.Find(name, found);
  if (listings.size() >= kMaxListings) DropAllListings();
  if (fresh.watch >= 0) WatchedKeys()[fresh.watch].push_back(dir);
  listings.emplace(dir, std::move(fresh));
  return hit;
}

bool StillMissing(const std::string& dir, std::string_view name) {
  if (!last_miss.valid) return false;
  ApplyReportedChanges();
  return last_miss.at == changes_seen && last_miss.dir == dir && FoldsTo(name, last_miss.folded);
}

void NoteEntryAdded(std::string_view path) { NoteChange(path, true); }

void NoteEntryRemoved(std::string_view path) { NoteChange(path, false); }

}  // namespace qv::platform
