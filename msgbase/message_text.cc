// Line, kludge, address-kludge and Origin operations on the text stream of
// the open message. Every byte of the text is untrusted: loops are bounded by
// the text size and never write past the caller's buffer.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/line_reader.h"
#include "msgbase/message_base.h"
#include "util/file_factories.h"
#include "util/memory_file.h"
#include "util/number_reader.h"
#include "util/paths.h"
#include "util/strings.h"

namespace qv {
namespace {

constexpr unsigned char kKludgeByte = 0x01;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;

// Texts up to this size are walked line by line; those up to kSmallText are
// searched in a buffer on the stack.
constexpr std::size_t kWalkedText = 512;
constexpr std::size_t kSmallText = 4096;

// A longer text is searched in its first this many bytes before the rest is
// read: whole chunks, so that the text is read in the chunks one read of it
// would make.
constexpr std::int32_t kSearchedFirst = kCopyChunk;

// Largest piece handed to one Write.
constexpr std::size_t kWriteChunk = 32768;

// Names looked up and heads of written lines. Octal escapes, so that a hex
// digit after the 0x01 is not taken into the escape.
constexpr char kMsgIdName[] = "\001MSGID:";
// The names above and below match by prefix, while the heads add the one space that sets off the
// first value in a written line.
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

// NUL ends a line as CR does. LF is left out because it counts only as the second half of a pair,
// which TextEndsWithLineEnd checks itself.
bool IsLineEnd(unsigned char c) { return c == kCr || c == 0; }

// The n-th word of a kludge line, words separated by runs of blanks.
std::string_view Word(int n, std::string_view line) { return ExtractWordView(n, line, " "); }

// A word's number as TextToInt16 reads it, without a copy of the word.
std::int16_t WordNumber(int n, std::string_view line) {
  const std::int32_t value = ReadNumber(Word(n, line)).value_or(0);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFF));
}

// Whether a kludge line begins with the name: the letter after the 0x01 is
// compared first, as most lines differ there.
bool HasName(std::string_view line, std::string_view name) {
  return line.size() >= name.size() && line[1] == name[1] && line.starts_with(name);
}

// The zone, net and node of one INTL address word; the point stays as it
// was, as only FMPT and TOPT give one.
void IntlPartsFrom(std::string_view word, FtnAddress& addr) {
  const std::int16_t point = addr.Point;
  ParseAddressText(word, addr);
  addr.Point = point;
}

// The origin parts of one MSGID, INTL or FMPT line, and the destination
// parts of one INTL or TOPT line: what ParseOrigKludge and ParseDestKludge
// take, read from a view so that the address scan copies no line.
void OrigPartsFrom(std::string_view line, FtnAddress& addr) {
  if (HasName(line, kMsgIdName)) ParseAddressText(Word(2, line), addr);
  if (HasName(line, kIntlName)) {
    IntlPartsFrom(Word(3, line), addr);
  } else if (HasName(line, kFmptName)) {
    addr.Point = WordNumber(2, line);
  }
}

void DestPartsFrom(std::string_view line, FtnAddress& addr) {
  if (HasName(line, kIntlName)) {
    IntlPartsFrom(Word(2, line), addr);
  } else if (HasName(line, kToptName)) {
    addr.Point = WordNumber(2, line);
  }
}

// Whether a kludge line is one that ParseOrigKludge or ParseDestKludge reads.
bool IsAddressKludge(std::string_view line) {
  // The letter after the 0x01 tells which name the line could have.
  if (line.size() < 2) return false;
  switch (line[1]) {
    case 'M':
      return line.starts_with(kMsgIdName);
    case 'I':
      return line.starts_with(kIntlName);
    case 'F':
      return line.starts_with(kFmptName);
    case 'T':
      return line.starts_with(kToptName);
    default:
      return false;
  }
}

// The last MSGID line of a scan, read only if the scan turns out to need
// where the identifier was made; the lines before it are read as they come.
class HeldMsgId {
 public:
  // The buffer is filled by Hold before it is read: a constructor of its
  // own, so that a value-initialised one is not cleared first.
  HeldMsgId() {}
  void Hold(std::string_view line, FtnAddress& made) {
    if (held_) OrigPartsFrom(view(), made);
    length_ = std::min(line.size(), sizeof text_);
    std::copy_n(line.data(), length_, text_);
    held_ = true;
  }
  void ReadInto(FtnAddress& made) {
    if (held_) OrigPartsFrom(view(), made);
    held_ = false;
  }

 private:
  std::string_view view() const { return std::string_view(text_, length_); }

  char text_[ShortString<>::kCapacity];
  std::size_t length_ = 0;
  bool held_ = false;
};

// The zero-terminated form of a ShortString (it ends at an embedded NUL).
const char* ZText(const ShortString<>& text) { return text.str().c_str(); }

// Where FindKludgeIn found the name (or not) and where the walk ended.
struct KludgeSearch {
  bool found = false;
  std::int32_t line_start = 0;  // of the line found, else of the last line
  std::int32_t position = 0;    // after the line found, else the text's end
  std::size_t line_end = 0;     // of the line found: its CR or NUL, or the text's end
};

KludgeSearch FindKludgeIn(std::string_view text, const char* name, char* buffer, std::uint16_t capacity) {
  // The same answer, buffer, line bounds and stream position as the walk
  // over every line, but only places holding the name's first byte are
  // looked at, as a text has few kludge lines and many others.
  const std::size_t length = std::strlen(name);
  const std::size_t size = text.size();
  const auto ends_line = [&](std::size_t at) { return text[at] == static_cast<char>(kCr) || text[at] == 0; };
  // The first CR or NUL from `from` on, else the text's end: the CR is
  // searched for first, and a NUL only before it.
  const auto line_end = [&](std::size_t from) {
    if (from >= size) return size;
    const char* start = text.data() + from;
    const void* cr = std::memchr(start, kCr, size - from);
    const std::size_t before_cr = cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - start) : size - from;
    const void* nul = std::memchr(start, 0, before_cr);
    return from + (nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - start) : before_cr);
  };
  const auto next_line = [&](std::size_t end) {
    if (end >= size) return size;
    const std::size_t next = end + 1;
    return next < size && text[next] == static_cast<char>(kLf) ? next + 1 : next;
  };
  // Stores the line from start to its end; answers the end.
  const auto give_line = [&](std::size_t start) {
    const std::size_t end = line_end(start);
    const std::size_t stored = std::min<std::size_t>(end - start, capacity - 1u);
    std::memcpy(buffer, text.data() + start, stored);
    buffer[stored] = '\0';
    return end;
  };
  for (std::size_t at = 0; at + length <= size; ++at) {
    const void* hit = std::memchr(text.data() + at, name[0], size - at);
    if (hit == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    if (at + length > size) break;
    if (!LineStartsAt(text, at) || std::memcmp(text.data() + at, name, length) != 0) continue;
    const std::size_t end = give_line(at);
    return KludgeSearch{true, static_cast<std::int32_t>(at), static_cast<std::int32_t>(next_line(end)), end};
  }
  // Not found: the walk would have ended on the last line, holding it.
  std::size_t last = 0;
  for (std::size_t at = size; at-- > 0;) {
    if (ends_line(at) && next_line(at) < size) {
      last = next_line(at);
      break;
    }
  }
  give_line(last);
  return KludgeSearch{false, static_cast<std::int32_t>(last), static_cast<std::int32_t>(size), size};
}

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

// Writes at the current position and adds the CR itself, so callers pass the line without one.
// Write takes a 16-bit count, hence the pieces: 70000 characters go out as 32768, 32768 and 4464.
// An empty line writes just the CR.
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

void MessageBase::WriteTextLine(const ShortString<>& line) { WriteTextLineZ(ZText(line)); }

// --- Kludge lines ---

bool MessageBase::FindKludgeZ(const char* name, char* buffer, std::uint16_t capacity) {
  const std::size_t length = std::strlen(name);
  if (capacity > 0) buffer[0] = '\0';
  if (!TextStream_) return false;
  TextSeek(0);
  // A new message's text is often still empty: nothing to walk.
  const std::int32_t size = TextSize();
  if (size <= 0) return false;
  // A text of a few lines is walked as fast as it is searched.
  if (size > static_cast<std::int32_t>(kWalkedText) && length > 0 && length < capacity &&
      std::strchr(name, kCr) == nullptr && name[0] != kLf) {
    const auto answer = [this](const KludgeSearch& search) {
      KludgeStart_ = search.line_start;
      if (search.found) KludgeEnd_ = search.position;
      TextSeek(search.position);
      return search.found;
    };
    // A memory text in one piece is searched where it lies.
    if (const MemoryFile* memory = MemoryFile::Plain(*TextStream_); memory != nullptr) {
      const std::string_view whole = memory->WholeInOnePiece();
      if (!whole.empty()) return answer(FindKludgeIn(whole, name, buffer, capacity));
    }
    // Short texts (most of those being built) are read onto the stack.
    char small[kSmallText];
    std::unique_ptr<char[]> large;
    char* text = small;
    if (size > static_cast<std::int32_t>(kSmallText)) {
      large = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(size));
      text = large.get();
    }
    // Kludge lines mostly lead the text: its head is searched first, and the
    // rest is read only when the line is not found whole in the head. A line
    // found there is the one the whole text gives: no earlier line can start
    // past the head.
    const std::int32_t head = std::min(size, kSearchedFirst);
    TextStream_->ReadChunks(text, head);
    // A stream that did not give the whole text is walked line by line.
    if (TextStream_->GetPos() == head) {
      if (head < size) {
        const KludgeSearch search =
            FindKludgeIn(std::string_view(text, static_cast<std::size_t>(head)), name, buffer, capacity);
        if (search.found && search.line_end + 1 < static_cast<std::size_t>(head)) return answer(search);
        TextStream_->ReadChunks(text + head, size - head);
      }
      if (TextStream_->GetPos() == size) {
        return answer(FindKludgeIn(std::string_view(text, static_cast<std::size_t>(size)), name, buffer, capacity));
      }
    }
    TextSeek(0);
  }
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
  const bool found = FindKludgeZ(ZText(name), buffer, 255);
  line = ShortString<>(buffer);
  return found;
}

// Replaces the bytes from `at` up to `from` with one line; a null line just removes them, and
// equal offsets insert. The caller must have an open text stream. With 100 bytes of text, at 20
// and from 50, the last 50 bytes are saved, a 10-character line and its CR take 11, and the text
// ends at 81.
void MessageBase::SpliceText(std::int32_t at, std::int32_t from, const char* line) {
  std::unique_ptr<FileObject> saved = NewMemoryFile(0);
  if (!saved) return;
  const std::int32_t rest = std::max(0, TextSize() - from);
  TextSeek(from);
  // The rest is saved before anything is written, because a new line longer than the old one would
  // run over it.
  saved->CopyFrom(*TextStream_, rest);
  TextSeek(at);
  if (line != nullptr) WriteTextLineZ(line);
  saved->Seek(0);
  TextStream_->CopyFrom(*saved, std::max(0, saved->GetSize()));
  // When the text has become shorter, bytes of the old ending would otherwise remain after the new
  // one.
  TextTruncate();
}

// The first matching line is replaced where it stands, so the order of the kludges is kept.
// Further lines with the same name stay as they are.
void MessageBase::SetKludgeZ(const char* name, const char* line) {
  LineBuffer buffer;
  if (FindKludgeZ(name, buffer.data(), kLineBufferSize)) {
    SpliceText(KludgeStart_, KludgeEnd_, line);
  } else {
    AddKludgeZ(line);
  }
}

void MessageBase::SetKludge(const ShortString<>& name, const ShortString<>& line) {
  SetKludgeZ(ZText(name), ZText(line));
}

void MessageBase::DeleteKludgeZ(const char* name) {
  LineBuffer buffer;
  if (FindKludgeZ(name, buffer.data(), kLineBufferSize)) SpliceText(KludgeStart_, KludgeEnd_, nullptr);
}

void MessageBase::DeleteKludge(const ShortString<>& name) { DeleteKludgeZ(ZText(name)); }

// Gives the offset where a new kludge belongs: the start of the first ordinary line after a run of
// kludges. Ordinary lines before the first kludge are passed over. If no ordinary line follows a
// kludge, or there is no kludge, the result is the text size, and AddKludgeZ appends.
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

// An empty text counts as ended, and so does one closing with CR, NUL, or either followed by LF. A
// lone LF after another character does not. The call moves the text position.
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
    // The check above left the position near the end, so it is set again before writing.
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

void MessageBase::AddKludge(const ShortString<>& line) { AddKludgeZ(ZText(line)); }

// --- Address kludges ---

void MessageBase::ParseOrigKludge(const ShortString<>& line, FtnAddress& addr) { OrigPartsFrom(line.view(), addr); }

void MessageBase::ParseDestKludge(const ShortString<>& line, FtnAddress& addr) { DestPartsFrom(line.view(), addr); }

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
  // What the walk keeps, reached through one reference: a callback that
  // small is held without an allocation.
  struct Scan {
    FtnAddress* orig;
    FtnAddress* dest;
    MsgIdUse msgid_use;
    FtnAddress made;  // where the MSGID was made
    HeldMsgId held;
  } scan{orig, dest, msgid_use, FtnAddress{}, HeldMsgId{}};
  ForEachKludgeLine(*TextStream_, ShortString<>::kCapacity, [&scan](std::string_view kludge) {
    if (scan.msgid_use != MsgIdUse::kWhole && HasName(kludge, kMsgIdName)) {
      if (scan.msgid_use == MsgIdUse::kZone && scan.orig != nullptr) scan.held.Hold(kludge, scan.made);
      return;
    }
    // Only these lines name an address; the others (Via, PID, ...) are
    // passed over.
    if (!IsAddressKludge(kludge)) return;
    if (scan.orig != nullptr) OrigPartsFrom(kludge, *scan.orig);
    if (scan.dest != nullptr) DestPartsFrom(kludge, *scan.dest);
  });
  if (orig == nullptr) return;
  // The MSGID fills only what nothing else gave: a zone, or where no line
  // and no header named the node, the node and a point too.
  FtnAddress& made = scan.made;
  if ((orig->Net == 0 && orig->Node == 0) || orig->Zone == 0) scan.held.ReadInto(made);
  if (orig->Net == 0 && orig->Node == 0) {
    orig->Net = made.Net;
    orig->Node = made.Node;
    if (orig->Point == 0) orig->Point = made.Point;
  }
  if (orig->Zone == 0) orig->Zone = made.Zone;
}

void MessageBase::SetOrigAddr(const FtnAddress& addr, bool new_msg_id) {
  // One search for the MSGID line serves both its serial and its
  // replacement.
  char old_line[256];
  const bool has_msg_id = FindKludgeZ(kMsgIdName, old_line, 255);
  ShortString<> serial;
  if (!new_msg_id && has_msg_id) serial = ShortString<>(Word(3, old_line));
  // A MSGID line without a serial gets a new one rather than none.
  if (serial.empty()) serial = NewMsgIdSerial();
  const ShortString<> line = kMsgIdHead + FormatAddress(addr) + " " + serial;
  if (has_msg_id) {
    SpliceText(KludgeStart_, KludgeEnd_, ZText(line));
  } else {
    AddKludgeZ(ZText(line));
  }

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
  // The origin goes first: SetDestAddr reads it back from the kludges just written when it builds
  // the final INTL line.
  SetOrigAddr(orig, new_msg_id);
  SetDestAddr(dest);
}

void MessageBase::SetCopiedAddresses(const FtnAddress& orig, const FtnAddress& dest) {
  SetOrigDestAddr(orig, dest, false);
}

// --- Origin line ---

void MessageBase::AddOriginLine(const FtnAddress& addr, const ShortString<>& text) {
  const ShortString<> tail = kOriginTail + FormatAddress(addr) + ")";
  // The text is cut, never the address, to keep the line within 79 characters. A 9-character
  // address makes a tail of 13 + 9 + 1 = 23, leaving 56 for the text. The comparison keeps the
  // unsigned subtraction from wrapping.
  const std::size_t room = kOriginMaxLength > tail.size() ? kOriginMaxLength - tail.size() : 0;
  ShortString<> line = tail.Head(kOriginTextAt);
  line += text.Head(room);
  line += tail.view().substr(kOriginTextAt);
  WriteTextLine(line);
}

}  // namespace qv
