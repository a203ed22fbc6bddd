/*
 * Holds what message base formats have in common: moving between messages, access to the text
 * stream, mail kind flags and simple fields. Navigation is built on GetHighMsgNum and MsgExists,
 * which a format supplies. The seeks leave their result in CurrentMsg_, where 0 means no message,
 * and SeekFound is asked afterwards. The text calls work on a stream owned here and have a defined
 * result when none is set.
 */
#include "msgbase/message_base.h"

#include <cstdint>

#include "platform/process.h"
#include "util/strings.h"

namespace qv {

MessageBase::MessageBase() = default;

MessageBase::~MessageBase() = default;

// Operations every format supplies. Reaching one of these bodies means a
// class left it out: that ends the program with run-time error 217.

bool MessageBase::OpenArea(const ShortString<>&) { QV_RUN_ERROR(217); }
bool MessageBase::CreateArea(const ShortString<>&) { QV_RUN_ERROR(217); }
bool MessageBase::AreaExists(const ShortString<>&) { QV_RUN_ERROR(217); }
void MessageBase::CloseArea() { QV_RUN_ERROR(217); }
bool MessageBase::MsgExists(std::int32_t) { QV_RUN_ERROR(217); }
std::int32_t MessageBase::GetMsgLoc() { QV_RUN_ERROR(217); }
void MessageBase::SetMsgLoc(std::int32_t) { QV_RUN_ERROR(217); }
bool MessageBase::OpenMsg() { QV_RUN_ERROR(217); }
bool MessageBase::OpenMsgHeader() { QV_RUN_ERROR(217); }
bool MessageBase::CloseMsg() { QV_RUN_ERROR(217); }
std::int32_t MessageBase::GetHighMsgNum() { QV_RUN_ERROR(217); }
std::int32_t MessageBase::GetMsgCount() { QV_RUN_ERROR(217); }
ShortString<> MessageBase::GetFrom() { QV_RUN_ERROR(217); }
ShortString<> MessageBase::GetTo() { QV_RUN_ERROR(217); }
ShortString<> MessageBase::GetSubject() { QV_RUN_ERROR(217); }
void MessageBase::SetFrom(const ShortString<>&) { QV_RUN_ERROR(217); }
void MessageBase::SetTo(const ShortString<>&) { QV_RUN_ERROR(217); }
void MessageBase::SetSubject(const ShortString<>&) { QV_RUN_ERROR(217); }
bool MessageBase::GetAttr(std::int32_t) { QV_RUN_ERROR(217); }
void MessageBase::SetAttr(std::int32_t, bool) { QV_RUN_ERROR(217); }
// Goes through SetAttr once per change, in the order given, so a later change to the same bits
// wins.
void MessageBase::SetAttrs(std::span<const AttrChange> changes) {
  for (const AttrChange& change : changes) SetAttr(change.Mask, change.On);
}
void MessageBase::GetDateWritten(DateTimeRec&) { QV_RUN_ERROR(217); }
void MessageBase::GetDateArrived(DateTimeRec&) { QV_RUN_ERROR(217); }
void MessageBase::SetDateWritten(const DateTimeRec&) { QV_RUN_ERROR(217); }
void MessageBase::SetDateArrived(const DateTimeRec&) { QV_RUN_ERROR(217); }
bool MessageBase::WriteMsg() { QV_RUN_ERROR(217); }
bool MessageBase::Sync() { QV_RUN_ERROR(217); }
bool MessageBase::RewriteMsgHeader() { QV_RUN_ERROR(217); }
bool MessageBase::StartNewMsg() { QV_RUN_ERROR(217); }
bool MessageBase::KillMsg() { QV_RUN_ERROR(217); }
// Has a working default, unlike its neighbours: it answers 0 and leaves the string as it was.
int MessageBase::KillRefusal(std::string&) { return 0; }
std::int32_t MessageBase::GetLastRead(std::int32_t) { QV_RUN_ERROR(217); }
bool MessageBase::SetLastRead(std::int32_t, std::int32_t) { QV_RUN_ERROR(217); }

// --- Navigation ---

std::int32_t MessageBase::GetMsgNum() { return CurrentMsg_; }

void MessageBase::SeekFrom(std::int32_t number) {
  // Numbers below 1 are never messages; starting at 0 keeps n - 1 in range.
  CurrentMsg_ = number < 1 ? 0 : number - 1;
  // SeekNext steps up before it tests, so number itself is the first candidate. SeekFrom(5) with 5
  // missing and 6 present sets 4, tries 5 and stops at 6.
  SeekNext();
}

void MessageBase::SeekNext() {
  // Each step moves up by one and the high number is asked afresh, so the
  // walk ends at the high number at the latest.
  std::int64_t next = CurrentMsg_;
  for (;;) {
    // From 0 the walk starts at message 1, so a SeekNext after a failed seek begins again at the
    // bottom. The 64-bit counter keeps the addition from overflowing at the largest 32-bit number.
    next = next < 1 ? 1 : next + 1;
    // Tested before the narrowing below, which is therefore exact: next is then no larger than a
    // 32-bit high number.
    if (next > GetHighMsgNum()) {
      CurrentMsg_ = 0;
      return;
    }
    CurrentMsg_ = static_cast<std::int32_t>(next);
    if (MsgExists(CurrentMsg_)) return;
  }
}

void MessageBase::SeekPrior() {
  // Nothing above the high number exists: start the walk down there.
  std::int64_t prior = CurrentMsg_;
  const std::int64_t high = GetHighMsgNum();
  // One above the high number, because the loop steps down before it tests: with current 50 and
  // high 10, prior becomes 11 and message 10 is tried first.
  if (prior > high + 1) prior = high + 1;
  for (;;) {
    --prior;
    // A start from 0 ends here at once, so SeekPrior does not wrap to the last message. To begin
    // there, the current number must first be set above the high number.
    if (prior < 1) {
      CurrentMsg_ = 0;
      return;
    }
    CurrentMsg_ = static_cast<std::int32_t>(prior);
    if (MsgExists(CurrentMsg_)) return;
  }
}

bool MessageBase::SeekFound() { return CurrentMsg_ != 0; }

// --- Raw text stream access ---

bool MessageBase::TextEof() {
  // Having no stream counts as the end, so a loop over lines does not start.
  if (!TextStream_) return true;
  const std::int32_t pos = TextStream_->GetPos();
  const std::int32_t size = TextStream_->GetSize();
  // A failing stream answers -1 for both; a position past the end is the
  // end as well, so no loop over lines can stall there.
  return pos < 0 || size < 0 || pos >= size;
}

void MessageBase::TextSeek(std::int32_t position) {
  if (TextStream_) TextStream_->Seek(position);
}

std::int32_t MessageBase::TextPos() { return TextStream_ ? TextStream_->GetPos() : 0; }

std::int32_t MessageBase::TextSize() { return TextStream_ ? TextStream_->GetSize() : 0; }

void MessageBase::TextTruncate() {
  if (TextStream_) TextStream_->Truncate();
}

void MessageBase::TextRead(void* bytes, std::uint16_t count) {
  if (TextStream_) {
    TextStream_->Read(bytes, count);
  } else {
    // Without a stream the buffer is zeroed, so the caller does not go on with uninitialized
    // bytes.
    auto* out = static_cast<unsigned char*>(bytes);
    for (std::uint16_t i = 0; i < count; ++i) out[i] = 0;
  }
}

void MessageBase::TextWrite(const void* bytes, std::uint16_t count) {
  if (TextStream_) TextStream_->Write(bytes, count);
}

// Ownership stays here: the pointer is dead once SetTextStream replaces the stream or the base is
// destroyed.
FileObject* MessageBase::GetTextStream() { return TextStream_.get(); }

void MessageBase::SetTextStream(std::unique_ptr<FileObject> stream) {
  // Destroys the old stream before the new one is stored; the move assignment alone would do it in
  // the other order. Passing null leaves the base without a stream.
  TextStream_.reset();
  TextStream_ = std::move(stream);
}

// --- Mail kind ---

void MessageBase::SetMailKindFlag(std::int32_t mask, bool on) {
  if (on) {
    MailKind_ |= mask;
  } else {
    MailKind_ &= ~mask;
  }
}

// All bits of mask must be set: mask 3 against a stored 1 answers false. A mask of 0 answers true.
bool MessageBase::HasMailKindFlag(std::int32_t mask) { return (MailKind_ & mask) == mask; }

// Sets or clears each of the three flags, so nothing of an earlier kind lingers. A kind equal to
// none of them clears all three; other bits of MailKind_ stay.
void MessageBase::SetMailKind(std::uint8_t kind) {
  SetMailKindFlag(kMailNetmail, kind == kKindNetmail);
  SetMailKindFlag(kMailEchomail, kind == kKindEchomail);
  SetMailKindFlag(kMailLocal, kind == kKindLocal);
}

// --- Field accessors ---

void MessageBase::SetStatus(std::int32_t code) { Status_ = code; }
std::int32_t MessageBase::GetStatus() { return Status_; }
void MessageBase::SetOpened(bool open) { Opened_ = open; }
bool MessageBase::IsOpened() { return Opened_; }
// Stored without asking whether the message exists, so SeekFound afterwards answers true for any
// number but 0.
void MessageBase::SetMsgNum(std::int32_t number) { CurrentMsg_ = number; }
void MessageBase::SetPath(const ShortString<>& path) { AreaPath_ = path; }
ShortString<> MessageBase::GetPath() { return AreaPath_; }

// Gives the start of path the letter case held in TypedSpelling_ when the two differ at most in
// case. With "Mail/Gen" held, "MAIL/GEN.JHR" becomes "Mail/Gen.JHR"; a path that starts otherwise
// comes back unchanged.
ShortString<> MessageBase::Spelled(const ShortString<>& path) const {
  const std::size_t n = TypedSpelling_.size();
  // The length test has to precede Head(n), which needs n characters to compare.
  if (n == 0 || n > path.size()) return path;
  if (!(UpperCase(path.Head(n)) == UpperCase(TypedSpelling_))) return path;
  return TypedSpelling_ + path.view().substr(n);
}

// The clock is read once, so both dates are set from the same moment.
void MessageBase::SetDatesToNow() {
  DateTimeRec when;
  GetNow(when);
  SetDateWritten(when);
  SetDateArrived(when);
}

}  // namespace qv
