/*
 * Checks the inbox scan from two sides: the small file that remembers the last MSGID, and the loop
 * that opens, matches and kills messages. The file tests read and write in a temporary directory.
 * The loop tests hand ScanOpenInbox a RenumberingArea, whose messages live in a MemoryInbox, where
 * switches choose how a kill goes wrong; afterwards they compare the order of opening, the
 * survivors, the console text and the resume state. The last test runs ScanInboxes over real *.MSG
 * files to check the progress output.
 */
#include "app/inbox_scan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "tests/support/stderr_console.h"
#include "tests/support/temp_dir.h"
#include "util/file_factories.h"

namespace qv {
namespace {

using test::StderrConsole;

class InboxScanTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { InstallFileFactories(); }
  // Tests point the sink at a console on their own stack, so the pointer has to be dropped before
  // anything else prints.
  void TearDown() override { platform::SetConsoleSink(nullptr); }

  test::TempDir dir_;
  LogFile log_{"", false, false};
};

// The first character is cut off and "msgid" is added as a last path part, without doubling a
// slash that already ends the path.
TEST_F(InboxScanTest, MsgIdFileLivesUnderTheInboxPathWithoutItsTypeLetter) {
  EXPECT_EQ(MsgIdFileName("M/fido/netmail"), "/fido/netmail/msgid");
  EXPECT_EQ(MsgIdFileName("M/fido/netmail/"), "/fido/netmail/msgid");
  // A base name keeps the file in a directory of that name.
  EXPECT_EQ(MsgIdFileName("SC:\\MAIL\\NETMAIL"), "C:\\MAIL\\NETMAIL/msgid");
}

// On a first run there is nothing to read: the missing "base" directory is made, eight zeros are
// stored, and the same zeros are returned.
TEST_F(InboxScanTest, MissingMsgIdFileIsCreatedWithItsDirectory) {
  const std::string name = dir_.Join("base/msgid");

  EXPECT_EQ(ReadMsgIdFile(name, log_), "00000000");
  EXPECT_EQ(test::ReadText(name), "00000000");
}

// Whichever comes first ends the result, the eighth character or the line end. "0123456789" is cut
// to "01234567", while "abc" comes back short, without its CR and without padding.
TEST_F(InboxScanTest, MsgIdFileGivesTheFirstEightCharactersOfItsFirstLine) {
  const std::string name = dir_.Join("msgid");
  test::WriteText(name, "0123456789\r\nabcdefgh");
  EXPECT_EQ(ReadMsgIdFile(name, log_), "01234567");
  test::WriteText(name, "abc\r\n");
  EXPECT_EQ(ReadMsgIdFile(name, log_), "abc");
}

TEST_F(InboxScanTest, WritingKeepsEightCharactersWithoutLineEnd) {
  const std::string name = dir_.Join("msgid");
  // The old content is longer than the new, so a write that did not cut the file would leave its
  // tail behind.
  test::WriteText(name, "a much longer old content\n");
  WriteMsgIdFile(name, "0123456789", log_);
  EXPECT_EQ(test::ReadText(name), "01234567");

  const std::string in_new_dir = dir_.Join("new/base/msgid");
  // An empty id still makes both directories and the file, which stays empty rather than getting
  // the eight zeros of a first read.
  WriteMsgIdFile(in_new_dir, "", log_);
  EXPECT_TRUE(test::PathExists(in_new_dir));
  EXPECT_EQ(test::ReadText(in_new_dir), "");
}

TEST_F(InboxScanTest, MsgIdFileThatCannotBeMadeEndsTheRun) {
  // A plain file where the directory should be: path not found (3).
  test::WriteText(dir_.Join("plain"), "");
  const std::string name = dir_.Join("plain/msgid");
  const char* expected = "Error: Unable to open file with last msgid, rc=00000003";
  // EXPECT_EXIT runs the block in a child process and matches what the child wrote to stderr. That
  // is why the sink is switched inside the block, and why the parent's sink is not affected.
  EXPECT_EXIT(
      {
        StderrConsole to_stderr;
        platform::SetConsoleSink(&to_stderr);
        ReadMsgIdFile(name, log_);
      },
      testing::ExitedWithCode(255), expected);
  EXPECT_EXIT(
      {
        StderrConsole to_stderr;
        platform::SetConsoleSink(&to_stderr);
        WriteMsgIdFile(name, "00000001", log_);
      },
      testing::ExitedWithCode(255), expected);
}

// What a RenumberingArea holds; it outlives the area object, which the
// scan disposes of.
struct MemoryInbox {
  std::vector<std::string> to;        // recipients of the messages, numbered from 1
  std::vector<std::string> examined;  // recipients in the order the scan opened them
  // Resume position by user number; a user not yet in the map reads as 0.
  std::map<std::int32_t, std::int32_t> lastread;
  bool kill_keeps = false;  // KillMsg claims success and keeps the message
  bool kill_fails = false;  // KillMsg answers false and keeps the message
  int refusal = 0;          // what KillRefusal answers, with the reason "told so"
};

// An area in memory that renumbers the messages behind a killed one, as
// JAM areas do.
class RenumberingArea : public MessageBase {
 public:
  // The area counts as open from the start, because ScanOpenInbox is handed an area and does not
  // open one by path.
  explicit RenumberingArea(MemoryInbox& inbox) : inbox_(inbox) { SetOpened(true); }

  void CloseArea() override { SetOpened(false); }
  bool MsgExists(std::int32_t number) override { return number >= 1 && number <= GetHighMsgNum(); }
  bool OpenMsg() override {
    // This test has to come before Current(), whose at() throws for a number out of range.
    if (!MsgExists(GetMsgNum())) return false;
    inbox_.examined.push_back(Current());
    // The stream must be in place before TextWrite fills it; CloseMsg drops it again.
    SetTextStream(NewMemoryFile(0));
    const std::string text = "\x01MSGID: 2:5030/1 id-" + Current() + "\r";
    TextWrite(text.data(), static_cast<std::uint16_t>(text.size()));
    return true;
  }
  bool CloseMsg() override {
    SetTextStream(nullptr);
    return true;
  }
  std::int32_t GetHighMsgNum() override { return static_cast<std::int32_t>(inbox_.to.size()); }
  ShortString<> GetFrom() override { return "Someone"; }
  ShortString<> GetTo() override { return Current(); }
  ShortString<> GetSubject() override { return ""; }
  bool GetAttr(std::int32_t) override { return false; }
  // An answer of 0 lets the kill go ahead, and then the reason is left untouched.
  int KillRefusal(std::string& reason) override {
    if (inbox_.refusal != 0) reason = "told so";
    return inbox_.refusal;
  }
  bool KillMsg() override {
    if (!MsgExists(GetMsgNum()) || inbox_.kill_fails) return false;
    // Numbers start at 1 and the vector at 0. Erasing message 1 of "KILL 1", "KILL 2", "KEEP 3"
    // makes "KILL 2" the new message 1, so a scan that simply stepped on to number 2 would miss
    // it.
    if (!inbox_.kill_keeps) inbox_.to.erase(inbox_.to.begin() + (GetMsgNum() - 1));
    return true;
  }
  std::int32_t GetLastRead(std::int32_t user) override { return inbox_.lastread[user]; }
  bool SetLastRead(std::int32_t user, std::int32_t number) override {
    inbox_.lastread[user] = number;
    return true;
  }

 private:
  std::string Current() { return inbox_.to.at(static_cast<std::size_t>(GetMsgNum() - 1)); }

  MemoryInbox& inbox_;
};

// Messages to "KILL ..." are killed; user 1 keeps its place.
RelaySettings KillRules() {
  RelaySettings settings;
  settings.UseLastRead = true;
  settings.UserNumber = 1;
  // Only kinds named in Priority are tried, so without this entry the rule below would select
  // nothing.
  settings.Priority[0] = "TO";
  settings.ToRules.push_back(NameRule{"KILL*", "KILL"});
  return settings;
}

// Four of six messages go, and each kill moves the rest down: after "KILL 1" and "KILL 2", "KEEP
// 3" is message 1; after "KILL 4", "KEEP 5" is message 2. The order of opening must still equal
// the original list, with nothing skipped or opened twice.
TEST_F(InboxScanTest, EveryMessageIsExaminedOnceWhenKillsRenumber) {
  platform::CapturedConsole console;
  platform::SetConsoleSink(&console);
  const std::vector<std::string> all = {"KILL 1", "KILL 2", "KEEP 3", "KILL 4", "KEEP 5", "KILL 6"};
  MemoryInbox inbox;
  inbox.to = all;
  std::unique_ptr<MessageBase> area = std::make_unique<RenumberingArea>(inbox);
  // A base name: the last-MSGID file goes into a new directory of that name.
  const std::string path = "J" + dir_.Join("netmail");

  const InboxScanResult result = ScanOpenInbox(area, path, KillRules(), log_);

  EXPECT_EQ(area, nullptr);
  EXPECT_EQ(inbox.examined, all);
  EXPECT_EQ(inbox.to, (std::vector<std::string>{"KEEP 3", "KEEP 5"}));
  EXPECT_EQ(result.FoundCount, 4);
  EXPECT_EQ(console.Text(), "6 message(s) scanned\n");
  // KEEP 5, now message 2, is the last message that stayed.
  EXPECT_EQ(inbox.lastread[1], 2);
  // The id "id-KEEP 5" has nine characters and its last eight are stored. WriteMsgIdFile itself
  // keeps the first eight, so the scan has to shorten the id before the call.
  EXPECT_EQ(test::ReadText(dir_.Join("netmail/msgid")), "d-KEEP 5");
}

// Here a kill reports success but nothing moves down. A scan that expected a new message under the
// same number would open "KILL 1" again without end; both claimed kills still count as found.
TEST_F(InboxScanTest, KillThatKeepsTheMessageDoesNotStopTheScan) {
  platform::CapturedConsole console;
  platform::SetConsoleSink(&console);
  const std::vector<std::string> all = {"KILL 1", "KEEP 2", "KILL 3"};
  MemoryInbox inbox;
  inbox.to = all;
  inbox.kill_keeps = true;
  std::unique_ptr<MessageBase> area = std::make_unique<RenumberingArea>(inbox);

  const InboxScanResult result = ScanOpenInbox(area, "J" + dir_.Join("netmail"), KillRules(), log_);

  EXPECT_EQ(inbox.examined, all);
  EXPECT_EQ(result.FoundCount, 2);
}

// The kill is attempted and fails, so "KILL 3" is not opened. The resume state moves to message 2
// all the same, unlike after a refusal given beforehand.
TEST_F(InboxScanTest, FailedKillStopsTheScanAndTheResumeStatePassesTheMessage) {
  platform::CapturedConsole console;
  platform::SetConsoleSink(&console);
  MemoryInbox inbox;
  inbox.to = {"KEEP 1", "KILL 2", "KILL 3"};
  inbox.kill_fails = true;
  std::unique_ptr<MessageBase> area = std::make_unique<RenumberingArea>(inbox);
  const std::string path = "J" + dir_.Join("netmail");

  const InboxScanResult result = ScanOpenInbox(area, path, KillRules(), log_);

  EXPECT_EQ(result.ErrorNumber, 5);
  EXPECT_EQ(inbox.examined, (std::vector<std::string>{"KEEP 1", "KILL 2"}));
  EXPECT_EQ(console.Text(), "Error: unable to kill message 2 in messagebase - " + path +
                                ": the area refused it, status 0x0000\n2 message(s) scanned\n");
  // The message that stayed is the one the next run resumes after.
  EXPECT_EQ(inbox.lastread[1], 2);
  EXPECT_EQ(test::ReadText(dir_.Join("netmail/msgid")), "d-KILL 2");
}

// KillRefusal answers before anything is done to the message, so it is not counted as found, and
// its number 150 becomes the result's error. The resume state must not move even past "KEEP 1",
// which was examined without trouble.
TEST_F(InboxScanTest, KillRefusedBeforehandStopsTheScanAndKeepsTheResumeState) {
  platform::CapturedConsole console;
  platform::SetConsoleSink(&console);
  MemoryInbox inbox;
  inbox.to = {"KEEP 1", "KILL 2", "KILL 3"};
  inbox.refusal = 150;
  inbox.lastread[1] = 0;
  std::unique_ptr<MessageBase> area = std::make_unique<RenumberingArea>(inbox);
  const std::string path = "J" + dir_.Join("netmail");

  const InboxScanResult result = ScanOpenInbox(area, path, KillRules(), log_);

  EXPECT_EQ(result.ErrorNumber, 150);
  EXPECT_EQ(result.FoundCount, 0);
  EXPECT_EQ(inbox.to, (std::vector<std::string>{"KEEP 1", "KILL 2", "KILL 3"}));
  EXPECT_EQ(inbox.examined, (std::vector<std::string>{"KEEP 1", "KILL 2"}));
  EXPECT_EQ(console.Text(), "Error: unable to kill in messagebase - " + path + ": told so\n2 message(s) scanned\n");
  EXPECT_EQ(inbox.lastread[1], 0);
  // ReadMsgIdFile would create a missing file, so its absence shows that the id was neither
  // written nor read.
  EXPECT_FALSE(test::PathExists(dir_.Join("netmail/msgid")));
}

TEST_F(InboxScanTest, ProgressCountIsRewrittenInPlaceOnATerminal) {
  // Two *.MSG messages with empty headers: no rule selects them.
  const std::string netmail = dir_.Join("netmail");
  std::filesystem::create_directory(netmail);
  // 190 zero bytes of header and one zero that ends an empty text.
  std::vector<std::uint8_t> empty_message(191, 0);
  test::WriteBytes(netmail + "/1.msg", empty_message);
  test::WriteBytes(netmail + "/2.msg", empty_message);
  RelayContext context;
  context.Settings.NetmailInboxes.push_back(ShortString<>("M" + netmail));
  context.Settings.Priority[0] = "TO";
  context.Log = std::make_unique<LogFile>("", false, false);
  platform::CapturedConsole terminal(true);
  platform::SetConsoleSink(&terminal);

  ScanInboxes(context);

  // "1 message(s) scanned" is 20 characters long, so 20 backspaces return the cursor to its start
  // and the next count overwrites it. The last count is followed by backspaces and a line end,
  // which leaves it on the screen.
  const std::string back(20, '\b');
  EXPECT_EQ(terminal.Text(), "Scanning " + netmail + "\n1 message(s) scanned" + back +
                                 "2 message(s) scanned" + back + "\n0 message(s) founded\n");
}

}  // namespace
}  // namespace qv
