#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "util/file_object.h"

namespace qv::test {

// What happens at the chosen operation.
enum class FaultAction : std::uint8_t {
  kNone,  // only count (and trace)
  kKill,  // SIGKILL to this process just before the operation
  kFail,  // the operation is not done and the file's status becomes -1, as
          // a write to a full disk leaves it; the status stays until Reset
  kRecord,  // nothing struck; the trace file gets the journal (journal.h)
};

// Which operations of disk files are counted, and what happens at the k-th
// (counting from 1) of them. One plan per process.
struct FaultPlan {
  FaultAction Action = FaultAction::kNone;
  bool CountWrites = true;     // Write, also each chunk of a CopyFrom
  bool CountSeeks = false;     // Seek
  bool CountTruncates = true;  // Truncate
  bool CountUnlinks = false;   // unlink(2) of any file: how messages are killed
  bool CountMsgIdWrites = false;  // write(2) to a file named "msgid"
  bool CountSyncs = false;     // Sync of a disk file, fsync(2) of a directory
  bool NoSyncs = false;        // syncs left out, as before copies were synced
  std::int64_t At = 0;         // 0: never
  std::FILE* Trace = nullptr;  // one line per counted operation: "n op name"
};
FaultPlan& TheFaultPlan();

// How many operations the plan has counted so far.
std::int64_t CountedOperations();

// Counts one operation op on the named file and traces it; true when the
// plan fails it (a kill does not return). The operating-system calls of the
// program reach this through link-time wrappers (os_faults.cc).
bool StrikeAt(char op, const std::string& name);

// A disk file that forwards to the real one and applies the plan. Its status
// mirrors the real file's, except after an injected failure.
class FaultFile : public FileObject {
 public:
  explicit FaultFile(std::unique_ptr<FileObject> real);

  void Read(void* buffer, std::uint16_t count) override;
  void Write(const void* buffer, std::uint16_t count) override;
  // One write, as the disk file makes it one system call.
  void WriteChunks(const void* buffer, std::int32_t count) override;
  void Seek(std::int32_t position) override;
  std::int32_t GetPos() override;
  std::int32_t GetSize() override;
  void Flush() override;
  void Sync() override;
  void Truncate() override;
  void Reset() override;
  NameGiven GiveName(const ShortString<>& name) override;

 private:
  std::unique_ptr<FileObject> real_;
};

// Installs the real factories with the disk-file one wrapped in FaultFile.
void InstallFaultFactories();

}  // namespace qv::test
