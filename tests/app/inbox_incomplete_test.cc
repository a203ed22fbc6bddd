// The scan over an inbox where a message turns out, when it is opened, not
// to be readable whole: the area leaves it out, and the scan passes it by
// and keeps its resume state before it.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/inbox_scan.h"
#include "platform/console.h"
#include "tests/support/temp_dir.h"
#include "util/file_factories.h"

namespace qv {
namespace {

struct Shelf {
  std::set<std::int32_t> present = {1, 2, 3, 4, 5};
  std::int32_t unreadable = 3;  // opening it fails and leaves it out
  bool tells_incomplete = true;  // the area names it as its first incomplete number
  std::vector<std::int32_t> examined;
  std::int32_t lastread = 0;
};

class LeavingOutArea : public MessageBase {
 public:
  explicit LeavingOutArea(Shelf& shelf) : shelf_(shelf) { SetOpened(true); }

  void CloseArea() override { SetOpened(false); }
  bool MsgExists(std::int32_t number) override { return shelf_.present.count(number) != 0; }
  std::int32_t GetFirstIncompleteNum() override { return shelf_.tells_incomplete ? left_out_ : 0; }
  bool OpenMsg() override {
    const std::int32_t number = GetMsgNum();
    if (!MsgExists(number)) return false;
    if (number == shelf_.unreadable) {
      shelf_.present.erase(number);
      left_out_ = number;
      return false;
    }
    shelf_.examined.push_back(number);
    SetTextStream(NewMemoryFile(0));
    const std::string text = "\x01MSGID: 2:5030/1 0000000" + std::to_string(number) + "\r";
    TextWrite(text.data(), static_cast<std::uint16_t>(text.size()));
    return true;
  }
  bool CloseMsg() override {
    SetTextStream(nullptr);
    return true;
  }
  std::int32_t GetHighMsgNum() override { return 5; }
  ShortString<> GetFrom() override { return "Someone"; }
  ShortString<> GetTo() override { return "Nobody"; }
  ShortString<> GetSubject() override { return ""; }
  bool GetAttr(std::int32_t) override { return false; }
  std::int32_t GetLastRead(std::int32_t) override { return shelf_.lastread; }
  bool SetLastRead(std::int32_t, std::int32_t number) override {
    shelf_.lastread = number;
    return true;
  }

 private:
  Shelf& shelf_;
  std::int32_t left_out_ = 0;
};

// Whether or not the area names the number it left out, the scan itself
// never lets the resume state point past a message it passed by unread.
TEST(InboxIncompleteTest, LeftOutMessageIsPassedByAndTheResumeStateStaysBeforeIt) {
  InstallFileFactories();
  for (const bool tells : {true, false}) {
    SCOPED_TRACE(tells ? "area names it" : "area is silent");
    platform::CapturedConsole console;
    platform::SetConsoleSink(&console);
    test::TempDir dir;
    LogFile log("", false, false);
    RelaySettings settings;
    settings.UseLastRead = true;
    settings.UserNumber = 1;
    settings.Priority[0] = "TO";
    Shelf shelf;
    shelf.tells_incomplete = tells;
    std::unique_ptr<MessageBase> area = std::make_unique<LeavingOutArea>(shelf);

    const InboxScanResult result = ScanOpenInbox(area, "J" + dir.Join("netmail"), settings, log);
    platform::SetConsoleSink(nullptr);

    EXPECT_EQ(shelf.examined, (std::vector<std::int32_t>{1, 2, 4, 5}));
    EXPECT_EQ(result.FoundCount, 0);
    EXPECT_EQ(console.Text(), "4 message(s) scanned\n");
    EXPECT_EQ(shelf.lastread, 2);
    EXPECT_EQ(test::ReadText(dir.Join("netmail/msgid")), "00000002");
  }
}

}  // namespace
}  // namespace qv
