/*
 * Reads a whole message area into plain structures and writes such structures into a new area, so
 * that areas of different formats can be compared. Both directions go through the same area
 * interface: an object is made from the typed name, opened, stepped through message by message and
 * closed. Message text passes through a stream in pieces, because one transfer takes a 16-bit
 * count.
 */
#include "tests/reliability/area_contents.h"

#include <algorithm>
#include <tuple>

#include "msgbase/area_open.h"
#include "util/ftn_address.h"

namespace qv::test {

namespace {

constexpr std::uint32_t kCopiedMasks = 0x7FFF;

// The tuple holds references, so two dates are compared member by member without copying; it must
// not outlive the record passed in.
auto Fields(const DateTimeRec& when) {
  return std::tie(when.Year, when.Month, when.Day, when.Hour, when.Minute, when.Second, when.Hundredths);
}

std::string StreamText(FileObject* stream) {
  std::string text;
  if (stream == nullptr) return text;
  const std::int32_t size = stream->GetSize();
  if (size <= 0) return text;
  text.resize(static_cast<std::size_t>(size));
  stream->Seek(0);
  for (std::size_t done = 0; done < text.size();) {
    // The piece size of 0x8000 fits the 16-bit count. A text of 70000 bytes is read as 32768,
    // 32768 and 4464.
    const std::size_t n = std::min<std::size_t>(text.size() - done, 0x8000);
    stream->Read(text.data() + done, static_cast<std::uint16_t>(n));
    done += n;
  }
  return text;
}

}  // namespace

bool StoredMessage::operator==(const StoredMessage& other) const {
  return From == other.From && To == other.To && Subject == other.Subject && Attrs == other.Attrs &&
         Fields(Written) == Fields(other.Written) && Fields(Arrived) == Fields(other.Arrived) &&
         Text == other.Text;
}

std::string MsgIdOf(const std::string& text) {
  const std::string key = "\x01MSGID:";
  // The key counts only at the start of the text or directly after a CR, so the same characters in
  // the middle of a line are not taken for it.
  std::size_t at = text.rfind(key, 0) == 0 ? 0 : text.find("\r" + key);
  if (at == std::string::npos) return {};
  if (at != 0) ++at;
  const std::size_t end = text.find('\r', at);
  // The 0x01 is skipped and the CR left out. A text that starts with the key and has its first CR
  // at offset 9 yields the 8 characters from offset 1.
  return text.substr(at + 1, (end == std::string::npos ? text.size() : end) - at - 1);
}

AreaContents ReadArea(const std::string& typed) {
  AreaContents contents;
  AreaRef area;
  if (!NewMessageAreaObject(typed, area)) return contents;
  ShortString<> bare;
  AreaType type;
  SplitAreaPath(typed, type, bare);
  // Existence is asked of a first object, using the path without its format letter. That object is
  // disposed of before the area is opened for reading.
  contents.Exists = area->AreaExists(bare);
  (void)DisposeMessageArea(area);
  if (!contents.Exists) return contents;
  if (!OpenMessageArea(area, typed)) return contents;
  contents.Opened = true;
  contents.ReadAll = true;
  area->SeekFrom(1);
  while (area->SeekFound()) {
    if (!area->OpenMsg()) {
      // A message that does not open is noted and stepped over, so the ones after it are still
      // read.
      contents.ReadAll = false;
      area->SeekNext();
      continue;
    }
    StoredMessage message;
    message.From = area->GetFrom().str();
    message.To = area->GetTo().str();
    message.Subject = area->GetSubject().str();
    for (std::uint32_t mask = 1; mask <= 0x4000; mask <<= 1) {
      if (area->GetAttr(static_cast<std::int32_t>(mask))) message.Attrs |= mask;
    }
    area->GetDateWritten(message.Written);
    area->GetDateArrived(message.Arrived);
    // The text is copied out while the message is still open.
    message.Text = StreamText(area->GetTextStream());
    contents.Messages.push_back(std::move(message));
    area->CloseMsg();
    area->SeekNext();
  }
  (void)CloseMessageArea(area);
  return contents;
}

bool WriteArea(const std::string& typed, const std::vector<StoredMessage>& messages) {
  AreaRef area;
  if (!OpenOrCreateMessageArea(area, typed)) {
    (void)DisposeMessageArea(area);
    return false;
  }
  area->SetMailKind(kKindNetmail);
  bool ok = true;
  for (const StoredMessage& message : messages) {
    // Without a new message there is nothing to fill, so the loop stops; a failed WriteMsg is only
    // remembered and the next message is still tried.
    if (!area->StartNewMsg()) {
      ok = false;
      break;
    }
    area->SetOrigDestAddr({2, 5030, 9, 0}, {2, 5030, 7, 0}, false);
    area->SetFrom(message.From);
    area->SetTo(message.To);
    area->SetSubject(message.Subject);
    area->SetDateWritten(message.Written);
    area->SetDateArrived(message.Arrived);
    for (std::uint32_t mask = 1; mask <= 0x4000; mask <<= 1) {
      area->SetAttr(static_cast<std::int32_t>(mask), (message.Attrs & mask & kCopiedMasks) != 0);
    }
    FileObject* stream = area->GetTextStream();
    stream->Seek(0);
    for (std::size_t done = 0; done < message.Text.size();) {
      const std::size_t n = std::min<std::size_t>(message.Text.size() - done, 0x8000);
      stream->Write(message.Text.data() + done, static_cast<std::uint16_t>(n));
      done += n;
    }
    // Writing began at offset 0, so cutting here leaves exactly the new text, whatever the stream
    // held before.
    stream->Truncate();
    ok = area->WriteMsg() && ok;
    area->CloseMsg();
  }
  // The close stands first so that it also runs when ok is already false.
  return CloseMessageArea(area) && ok;
}

// Only an object is made and disposed of; no area is opened or created for the probe path.
bool FormatBuilt(char letter) {
  AreaRef area;
  const bool built = NewMessageAreaObject(std::string(1, letter) + "/qv-probe", area);
  (void)DisposeMessageArea(area);
  return built;
}

}  // namespace qv::test
