/*
 * Turns a journal into a list of operations and rebuilds from it the folder contents that a cut
 * after any number of them may leave. The constructor takes the starting state, so it has to run
 * before the recorded run changes the folder; Load then adds the operations. StatesAt chooses how
 * much unsynced work survives, Build replays the operations under each choice, and Fingerprint
 * weeds out repeats. Files go by number rather than by name, so bytes stay with their file through
 * renames and hard links.
 */
#include "tests/reliability/power_cut.h"

#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

namespace qv::test {

namespace {

constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();

std::string Lower(std::string text) {
  // The inner cast matters: tolower is undefined for negative values other than EOF, which a plain
  // char above 127 may be.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// "a/b/c" gives "a/b"; a name directly in the folder gives an empty text, which stands for the
// folder itself.
std::string Parent(const std::string& relative) {
  const std::size_t slash = relative.rfind('/');
  return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

// FNV-1a, 64 bits.
void Mix(std::uint64_t& hash, std::string_view bytes) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  hash ^= 0xFF;  // ends the field, so that fields do not run into each other
  hash *= 0x100000001b3ull;
}

// File numbers are left out of the hash, so states with equal names and bytes match whichever
// files they came from. A further name of a file is mixed as "=" and its first name, which sets a
// hard link apart from a copy with the same bytes.
std::uint64_t Fingerprint(const PowerCutModel::DiskState& state) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const std::string& dir : state.Dirs) Mix(hash, "d" + dir);
  std::map<std::size_t, std::string> first_name;
  for (const auto& [name, bytes] : state.Files) {
    const std::size_t inode = state.Inodes.at(name);
    const auto [at, made] = first_name.emplace(inode, name);
    Mix(hash, "f" + name);
    Mix(hash, made ? bytes : "=" + at->second);
  }
  return hash;
}

}  // namespace

PowerCutModel::PowerCutModel(const std::string& folder, const std::set<std::string>& ignored) {
  char resolved[PATH_MAX];
  // The journal's paths are free of links, so the folder must be too, or Relative would take them
  // for paths outside it.
  folder_ = realpath(folder.c_str(), resolved) != nullptr ? std::string(resolved) : folder;
  for (const std::string& name : ignored) ignored_.insert(Lower(name));
  initial_bytes_.push_back({});  // file 0 stands for no file
  files_ = 1;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_)) {
    const std::string relative = std::filesystem::relative(entry.path(), folder_).string();
    if (entry.is_directory()) {
      initial_dirs_.insert(relative);
    } else if (entry.is_regular_file()) {
      // files_ and initial_bytes_ grow together, here and in Load, so that a file's number is also
      // its index into the bytes.
      initial_names_[relative] = files_++;
      initial_bytes_.push_back(ReadWhole(entry.path().string()));
    }
  }
}

std::string PowerCutModel::Relative(const std::string& path) const {
  // With folder "/w", "/w/a" gives "a", "/w" gives "." and "/wx/a" gives an empty text, because
  // the character after the prefix must be a slash.
  if (path.size() <= folder_.size() + 1 || path.compare(0, folder_.size(), folder_) != 0 ||
      path[folder_.size()] != '/') {
    return path == folder_ ? std::string(".") : std::string();
  }
  return path.substr(folder_.size() + 1);
}

bool PowerCutModel::Load(const std::string& journal) {
  const std::string text = ReadWhole(journal);
  std::map<std::string, std::size_t> names = initial_names_;
  // Files made without a name, by the name the system shows for them: their
  // bytes belong to no entry until a link names them, and still go by that
  // name after it.
  std::map<std::string, std::size_t> unnamed;
  const auto file_of = [&](const std::string& relative) -> std::size_t {
    if (const auto it = names.find(relative); it != names.end()) return it->second;
    if (const auto it = unnamed.find(relative); it != unnamed.end()) return it->second;
    return 0;
  };
  const auto ignored = [&](const std::string& relative) { return ignored_.count(Lower(relative)) != 0; };
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    std::istringstream line(text.substr(at, end - at));
    at = end + 1;
    char what = 0;
    std::string first;
    line >> what >> first;
    const std::string path = Relative(first);
    if (what == 'W') {
      std::int64_t offset = 0;
      std::size_t count = 0;
      line >> offset >> count;
      if (at + count > text.size()) return false;
      const std::string bytes = text.substr(at, count);
      // The bytes are stepped over before the record may be dropped; otherwise the next record
      // would be looked for inside them.
      at += count;
      if (path.empty() || ignored(path) || file_of(path) == 0) continue;
      Op op;
      op.What = Kind::kData;
      op.Inode = file_of(path);
      op.Offset = offset;
      op.Bytes = bytes;
      ops_.push_back(std::move(op));
      continue;
    }
    if (path.empty() || ignored(path)) continue;
    switch (what) {
      case 'T': {
        if (file_of(path) == 0) break;
        Op op;
        op.What = Kind::kData;
        op.Inode = file_of(path);
        op.IsCut = true;
        line >> op.Offset;
        ops_.push_back(std::move(op));
        break;
      }
      case 'C': {
        Op op;
        op.What = Kind::kEntry;
        op.Dir = Parent(path);
        // A name made again after its removal gets a new number, so writes to the old file cannot
        // land in the new one.
        names[path] = files_++;
        initial_bytes_.push_back({});
        op.Added.emplace_back(path, names[path]);
        ops_.push_back(std::move(op));
        break;
      }
      case 'O':
        // No entry changes: the file exists for the model only when named.
        unnamed[path] = files_++;
        initial_bytes_.push_back({});
        break;
      case 'L':
      case 'R': {
        std::string second;
        line >> second;
        const std::string to = Relative(second);
        if (file_of(path) == 0 || to.empty()) break;
        Op op;
        op.What = Kind::kEntry;
        op.Dir = Parent(to);
        // Read before the erase below, after which file_of would no longer find a renamed file.
        const std::size_t inode = file_of(path);
        if (what == 'R') {
          // Removal and addition share one operation, so a cut keeps both halves of a rename or
          // neither.
          op.Removed.push_back(path);
          names.erase(path);
        }
        op.Added.emplace_back(to, inode);
        names[to] = inode;
        ops_.push_back(std::move(op));
        break;
      }
      case 'U': {
        if (names.count(path) == 0) break;
        Op op;
        op.What = Kind::kEntry;
        op.Dir = Parent(path);
        op.Removed.push_back(path);
        names.erase(path);
        ops_.push_back(std::move(op));
        break;
      }
      case 'M': {
        Op op;
        op.What = Kind::kEntry;
        op.Dir = Parent(path);
        // Number 0 is only a filler: MadeDir makes Build add the name to the directories instead
        // of the files.
        op.Added.emplace_back(path, 0);
        op.MadeDir = true;
        ops_.push_back(std::move(op));
        break;
      }
      case 'S': {
        ++syncs_;
        if (file_of(path) == 0) break;
        Op op;
        op.What = Kind::kFileSync;
        op.Inode = file_of(path);
        ops_.push_back(std::move(op));
        break;
      }
      case 'D': {
        ++syncs_;
        Op op;
        op.What = Kind::kDirSync;
        // Parent gives an empty text for names at the top, and EntryDurable compares the two texts
        // for equality, so "." has to become empty as well.
        op.Dir = path == "." ? std::string() : path;
        ops_.push_back(std::move(op));
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// Only syncs before the cut count. With a write at 0 and its file's sync at 1, the write is not
// durable for k = 1 but is for k = 2.
bool PowerCutModel::DataDurable(std::size_t index, std::size_t k) const {
  for (std::size_t j = index + 1; j < k; ++j) {
    if (ops_[j].What == Kind::kFileSync && ops_[j].Inode == ops_[index].Inode) return true;
  }
  return false;
}

// The directory must match exactly: a sync of "a" does nothing for an entry made in "a/b".
bool PowerCutModel::EntryDurable(std::size_t index, std::size_t k) const {
  for (std::size_t j = index + 1; j < k; ++j) {
    if (ops_[j].What == Kind::kDirSync && ops_[j].Dir == ops_[index].Dir) return true;
  }
  return false;
}

PowerCutModel::DiskState PowerCutModel::Build(std::size_t k, const std::vector<std::size_t>& keep_data,
                                              std::size_t keep_entries) const {
  std::set<std::string> dirs = initial_dirs_;
  std::map<std::string, std::size_t> names = initial_names_;
  std::vector<std::string> bytes = initial_bytes_;
  std::vector<std::size_t> taken(files_, 0);
  std::size_t entries_taken = 0;
  for (std::size_t i = 0; i < k; ++i) {
    const Op& op = ops_[i];
    if (op.What == Kind::kData) {
      if (!DataDurable(i, k)) {
        // Durable operations do not use up the allowance. Once it is spent, the file's later
        // unsynced operations are all passed over, which leaves a prefix of them.
        if (taken[op.Inode] >= keep_data[op.Inode]) continue;
        ++taken[op.Inode];
      }
      std::string& file = bytes[op.Inode];
      const auto offset = static_cast<std::size_t>(op.Offset);
      if (op.IsCut) {
        file.resize(offset);
      } else {
        // A write past the end fills the gap with zero bytes: "X" written at 4 into "ab" gives
        // five bytes, two of them zero.
        if (file.size() < offset + op.Bytes.size()) file.resize(offset + op.Bytes.size());
        file.replace(offset, op.Bytes.size(), op.Bytes);
      }
    } else if (op.What == Kind::kEntry) {
      if (!EntryDurable(i, k)) {
        // One allowance serves all directories, so the kept unsynced changes are a prefix across
        // the whole folder.
        if (entries_taken >= keep_entries) continue;
        ++entries_taken;
      }
      for (const std::string& name : op.Removed) names.erase(name);
      for (const auto& [name, inode] : op.Added) {
        if (op.MadeDir) {
          dirs.insert(name);
        } else {
          names[name] = inode;
        }
      }
    }
  }
  DiskState state;
  state.Dirs = dirs;
  for (const auto& [name, inode] : names) {
    const std::string parent = Parent(name);
    // This happens when "a" was synced after "a/x" was made but the folder holding "a" was not:
    // the entry "a/x" is durable while "a" itself may be lost.
    if (!parent.empty() && dirs.count(parent) == 0) continue;  // its directory never made it
    state.Files[name] = bytes[inode];
    state.Inodes[name] = inode;
  }
  return state;
}

// The caller's set is added to, so one set passed for successive cut points yields each state at
// the first point that gives it.
std::vector<PowerCutModel::DiskState> PowerCutModel::StatesAt(std::size_t k, std::set<std::uint64_t>& seen) const {
  std::vector<std::size_t> unsynced(files_, 0);
  std::size_t entries = 0;
  for (std::size_t i = 0; i < k && i < ops_.size(); ++i) {
    if (ops_[i].What == Kind::kData && !DataDurable(i, k)) ++unsynced[ops_[i].Inode];
    if (ops_[i].What == Kind::kEntry && !EntryDurable(i, k)) ++entries;
  }
  const std::vector<std::size_t> all(files_, kAll);
  const std::vector<std::size_t> none(files_, 0);
  std::vector<std::pair<std::vector<std::size_t>, std::size_t>> choices = {
      {all, entries}, {none, 0}, {none, entries}, {all, 0}};
  for (std::size_t file = 0; file < files_; ++file) {
    // Stops short of keeping everything, which the first choice covers: three unsynced operations
    // are tried with 0, 1 and 2 kept.
    for (std::size_t j = 0; j < unsynced[file]; ++j) {
      std::vector<std::size_t> keep = all;
      keep[file] = j;
      choices.emplace_back(keep, entries);
    }
  }
  // Keeping no entry change or all of them is covered above. One file with two unsynced data
  // operations, plus three unsynced entry changes, makes 4 + 2 + 4 = 10 choices before repeats are
  // dropped.
  for (std::size_t m = 1; m < entries; ++m) {
    choices.emplace_back(all, m);
    choices.emplace_back(none, m);
  }
  std::vector<DiskState> states;
  for (const auto& [keep, kept_entries] : choices) {
    DiskState state = Build(std::min(k, ops_.size()), keep, kept_entries);
    if (seen.insert(Fingerprint(state)).second) states.push_back(std::move(state));
  }
  return states;
}

void PowerCutModel::Materialize(const DiskState& state, const std::string& folder) {
  // Directories come first, since opening a file for writing does not create the directory it lies
  // in.
  for (const std::string& dir : state.Dirs) std::filesystem::create_directories(folder + "/" + dir);
  std::map<std::size_t, std::string> first_name;
  for (const auto& [name, bytes] : state.Files) {
    const std::string path = folder + "/" + name;
    const auto [at, made] = first_name.emplace(state.Inodes.at(name), path);
    // A further name becomes a real hard link, so a later change made in place through one name
    // shows under the other.
    if (!made) {
      std::filesystem::create_hard_link(at->second, path);
      continue;
    }
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

}  // namespace qv::test
