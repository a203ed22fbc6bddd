// qv_relay creates names as the configuration spells them, lower case for
// the names it adds itself, while everything it shows stays upper case.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/msg_fixture.h"

namespace qv::test {
namespace {

using Lines = std::vector<std::string>;

// The names in dir exactly as on disk, in byte order.
Lines Listing(const std::string& dir) {
  Lines names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct NamesCase {
  const char* name;
  std::vector<std::string> made;      // directories made before the run
  std::vector<std::string> messages;  // inbox message files written before the run
  const char* config;                 // NETMAIL and TO lines
  const char* log_name;
  const char* shown_inbox;            // as the "Scanning" line shows it
  const char* shown_destination;      // as the "+" line shows it
  std::vector<std::pair<std::string, Lines>> listings;  // directory -> names in it after the run
};

TEST_F(RelayTest, CreatedNamesTakeTheTypedSpellingAndShownTextsStayUpperCase) {
  const NamesCase cases[] = {
      {"lower case",
       {"netmail"},
       {"netmail/1.msg", "netmail/2.msg"},
       "netmail mnetmail\nto sysop, mout\n",
       "relay.log",
       "NETMAIL",
       "MOUT",
       {{"", {"netmail", "out", "relay.cfg", "relay.log"}},
        {"out", {"1.msg"}},
        {"netmail", {"2.msg", "lastread", "msgid"}}}},
      {"mixed case",
       {"Mail", "Mail/NetIn"},
       {"Mail/NetIn/1.msg", "Mail/NetIn/2.msg"},
       "NetMail MMail/NetIn\nTo Sysop, MMail/Out/SysOp\n",
       "Relay.Log",
       "MAIL/NETIN",
       "MMAIL/OUT/SYSOP",
       {{"", {"Mail", "Relay.Log", "relay.cfg"}},
        {"Mail", {"NetIn", "Out"}},
        {"Mail/Out", {"SysOp"}},
        {"Mail/Out/SysOp", {"1.msg"}},
        {"Mail/NetIn", {"2.msg", "lastread", "msgid"}}}},
      {"upper case on disk, never renamed",
       {"NETMAIL", "OUT"},
       {"NETMAIL/1.MSG", "NETMAIL/2.MSG", "OUT/1.MSG", "OUT/2.MSG"},
       "NETMAIL mnetmail\nTO SYSOP, mout\n",
       "RELAY.LOG",
       "NETMAIL",
       "MOUT",
       {{"", {"NETMAIL", "OUT", "RELAY.LOG", "relay.cfg"}},
        {"OUT", {"1.MSG", "2.MSG", "3.msg"}},  // numbered after the upper-case files
        {"NETMAIL", {"2.MSG", "lastread", "msgid"}}}},
  };
  for (const NamesCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const std::string& made : c.made) std::filesystem::create_directory(dir.Join(made));
    for (const std::string& file : c.messages) {
      const bool first = file.find("/1.") != std::string::npos;
      WriteBytes(dir.Join(file), MsgBytes(Netmail(first ? "SysOp" : "Point", "6a1b0001")));
    }
    const std::string config = std::string("move yes\nuselastread yes\nusernumber 1\npriority to\n") + c.config;
    const RelayRun run = RunRelayIn(dir.path(), config, c.log_name);

    EXPECT_EQ(run.ExitCode, 0);
    const std::string inbox = c.shown_inbox;
    EXPECT_EQ(run.Console, (Lines{"Scanning " + inbox, "2 message(s) scanned", "1 message(s) founded"}));
    EXPECT_EQ(run.Log, (Lines{"b Quorvant/LINUX 1.08b4 started",
                              "s QV 1.08b4 Scanning " + inbox,
                              "i QV 1.08b4 store lastread msgnumber = 0, then scan all messages",
                              "\xF9 QV 1.08b4 Found mail to `SYSOP`",
                              "+ QV 1.08b4 Copy message to destination messagebase - " +
                                  std::string(c.shown_destination),
                              "- QV 1.08b4 moving or kill message",
                              "* QV 1.08b4 2 message(s) scanned",
                              "f QV 1.08b4 1 message(s) founded",
                              "e QV 1.08b4 End work."}));
    for (const auto& [where, names] : c.listings) {
      EXPECT_EQ(Listing(where.empty() ? dir.path() : dir.Join(where)), names) << where;
    }
  }
}

}  // namespace
}  // namespace qv::test
