// Message files come from other programs and from the network: every prefix
// of a valid file and files with bytes corrupted at random must read without
// crashing or reading outside the file (the sanitizer build checks that),
// and what is known must hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "msgbase/msgdir/msg_dir_base.h"
#include "tests/msgbase/msgdir/msg_test_area.h"

namespace qv {
namespace {

// Every operation that reads the open message.
void ReadEverything(MessageBase& area) {
  (void)area.GetFrom();
  (void)area.GetTo();
  (void)area.GetSubject();
  FtnAddress orig;
  FtnAddress dest;
  area.GetOrigDestAddr(orig, dest);
  DateTimeRec when;
  area.GetDateWritten(when);
  area.GetDateArrived(when);
  for (std::int32_t mask = 1; mask <= 0x8000; mask <<= 1) (void)area.GetAttr(mask);
  ShortString<> line;
  (void)area.GetKludge(ShortString<>("\x01MSGID:"), line);
  (void)area.GetKludge(ShortString<>("\x01" "FLAGS"), line);
  (void)area.FindKludgeEnd();
  area.TextSeek(0);
  for (int lines = 0; !area.TextEof() && lines < 100000; ++lines) area.ReadTextLine(line);
  EXPECT_TRUE(area.TextEof());
}

class MsgUntrustedTest : public test::MsgAreaTest {
 protected:
  std::vector<std::uint8_t> ValidMessage() const {
    std::vector<std::uint8_t> bytes = test::MessageBytes(
        "Sender", "\x01INTL 2:5020/1 2:5030/7\r\x01" "FLAGS PVT K/S\r\x01MSGID: 2:5030/7 0badcafe\rHello\r\n",
        "Subject");
    const std::string date = "24 Dec 99  13:45:30";
    std::copy(date.begin(), date.end(), bytes.begin() + 144);
    bytes[186] = 0x81;  // private, kill/sent
    return bytes;
  }

  // Opens the area and, when its file can be one (a whole header), message 1
  // in it. A shorter file is no message: it holds its number as incomplete.
  void OpenMessageOne(std::size_t length) {
    ASSERT_TRUE(area_.OpenArea(dir_.path()));
    area_.SeekFrom(1);
    ASSERT_EQ(area_.SeekFound(), length >= 190);
    if (length < 190) {
      EXPECT_EQ(area_.GetFirstIncompleteNum(), 1);
      return;
    }
    ASSERT_TRUE(area_.OpenMsg());
    ReadEverything(area_);
    ASSERT_TRUE(area_.CloseMsg());
  }
};

TEST_F(MsgUntrustedTest, EveryPrefixOfAMessageReads) {
  const std::vector<std::uint8_t> whole = ValidMessage();
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    SCOPED_TRACE(length);
    Put("1.MSG", std::vector<std::uint8_t>(whole.begin(), whole.begin() + length));
    OpenMessageOne(length);
    if (length >= 190) {
      ASSERT_TRUE(area_.OpenMsg());
      EXPECT_EQ(area_.GetFrom(), "Sender");
      EXPECT_LE(area_.TextSize(), static_cast<std::int32_t>(length - 190));
    }
    area_.CloseArea();
  }
}

TEST_F(MsgUntrustedTest, CorruptedMessagesRead) {
  // QV_TEST_SEED repeats a failing run.
  const char* given = std::getenv("QV_TEST_SEED");
  const unsigned seed = given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                                         : std::random_device{}();
  std::printf("QV_TEST_SEED=%u\n", seed);
  std::mt19937 random(seed);
  const std::vector<std::uint8_t> whole = ValidMessage();
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    std::vector<std::uint8_t> bytes = whole;
    // Names and texts without any NUL, lines without ends, kludge bytes.
    const int changes = 1 + static_cast<int>(random() % 64);
    for (int i = 0; i < changes; ++i) {
      const std::uint8_t value = random() % 4 == 0 ? std::uint8_t{0x01} : static_cast<std::uint8_t>(random());
      bytes[random() % bytes.size()] = value;
    }
    if (random() % 4 == 0) bytes.resize(random() % (bytes.size() + 1));
    if (random() % 8 == 0) bytes.insert(bytes.end(), 20000, static_cast<std::uint8_t>(random()));
    Put("1.MSG", bytes);
    OpenMessageOne(bytes.size());
    area_.CloseArea();
  }
}

}  // namespace
}  // namespace qv
