// Line, kludge, address-kludge and Origin operations on the text stream of
// the open message. Every byte of the text is untrusted: loops are bounded by
// the text size and never write past the caller's buffer.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "msgbase/line_reader.h"
#include "msgbase/message_base.h"
#include "util/file_factories.h"
#include "util/paths.h"
#include "util/strings.h"

namespace qv {
namespace {

constexpr unsigned char kKludgeByte = 0x01;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;

// Largest piece handed to one Write.
constexpr std::size_t kWriteChunk = 32768;

// Names looked up and heads of written lines. Octal escapes, so that a hex
// digit after the 0x01 is not taken into the escape.
constexpr char kMsgIdName[] = "\001MSGID:";
constexpr char kMsgIdHead[] = "\001MSGID: ";
constexpr char kIntlName[] = "\001INTL";
constexpr char kIntlHead[] = "\001INTL ";
constexpr char kFmptName[] = "\001FMPT";
constexpr char kFmptHead[] = "\001FMPT ";
constexpr char kToptName[] = "\001TOPT";
constexpr char kToptHead[] = "\001TOPT ";
constexpr char kOriginTail[] = " * Origin:  (";
// The text goes into the tail after this many characters.
constexpr std::size_t kOriginTextAt = 11;
constexpr std::size_t kOriginMaxLength = 79;

bool IsLineEnd(unsigned char c) { return c == kCr || c == 0; }

bool StartsWith(const ShortString<>& line, std::string_view head) {
  return line.view().substr(0, head.size()) == head;
}

ShortString<> Word(int n, const ShortString<>& line) { return ExtractWord(n, line, " "); }

std::int16_t WordNumber(int n, const ShortString<>& line) {
  std::int16_t value = 0;
  TextToInt16(Word(n, line), value);
  return value;
}

// The zero-terminated form of a ShortString (it ends at an embedded NUL).
std::string ZText(const ShortString<>& text) { return text.str(); }

}  // namespace

// --- Lines ---

void MessageBase::ReadTextLineZ(char* buffer, std::uint16_t capacity) {
  if (!TextStream_) {
    if (capacity > 0) buffer[0] = '\0';
    return;
  }
  ReadLineFrom(*TextStream_, buffer, capacity);
}

void MessageBase::ReadTextLine(ShortString<>& line) {
  char buffer[256];
  ReadTextLineZ(buffer, sizeof buffer);
  line = ShortString<>(buffer);
}

void MessageBase::WriteTextLineZ(const char* line) {
  if (!TextStream_) return;
  std::size_t left = std::strlen(line);
  while (left > 0) {
    const std::size_t piece = std::min(left, kWriteChunk);
    TextStream_->Write(line, static_cast<std::uint16_t>(piece));
    line += piece;
    left -= piece;
  }
  const unsigned char cr = kCr;
  TextStream_->Write(&cr, 1);
}

void MessageBase::WriteTextLine(const ShortString<>& line) { WriteTextLineZ(ZText(line).c_str()); }

// --- Kludge lines ---

bool MessageBase::FindKludgeZ(const char* name, char* buffer, std::uint16_t capacity) {
  const std::size_t length = std::strlen(name);
  if (capacity > 0) buffer[0] = '\0';
  if (!TextStream_) return false;
  TextSeek(0);
  LineWalker lines(*TextStream_);
  std::size_t stored = 0;
  bool found = false;
  while (!found && lines.Next(buffer, capacity, stored)) {
    KludgeStart_ = lines.LineStart();
    found = stored >= length && (length == 0 || std::memcmp(buffer, name, length) == 0);
  }
  if (found) KludgeEnd_ = lines.Position();
  lines.Finish();
  return found;
}

bool MessageBase::GetKludge(const ShortString<>& name, ShortString<>& line) {
  char buffer[256];
  const bool found = FindKludgeZ(ZText(name).c_str(), buffer, 255);
  line = ShortString<>(buffer);
  return found;
}

void MessageBase::SpliceText(std::int32_t at, std::int32_t from, const char* line) {
  std::unique_ptr<FileObject> saved = NewMemoryFile(0);
  if (!saved) return;
  const std::int32_t rest = std::max(0, TextSize() - from);
  TextSeek(from);
  saved->CopyFrom(*TextStream_, rest);
  TextSeek(at);
  if (line != nullptr) WriteTextLineZ(line);
  saved->Seek(0);
  TextStream_->CopyFrom(*saved, std::max(0, saved->GetSize()));
  TextTruncate();
}

void MessageBase::SetKludgeZ(const char* name, const char* line) {
  LineBuffer buffer;
  if (FindKludgeZ(name, buffer.data(), kLineBufferSize)) {
    SpliceText(KludgeStart_, KludgeEnd_, line);
  } else {
    AddKludgeZ(line);
  }
}

void MessageBase::SetKludge(const ShortString<>& name, const ShortString<>& line) {
  SetKludgeZ(ZText(name).c_str(), ZText(line).c_str());
}

void MessageBase::DeleteKludgeZ(const char* name) {
  LineBuffer buffer;
  if (FindKludgeZ(name, buffer.data(), kLineBufferSize)) SpliceText(KludgeStart_, KludgeEnd_, nullptr);
}

void MessageBase::DeleteKludge(const ShortString<>& name) { DeleteKludgeZ(ZText(name).c_str()); }

std::int32_t MessageBase::FindKludgeEnd() {
  std::int32_t result = TextSize();
  if (!TextStream_) return result;
  LineBuffer buffer;
  bool seen = false;
  TextSeek(0);
  LineWalker lines(*TextStream_);
  std::size_t stored = 0;
  while (lines.Next(buffer.data(), kLineBufferSize, stored)) {
    if (stored > 0 && static_cast<unsigned char>(buffer.data()[0]) == kKludgeByte) {
      seen = true;
    } else if (seen) {
      result = lines.LineStart();
      break;
    }
  }
  lines.Finish();
  return result;
}

bool MessageBase::TextEndsWithLineEnd() {
  const std::int32_t size = TextSize();
  if (size <= 0) return true;
  unsigned char tail[2] = {0, 0};
  const std::int32_t from = std::max(0, size - 2);
  TextSeek(from);
  TextRead(tail, static_cast<std::uint16_t>(size - from));
  const unsigned char last = size >= 2 ? tail[1] : tail[0];
  if (IsLineEnd(last)) return true;
  return size >= 2 && last == kLf && IsLineEnd(tail[0]);
}

void MessageBase::AddKludgeZ(const char* line) {
  const std::int32_t at = FindKludgeEnd();
  const std::int32_t size = TextSize();
  if (at >= size) {
    // A last line without its end would swallow the new line.
    const bool ended = TextEndsWithLineEnd();
    TextSeek(size);
    if (!ended) {
      const unsigned char cr = kCr;
      TextWrite(&cr, 1);
    }
    WriteTextLineZ(line);
  } else {
    SpliceText(at, at, line);
  }
}

void MessageBase::AddKludge(const ShortString<>& line) { AddKludgeZ(ZText(line).c_str()); }

// --- Address kludges ---

void MessageBase::ParseOrigKludge(const ShortString<>& line, FtnAddress& addr) {
  if (StartsWith(line, kMsgIdName)) ParseAddress(Word(2, line), addr);
  if (StartsWith(line, kIntlName)) {
    const std::int16_t point = addr.Point;
    ParseAddress(Word(3, line), addr);
    addr.Point = point;
  } else if (StartsWith(line, kFmptName)) {
    addr.Point = WordNumber(2, line);
  }
}

void MessageBase::ParseDestKludge(const ShortString<>& line, FtnAddress& addr) {
  if (StartsWith(line, kIntlName)) {
    const std::int16_t point = addr.Point;
    ParseAddress(Word(2, line), addr);
    addr.Point = point;
  } else if (StartsWith(line, kToptName)) {
    addr.Point = WordNumber(2, line);
  }
}

void MessageBase::GetOrigAddr(FtnAddress& addr) { ScanAddressKludges(&addr, nullptr, MsgIdUse::kZone); }

void MessageBase::GetDestAddr(FtnAddress& addr) { ScanAddressKludges(nullptr, &addr, MsgIdUse::kZone); }

void MessageBase::GetOrigDestAddr(FtnAddress& orig, FtnAddress& dest) {
  ScanAddressKludges(&orig, &dest, MsgIdUse::kZone);
}

void MessageBase::ScanRoutingKludges(FtnAddress* orig, FtnAddress* dest) {
  ScanAddressKludges(orig, dest, MsgIdUse::kNone);
}

void MessageBase::ScanKludgesWithMsgId(FtnAddress& orig) { ScanAddressKludges(&orig, nullptr, MsgIdUse::kWhole); }

void MessageBase::ScanAddressKludges(FtnAddress* orig, FtnAddress* dest, MsgIdUse msgid_use) {
  if (!TextStream_) return;
  const std::string_view msgid(kMsgIdName);
  FtnAddress made;  // where the MSGID was made
  ForEachKludgeLine(*TextStream_, ShortString<>::kCapacity, [&](std::string_view kludge) {
    if (msgid_use != MsgIdUse::kWhole && kludge.starts_with(msgid)) {
      if (msgid_use == MsgIdUse::kZone && orig != nullptr) ParseOrigKludge(ShortString<>(kludge), made);
      return;
    }
    const ShortString<> line(kludge);
    if (orig != nullptr) ParseOrigKludge(line, *orig);
    if (dest != nullptr) ParseDestKludge(line, *dest);
  });
  if (orig == nullptr) return;
  // The MSGID fills only what nothing else gave: a zone, or where no line
  // and no header named the node, the node and a point too.
  if (orig->Net == 0 && orig->Node == 0) {
    orig->Net = made.Net;
    orig->Node = made.Node;
    if (orig->Point == 0) orig->Point = made.Point;
  }
  if (orig->Zone == 0) orig->Zone = made.Zone;
}

void MessageBase::SetOrigAddr(const FtnAddress& addr, bool new_msg_id) {
  ShortString<> old_line;
  ShortString<> serial;
  if (!new_msg_id && GetKludge(kMsgIdName, old_line)) serial = Word(3, old_line);
  // A MSGID line without a serial gets a new one rather than none.
  if (serial.empty()) serial = NewMsgIdSerial();
  SetKludge(kMsgIdName, kMsgIdHead + FormatAddress(addr) + " " + serial);

  if (!HasMailKindFlag(kMailNetmail)) return;
  FtnAddress dest;
  GetDestAddr(dest);
  SetKludge(kIntlName, kIntlHead + FormatAddress3D(dest) + " " + FormatAddress3D(addr));
  if (addr.Point != 0) {
    SetKludge(kFmptName, kFmptHead + IntToText(addr.Point));
  } else {
    DeleteKludge(kFmptName);
  }
}

void MessageBase::SetDestAddr(const FtnAddress& addr) {
  if (!HasMailKindFlag(kMailNetmail)) return;
  FtnAddress orig;
  GetOrigAddr(orig);
  SetKludge(kIntlName, kIntlHead + FormatAddress3D(addr) + " " + FormatAddress3D(orig));
  if (addr.Point != 0) {
    SetKludge(kToptName, kToptHead + IntToText(addr.Point));
  } else {
    DeleteKludge(kToptName);
  }
}

void MessageBase::SetOrigDestAddr(const FtnAddress& orig, const FtnAddress& dest, bool new_msg_id) {
  SetOrigAddr(orig, new_msg_id);
  SetDestAddr(dest);
}

// --- Origin line ---

void MessageBase::AddOriginLine(const FtnAddress& addr, const ShortString<>& text) {
  const ShortString<> tail = kOriginTail + FormatAddress(addr) + ")";
  const std::size_t room = kOriginMaxLength > tail.size() ? kOriginMaxLength - tail.size() : 0;
  ShortString<> line = tail.Head(kOriginTextAt);
  line += text.Head(room);
  line += tail.view().substr(kOriginTextAt);
  WriteTextLine(line);
}

}  // namespace qv
