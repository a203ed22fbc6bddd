/*
 * Numbers the operations on disk files in one process-wide sequence and lets the plan strike one
 * of them. Once the factories are installed, a disk file that opens well is wrapped, and its
 * counted calls pass through StrikeAt before they reach the real file. An injected failure sets
 * only the wrapper's status, so the real file never sees the operation and later calls are held
 * back until Reset.
 */
#include "tests/reliability/fault_relay/fault_file.h"

#include <signal.h>

#include <cstring>

#include "util/file_factories.h"

namespace qv::test {

namespace {

std::int64_t g_counted = 0;
DiskFileFactory g_real_factory = nullptr;

std::unique_ptr<FileObject> FaultDiskFile(const ShortString<>& name, std::int32_t mode) {
  std::unique_ptr<FileObject> real = g_real_factory(name, mode);
  // A file that did not open does nothing the plan could strike.
  if (real == nullptr || real->Status() != kFileOk) return real;
  return std::make_unique<FaultFile>(std::move(real));
}

}  // namespace

FaultPlan& TheFaultPlan() {
  static FaultPlan plan;
  return plan;
}

std::int64_t CountedOperations() { return g_counted; }

// The base is initialised before real_, so real can still be read here before it is moved from.
FaultFile::FaultFile(std::unique_ptr<FileObject> real)
    : FileObject(real->Mode(), real->Name()), real_(std::move(real)) {}

// The count rises before the comparison, so At = 0 matches nothing. With At = 3 and kFail, calls 1
// and 2 return false, the third true, and later ones false again.
bool StrikeAt(char op, const std::string& name) {
  FaultPlan& plan = TheFaultPlan();
  ++g_counted;
  if (plan.Trace != nullptr) {
    std::fprintf(plan.Trace, "%lld %c %s\n", static_cast<long long>(g_counted), op, name.c_str());
  }
  if (g_counted != plan.At) return false;
  if (plan.Action == FaultAction::kKill) {
    // SIGKILL runs no exit handlers, so buffered trace lines would be lost without this.
    if (plan.Trace != nullptr) std::fflush(plan.Trace);
    raise(SIGKILL);
  }
  return plan.Action == FaultAction::kFail;
}

void FaultFile::Read(void* buffer, std::uint16_t count) {
  if (Status_ != kFileOk) {
    std::memset(buffer, 0, count);
    return;
  }
  real_->Read(buffer, count);
  Status_ = real_->Status();
}

void FaultFile::Write(const void* buffer, std::uint16_t count) {
  if (Status_ != kFileOk) return;
  // The flag is tested first, so an operation the plan leaves out takes no number.
  if (TheFaultPlan().CountWrites && StrikeAt('w', Name().str())) {
    Status_ = kFileOsError;
    return;
  }
  real_->Write(buffer, count);
  Status_ = real_->Status();
}

void FaultFile::WriteChunks(const void* buffer, std::int32_t count) {
  if (Status_ != kFileOk || count <= 0) return;
  if (TheFaultPlan().CountWrites && StrikeAt('w', Name().str())) {
    Status_ = kFileOsError;
    return;
  }
  real_->WriteChunks(buffer, count);
  Status_ = real_->Status();
}

void FaultFile::Seek(std::int32_t position) {
  if (Status_ != kFileOk) return;
  if (TheFaultPlan().CountSeeks && StrikeAt('s', Name().str())) {
    Status_ = kFileOsError;
    return;
  }
  real_->Seek(position);
  Status_ = real_->Status();
}

std::int32_t FaultFile::GetPos() {
  if (Status_ != kFileOk) return -1;
  const std::int32_t position = real_->GetPos();
  Status_ = real_->Status();
  return position;
}

std::int32_t FaultFile::GetSize() {
  if (Status_ != kFileOk) return -1;
  const std::int32_t size = real_->GetSize();
  Status_ = real_->Status();
  return size;
}

void FaultFile::Flush() {
  if (Status_ != kFileOk) return;
  real_->Flush();
  Status_ = real_->Status();
}

void FaultFile::Sync() {
  // Syncs left out return before StrikeAt and are neither counted nor traced.
  if (Status_ != kFileOk || TheFaultPlan().NoSyncs) return;
  if (TheFaultPlan().CountSyncs && StrikeAt('y', Name().str())) {
    Status_ = kFileOsError;
    return;
  }
  real_->Sync();
  Status_ = real_->Status();
}

void FaultFile::Truncate() {
  if (Status_ != kFileOk) return;
  if (TheFaultPlan().CountTruncates && StrikeAt('t', Name().str())) {
    Status_ = kFileOsError;
    return;
  }
  real_->Truncate();
  Status_ = real_->Status();
}

void FaultFile::Reset() {
  real_->Reset();
  // Taking the real file's status clears an injected failure, which the real file never had.
  Status_ = real_->Status();
}

NameGiven FaultFile::GiveName(const ShortString<>& name) {
  if (Status_ != kFileOk) return NameGiven::kFailed;
  return real_->GiveName(name);
}

void InstallFaultFactories() {
  // Must come first, so that the factory replaced next is the real one.
  InstallFileFactories();
  g_real_factory = SetDiskFileFactory(FaultDiskFile);
}

}  // namespace qv::test
