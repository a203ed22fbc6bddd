/*
 * Checks how a clock reading becomes a 32-bit serial value, and that the serial strings made from
 * the clock stay unique. The clock source is process-wide, so the test that replaces it must reset
 * it before it ends.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "msgbase/message_base.h"
#include "platform/clock.h"

namespace qv {
namespace {

bool IsLowerHex8(const ShortString<>& s) {
  if (s.size() != 8) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = s[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

TEST(MsgIdSerialTest, ValueOfAClockReading) {
  DateTimeRec when;
  when.Year = 2000;
  when.Month = 1;
  when.Day = 1;
  EXPECT_EQ(MsgIdSerialValue(when), 0x6a19c000u);
  // The same moment that StillClock returns, with the fields in another order. The low 7 bits hold
  // the hundredths: 0x2a is 42.
  when = DateTimeRec{13, 45, 30, 42, 17, 5, 2024};
  EXPECT_EQ(MsgIdSerialValue(when), 0xb4567d2au);
  when.Hundredths = 200;  // only the low 7 bits count
  EXPECT_EQ(MsgIdSerialValue(when) & 0x7Fu, 200u & 0x7Fu);
}

platform::LocalTime StillClock() { return {2024, 5, 17, 13, 45, 30, 42}; }
platform::LocalTime EarlierClock() { return {2024, 5, 17, 13, 45, 29, 0}; }

TEST(MsgIdSerialTest, NeverTwiceEvenWhenTheClockStandsStillOrGoesBack) {
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {  // the real clock, many calls per tick
    const ShortString<> s = NewMsgIdSerial();
    EXPECT_TRUE(IsLowerHex8(s)) << s.str();
    EXPECT_TRUE(seen.insert(s.str()).second) << s.str();
  }
  // A frozen clock gives every call the same reading, so only what the generator remembers can
  // keep the serials apart.
  platform::SetClockSource(StillClock);
  for (int i = 0; i < 500; ++i) EXPECT_TRUE(seen.insert(NewMsgIdSerial().str()).second);
  platform::SetClockSource(EarlierClock);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(seen.insert(NewMsgIdSerial().str()).second);
  platform::SetClockSource(nullptr);
  EXPECT_TRUE(seen.insert(NewMsgIdSerial().str()).second);
}

}  // namespace
}  // namespace qv
