#pragma once

#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "msgbase/message_base.h"
#include "tests/interop/ftn_packet.h"
#include "tests/interop/ftn_programs.h"

namespace qv::test {

// One netmail message as every reader can show it, so that what each
// program reads back compares field by field with what the packet said.
struct MailView {
  std::string From;
  std::string To;
  std::string Subject;
  std::string Date;  // "2027-01-01 03:04:05"
  std::string Orig;  // "2:5020/1.5"; ".0" is left out
  std::string Dest;
  std::uint16_t Attributes = 0;      // the packed-message bits
  std::set<std::string> Flags;       // FLAGS names ("DIR", "KFS") and JAM bits of their own
  std::vector<std::string> Kludges;  // other kludge lines without 0x01, sorted
  std::vector<std::string> Body;     // lines without their CR
};
std::ostream& operator<<(std::ostream& out, const MailView& view);

// A packed message: addresses from the header words and the INTL, FMPT
// and TOPT lines. With exported, the lines a tosser adds when it sends an
// echo area out (AREA:, RESCANNED, SEEN-BY:, PATH:) are left out.
MailView ViewOfPacked(const PackedMessage& message, bool exported = false);
// An article of the news server: names and addresses from X-JAM-From and
// X-JAM-To, kludges from the X-JAM- headers, attributes from their names.
MailView ViewOfArticle(const Article& article);
// The open message of an area, read through the message-area interface.
MailView ViewOfOpenMessage(MessageBase& area);
// The messages of the area at typed path ("S..." and so on), in number
// order; empty when it does not open.
std::vector<MailView> ViewsOfArea(const std::string& typed_path);

}  // namespace qv::test
