#pragma once

#include "app/relay_settings.h"
#include "app/rules.h"
#include "log/log_file.h"
#include "msgbase/message_base.h"
#include "util/short_string.h"

namespace qv {

// Copies the message that `source` has open into the area `destination`
// (a typed area path), creating that area when it does not exist. The copy
// keeps the source's addresses and MSGID, takes names and subject from
// `header`, both dates, the fifteen low attributes (Sent cleared when
// settings.ClearSentOnCopy) and the text byte for byte; then it logs the
// "+" line. The destination is opened and closed again within the call.
// The source message is not changed. Every failure ends the program
// through log.Error, after the destination has been given up and the
// source area closed.
void CopyMessage(MessageBase& source, const ScannedHeader& header, const ShortString<>& destination,
                 const RelaySettings& settings, LogFile& log);

}  // namespace qv
