#pragma once

#include <string_view>

namespace qv::platform {

// What a flock() that does not wait gives.
enum class FlockResult { kTaken, kRefused, kUnsupported };
// flock(fd, operation | LOCK_NB), tried again when a signal interrupts it;
// kUnsupported where the file system has no such locks.
[[nodiscard]] FlockResult TryFlock(int fd, int operation);

// A lock on a directory as a whole, between programs that agree to take it
// (flock on the directory, opened read-only). One run that scans an area
// holds it exclusively; runs that only add messages share it. The lock
// belongs to this object's own open of the directory, so two objects
// conflict even within one process. Move-only; the destructor releases the
// lock.
class DirectoryLock {
 public:
  enum class Kind { kShared, kExclusive };

  DirectoryLock() = default;
  ~DirectoryLock();
  DirectoryLock(DirectoryLock&& other) noexcept;
  DirectoryLock& operator=(DirectoryLock&& other) noexcept;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // Opens dir (resolved like every path) and locks it. 0 on success;
  // kShareViolation (os_file.h) when another holder's lock conflicts;
  // otherwise the run-time error number of the failure (a directory that
  // is not there, say). An exclusive lock never waits. A shared one is
  // tried again for a moment (a fraction of a second at most): another
  // sharer may hold the directory alone just while it looks for leftovers
  // (see Share). A file system that has no such locks counts as locked. On
  // failure nothing is held.
  [[nodiscard]] int Lock(std::string_view dir, Kind kind);
  // Turns a held exclusive lock into a shared one; nobody can come in
  // between.
  void Share();
  // Releases the lock; releasing nothing is harmless.
  void Unlock();

  bool IsHeld() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace qv::platform
