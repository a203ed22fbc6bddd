/*
 * Cross-checks the three files of a JAM base from two sides. Records goes from the index to the
 * headers and notes in reached_ each header offset that an undeleted record names; Unreached then
 * walks the header file itself and reports live headers absent from that map, so it has to run
 * second. The header and index files are held in memory whole, while the text file counts only by
 * its size. Problems go to the shared Findings, and the check goes on where the remaining data can
 * still be placed.
 */
#include <map>
#include <span>

#include "app/area/findings.h"
#include "msgbase/jam/jam_attributes.h"
#include "msgbase/jam/jam_format.h"

namespace qv::area {

namespace {

constexpr std::int64_t kFixedSize = static_cast<std::int64_t>(jam_fixed::kSize);
constexpr std::int64_t kHeaderSize = static_cast<std::int64_t>(jam_msg::kSize);
constexpr std::int64_t kRecordSize = static_cast<std::int64_t>(jam_index::kSize);

// Checks a JAM base: the fixed header, every index record against its
// message header and text, the subfields of each header, the active-message
// count, and the headers that no index record reaches.
class JamCheck {
 public:
  JamCheck(const ShortString<>& path, Findings& findings) : stem_(path), findings_(findings) {
    // One trailing dot goes, so that a path ending in AREA. gives AREA.jhr and not AREA..jhr.
    if (!stem_.empty() && stem_[stem_.size() - 1] == '.') stem_ = stem_.Head(stem_.size() - 1);
  }

  void Run() {
    if (!Read(".jhr", headers_) || !Read(".jdx", index_)) return;
    // Only the size of the text file matters: its bytes are not read.
    text_size_ = AreaFileSize(stem_ + ".jdt");
    if (text_size_ < 0) {
      findings_.Area(stem_.str() + ".jdt: missing or unreadable");
      return;
    }
    if (!FixedHeader()) return;
    Records();
    Unreached();
  }

 private:
  bool Read(const char* extension, std::vector<std::uint8_t>& bytes) {
    bool too_large = false;
    if (ReadAreaFile(stem_ + extension, bytes, too_large)) return true;
    findings_.Area(stem_.str() + extension + ": " + (too_large ? "too large to check" : "missing or unreadable"));
    return false;
  }

  bool FixedHeader() {
    if (!DecodeJamFixedHeader(headers_, fixed_)) {
      findings_.Area("header file: " + std::to_string(headers_.size()) + " bytes, too short for the 1024-byte fixed header");
      return false;
    }
    if (fixed_.Signature != kJamSignature) findings_.Area("fixed header: no JAM signature");
    return true;
  }

  // The message header at offset, when one fits there; subfields checked.
  bool HeaderAt(std::int64_t offset, std::int64_t number, JamMsgHeader& header) {
    const auto size = static_cast<std::int64_t>(headers_.size());
    // The first valid offset is 1024, right after the fixed header, and a header that ends exactly
    // at the end of the file still fits.
    if (offset < kFixedSize || offset + kHeaderSize > size) {
      findings_.Add(number, "header offset " + std::to_string(offset) + " is outside the header file (" +
                                std::to_string(size) + " bytes)");
      return false;
    }
    (void)DecodeJamMsgHeader(std::span(headers_).subspan(static_cast<std::size_t>(offset)), header);
    if (header.Signature != kJamSignature) {
      findings_.Add(number, "no message header at offset " + std::to_string(offset));
      return false;
    }
    const std::int64_t subfields_end = offset + kHeaderSize + header.SubfieldLen;
    if (subfields_end > size) {
      findings_.Add(number, "subfield length " + std::to_string(header.SubfieldLen) + " runs past the header file");
      // The header itself was found, so true lets Records still count the message and check its
      // text.
      return true;
    }
    const auto area = std::span(headers_).subspan(static_cast<std::size_t>(offset + kHeaderSize), header.SubfieldLen);
    for (std::size_t at = 0; at < area.size();) {
      JamSubfield subfield;
      std::size_t next = 0;
      // Where a subfield overruns, the start of the next one is unknown, so the walk ends at the
      // first bad one.
      if (!DecodeJamSubfield(area, at, subfield, next)) {
        findings_.Add(number, "subfield at byte " + std::to_string(at) + " of the subfields runs past their length " +
                                  std::to_string(header.SubfieldLen));
        break;
      }
      at = next;
    }
    return true;
  }

  void Records() {
    if (index_.size() % kRecordSize != 0) {
      findings_.Area("index: " + std::to_string(index_.size()) + " bytes, not a whole number of 8-byte records");
    }
    // The division drops a partial record at the end: 20 bytes give 2 records, and the last 4
    // bytes are only reported above.
    const std::int64_t records = static_cast<std::int64_t>(index_.size()) / kRecordSize;
    std::int64_t live = 0;
    for (std::int64_t i = 0; i < records; ++i) {
      // Numbers follow from the position, deleted records included: with BaseMsgNum 1, the third
      // record (i = 2) is message 3.
      const std::int64_t number = static_cast<std::int64_t>(fixed_.BaseMsgNum) + i;
      JamIndexRecord record;
      (void)DecodeJamIndexRecord(std::span(index_).subspan(static_cast<std::size_t>(i * kRecordSize)), record);
      if (record.Deleted()) continue;
      // A header is looked at once, however many records name it: the cost
      // stays linear in the files.
      if (const auto seen = reached_.find(record.HdrOffset); seen != reached_.end()) {
        findings_.Add(number, "its header at offset " + std::to_string(record.HdrOffset) +
                                  " is named by an earlier index record too");
        // A repeated record counts as the first one did: two records naming one live header add 2
        // to live.
        if (seen->second) ++live;
        continue;
      }
      JamMsgHeader header;
      const bool decoded = HeaderAt(record.HdrOffset, number, header);
      const bool is_live = decoded && (header.Attribute & kJamDeleted) == 0;
      // A failed header is stored too, as not live, so a second record naming it is reported as a
      // repeat and not decoded again.
      reached_[record.HdrOffset] = is_live;
      if (!decoded) continue;
      if (is_live) ++live;
      // The sum is made in 64 bits, so a large offset and length cannot wrap to a small value and
      // pass.
      if (header.TextOffset < 0 || header.TxtLen < 0 ||
          static_cast<std::int64_t>(header.TextOffset) + header.TxtLen > text_size_) {
        findings_.Add(number, "text at offset " + std::to_string(header.TextOffset) + ", length " +
                                  std::to_string(header.TxtLen) + " lies outside the text file (" +
                                  std::to_string(text_size_) + " bytes)");
      }
    }
    if (fixed_.ActiveMsgs != live) {
      findings_.Area("fixed header: " + std::to_string(fixed_.ActiveMsgs) + " active messages, but " +
                     std::to_string(live) + " are live");
    }
  }

  // Headers are stored one after another from the fixed header on; a live
  // one that no index record names is a message nobody can reach.
  void Unreached() {
    const auto size = static_cast<std::int64_t>(headers_.size());
    for (std::int64_t at = kFixedSize; at < size;) {
      JamMsgHeader header;
      // The place of each header depends on the lengths before it, so after something that is not
      // a header the walk cannot find the next one and stops.
      if (at + kHeaderSize > size ||
          !DecodeJamMsgHeader(std::span(headers_).subspan(static_cast<std::size_t>(at)), header) ||
          header.Signature != kJamSignature) {
        findings_.Area("header file: no message header at offset " + std::to_string(at) + " (" +
                       std::to_string(size - at) + " bytes there are not headers)");
        return;
      }
      // An offset named only by deleted index records is not in reached_, so its header is
      // reported here when its own attribute does not say deleted.
      if ((header.Attribute & kJamDeleted) == 0 && reached_.count(static_cast<std::uint32_t>(at)) == 0) {
        findings_.Area("header at offset " + std::to_string(at) + " (number " + std::to_string(header.MessageNumber) +
                       ") is live but no index record reaches it");
      }
      at += kHeaderSize + header.SubfieldLen;
    }
  }

  ShortString<> stem_;
  Findings& findings_;
  std::vector<std::uint8_t> headers_;
  std::vector<std::uint8_t> index_;
  std::int64_t text_size_ = 0;
  JamFixedHeader fixed_;
  std::map<std::uint32_t, bool> reached_;  // header offsets named by a record: live or not
};

}  // namespace

void CheckJamArea(const ShortString<>& path, Findings& findings) { JamCheck(path, findings).Run(); }

}  // namespace qv::area
