#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace qv::platform {

// Finds names ignoring ASCII letter case without reading a directory for
// every lookup. Listings are kept per directory (keyed by the directory path
// as resolved) and read again when the directory's device, inode,
// modification or change time differ from those seen when it was read.
//
// A listing read while the directory had just changed (its times not older
// than the moment of reading by more than the coarsest time-stamp step of
// common file systems) cannot tell a later change in the same step apart,
// so a lookup that misses in such a listing reads the directory again (or,
// for a name of few letters, tries each of its spellings, which is cheaper
// than reading a large directory for every new message), and a hit in it
// is confirmed with one look at the entry.
//
// Our own creates and deletes update the listing in place (so deleting the
// messages of a scanned area one by one does not re-read it each time) and
// mark it as just changed.
//
// Where the kernel can report a directory's changes as they happen (inotify,
// on local file systems), the listing is watched instead: it is then exact
// whatever the time stamps say, and a lookup costs a look at the directory
// (or none, when the caller just made one) and a read of the reports, never
// a look per spelling. A directory that is renamed or removed, or reports
// that the kernel lost, drop the listings concerned.

// The first entry of dir (in byte order) equal to name ignoring ASCII case;
// false when there is none or dir cannot be read. dir "" is the current
// directory. dir_now, when given, is what stat of dir gave just now, so that
// the lookup need not ask again.
bool FindIgnoringCase(const std::string& dir, std::string_view name, std::string& found,
                      const struct stat* dir_now = nullptr);

// Whether the last FindIgnoringCase found no entry of name in dir from a
// listing the kernel keeps exact, and no change of any listing was reported
// or made since: asking again would give the same miss. Costs one read of
// the kernel's reports, not a look at the directory.
bool StillMissing(const std::string& dir, std::string_view name);

// path (as resolved) was created or deleted by this process.
void NoteEntryAdded(std::string_view path);
void NoteEntryRemoved(std::string_view path);

}  // namespace qv::platform
