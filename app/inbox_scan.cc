#include "app/inbox_scan.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "app/destination_areas.h"
#include "app/identity.h"
#include "app/rules.h"
#include "app/transfer.h"
#include "msgbase/area_open.h"
#include "platform/console.h"
#include "platform/os_error.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/text_file.h"
#include "util/crc32.h"
#include "util/ftn_address.h"
#include "util/paths.h"
#include "util/strings.h"

namespace qv {

namespace {

// The name the MSGID line is looked up by.
constexpr const char* kMsgIdKludge = "\x01MSGID:";
// The longest MSGID line that is looked at whole.
constexpr std::uint16_t kKludgeLineRoom = 255;
// How many characters of the MSGID line the resume state keeps: the serial.
constexpr std::size_t kMsgIdTailLength = 8;
// The run-time error number of a refusal: a msgid entry that is no file, a
// kill that the area refused without an error of the operating system.
constexpr int kAccessDenied = 5;
// The run-time error number of a lastread pointer that was not stored.
constexpr int kDiskWriteError = 101;
// What a new last-MSGID file holds.
constexpr const char* kNoMsgId = "00000000";

// The typed path without its type letter.
ShortString<> BarePath(const ShortString<>& typed_path) {
  return ShortString<>(typed_path.view().substr(std::min<std::size_t>(1, typed_path.size())));
}

// CRC-32 (start 0xFFFFFFFF, inverted at the end) over From, To and Subject,
// each followed by a 0 byte, and then every byte of the text.
std::uint32_t MessageCrc(MessageBase& area) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const ShortString<>& field : {area.GetFrom(), area.GetTo(), area.GetSubject()}) {
    for (const char ch : field.view()) crc = Crc32Update(static_cast<std::uint8_t>(ch), crc);
    crc = Crc32Update(0, crc);
  }
  if (FileObject* text = area.GetTextStream()) {
    const std::int32_t size = std::max(0, text->GetSize());
    std::array<std::uint8_t, 1024> chunk{};
    text->Seek(0);
    for (std::int32_t done = 0; done < size;) {
      const auto n = static_cast<std::uint16_t>(std::min<std::int32_t>(size - done, chunk.size()));
      text->Read(chunk.data(), n);
      for (std::uint16_t i = 0; i < n; ++i) crc = Crc32Update(chunk[i], crc);
      done += n;
    }
    text->Seek(0);
  }
  return ~crc;
}

// What the resume state remembers the open message by: the serial at the
// end of its MSGID line or, for a message without one, eight hexadecimal
// digits of its CRC. The last line of a message is no identity: a tearline
// is the same in many messages, and a line with an LF never reads back.
ShortString<8> MessageIdentity(MessageBase& area) {
  char line[kKludgeLineRoom + 1];
  if (area.FindKludgeZ(kMsgIdKludge, line, kKludgeLineRoom)) {
    const std::string_view found(line);
    return ShortString<8>(found.substr(found.size() - std::min(found.size(), kMsgIdTailLength)));
  }
  return ShortString<8>(HexLong(MessageCrc(area)));
}

// Inboxes named by a base name (Squish, JAM) keep their last-MSGID file in
// a directory of that name, which their own files do not need.
void MakeDirectoryOf(const ShortString<>& file_name) {
  const ShortString<> dir = ExtractDir(file_name);
  if (!FileExists(dir)) MakePath(dir);
}

// Ends the program through the log's Error; standard error also gets the
// file and the operating system's reason.
void FailMsgIdFile(LogFile& log, int error, const ShortString<>& file_name) {
  const ShortString<> text = "Unable to open file with last msgid, rc=" + HexLong(static_cast<std::uint32_t>(error));
  std::string detail = "Unable to open file with last msgid " + std::string(file_name.view()) + ", rc=" +
                       std::string(HexLong(static_cast<std::uint32_t>(error)).view());
  if (const int reason = platform::LastOsError(); reason != 0) detail += ": " + platform::OsErrorText(reason);
  log.Error(kProgramTag, text, detail);
}

// One message of the inbox as the resume state describes it.
struct ResumePoint {
  std::int32_t Number = 0;
  ShortString<8> MsgIdTail;
};

// One scan of one open inbox.
class InboxScanner {
 public:
  InboxScanner(std::unique_ptr<MessageBase>& inbox, const ShortString<>& inbox_path,
               const ShortString<>& spelling, const RelaySettings& settings, LogFile& log,
               ScanObserver* plan = nullptr)
      : plan_(plan),
        inbox_(inbox),
        area_(*inbox),
        inbox_path_(inbox_path),
        spelling_(spelling.empty() ? inbox_path : spelling),
        settings_(settings),
        log_(log) {}

  InboxScanResult Run() {
    msgid_file_ = MsgIdFileName(spelling_);
    area_.SetMailKindFlag(kMailEchomail | kMailLocal, false);
    area_.SetMailKindFlag(kMailNetmail, true);
    if (settings_.UseLastRead) DecideStart();

    InboxScanResult result;
    if (area_.GetHighMsgNum() < start_number_ && !found_next_ && !scan_all_) {
      result.NothingToScan = true;
      if (plan_ != nullptr) plan_->Start(start_number_, true);
      Finish();
      return result;
    }
    ScanMessages();
    destinations_.CloseAll();  // every copy is complete before the resume state says so
    log_.Log('*', kProgramTag, IntToText(scanned_count_) + " message(s) scanned");
    // A scan stopped by an error keeps the resume state it found unless a
    // message that stays was copied (or its kill failed): then the state
    // must pass it, or the next run copies it again. (An inbox that refused
    // its kills may well refuse the state too.)
    if ((settings_.UseLastRead || settings_.MoveMessages) && (error_number_ == 0 || state_needed_)) {
      WriteResumeState();
    }
    Finish();
    result.FoundCount = found_count_;
    result.ErrorNumber = error_number_;
    return result;
  }

 private:
  void Note(const char* text) {
    if (plan_ != nullptr) plan_->Resume(text);
    log_.Log('i', kProgramTag, text);
  }

  // Resume after the remembered message when it is still the one at the
  // lastread number; otherwise scan from the first message.
  void DecideStart() {
    const std::int32_t user = settings_.UserNumber;
    start_number_ = area_.GetLastRead(user);
    if (start_number_ == 0) StoreLastRead(0);
    if (start_number_ == 0 || start_number_ == -1) {
      scan_all_ = true;
      Note("store lastread msgnumber = 0, then scan all messages");
      return;
    }
    // Numbers below 1 name no message; seeking from 1 finds the same one
    // without stepping up through every negative number.
    area_.SeekFrom(std::max<std::int32_t>(start_number_, 1));
    if (!area_.OpenMsg()) {
      start_number_ = 1;
      Note("OpenMessage(LastRead) failed => scanning from 1st msg");
      return;
    }
    const ResumePoint remembered{area_.GetMsgNum(), MessageIdentity(area_)};
    area_.CloseMsg();
    if (!(remembered.MsgIdTail == RememberedMsgId())) {
      scan_all_ = true;
      Note("store MSGiD <> new MSGiD => scan all messages");
      return;
    }
    resumed_from_ = remembered;
    area_.SeekNext();
    // After the lastread number, not after the message found from it: when
    // that number is gone, the message found in its place has not been seen.
    if (start_number_ < std::numeric_limits<std::int32_t>::max()) ++start_number_;
    if (area_.SeekFound()) {
      found_next_ = true;
      Note("store MSGiD = new MSGiD, but found next msg, then Lastread+1");
    }
  }

  void ScanMessages() {
    if (start_number_ <= 0 || scan_all_) start_number_ = 1;
    area_.SeekFrom(start_number_);
    if (plan_ != nullptr) plan_->Start(start_number_, false);
    while (area_.SeekFound()) {
      const std::int32_t number = area_.GetMsgNum();
      const bool killed = HandleMessage();
      if (plan_ == nullptr) {
        progress_.Assign(IntToText(scanned_count_).view());
        progress_ += " message(s) scanned";
        platform::TheConsole().Progress(progress_.view());
      }
      if (error_number_ != 0) break;
      GoOnAfter(number, killed);
    }
  }

  // Opens, matches, copies and kills the current message. True when it was
  // killed. A number whose file turned out to be no message, and that the
  // area therefore left out, is passed by. A message whose bytes are
  // damaged is passed over with a warning: it would stop every run here,
  // and no later run reads it better, so the resume state may pass it.
  bool HandleMessage() {
    if (!area_.OpenMsg()) {
      if (!area_.MsgExists(area_.GetMsgNum())) {
        if (passed_by_ == 0) passed_by_ = area_.GetMsgNum();
        return false;
      }
      if (!area_.GetDamage().empty()) {
        log_.Warning(kProgramTag, "damaged message " + IntToText(area_.GetMsgNum()) + " of " + inbox_path_ +
                                      " passed over: " + area_.GetDamage());
        return false;
      }
      destinations_.CloseAll();
      CloseMessageArea(inbox_);
      log_.Error(kProgramTag, "unable to process messagebase - " + inbox_path_,
                 "unable to process messagebase - " + std::string(spelling_.view()));
    }
    // The fields are filled in the room the last message left: every one of
    // them is set again.
    ScannedHeader& header = header_;
    header.From.Assign(area_.GetFrom().view());
    header.To.Assign(area_.GetTo().view());
    header.Subject.Assign(area_.GetSubject().view());
    header.Orig = FtnAddress{};
    header.Dest = FtnAddress{};
    area_.GetOrigDestAddr(header.Orig, header.Dest);  // one walk over the text for both
    ++scanned_count_;

    MatchResult match;
    const bool left_alone =
        settings_.DontTouchLocalUnsent && !area_.GetAttr(kAttrSent) && area_.GetAttr(kAttrLocal);
    if (!left_alone) MatchRules(header, settings_, log_, match);
    const ResumePoint here{area_.GetMsgNum(), MessageIdentity(area_)};
    const bool to_kill = match.Matched && (settings_.MoveMessages || match.KillOnly);
    // A move whose kill would be refused is not begun: every later run
    // would copy the message again.
    std::string refusal;
    if (const int error = to_kill ? area_.KillRefusal(refusal) : 0; error != 0) {
      area_.CloseMsg();
      StopInbox(error, "unable to kill in messagebase - ", refusal);
      return false;
    }
    if (match.Matched) {
      if (!match.KillOnly && plan_ == nullptr) {
        CopyMessage(area_, header, match.CurrentDestination, destinations_, settings_, log_,
                    match.DestinationSpelling);
        if (!to_kill) state_needed_ = true;
      }
      ++found_count_;
    }
    area_.CloseMsg();

    high_before_kill_ = area_.GetHighMsgNum();
    platform::ClearLastOsError();
    const bool killed = to_kill && (plan_ != nullptr || area_.KillMsg());
    if (plan_ != nullptr) plan_->Message(here.Number, header, match, left_alone, killed);
    if (to_kill && !killed) {
      // Its copy is stored: the resume state passes it, so that no later
      // run copies it again, and the scan stops.
      if (BeforeIncomplete(here.Number)) kept_ = here;
      state_needed_ = true;
      StopOnFailedKill(here.Number);
      return false;
    }
    if (killed) {
      log_.Log('-', kProgramTag, "moving or kill message");
      // The message checked on resuming, scanned again after a gap: it is no
      // longer one to resume from.
      if (resumed_from_ && resumed_from_->Number == here.Number) resumed_from_.reset();
    } else if (BeforeIncomplete(here.Number)) {
      kept_ = here;
    }
    return killed;
  }

  // An area that renumbers on a kill (JAM) moves the next message onto the
  // killed number and lowers its highest number; that message has not been
  // examined yet. Elsewhere the killed number is free and the scan goes on.
  void GoOnAfter(std::int32_t number, bool killed) {
    if (killed && area_.GetHighMsgNum() < high_before_kill_ && area_.MsgExists(number)) {
      area_.SeekFrom(number);
    } else {
      area_.SeekNext();
    }
  }

  // The lastread pointer and the last-MSGID file always describe one
  // message that is in the inbox: the last scanned one that stayed, else
  // the remembered one this scan resumed after, else none (0 and an empty
  // text, so the next run scans from the first message).
  void WriteResumeState() {
    ResumePoint point;
    if (kept_ && BeforeIncomplete(kept_->Number)) {
      point = *kept_;
    } else if (resumed_from_ && BeforeIncomplete(resumed_from_->Number)) {
      point = *resumed_from_;
    }
    if (plan_ != nullptr) {
      plan_->ResumeState(point.Number, point.MsgIdTail);
      return;
    }
    WriteMsgIdFile(msgid_file_, point.MsgIdTail, log_);
    StoreLastRead(point.Number);
  }

  // A lastread pointer that was not stored would let the next run resume
  // from a wrong place unnoticed: the run ends with the write error, as a
  // failed last-MSGID file does, after closing the inbox so that its files
  // are left consistent.
  void StoreLastRead(std::int32_t number) {
    if (plan_ != nullptr || area_.SetLastRead(settings_.UserNumber, number)) return;
    destinations_.CloseAll();
    CloseMessageArea(inbox_);
    QV_RUN_ERROR(kDiskWriteError);
  }

  // Whether the resume state may point at number: never past an entry that
  // is not a message yet, nor past one this scan could not read, so that a
  // later run scans it again.
  bool BeforeIncomplete(std::int32_t number) {
    const std::int32_t incomplete = area_.GetFirstIncompleteNum();
    return (incomplete == 0 || number < incomplete) && (passed_by_ == 0 || number < passed_by_);
  }

  // Reports the error that ends the scan of this inbox at the current
  // message: what failed, the inbox and the reason. The run goes on with
  // the next inbox and ends with error_number.
  void StopInbox(int error_number, const std::string& what, const std::string& reason) {
    error_number_ = error_number;
    log_.ReportError(kProgramTag, ShortString<>(what + std::string(inbox_path_.view()) + ": " + reason),
                     what + std::string(spelling_.view()) + ": " + reason);
  }

  // The kill of message number failed: the operating system's reason, or
  // the area's status (0x3007, say) when the area itself refused.
  void StopOnFailedKill(std::int32_t number) {
    const std::string what = "unable to kill message " + std::string(IntToText(number).view()) + " in messagebase - ";
    if (const int os_error = platform::LastOsError(); os_error != 0) {
      StopInbox(platform::RunErrorNumber(os_error, platform::IoOperation::kName), what, platform::OsErrorText(os_error));
      return;
    }
    char status[16];
    std::snprintf(status, sizeof status, "0x%04X", static_cast<unsigned>(area_.GetStatus()));
    StopInbox(kAccessDenied, what, std::string("the area refused it, status ") + status);
  }

  void Finish() {
    CloseMessageArea(inbox_);
    if (plan_ == nullptr) platform::TheConsole().EndLine();
  }

  // What the last-MSGID file holds. A plan does not create a missing file:
  // it holds what the run would write into it.
  ShortString<8> RememberedMsgId() {
    if (plan_ != nullptr && !FileExists(msgid_file_)) return ShortString<8>(kNoMsgId);
    return ReadMsgIdFile(msgid_file_, log_);
  }

  ScanObserver* const plan_;  // a scan that plans only: told instead of copying, killing, writing
  std::unique_ptr<MessageBase>& inbox_;
  MessageBase& area_;
  const ShortString<>& inbox_path_;
  const ShortString<> spelling_;
  const RelaySettings& settings_;
  LogFile& log_;

  ShortString<> msgid_file_;
  std::int32_t start_number_ = 1;
  bool scan_all_ = false;
  bool found_next_ = false;
  std::int32_t scanned_count_ = 0;
  std::int32_t found_count_ = 0;
  std::int32_t high_before_kill_ = 0;
  int error_number_ = 0;                     // of the error that ended the scan early
  bool state_needed_ = false;                // a message that stays was copied, or its kill failed
  DestinationAreas destinations_;            // open from the first copy into each to the end of the scan
  std::int32_t passed_by_ = 0;               // the first number passed by unread
  std::optional<ResumePoint> kept_;          // the last scanned message that stays
  std::optional<ResumePoint> resumed_from_;  // the remembered message, when it was found as left
  ScannedHeader header_;                     // of the message being handled
  ShortString<> progress_;                   // the console's count line
};

}  // namespace

ShortString<> MsgIdFileName(const ShortString<>& inbox_path) {
  return AddBackslash(BarePath(inbox_path)) + "msgid";
}

InboxScanResult ScanOpenInbox(std::unique_ptr<MessageBase>& inbox, const ShortString<>& inbox_path,
                              const RelaySettings& settings, LogFile& log,
                              const ShortString<>& spelling) {
  return InboxScanner(inbox, inbox_path, spelling, settings, log).Run();
}

InboxScanResult PlanOpenInbox(std::unique_ptr<MessageBase>& inbox, const ShortString<>& inbox_path,
                              const RelaySettings& settings, LogFile& log, ScanObserver& observer,
                              const ShortString<>& spelling) {
  return InboxScanner(inbox, inbox_path, spelling, settings, log, &observer).Run();
}

InboxScanResult ScanInbox(const ShortString<>& inbox_path, const RelaySettings& settings,
                          LogFile& log, const ShortString<>& spelling) {
  std::unique_ptr<MessageBase> inbox;
  if (!OpenMessageArea(inbox, inbox_path, spelling, AreaUse::kScan)) {
    log.Error(kProgramTag, "unable to open messagebase - " + inbox_path,
              "unable to open messagebase - " + std::string((spelling.empty() ? inbox_path : spelling).view()));
  }
  return ScanOpenInbox(inbox, inbox_path, settings, log, spelling);
}

void ScanInboxes(RelayContext& context) {
  LogFile& log = *context.Log;
  const RelaySettings& settings = context.Settings;
  for (std::size_t i = 0; i < settings.NetmailInboxes.size(); ++i) {
    const ShortString<>& inbox_path = settings.NetmailInboxes[i];
    const ShortString<> spelling =
        i < settings.NetmailSpellings.size() ? settings.NetmailSpellings[i] : ShortString<>();
    log.Show('s', kProgramTag, "Scanning " + BarePath(inbox_path));
    const InboxScanResult result = ScanInbox(inbox_path, settings, log, spelling);
    if (context.ExitCode == 0) context.ExitCode = result.ErrorNumber;
    if (result.NothingToScan) {
      log.Show(kMarkBlank, kProgramTag, "Nothing to scan !");
    } else {
      log.Show('f', kProgramTag, IntToText(result.FoundCount) + " message(s) founded");
    }
  }
}

ShortString<8> ReadMsgIdFile(const ShortString<>& file_name, LogFile& log) {
  if (!FileExists(file_name)) {
    MakeDirectoryOf(file_name);
    platform::TextFile created;
    if (const int rc = created.Create(file_name.view()); rc != 0) FailMsgIdFile(log, rc, file_name);
    if (const int rc = created.Write(kNoMsgId); rc != 0) QV_RUN_ERROR(rc);
    if (const int rc = created.Close(); rc != 0) QV_RUN_ERROR(rc);
  }
  // A FIFO or a device where the file should be could hold the read for
  // ever: only a file is read.
  std::uint8_t attributes = 0;
  if (platform::GetAttributes(file_name.view(), attributes) == 0 && (attributes & platform::kAttrSystem) != 0) {
    platform::ClearLastOsError();  // the refusal is ours, not the system's
    FailMsgIdFile(log, kAccessDenied, file_name);
  }
  platform::TextFile file;
  if (const int rc = file.OpenRead(file_name.view()); rc != 0) FailMsgIdFile(log, rc, file_name);
  // The first line, up to 255 characters: nothing beyond them is read, so a
  // huge file, or a link to a device that never ends, costs no more.
  std::string line;
  if (const int rc = file.ReadFirstLine(line, ShortString<>::kCapacity); rc != 0) QV_RUN_ERROR(rc);
  if (const int rc = file.Close(); rc != 0) QV_RUN_ERROR(rc);
  return ShortString<8>(line);
}

void WriteMsgIdFile(const ShortString<>& file_name, const ShortString<>& text, LogFile& log) {
  MakeDirectoryOf(file_name);
  platform::TextFile file;
  if (const int rc = file.Create(file_name.view()); rc != 0) FailMsgIdFile(log, rc, file_name);
  if (const int rc = file.Write(text.Head(kMsgIdTailLength).view()); rc != 0) QV_RUN_ERROR(rc);
  if (const int rc = file.Close(); rc != 0) QV_RUN_ERROR(rc);
}

}  // namespace qv
