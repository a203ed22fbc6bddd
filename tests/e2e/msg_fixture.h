#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

namespace qv::test {

// *.MSG header bits the tests set (the attribute word at offset 186).
inline constexpr std::uint16_t kMsgPrivate = 0x0001;
inline constexpr std::uint16_t kMsgSent = 0x0008;
inline constexpr std::uint16_t kMsgLocal = 0x0100;
inline constexpr std::uint16_t kMsgHold = 0x0200;
inline constexpr std::uint16_t kMsgFileRequest = 0x0800;
inline constexpr std::uint16_t kMsgFileUpdateRequest = 0x8000;

// One *.MSG message: the header fields the relay reads and writes, and the
// text (kludge lines and body) as stored between header and final NUL.
// Written with a fixed date (the date text and both packed dates agree) and
// zeros in every other header field, which is exactly what a copy made by
// the relay holds, so a faithful copy is the same file byte for byte.
struct MsgMessage {
  std::string From = "Nobody";
  std::string To = "Nobody";
  std::string Subject = "Nothing";
  std::uint16_t OrigNet = 5030;
  std::uint16_t OrigNode = 9;
  std::uint16_t DestNet = 5030;
  std::uint16_t DestNode = 7;
  std::uint16_t Attr = kMsgPrivate;
  std::string Text;
};

// Net and node of origin and destination, all in zone 2.
struct Route {
  std::uint16_t OrigNet = 5030;
  std::uint16_t OrigNode = 9;
  std::uint16_t DestNet = 5030;
  std::uint16_t DestNode = 7;
};

// A netmail message to `to` along route: INTL and MSGID lines that agree
// with the header addresses, the MSGID ending in serial, then one body line.
MsgMessage Netmail(std::string to, std::string serial, Route route = {});

// 0x01, the line, CR.
std::string Kludge(std::string_view line);

std::vector<std::uint8_t> MsgBytes(const MsgMessage& message);

// base + "/" + relative with every component that exists in another letter
// case spelled as on disk: the relay creates what the upper-cased
// configuration names.
std::string PathIgnoringCase(const std::string& base, std::string_view relative);

// Every message file of a *.MSG directory (any letter case), by number.
// An empty map when the directory does not exist.
using MsgFiles = std::map<int, std::vector<std::uint8_t>>;
MsgFiles ReadMsgDir(const std::string& dir);
// Writes the messages as 1.msg, 2.msg, ... into dir, making it.
MsgFiles WriteMsgDir(const std::string& dir, const std::vector<MsgMessage>& messages);

// The "lastread" file as little-endian words, one per user number.
std::vector<std::uint16_t> ReadLastRead(const std::string& dir);
void WriteLastRead(const std::string& dir, const std::vector<std::uint16_t>& words);

// What one run of qv_relay left behind.
struct RelayRun {
  int ExitCode = -1;
  std::vector<std::string> Console;  // the lines after the banner and its empty line
  std::vector<std::string> Log;      // this run's lines as "mark tag text", time stamp removed
  std::vector<std::string> Stderr;   // standard error, apart from the console
};

// Writes relay.cfg into folder (config plus a LOG line for log_name) and
// runs the relay on it there; launcher, when given, is a command line the
// relay is started through ("setpriv ..." to run it as another user).
RelayRun RunRelayIn(const std::string& folder, std::string_view config,
                    std::string_view log_name = "relay.log", std::string_view launcher = {});

// A temporary folder to run qv_relay in. Configurations name everything
// relative to it, in lower case; on disk the test's own folders are lower
// case too, so every path is found by the case-insensitive resolution.
class RelayTest : public testing::Test {
 protected:
  std::string Path(std::string_view name) const { return dir_.Join(name); }
  // The name under the folder, found ignoring letter case.
  std::string Found(std::string_view name) const { return PathIgnoringCase(dir_.path(), name); }
  RelayRun Run(std::string_view config, std::string_view log_name = "relay.log") const {
    return RunRelayIn(dir_.path(), config, log_name);
  }

  TempDir dir_;
};

}  // namespace qv::test
