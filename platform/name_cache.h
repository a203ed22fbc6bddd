#pragma once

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

// The first entry of dir (in byte order) equal to name ignoring ASCII case;
// false when there is none or dir cannot be read. dir "" is the current
// directory.
bool FindIgnoringCase(const std::string& dir, std::string_view name, std::string& found);

// path (as resolved) was created or deleted by this process.
void NoteEntryAdded(std::string_view path);
void NoteEntryRemoved(std::string_view path);

}  // namespace qv::platform
