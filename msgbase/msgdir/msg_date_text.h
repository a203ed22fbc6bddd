#pragma once

#include <string_view>

#include "util/date_time.h"
#include "util/short_string.h"

namespace qv {

// Reads the date-written text of a *.MSG header. Every field starts at 0;
// three forms are understood, anything else leaves the fields 0:
//   "01 Jan 99  12:34:56" (also with one space before the time)
//   "Fri  1 Jan 99 12:34" (weekday first; no seconds)
//   "01-01-99 12:34:56"
// A word that is not a number reads as 0. The year is two digits: up to 70
// it is taken as 20xx, above as 19xx, so an empty text gives the year 2000.
void ReadMsgDateText(std::string_view text, DateTimeRec& when);

}  // namespace qv
