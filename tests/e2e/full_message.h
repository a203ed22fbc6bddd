#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/area_formats.h"

namespace qv::test {

// zone, net, node, point
using FullAddress = std::array<std::uint16_t, 4>;

// One netmail message with everything a copy has to keep, in terms that
// every format can hold: written into an area of any format the way another
// program stores it there, and read back from the bytes of any format the
// way other programs read it (the addresses from the header, or for *.MSG
// from its net and node, the INTL zones and the FMPT and TOPT points).
struct FullMessage {
  std::string From;
  std::string To;
  std::string Subject;
  FullAddress Orig{};
  FullAddress Dest{};
  std::set<std::int32_t> Attributes;  // masks of the message-base interface, 0x0001 to 0x4000
  // FLAGS names other than the nine *.MSG gives attributes with a mask
  // (PVT, CRA, ...): DIR, KFS, CFM, HUB and so on. In JAM those with a bit
  // are written as that bit; CFM's is also the audit request's.
  std::set<std::string> Flags;
  // The other kludge lines without their 0x01, in order: "MSGID: ...",
  // "REPLY: ...", "PID: ...", "TZUTC: 0300".
  std::vector<std::string> Kludges;
  std::string Body;  // the other lines, each ended by CR
  std::vector<std::string> SeenBy;  // data of the SEEN-BY lines
  std::vector<std::string> Path;    // of the PATH lines
  std::vector<std::string> Via;     // of the Via lines
  // Read only: "YYYY-MM-DD HH:MM:SS". Every writer stores 21 Dec 2026
  // 09:30:14 as written date; as date arrived the same, a minute later in JAM.
  std::string Written;
  std::string Arrived;
  // Read only, as stored: the attribute word (*.MSG, Squish or JAM), the
  // FLAGS line without its 0x01 (*.MSG, Squish, a JAM plain kludge) or the
  // data of a JAM FLAGS subfield, whether there was one, and the data of
  // the JAM enclosed-file subfields in order.
  std::uint32_t StoredAttributes = 0;
  std::string StoredFlags;
  bool HasStoredFlags = false;
  std::vector<std::string> EnclosedFiles;
};

// The attribute masks a format can hold: all fifteen in *.MSG and Squish,
// all but 0x1000 and 0x4000 in JAM.
std::set<std::int32_t> HeldAttributes(const AreaFormat& format);

// The JAM bit of a FLAGS name, 0 when it has none.
std::uint32_t JamBitOfFlagsName(const std::string& name);

// Writes the messages as an area of the format at path, numbered from 1.
void WriteFullArea(const AreaFormat& format, const std::string& path, const std::vector<FullMessage>& messages);
// The messages of the area at path, in number order; empty when there is
// no such area.
std::vector<FullMessage> ReadFullArea(const AreaFormat& format, const std::string& path);

// Expects copy to hold every field of original that the destination format
// can hold.
void ExpectFaithfulCopy(const FullMessage& original, const FullMessage& copy, const AreaFormat& to);

}  // namespace qv::test
