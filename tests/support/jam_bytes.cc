/*
 * Builds JAM areas in memory, writes them to disk and reads them back for inspection. BuildJamArea
 * lays out the index, header and text bytes that WriteJamFiles stores; ReadJamFiles loads such
 * files, and ReadStoredMessage follows an index record to its header, subfields and body. The
 * parts are tied by offsets: the index points into the header file, and the header into the text
 * file.
 */
#include "tests/support/jam_bytes.h"

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace qv::test {

using namespace jam_bytes;

JamSubfields Addressed(std::string from, std::string to, std::string subject, std::string orig,
                       std::string dest) {
  return {{kJamSender, std::move(from)},
          {kJamReceiver, std::move(to)},
          {kJamSubject, std::move(subject)},
          {kJamOAddress, std::move(orig)},
          {kJamDAddress, std::move(dest)}};
}

// A bitwise CRC-32 with the reflected polynomial that starts from all ones and, unlike the common
// zip variant, is not inverted at the end. Empty text therefore gives 0xFFFFFFFF, the same value
// as kNone.
std::uint32_t JamCrc(std::string_view text) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (unsigned char c : text) {
    // Only ASCII capitals are folded, independent of the locale, so "SysOp" and "sysop" give the
    // same sum.
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    crc ^= c;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

JamFiles BuildJamArea(const std::vector<JamTestMessage>& messages, std::uint32_t base,
                      std::uint32_t password_crc) {
  JamFiles files;
  // Fields not set below stay zero. The first message header follows at offset 1024.
  files.Jhr.assign(kFixedSize, 0);
  files.Jhr[0] = 'J';
  files.Jhr[1] = 'A';
  files.Jhr[2] = 'M';
  PutLe32(files.Jhr, kFixedDateCreated, 1600000000);
  PutLe32(files.Jhr, kFixedModCounter, static_cast<std::uint32_t>(messages.size()));
  PutLe32(files.Jhr, kFixedPasswordCrc, password_crc);
  PutLe32(files.Jhr, kFixedBaseMsgNum, base);
  std::uint32_t active = 0;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const JamTestMessage& m = messages[i];
    std::vector<std::uint8_t> header(kMsgSize, 0);
    header[0] = 'J';
    header[1] = 'A';
    header[2] = 'M';
    PutLe16(header, 4, 1);
    std::vector<std::uint8_t> subfields;
    std::string to;
    std::uint32_t msgid_crc = kNone;
    for (const auto& [id, data] : m.Subfields) {
      // Each subfield has an 8-byte head with the id at 0 and the data length at 4, then the data
      // without terminator or padding. "SysOp" takes 8 + 5 = 13 bytes.
      std::vector<std::uint8_t> head(8, 0);
      PutLe16(head, 0, id);
      PutLe32(head, 4, static_cast<std::uint32_t>(data.size()));
      subfields.insert(subfields.end(), head.begin(), head.end());
      subfields.insert(subfields.end(), data.begin(), data.end());
      if (id == kJamReceiver) to = data;
      if (id == kJamMsgId) msgid_crc = JamCrc(data);
    }
    PutLe32(header, kMsgSubfieldLen, static_cast<std::uint32_t>(subfields.size()));
    // Without an override the value comes from the MSGID subfield, or is kNone when the message
    // has none.
    PutLe32(header, kMsgMsgIdCrc, m.MsgIdCrcOverride != kNone ? m.MsgIdCrcOverride : msgid_crc);
    PutLe32(header, kMsgReplyCrc, kNone);
    PutLe32(header, kMsgDateWritten, m.DateWritten);
    PutLe32(header, kMsgDateProcessed, m.DateWritten + 60);
    // Deleted messages use up a number too, so index record i belongs to number base + i.
    PutLe32(header, kMsgNumber, base + static_cast<std::uint32_t>(i));
    PutLe32(header, kMsgAttribute, m.Attribute | (m.Deleted ? kAttrDeleted : 0));
    // The current end of the text file is where this body will start, so this must be read before
    // the body is appended below.
    PutLe32(header, kMsgTextOffset, static_cast<std::uint32_t>(files.Jdt.size()));
    // An override changes only the stated length; the body is still stored whole, and the offsets
    // of later messages stay right.
    PutLe32(header, kMsgTxtLen,
            m.TxtLenOverride != kNone ? m.TxtLenOverride : static_cast<std::uint32_t>(m.Body.size()));
    PutLe32(header, kMsgPasswordCrc, kNone);
    // Taken before the header is appended, for the same reason. With 20 bytes of subfields in the
    // first message, the second header starts at 1024 + 76 + 20 = 1120.
    const auto offset = static_cast<std::uint32_t>(files.Jhr.size());
    files.Jhr.insert(files.Jhr.end(), header.begin(), header.end());
    files.Jhr.insert(files.Jhr.end(), subfields.begin(), subfields.end());
    files.Jdt.insert(files.Jdt.end(), m.Body.begin(), m.Body.end());
    std::vector<std::uint8_t> record(kIndexSize, 0);
    // A deleted message loses its index values, but its header and text stay in the files.
    PutLe32(record, kIndexUserCrc, m.Deleted ? kNone : JamCrc(to));
    PutLe32(record, kIndexHdrOffset, m.Deleted ? kNone : offset);
    files.Jdx.insert(files.Jdx.end(), record.begin(), record.end());
    if (!m.Deleted) ++active;
  }
  // Written last because the count is known only after the loop.
  PutLe32(files.Jhr, kFixedActiveMsgs, active);
  return files;
}

void WriteJamFiles(const std::string& base, const JamFiles& files, std::string_view jhr, std::string_view jdx,
                   std::string_view jdt, std::string_view jlr, bool with_lastread) {
  std::filesystem::create_directories(std::filesystem::path(base).parent_path());
  WriteBytes(base + std::string(jhr), files.Jhr);
  WriteBytes(base + std::string(jdx), files.Jdx);
  WriteBytes(base + std::string(jdt), files.Jdt);
  if (with_lastread) WriteBytes(base + std::string(jlr), files.Jlr);
}

namespace {

std::vector<std::uint8_t> ReadIfThere(const std::string& path) {
  return PathExists(path) ? ReadBytes(path) : std::vector<std::uint8_t>{};
}

}  // namespace

JamFiles ReadJamFiles(const std::string& base) {
  JamFiles files;
  files.Jhr = ReadIfThere(FileIgnoringCase(base, ".jhr"));
  files.Jdx = ReadIfThere(FileIgnoringCase(base, ".jdx"));
  files.Jdt = ReadIfThere(FileIgnoringCase(base, ".jdt"));
  files.Jlr = ReadIfThere(FileIgnoringCase(base, ".jlr"));
  return files;
}

bool ReadStoredMessage(const JamFiles& files, std::size_t i, JamStored& message) {
  // The whole 8-byte record must be there: i = 2 needs 24 bytes, and a partial record at the end
  // counts as missing.
  if ((i + 1) * kIndexSize > files.Jdx.size()) return false;
  // Clears what an earlier call left, so a reused message does not collect subfields twice.
  message = JamStored{};
  message.UserCrc = Le32(files.Jdx, i * kIndexSize + kIndexUserCrc);
  message.HdrOffset = Le32(files.Jdx, i * kIndexSize + kIndexHdrOffset);
  if (message.HdrOffset == kNone || message.HdrOffset + kMsgSize > files.Jhr.size()) return false;
  const std::size_t at = message.HdrOffset;
  message.Number = Le32(files.Jhr, at + kMsgNumber);
  message.Attribute = Le32(files.Jhr, at + kMsgAttribute);
  message.MsgIdCrc = Le32(files.Jhr, at + kMsgMsgIdCrc);
  const std::size_t end = at + kMsgSize + Le32(files.Jhr, at + kMsgSubfieldLen);
  // The head must fit both the length the header states and the file itself. Data reaching past
  // the file ends the loop, and the subfields read so far are kept.
  for (std::size_t p = at + kMsgSize; p + 8 <= end && p + 8 <= files.Jhr.size();) {
    const std::uint16_t id = Le16(files.Jhr, p);
    const std::uint32_t length = Le32(files.Jhr, p + 4);
    if (p + 8 + length > files.Jhr.size()) break;
    message.Subfields.emplace_back(
        id, std::string(files.Jhr.begin() + static_cast<std::ptrdiff_t>(p + 8),
                        files.Jhr.begin() + static_cast<std::ptrdiff_t>(p + 8 + length)));
    p += 8 + length;
  }
  const std::size_t offset = Le32(files.Jhr, at + kMsgTextOffset);
  const std::size_t length = Le32(files.Jhr, at + kMsgTxtLen);
  // A text range beyond the file leaves Body empty while the call still returns true, so the
  // header fields can be examined.
  if (offset + length <= files.Jdt.size()) {
    message.Body.assign(files.Jdt.begin() + static_cast<std::ptrdiff_t>(offset),
                        files.Jdt.begin() + static_cast<std::ptrdiff_t>(offset + length));
  }
  return true;
}

std::string SubfieldData(const JamSubfields& subfields, std::uint16_t id, bool* found) {
  for (const auto& [sub_id, data] : subfields) {
    if (sub_id == id) {
      // The flag tells a subfield with empty data from one that is absent; callers that don't need
      // this pass null.
      if (found != nullptr) *found = true;
      return data;
    }
  }
  if (found != nullptr) *found = false;
  return "";
}

}  // namespace qv::test
