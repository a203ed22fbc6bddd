#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>

namespace qv::test {

// The journal of a recording run: every change the relay makes to files and
// directories, in the order the system calls made them, for the power-cut
// harness to replay. One record a line, paths absolute:
//   C path             a new name for a new, empty file
//   O path             a new, empty file without a name (path is dir/#inode,
//                      as the system shows it); only an L gives it a name
//   W path off len     len bytes written at off; the bytes follow the line
//   T path len         the file cut (or grown) to len bytes
//   L from to          a further name for the file of from
//   R from to          from renamed to to (replacing nothing)
//   U path             a name removed
//   M path             a directory made
//   S path             the file's bytes synced (fdatasync, fsync)
//   D path             the directory's entries synced (fsync)
// Only qv_fault_relay records, and only with a journal open.
void OpenJournal(std::FILE* journal);

void JournalCreated(const char* path);
void JournalWrite(int fd, const void* bytes, std::size_t count, off_t offset);
// A write at the descriptor's own position.
void JournalWriteHere(int fd, const void* bytes, std::size_t count);
void JournalTruncate(int fd, off_t length);
void JournalLink(const char* from, const char* to);
// An unnamed file (open with O_TMPFILE) made, and linked under to.
void JournalUnnamed(int fd);
void JournalLinkUnnamed(int fd, const char* to);
void JournalRename(const char* from, const char* to);
void JournalUnlink(const char* path);
void JournalMkdir(const char* path);
void JournalSync(int fd);

}  // namespace qv::test
