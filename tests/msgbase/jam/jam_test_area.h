#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/jam/jam_base.h"
#include "tests/support/jam_bytes.h"
#include "tests/support/temp_dir.h"

namespace qv::test {

// A netmail message from Sender to the name given, with its addresses and
// a MSGID, and the text given.
inline JamTestMessage AddressedMessage(const std::string& to, const std::string& body) {
  using namespace jam_bytes;
  JamTestMessage m;
  m.Subfields = Addressed("Sender", to, "About " + to, "2:5020/9", "2:5020/7");
  m.Subfields.emplace_back(kJamMsgId, "2:5020/9 0000000" + std::to_string(to.size()));
  m.Body = body;
  return m;
}

// Three such messages, to One, Two and Three.
inline std::vector<JamTestMessage> ThreeMessages() {
  return {AddressedMessage("One", "first\r"), AddressedMessage("Two", "second\r"),
          AddressedMessage("Three", "third\r")};
}

// A temporary folder with one JAM area base name in it, and helpers to
// drive a JamBase over it.
class JamAreaTest : public testing::Test {
 protected:
  // The base name of the area (no extension).
  std::string Base() const { return dir_.Join("netmail"); }
  JamFiles Files() const { return ReadJamFiles(Base()); }

  // Opens the area in area; false when the open failed.
  static bool Open(JamBase& area, const std::string& base) { return area.OpenArea(ShortString<>(base)); }

  // Starts a netmail message with the names, subject and text given, and
  // writes it.
  static bool Write(JamBase& area, std::string_view text, std::string_view from = "Sender",
                    std::string_view to = "Receiver", std::string_view subject = "Subject") {
    area.SetMailKind(kKindNetmail);
    if (!area.StartNewMsg()) return false;
    area.SetFrom(ShortString<>(from));
    area.SetTo(ShortString<>(to));
    area.SetSubject(ShortString<>(subject));
    SetText(area, text);
    return area.WriteMsg();
  }

  // Replaces the text of the open message.
  static void SetText(JamBase& area, std::string_view text) {
    area.TextSeek(0);
    for (std::size_t at = 0; at < text.size(); at += 1024) {
      const std::size_t n = std::min<std::size_t>(1024, text.size() - at);
      area.TextWrite(text.data() + at, static_cast<std::uint16_t>(n));
    }
    area.TextTruncate();
  }

  // The whole text of the open message.
  static std::string Text(JamBase& area) {
    std::string bytes(static_cast<std::size_t>(area.TextSize()), '\0');
    area.TextSeek(0);
    for (std::size_t at = 0; at < bytes.size(); at += 1024) {
      const std::size_t n = std::min<std::size_t>(1024, bytes.size() - at);
      area.TextRead(bytes.data() + at, static_cast<std::uint16_t>(n));
    }
    area.TextSeek(0);
    return bytes;
  }

  // Opens message number of an open area.
  static bool OpenNumber(JamBase& area, std::int32_t number) {
    area.SetMsgNum(number);
    return area.OpenMsg();
  }

  TempDir dir_;
};

}  // namespace qv::test
