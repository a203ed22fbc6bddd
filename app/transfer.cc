#include "app/transfer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "app/identity.h"
#include "msgbase/area_open.h"
#include "util/date_time.h"
#include "util/file_object.h"
#include "util/strings.h"

namespace qv {

namespace {

// The attribute masks a copy carries over: 0x0001 to 0x4000. 0x8000 has a
// meaning in one format only and is left behind.
constexpr std::int32_t kFirstCopiedAttr = kAttrPrivate;
constexpr std::int32_t kLastCopiedAttr = kAttrFileUpdateRequest;
constexpr std::size_t kCopiedAttrCount = 15;
static_assert(kLastCopiedAttr == kFirstCopiedAttr << (kCopiedAttrCount - 1));

// What a copy that could not be stored ends the run with.
constexpr const char* kCannotWrite = "Cannot write message. Wadda fuck?!";

// Ends the program through the log's Error. The destinations are closed
// first (a new message that was not stored is given up with them) and the
// inbox too, so that nothing stays half open and the kills made earlier in
// the run are complete on disk; the inbox message itself is left as it is.
// detail is the text for standard error (empty: the text).
void Fail(DestinationAreas& destinations, MessageBase& source, LogFile& log,
          const ShortString<>& text, const std::string& detail = {}) {
  destinations.CloseAll();
  source.CloseMsg();
  source.CloseArea();
  log.Error(kProgramTag, text, detail);
}

}  // namespace

void CopyMessage(MessageBase& source, const ScannedHeader& header, const ShortString<>& destination,
                 DestinationAreas& destinations, const RelaySettings& settings, LogFile& log,
                 const ShortString<>& destination_spelling) {
  MessageBase* area = destinations.Get(destination, destination_spelling);
  if (area == nullptr) {
    const ShortString<>& typed = destination_spelling.empty() ? destination : destination_spelling;
    Fail(destinations, source, log, "unable to open destination messagebase - " + destination,
         "unable to open destination messagebase - " + std::string(typed.view()));
  }
  MessageBase& target = *area;
  target.SetMailKind(kKindNetmail);
  if (!target.StartNewMsg()) {
    Fail(destinations, source, log, "Cannot create message: " + IntToText(target.GetStatus()));
  }

  // The attributes go first: an attribute that a format keeps in a kludge
  // line is then looked up in a text that is still empty. Whatever these
  // operations write into the new text is replaced by the inbox text below,
  // so only what they store in the header counts, and that does not depend
  // on their order. They go over in one call, so that a format may store
  // them in one pass over the text.
  std::array<AttrChange, kCopiedAttrCount + 1> changes;
  std::size_t count = 0;
  for (std::int32_t mask = kFirstCopiedAttr; mask <= kLastCopiedAttr; mask <<= 1) {
    changes[count++] = AttrChange{mask, source.GetAttr(mask)};
  }
  if (settings.ClearSentOnCopy) changes[count++] = AttrChange{kAttrSent, false};
  target.SetAttrs(std::span<const AttrChange>(changes.data(), count));

  // The inbox text brings the address lines, the MSGID with its serial
  // among them: only what the format keeps outside the text is set here.
  target.SetCopiedAddresses(header.Orig, header.Dest);
  target.SetFrom(header.From);
  target.SetTo(header.To);
  target.SetSubject(header.Subject);

  DateTimeRec when;
  source.GetDateWritten(when);
  target.SetDateWritten(when);
  source.GetDateArrived(when);
  target.SetDateArrived(when);

  // The text as the inbox area presents it replaces whatever the attribute
  // operations wrote into the new text.
  FileObject& from_text = *source.GetTextStream();
  FileObject& to_text = *target.GetTextStream();
  from_text.Seek(0);
  to_text.Seek(0);
  to_text.CopyFrom(from_text, from_text.GetSize());
  to_text.Truncate();
  to_text.Flush();

  // A copy that a kill follows may be synced as it is written.
  target.SetDurableWrites(settings.MoveMessages);
  if (!target.WriteMsg()) Fail(destinations, source, log, kCannotWrite);
  target.CloseMsg();
  // A move kills the original next: the copy must be on stable storage
  // first, or a power cut could keep the kill and lose the copy. A copy
  // that stays a copy needs no sync; the original is still there.
  if (settings.MoveMessages && !target.Sync()) Fail(destinations, source, log, kCannotWrite);
  log.Log('+', kProgramTag, "Copy message to destination messagebase - " + destination);
}

}  // namespace qv
