/*
 * Runs ReadMsgDateText over a table of date texts and compares the fields it leaves in a
 * DateTimeRec with each row. The rows cover the accepted layouts, the choice of century, and text
 * that is empty, malformed or out of range.
 */
#include "msgbase/msgdir/msg_date_text.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Expected fields for one text. Two-digit years up to 70 fall in the 2000s and later ones in the
// 1900s, so 70 gives 2070 and 71 gives 1971; a missing year counts as 0 and gives 2000.
struct DateCase {
  const char* text;
  std::uint16_t day, month, year, hour, minute, second;
};

TEST(MsgDateTextTest, ReadsEveryFormAndTheTwoDigitYear) {
  const DateCase cases[] = {
      {"01 Jan 99  12:34:56", 1, 1, 1999, 12, 34, 56},
      {"01 Jan 99 12:34:56", 1, 1, 1999, 12, 34, 56},
      {"Fri  1 Jan 99 12:34", 1, 1, 1999, 12, 34, 0},
      {"01-01-99 12:34:56", 1, 1, 1999, 12, 34, 56},
      {"15 Mar 05  08:00:00", 15, 3, 2005, 8, 0, 0},
      {"31 dec 70  23:59:58", 31, 12, 2070, 23, 59, 58},
      {"01 Feb 71  00:00:00", 1, 2, 1971, 0, 0, 0},
      {"", 0, 0, 2000, 0, 0, 0},
      {"garbage", 0, 0, 2000, 0, 0, 0},
      {"01 Xyz 99  ab:34:56", 1, 0, 1999, 0, 34, 56},
      // Runs of dashes, colons and blanks separate alike; a word that is no
      // number, or a number past 16 bits, keeps only what TextToInt16 keeps.
      {"01--02 :99 -12:34:56", 1, 2, 1999, 12, 34, 56},
      {"01-x-99 12:34:65537", 1, 0, 1999, 12, 34, 1},
      {"01 Jan", 1, 1, 2000, 0, 0, 0},
      {"01 JANUARY 99  12:34:56", 1, 0, 1999, 0, 34, 34},
      {"01 J-n 99  12:34:56", 1, 0, 1999, 12, 34, 56},
      {"01 Jan 99  12:34:5x", 1, 1, 1999, 12, 34, 0},
      {"01 Jan 99 :12:34:56", 1, 1, 1999, 12, 34, 56},
      {"1  Jan 99  12:34:56", 1, 1, 1999, 12, 34, 56},
      {"99 Dec 69  99:99:99", 99, 12, 2069, 99, 99, 99},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.text);
    DateTimeRec when;
    // A leftover value, so the zero expected below proves that the field is written even for empty
    // text.
    when.Hundredths = 77;
    ReadMsgDateText(c.text, when);
    EXPECT_EQ(when.Day, c.day);
    EXPECT_EQ(when.Month, c.month);
    EXPECT_EQ(when.Year, c.year);
    EXPECT_EQ(when.Hour, c.hour);
    EXPECT_EQ(when.Minute, c.minute);
    EXPECT_EQ(when.Second, c.second);
    EXPECT_EQ(when.Hundredths, 0);
  }
}

}  // namespace
}  // namespace qv
