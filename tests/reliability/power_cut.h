#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qv::test {

// What a power cut may leave of a recorded run (the journal of
// fault_relay/journal.h), as a model of a journaling file system that keeps
// a file's bytes and the directories' entries apart:
//
// - Cut points: before the first change of the run, between any two and
//   after the last.
// - A sync makes everything of its file (bytes and size; fdatasync) or of
//   its directory (entries made, moved and removed in it; fsync) that came
//   before it durable; nothing else ever is. A file's sync does not make its
//   name durable, nor does a directory's sync make the bytes of the files in
//   it.
// - A file made without a name has no entry: its bytes (synced or not) are
//   seen only under the names links give it, and only as far as those
//   entry changes are kept.
// - Of what is not durable at the cut, a disk state keeps, for each file, a
//   prefix of its writes and cuts in their order (cut at a write boundary;
//   a write itself lands whole or not at all), and of the directories'
//   changes a prefix in their order (ordered metadata), each chosen apart
//   from the others.
// - The states tried at each cut: everything kept; nothing unsynced kept;
//   every entry change kept but no unsynced byte (what delayed allocation
//   gives: the names of a new copy and of the kill committed together, the
//   copy's bytes never written); no unsynced entry change but every byte;
//   every entry change and every byte but one file's, cut at each of its
//   unsynced write boundaries; every byte and the entry changes cut at each
//   of their boundaries, also with no unsynced byte. States that come out
//   the same are tried once.
class PowerCutModel {
 public:
  // One disk state: relative paths of the directories and of the files, with
  // the file's bytes; names of one file share its bytes.
  struct DiskState {
    std::set<std::string> Dirs;
    std::map<std::string, std::string> Files;
    std::map<std::string, std::size_t> Inodes;  // name -> file, for hard links
  };

  // folder: where the recorded run is to run, read now as the state it
  // starts from. Changes outside folder and to the files named in ignored
  // (relative, in any letter case) are left out: their loss cannot lose a
  // message.
  PowerCutModel(const std::string& folder, const std::set<std::string>& ignored);

  // Reads the journal the recording run wrote; false when it is malformed.
  [[nodiscard]] bool Load(const std::string& journal);
  // Changes recorded, so cut points are Changes() + 1.
  std::size_t Changes() const { return ops_.size(); }
  std::size_t Syncs() const { return syncs_; }

  // The distinct disk states a cut at point k (0 to Changes()) may leave;
  // a state already seen at an earlier call (by its fingerprint) is left out.
  std::vector<DiskState> StatesAt(std::size_t k, std::set<std::uint64_t>& seen) const;

  // Writes a state into folder, which must be empty.
  static void Materialize(const DiskState& state, const std::string& folder);

 private:
  enum class Kind : std::uint8_t { kData, kEntry, kFileSync, kDirSync };
  struct Op {
    Kind What = Kind::kData;
    std::size_t Inode = 0;  // kData, kFileSync: the file
    // kData: a write of Bytes at Offset, or a cut to Offset when IsCut
    bool IsCut = false;
    std::int64_t Offset = 0;
    std::string Bytes;
    // kEntry: names removed and added, in the directory Dir (kDirSync too)
    std::string Dir;
    std::vector<std::string> Removed;
    std::vector<std::pair<std::string, std::size_t>> Added;  // name, file
    bool MadeDir = false;  // Added names a directory (file 0 unused)
  };

  // The state with these choices: per file, how many of its unsynced data
  // ops are kept (missing: all), and how many of the unsynced entry changes.
  DiskState Build(std::size_t k, const std::vector<std::size_t>& keep_data, std::size_t keep_entries) const;
  bool DataDurable(std::size_t index, std::size_t k) const;
  bool EntryDurable(std::size_t index, std::size_t k) const;

  // The path relative to folder_, lower case when ignored; empty when outside.
  std::string Relative(const std::string& path) const;

  std::string folder_;  // absolute, without links
  std::set<std::string> ignored_;
  std::size_t syncs_ = 0;
  std::vector<Op> ops_;
  std::set<std::string> initial_dirs_;
  std::map<std::string, std::size_t> initial_names_;
  std::vector<std::string> initial_bytes_;  // by file; files made in the run start empty
  std::size_t files_ = 0;
};

}  // namespace qv::test
