/*
 * Reads a Squish or JAM area straight from its bytes and returns one line of text for each broken
 * rule. AreaStructureFaults picks the checker by format letter. Each checker returns at once when
 * its base or fixed header cannot be used, since the rest hangs on it, and otherwise collects
 * faults and goes on. For Squish, the index, the two linked lists and a sweep over the data are
 * held against one another; for JAM, each index record is followed to its header and text. Le16
 * and Le32 throw past the end of the bytes, so offsets are bounds-checked before they are read.
 */
#include "tests/support/area_structure.h"

#include <cstdint>
#include <map>
#include <set>

#include "tests/support/temp_dir.h"

namespace qv::test {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Faults = std::vector<std::string>;

// Size of the base header, so also the lowest offset a frame can have; the 16-bit field at offset
// 0 must hold this same number.
constexpr std::size_t kSqBase = 256;
// Frame header bytes, which Length does not count: a frame at 256 with Length 300 ends at 256 + 28
// + 300 = 584, where the next must begin.
constexpr std::size_t kSqFrame = 28;
constexpr std::size_t kSqMsg = 238;
constexpr std::size_t kSqEntry = 12;
constexpr std::uint32_t kSqFrameId = 0xAFAE4453;

// Next and Prev are absolute offsets into the data, with 0 for no neighbour. Type is 0 for a
// message frame and 1 for a free one.
struct SqFrame {
  std::uint32_t Next = 0;
  std::uint32_t Prev = 0;
  std::uint32_t Length = 0;
  std::uint32_t MsgLength = 0;
  std::uint32_t ControlLength = 0;
  std::uint16_t Type = 0;
};

// The frame header at offset when it lies whole below end and has the
// identifier.
bool SqFrameAt(const Bytes& data, std::uint64_t offset, std::uint64_t end, SqFrame& frame) {
  // The bounds come first because Le32 throws outside the data; end must not exceed data.size().
  // Offsets are 64-bit so that adding to a 32-bit value from disk cannot wrap round to a small
  // one.
  if (offset < kSqBase || offset + kSqFrame > end || Le32(data, offset) != kSqFrameId) return false;
  frame.Next = Le32(data, offset + 4);
  frame.Prev = Le32(data, offset + 8);
  frame.Length = Le32(data, offset + 12);
  frame.MsgLength = Le32(data, offset + 16);
  frame.ControlLength = Le32(data, offset + 20);
  frame.Type = Le16(data, offset + 24);
  return offset + kSqFrame + frame.Length <= end;
}

// Walks a list from first: the frames in order, each of the type, each
// back link naming the one before, the last one equal to last. Faults are
// named after the list.
std::vector<std::uint64_t> SqWalk(const Bytes& data, std::uint64_t end, std::uint32_t first, std::uint32_t last,
                                  std::uint16_t type, const char* list, Faults& faults) {
  std::vector<std::uint64_t> frames;
  std::set<std::uint64_t> seen;
  std::uint64_t prev = 0;
  for (std::uint64_t at = first; at != 0;) {
    SqFrame frame;
    // Without this a list that links back into itself would never end.
    if (!seen.insert(at).second) {
      faults.push_back(std::string(list) + " loops at " + std::to_string(at));
      return frames;
    }
    if (!SqFrameAt(data, at, end, frame)) {
      faults.push_back(std::string(list) + " leads to no whole frame at " + std::to_string(at));
      return frames;
    }
    // A wrong type or back link is noted but does not stop the walk, as Next can still be
    // followed.
    if (frame.Type != type) faults.push_back(std::string(list) + " holds a frame of type " + std::to_string(frame.Type) + " at " + std::to_string(at));
    if (frame.Prev != prev) faults.push_back(std::string(list) + " back link at " + std::to_string(at) + " names " + std::to_string(frame.Prev) + ", not " + std::to_string(prev));
    frames.push_back(at);
    prev = at;
    at = frame.Next;
  }
  // An empty list has first 0 and leaves prev at 0, so the base header must give 0 for last too.
  if (prev != last) faults.push_back(std::string(list) + " ends at " + std::to_string(prev) + ", the base header says " + std::to_string(last));
  return frames;
}

Faults SquishFaults(const std::string& stem) {
  Faults faults;
  const std::string data_name = FileIgnoringCase(stem, ".sqd");
  const std::string index_name = FileIgnoringCase(stem, ".sqi");
  // The area counts as absent only when both files are; a lone .sqi reads .sqd as empty and is
  // reported as having no whole base header.
  if (!PathExists(data_name) && !PathExists(index_name)) return faults;
  const Bytes data = ReadBytes(data_name);
  const Bytes index = ReadBytes(index_name);
  if (data.size() < kSqBase || Le16(data, 0) != kSqBase) return {"no whole base header"};
  // The header, not the file size, says where the data ends; bytes in the file after it are not
  // examined.
  const std::uint64_t end = Le32(data, 120);
  if (end < kSqBase || end > data.size()) return {"end of data " + std::to_string(end) + " outside the file"};
  if (index.size() % kSqEntry != 0) faults.push_back("index of " + std::to_string(index.size()) + " bytes");
  // Rounds down, so an index of 30 bytes is reported above and then read as 2 entries.
  const std::size_t count = index.size() / kSqEntry;
  if (Le32(data, 4) != count) {
    faults.push_back("base header counts " + std::to_string(Le32(data, 4)) + " messages, the index " + std::to_string(count));
  }

  std::vector<std::uint64_t> indexed;
  std::uint32_t number = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t at = Le32(index, i * kSqEntry);
    const std::uint32_t entry_number = Le32(index, i * kSqEntry + 4);
    SqFrame frame;
    // Numbers must rise strictly from above 0, so a duplicate or a zero is a fault.
    if (entry_number <= number) faults.push_back("index entry " + std::to_string(i) + " numbered " + std::to_string(entry_number) + " after " + std::to_string(number));
    number = entry_number;
    // The fixed message part and the control text must fit in MsgLength, and that in the frame:
    // with ControlLength 10, MsgLength must be at least 248 and at most Length.
    if (!SqFrameAt(data, at, end, frame) || frame.Type != 0 || frame.MsgLength > frame.Length ||
        frame.MsgLength < kSqMsg + frame.ControlLength) {
      faults.push_back("index entry " + std::to_string(i) + " names no message frame at " + std::to_string(at));
    }
    // Pushed even when faulty, so the comparison with the message list sees the index as it
    // stands.
    indexed.push_back(at);
  }
  if (count > 0 && Le32(data, 20) <= number) faults.push_back("next number is not above the last entry");

  const std::vector<std::uint64_t> messages =
      SqWalk(data, end, Le32(data, 104), Le32(data, 108), 0, "message list", faults);
  if (messages != indexed) faults.push_back("the message list is not the index's frames in index order");
  const std::vector<std::uint64_t> free =
      SqWalk(data, end, Le32(data, 112), Le32(data, 116), 1, "free list", faults);

  // Every byte of the data in a frame that a list holds.
  std::set<std::uint64_t> held(messages.begin(), messages.end());
  // SqWalk never returns an offset twice, so a failed insert means the message list has it too.
  for (const std::uint64_t at : free) {
    if (!held.insert(at).second) faults.push_back("frame at " + std::to_string(at) + " on both lists");
  }
  // Sweeps the frames by their lengths alone, ignoring links. Each frame reached is struck from
  // held, so what remains at the end was never landed on. An unreadable frame stops the sweep,
  // since only its Length could tell where the next begins.
  std::uint64_t at = kSqBase;
  while (at < end) {
    SqFrame frame;
    if (!SqFrameAt(data, at, end, frame)) {
      faults.push_back("the data from " + std::to_string(at) + " is no frame");
      break;
    }
    if (held.erase(at) == 0) faults.push_back("frame at " + std::to_string(at) + " on no list");
    at += kSqFrame + frame.Length;
  }
  for (const std::uint64_t stray : held) faults.push_back("a list holds " + std::to_string(stray) + ", which is not where a frame begins");
  return faults;
}

constexpr std::size_t kJamFixed = 1024;
constexpr std::size_t kJamHeader = 76;
// As a header offset it marks an index record without a message; as the record's first field it
// goes with a deleted one.
constexpr std::uint32_t kJamNone = 0xFFFFFFFF;
constexpr std::uint32_t kJamDeleted = 0x80000000;

Faults JamFaults(const std::string& stem) {
  Faults faults;
  const std::string header_name = FileIgnoringCase(stem, ".jhr");
  if (!PathExists(header_name)) return faults;
  const Bytes headers = ReadBytes(header_name);
  const Bytes index = ReadBytes(FileIgnoringCase(stem, ".jdx"));
  const std::uint64_t text_size = ReadBytes(FileIgnoringCase(stem, ".jdt")).size();
  if (headers.size() < kJamFixed) return {"no whole fixed header"};
  if (index.size() % 8 != 0) faults.push_back("index of " + std::to_string(index.size()) + " bytes");
  // Keeps the first record to name each header, so a later duplicate can be reported against it.
  std::map<std::uint64_t, std::size_t> named;  // header offset, record
  std::uint32_t live = 0;
  for (std::size_t i = 0; i + 8 <= index.size(); i += 8) {
    const std::uint32_t crc = Le32(index, i);
    const std::uint64_t at = Le32(index, i + 4);
    const std::string record = "record " + std::to_string(i / 8);
    if (at == kJamNone) continue;
    // The 76 fixed bytes must be inside the file before any is read; then the subfields are added.
    // A header at 1024 with 100 bytes of subfields needs a file of at least 1200.
    if (at < kJamFixed || at + kJamHeader > headers.size() || Le32(headers, at) != 0x004D414A ||
        Le16(headers, at + 4) != 1 || at + kJamHeader + Le32(headers, at + 8) > headers.size()) {
      faults.push_back(record + " names no message header at " + std::to_string(at));
      continue;
    }
    // Deletion takes both marks. With only the header flag set, the next test reports a fault;
    // with only the index mark, the record counts as live.
    if (crc == kJamNone && (Le32(headers, at + 52) & kJamDeleted) != 0) continue;  // a deleted message
    if ((Le32(headers, at + 52) & kJamDeleted) != 0) {
      faults.push_back(record + " is live over a header flagged deleted");
      continue;
    }
    if (const auto [it, fresh] = named.emplace(at, i / 8); !fresh) {
      faults.push_back(record + " names the header of record " + std::to_string(it->second));
      continue;
    }
    const std::uint64_t text_at = Le32(headers, at + 60);
    if (text_at + Le32(headers, at + 64) > text_size) faults.push_back(record + " has its text past the end of .jdt");
    // Records rejected above are not counted, so one bad record can also bring a count fault
    // below.
    ++live;
  }
  if (Le32(headers, 12) != live) {
    faults.push_back("fixed header counts " + std::to_string(Le32(headers, 12)) + " active messages, the index " + std::to_string(live));
  }
  return faults;
}

}  // namespace

// Letters other than 'S' and 'J', lower case included, give the same empty list as a sound area.
std::vector<std::string> AreaStructureFaults(char format, const std::string& stem) {
  switch (format) {
    case 'S': return SquishFaults(stem);
    case 'J': return JamFaults(stem);
    default: return {};
  }
}

}  // namespace qv::test
