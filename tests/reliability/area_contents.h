#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/date_time.h"

namespace qv::test {

// One message as an area presents it through the message-area interface:
// what the relay reads and copies. Format-neutral, so an area of any format
// can be compared with what one uninterrupted run leaves in it.
struct StoredMessage {
  std::string From;
  std::string To;
  std::string Subject;
  std::uint32_t Attrs = 0;  // the fifteen masks 0x0001 to 0x4000 a copy carries
  DateTimeRec Written;
  DateTimeRec Arrived;
  std::string Text;  // kludge lines and body

  bool operator==(const StoredMessage& other) const;
};

// The MSGID line of a text, without its 0x01 and CR; empty when there is none.
std::string MsgIdOf(const std::string& text);

// Everything read from one area.
struct AreaContents {
  bool Exists = false;   // the area's files are there
  bool Opened = false;   // it opened
  bool ReadAll = false;  // every message its navigation reaches opened
  std::vector<StoredMessage> Messages;
};

// Opens the typed area (format letter, then path) without creating it and
// reads every message.
AreaContents ReadArea(const std::string& typed);

// Creates the typed area and stores the messages in order, as a program
// writing into the area would. False when any step fails.
[[nodiscard]] bool WriteArea(const std::string& typed, const std::vector<StoredMessage>& messages);

// Whether this build has the format of the letter (M, S, J).
bool FormatBuilt(char letter);

}  // namespace qv::test
