#pragma once

#include <cstdint>
#include <memory>

#include "app/relay_context.h"
#include "app/relay_settings.h"
#include "app/scan_observer.h"
#include "log/log_file.h"
#include "msgbase/message_base.h"
#include "util/short_string.h"

namespace qv {

// What the per-inbox report needs from one scan.
struct InboxScanResult {
  bool NothingToScan = false;   // the inbox had nothing new; nothing was written back
  std::int32_t FoundCount = 0;  // messages a rule selected, KILL included
  // 0, or the run-time error number of the error that ended the scan early
  // (a message that could not be killed); the run goes on with the next inbox.
  int ErrorNumber = 0;
};

// The last-MSGID file of an inbox: the path after the type letter, a
// separator unless it ends in one, then "msgid".
ShortString<> MsgIdFileName(const ShortString<>& inbox_path);

// Scans the inbox named by the typed path: decides where to start (with
// settings.UseLastRead, from its lastread pointer and last-MSGID file),
// hands every message from there on to the rules once, copies and kills
// what they select, logs the "*" count and writes the resume state back.
// The progress count goes to the console line begun by the caller; the
// line is ended before returning. A message to be killed that cannot be
// ends the scan with an error line (before its copy when the refusal is
// known beforehand; else the resume state passes it, copied) and its
// ErrorNumber; every other failure ends the program, leaving the resume
// state as it was. spelling is inbox_path as the
// configuration typed it: names created for the inbox (the last-MSGID file
// and its directory among them) take it; empty means inbox_path.
InboxScanResult ScanInbox(const ShortString<>& inbox_path, const RelaySettings& settings,
                          LogFile& log, const ShortString<>& spelling = {});

// The same on an inbox area already open; `inbox` is closed and released
// on return. inbox_path is the typed path it was opened by, for error
// texts; spelling (or inbox_path when empty) names the last-MSGID file.
InboxScanResult ScanOpenInbox(std::unique_ptr<MessageBase>& inbox, const ShortString<>& inbox_path,
                              const RelaySettings& settings, LogFile& log,
                              const ShortString<>& spelling = {});

// ScanOpenInbox planned only: every message decided as a real scan decides
// it, each decision told to observer, nothing copied, killed or written.
// `inbox` is an area opened for inspection (AreaUse::kInspect); it is closed
// and released on return. log gets what the run would log: give a disabled
// one. A failure that would end a real run ends this one the same way.
InboxScanResult PlanOpenInbox(std::unique_ptr<MessageBase>& inbox, const ShortString<>& inbox_path,
                              const RelaySettings& settings, LogFile& log, ScanObserver& observer,
                              const ShortString<>& spelling = {});

// Every configured inbox in configuration order, each between its
// "Scanning " line and its "Nothing to scan !" or found-count line. The
// first inbox error's number is kept in context.ExitCode.
void ScanInboxes(RelayContext& context);

// The first eight characters of the file's first line. A missing file is
// first created holding "00000000" (with its directory, when that is
// missing too). A file that cannot be created or opened ends the program
// through log.Error; a read or close failure after that is a run-time error.
ShortString<8> ReadMsgIdFile(const ShortString<>& file_name, LogFile& log);

// Replaces the file by the first eight characters of text, no line end,
// making its directory when it is missing. Failures end the program as for
// ReadMsgIdFile.
void WriteMsgIdFile(const ShortString<>& file_name, const ShortString<>& text, LogFile& log);

}  // namespace qv
