#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::test {

// JAM areas spelled out byte by byte, independently of the code under test,
// so tests can build areas "another program wrote" and check what the relay
// left on disk. Offsets are those of the published layout.
namespace jam_bytes {
// Fixed header (first 1024 bytes of .jhr).
inline constexpr std::size_t kFixedSize = 1024;
inline constexpr std::size_t kFixedDateCreated = 4;
inline constexpr std::size_t kFixedModCounter = 8;
inline constexpr std::size_t kFixedActiveMsgs = 12;
inline constexpr std::size_t kFixedPasswordCrc = 16;
inline constexpr std::size_t kFixedBaseMsgNum = 20;
// Message header, 76 bytes before its subfields.
inline constexpr std::size_t kMsgSize = 76;
inline constexpr std::size_t kMsgSubfieldLen = 8;
inline constexpr std::size_t kMsgMsgIdCrc = 16;
inline constexpr std::size_t kMsgReplyCrc = 20;
inline constexpr std::size_t kMsgDateWritten = 36;
inline constexpr std::size_t kMsgDateProcessed = 44;
inline constexpr std::size_t kMsgNumber = 48;
inline constexpr std::size_t kMsgAttribute = 52;
inline constexpr std::size_t kMsgTextOffset = 60;
inline constexpr std::size_t kMsgTxtLen = 64;
inline constexpr std::size_t kMsgPasswordCrc = 68;
// Index record.
inline constexpr std::size_t kIndexSize = 8;
inline constexpr std::size_t kIndexUserCrc = 0;
inline constexpr std::size_t kIndexHdrOffset = 4;
// Attribute bits.
inline constexpr std::uint32_t kAttrPrivate = 0x00000004;
inline constexpr std::uint32_t kAttrFileAttach = 0x00002000;
inline constexpr std::uint32_t kAttrNetmail = 0x02000000;
inline constexpr std::uint32_t kAttrDeleted = 0x80000000;
inline constexpr std::uint32_t kNone = 0xFFFFFFFF;
}  // namespace jam_bytes

// Subfield identifiers.
inline constexpr std::uint16_t kJamOAddress = 0;
inline constexpr std::uint16_t kJamDAddress = 1;
inline constexpr std::uint16_t kJamSender = 2;
inline constexpr std::uint16_t kJamReceiver = 3;
inline constexpr std::uint16_t kJamMsgId = 4;
inline constexpr std::uint16_t kJamReply = 5;
inline constexpr std::uint16_t kJamSubject = 6;
inline constexpr std::uint16_t kJamPid = 7;
inline constexpr std::uint16_t kJamTrace = 8;
inline constexpr std::uint16_t kJamEnclosedFile = 9;
inline constexpr std::uint16_t kJamFtsKludge = 2000;
inline constexpr std::uint16_t kJamSeenBy = 2001;
inline constexpr std::uint16_t kJamPath = 2002;

using JamSubfields = std::vector<std::pair<std::uint16_t, std::string>>;

// One message as another program stores it.
struct JamTestMessage {
  JamSubfields Subfields;
  std::string Body;  // stored in .jdt as given (lines end with CR)
  std::uint32_t Attribute = jam_bytes::kAttrNetmail | jam_bytes::kAttrPrivate;
  std::uint32_t DateWritten = 1700000000;
  bool Deleted = false;  // index record marked and header attribute set
  // When not kNone, written as TxtLen instead of the body's length.
  std::uint32_t TxtLenOverride = jam_bytes::kNone;
  // When not kNone, written as MsgIdCrc instead of a matching one.
  std::uint32_t MsgIdCrcOverride = jam_bytes::kNone;
};

// SENDERNAME, RECEIVERNAME, SUBJECT, OADDRESS and DADDRESS, in that order.
JamSubfields Addressed(std::string from, std::string to, std::string subject, std::string orig,
                       std::string dest);

// The four files of an area.
struct JamFiles {
  std::vector<std::uint8_t> Jhr;
  std::vector<std::uint8_t> Jdx;
  std::vector<std::uint8_t> Jdt;
  std::vector<std::uint8_t> Jlr;
};

// An area of the messages, numbered from base. ActiveMsgs counts the
// messages not deleted; PasswordCRC is password_crc.
JamFiles BuildJamArea(const std::vector<JamTestMessage>& messages, std::uint32_t base = 1,
                      std::uint32_t password_crc = jam_bytes::kNone);

// Writes base + ".jhr" etc. (extensions in the case given); no .jlr file
// when with_lastread is false.
void WriteJamFiles(const std::string& base, const JamFiles& files, std::string_view jhr = ".jhr",
                   std::string_view jdx = ".jdx", std::string_view jdt = ".jdt",
                   std::string_view jlr = ".jlr", bool with_lastread = true);
// Reads base + ".jhr" etc., each found ignoring letter case; a missing file
// reads as empty.
JamFiles ReadJamFiles(const std::string& base);

// The JAM name checksum, computed here on its own.
std::uint32_t JamCrc(std::string_view text);

// A message as read back from the bytes of an area: header fields, the
// subfields in order and the body.
struct JamStored {
  std::uint32_t HdrOffset = 0;
  std::uint32_t UserCrc = 0;
  std::uint32_t Number = 0;
  std::uint32_t Attribute = 0;
  std::uint32_t MsgIdCrc = 0;
  JamSubfields Subfields;
  std::string Body;
};
// Index record i of the files and the message it points at; false when the
// record is missing or marked deleted.
bool ReadStoredMessage(const JamFiles& files, std::size_t i, JamStored& message);
// Subfield data of the first subfield with id, or "" (found false).
std::string SubfieldData(const JamSubfields& subfields, std::uint16_t id, bool* found = nullptr);

}  // namespace qv::test
