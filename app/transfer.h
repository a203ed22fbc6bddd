#pragma once

#include "app/destination_areas.h"
#include "app/relay_settings.h"
#include "app/rules.h"
#include "log/log_file.h"
#include "msgbase/message_base.h"
#include "util/short_string.h"

namespace qv {

// Copies the message that `source` has open into the area `destination`
// (a typed area path), creating that area when it does not exist, with the
// names it creates spelled as `destination_spelling` (the path as typed in
// the configuration; empty: as `destination`). The copy
// keeps the source's MSGID, takes the addresses, names and subject from
// `header` (what the scan read of the open source message: its text is
// not walked again), both dates, the fifteen low attributes (Sent cleared when
// settings.ClearSentOnCopy) and the text byte for byte; then it logs the
// "+" line. The destination comes from, and stays open in, `destinations`;
// the new message is written and closed before the call returns, and with
// settings.MoveMessages it is on stable storage too (the destination's
// Sync), so the scan may kill the original after it. The
// source message is not changed. Every failure ends the program through
// log.Error, after every destination has been closed and the source area
// too.
void CopyMessage(MessageBase& source, const ScannedHeader& header, const ShortString<>& destination,
                 DestinationAreas& destinations, const RelaySettings& settings, LogFile& log,
                 const ShortString<>& destination_spelling = {});

}  // namespace qv
