#pragma once

#include <string>
#include <vector>

#include "tests/e2e/msg_fixture.h"

namespace qv::test {

// The area formats an end-to-end test can put an inbox in and read a
// destination from, by the letter that starts their configured path.
struct AreaFormat {
  char Letter;       // "M" for *.MSG, "S" for Squish, "J" for JAM
  const char* Name;  // for test traces
};
inline constexpr AreaFormat kMsgFormat{'M', "msg"};
inline constexpr AreaFormat kSquishFormat{'S', "squish"};
inline constexpr AreaFormat kJamFormat{'J', "jam"};
// Every format, for tests that run each pair of inbox and destination.
std::vector<AreaFormat> AllAreaFormats();

// One message as any format can hold it: a netmail along route with a MSGID
// (and, unless without_intl, an INTL line), and the body line
// "Hello, <to>!".
struct NetMessage {
  std::string From = "Nobody";
  std::string To;
  std::string Subject = "Nothing";
  std::string Serial;
  Route Path;
  bool WithoutIntl = false;
};
NetMessage Net(std::string to, std::string serial, std::string from = "Nobody");

// What a test reads back from an area, whatever its format.
struct AreaMessage {
  std::string From;
  std::string To;
  std::string Subject;
  std::string MsgId;  // the data of the MSGID line or subfield
  std::string Body;   // the lines that are not kludge lines, each ended by CR
  bool operator==(const AreaMessage&) const = default;
};
// What a faithful copy of message holds.
AreaMessage Expected(const NetMessage& message);

// Writes the messages as an inbox area of the format at path (a directory
// for *.MSG, a base name for Squish and JAM), numbered from 1.
void WriteArea(const AreaFormat& format, const std::string& path, const std::vector<NetMessage>& messages);
// The messages of the area at path, in number order, deleted ones left out;
// empty when there is no such area. The files of a base name are found
// ignoring letter case.
std::vector<AreaMessage> ReadArea(const AreaFormat& format, const std::string& path);

}  // namespace qv::test
