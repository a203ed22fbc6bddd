#pragma once

#include <string>
#include <vector>

namespace qv::test {

// What is wrong with the structure of an area, read from its bytes on disk
// without the project's area code: the things another program relies on
// that a message-by-message read does not show. Empty when the area is
// sound or does not exist.
//
// Squish: the base header, every index entry naming a message frame inside
// the data in ascending number order, the count, the message list holding
// exactly the indexed frames in index order with sound back links and ends,
// the free list of free frames with sound back links and ends, and every
// byte from 256 to the end of data in a frame one of the lists holds.
//
// JAM: the fixed header, every live index record naming a message header
// (signature, revision 1, whole inside .jhr) that is not flagged deleted and
// that no other record names, its text inside .jdt, and the active count
// equal to the live records.
std::vector<std::string> AreaStructureFaults(char format, const std::string& stem);

}  // namespace qv::test
