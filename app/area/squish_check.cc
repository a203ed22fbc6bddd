/*
 * Loads the data and index files of a Squish base into memory and reports each inconsistency as a
 * finding. The steps depend on their order: BaseHeader sets the limit that the later bounds tests
 * use, the two calls of Walk fill one shared map of frames, and Overlaps and Index then read that
 * map. An unreadable file or a data file too short for its header ends the check. Other faults are
 * recorded and the remaining steps still run, so one fault can lead to further findings.
 */
#include <algorithm>
#include <map>
#include <set>
#include <span>

#include "app/area/findings.h"
#include "msgbase/squish/squish_records.h"
#include "util/strings.h"

namespace qv::area {

namespace {

// The sizes are signed 64-bit so that sums with offsets and lengths taken from the file neither
// wrap nor turn a negative length into a huge one.
constexpr std::int64_t kBaseSize = static_cast<std::int64_t>(sq_base::kSize);
constexpr std::int64_t kFrameSize = static_cast<std::int64_t>(sq_frame::kSize);
constexpr std::int64_t kMsgSize = static_cast<std::int64_t>(sq_msg::kSize);
constexpr std::int64_t kEntrySize = static_cast<std::int64_t>(sq_index::kSize);

std::string Offset(std::int64_t offset) { return "frame at " + std::to_string(offset); }

// One frame reached by a chain walk.
struct Frame {
  SquishFrameHeader Header;
  bool Live = false;  // on the message chain
};

// Checks a Squish base: the base header, both frame chains (each walked at
// most once per frame the data can hold), free frames against live ones,
// and the index against the frames.
class SquishCheck {
 public:
  SquishCheck(const ShortString<>& path, Findings& findings) : stem_(path), findings_(findings) {
    // Drops one trailing dot, so "mail." gives "mail.sqd" and not "mail..sqd".
    if (!stem_.empty() && stem_[stem_.size() - 1] == '.') stem_ = stem_.Head(stem_.size() - 1);
  }

  void Run() {
    bool too_large = false;
    if (!ReadAreaFile(stem_ + ".sqd", data_, too_large)) {
      findings_.Area(stem_.str() + ".sqd: " + (too_large ? "too large to check" : "missing or unreadable"));
      return;
    }
    if (!ReadAreaFile(stem_ + ".sqi", index_, too_large)) {
      findings_.Area(stem_.str() + ".sqi: " + (too_large ? "too large to check" : "missing or unreadable"));
      return;
    }
    if (!BaseHeader()) return;
    Walk(base_.FirstFrame, base_.LastFrame, true, "message");
    Walk(base_.FirstFree, base_.LastFree, false, "free");
    Overlaps();
    Index();
  }

 private:
  // Returns false only when the header cannot be decoded; wrong field values are findings and the
  // check goes on.
  bool BaseHeader() {
    if (!DecodeSquishBaseHeader(data_, base_)) {
      findings_.Area("data file: " + std::to_string(data_.size()) + " bytes, too short for the 256-byte base header");
      return false;
    }
    const auto size = static_cast<std::int64_t>(data_.size());
    bool usable = true;
    if (base_.Length != kBaseSize) findings_.Area("base header: length " + std::to_string(base_.Length) + ", not 256");
    if (base_.MsgHeaderSize != kMsgSize) {
      findings_.Area("base header: message header size " + std::to_string(base_.MsgHeaderSize) + ", not 238");
    }
    if (base_.EndOfData < kBaseSize || base_.EndOfData > size) {
      findings_.Area("base header: end of data " + std::to_string(base_.EndOfData) + " is outside the data file (" +
                     std::to_string(size) + " bytes)");
      usable = false;
    } else if (base_.EndOfData < size) {
      findings_.Area("data file: " + std::to_string(size - base_.EndOfData) +
                     " bytes after the end of data (an interrupted write)");
    }
    if (base_.NextNumber < 1) findings_.Area("base header: next message number is 0");
    // An end of data outside the file cannot serve as a limit, so the file size takes its place
    // and the chains can still be walked.
    end_ = usable ? base_.EndOfData : size;
    return true;
  }

  // Tests only that the frame header fits between the base header and end_; CheckFrame tests the
  // length of what follows. It must hold before the header at that offset is decoded.
  bool Inside(std::int64_t offset) const { return offset >= kBaseSize && offset + kFrameSize <= end_; }

  // Follows Next from first until 0, recording each frame in frames_. A bad offset, a repeated
  // frame or too many steps ends the walk early, and the comparison with last is then skipped.
  void Walk(std::uint32_t first, std::uint32_t last, bool live, const std::string& chain) {
    // An empty chain has 0 in both fields, so only one of them being 0 is a contradiction.
    if ((first == 0) != (last == 0)) {
      findings_.Area(chain + " chain: first frame " + std::to_string(first) + " but last frame " + std::to_string(last));
    }
    std::int64_t previous = 0;
    std::int64_t at = first;
    // No chain can hold more frames than the data has room for.
    const std::int64_t bound = end_ / kFrameSize + 1;
    std::int64_t steps = 0;
    while (at != 0) {
      // The test for repeated offsets does not limit a chain of overlapping frames at distinct
      // offsets, such as 300, 301, 302; this bound does.
      if (++steps > bound) {
        findings_.Area(chain + " chain: longer than the data can hold");
        return;
      }
      if (!Inside(at)) {
        findings_.Area(chain + " chain: " + Offset(at) + " is outside the data" +
                       (previous == 0 ? "" : " (linked from " + std::to_string(previous) + ")"));
        return;
      }
      // frames_ holds both chains, so the free walk also meets frames of the message walk. An
      // equal Live means this chain came back to itself, a different one that the chains share a
      // frame.
      if (frames_.count(at) != 0) {
        findings_.Area(chain + " chain: " + Offset(at) + " is reached twice" +
                       (frames_[at].Live == live ? " (the chain loops)" : " (it is on both chains)"));
        return;
      }
      SquishFrameHeader header;
      (void)DecodeSquishFrameHeader(std::span(data_).subspan(static_cast<std::size_t>(at)), header);
      // Recorded before it is checked, so a faulty frame still counts in Overlaps and Index, and
      // the walk goes on through its Next.
      frames_[at] = {header, live};
      CheckFrame(at, header, live, chain);
      // The first frame must link back to 0, the starting value of previous.
      if (header.Prev != previous) {
        findings_.Area(chain + " chain: " + Offset(at) + " links back to " + std::to_string(header.Prev) + ", not " +
                       std::to_string(previous));
      }
      previous = at;
      at = header.Next;
    }
    if (previous != last) {
      findings_.Area(chain + " chain: ends at " + std::to_string(previous) + ", but the base header's last frame is " +
                     std::to_string(last));
    }
  }

  void CheckFrame(std::int64_t at, const SquishFrameHeader& header, bool live, const std::string& chain) {
    const std::string where = chain + " chain: " + Offset(at) + ": ";
    if (header.Id != sq_frame::kId) findings_.Area(where + "no frame identifier");
    const std::uint16_t type = live ? sq_frame::kTypeMessage : sq_frame::kTypeFree;
    if (header.Type != type) findings_.Area(where + "frame type " + std::to_string(header.Type));
    if (header.FrameLength < 0 || at + kFrameSize + header.FrameLength > end_) {
      findings_.Area(where + "frame length " + std::to_string(header.FrameLength) + " runs past the end of data");
      return;
    }
    if (!live) return;
    // The message length counts the message header and the control text, but not the frame header.
    // With a 238-byte message header and a message length of 300, a control length of 62 just fits
    // and 63 is reported.
    if (header.MsgLength < kMsgSize || header.MsgLength > header.FrameLength) {
      findings_.Area(where + "message length " + std::to_string(header.MsgLength) + " does not fit frame length " +
                     std::to_string(header.FrameLength));
    } else if (header.ControlLength < 0 || kMsgSize + header.ControlLength > header.MsgLength) {
      findings_.Area(where + "control length " + std::to_string(header.ControlLength) +
                     " does not fit message length " + std::to_string(header.MsgLength));
    }
  }

  // Frames of either chain may not share bytes.
  void Overlaps() {
    // The map yields frames by rising offset, so it is enough to keep the farthest end so far and
    // the frame that set it. If a frame at 300 ends at 900, frames at 400 and 600 are both
    // reported against 300, even when the one at 400 ends at 500. A negative length counts as 0.
    std::int64_t reach = 0;
    std::int64_t reached_by = 0;
    for (const auto& [at, frame] : frames_) {
      if (at < reach) findings_.Area(Offset(at) + " lies inside the frame at " + std::to_string(reached_by));
      const std::int64_t end = at + kFrameSize + std::max<std::int32_t>(0, frame.Header.FrameLength);
      if (end > reach) {
        reach = end;
        reached_by = at;
      }
    }
  }

  void Index() {
    if (index_.size() % kEntrySize != 0) {
      findings_.Area("index: " + std::to_string(index_.size()) + " bytes, not a whole number of 12-byte entries");
    }
    // The division leaves out a partial entry at the end: 30 bytes give 2 entries, and the 6 bytes
    // left over are not decoded.
    const std::int64_t count = static_cast<std::int64_t>(index_.size()) / kEntrySize;
    std::int64_t live = 0;
    for (const auto& entry : frames_) live += entry.second.Live ? 1 : 0;
    if (count != live) {
      findings_.Area("index: " + std::to_string(count) + " entries, but " + std::to_string(live) + " message frames");
    }
    if (base_.Count != count) {
      findings_.Area("base header: " + std::to_string(base_.Count) + " messages, but the index has " +
                     std::to_string(count));
    }
    std::uint32_t previous = 0;
    std::set<std::uint32_t> used;
    for (std::int64_t i = 0; i < count; ++i) {
      SquishIndexEntry entry;
      (void)DecodeSquishIndexEntry(std::span(index_).subspan(static_cast<std::size_t>(i * kEntrySize)), entry);
      // Numbers must rise strictly, so an equal number is reported too. The first entry has no
      // predecessor to compare with.
      if (i > 0 && entry.Number <= previous) {
        findings_.Add(entry.Number, "index entry " + std::to_string(i + 1) + ": number " + std::to_string(entry.Number) +
                                        " does not follow " + std::to_string(previous));
      }
      if (entry.Number >= base_.NextNumber) {
        findings_.Add(entry.Number, "number is not below the base header's next number " + std::to_string(base_.NextNumber));
      }
      // Updated even after a finding, so each entry is judged against its direct neighbour: in 5,
      // 9, 7, 8 only 7 is reported.
      previous = entry.Number;
      const auto frame = frames_.find(entry.FrameOffset);
      // Frames behind the point where the message walk stopped are not in frames_, so a broken
      // chain also makes their index entries show up here.
      if (frame == frames_.end() || !frame->second.Live) {
        findings_.Add(entry.Number, "index entry " + std::to_string(i + 1) + ": " + Offset(entry.FrameOffset) +
                                        " is no message frame");
      } else if (!used.insert(entry.FrameOffset).second) {
        findings_.Add(entry.Number, "index entry " + std::to_string(i + 1) + ": " + Offset(entry.FrameOffset) +
                                        " is named by an earlier entry too");
      }
    }
  }

  ShortString<> stem_;
  Findings& findings_;
  std::vector<std::uint8_t> data_;
  std::vector<std::uint8_t> index_;
  SquishBaseHeader base_;
  // Limit for frame offsets and lengths, set by BaseHeader before the first Walk.
  std::int64_t end_ = 0;
  // Keyed by file offset; Overlaps relies on the map's ordering.
  std::map<std::int64_t, Frame> frames_;
};

}  // namespace

void CheckSquishArea(const ShortString<>& path, Findings& findings) { SquishCheck(path, findings).Run(); }

}  // namespace qv::area
