#include <memory>
#include <string>
#include <vector>

#include "msgbase/area_open.h"
#include "tests/fuzz/targets/fuzz_targets.h"
#include "util/file_factories.h"
#include "util/ftn_address.h"

namespace qv::fuzz {

namespace {

// A text stream holding bytes, positioned at 0.
std::unique_ptr<FileObject> StreamOf(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<FileObject> stream = NewMemoryFile(static_cast<std::int32_t>(size));
  std::size_t done = 0;
  while (done < size) {
    const std::size_t n = std::min<std::size_t>(size - done, 0xFFFF);
    stream->Write(data + done, static_cast<std::uint16_t>(n));
    done += n;
  }
  stream->Seek(0);
  return stream;
}

}  // namespace

int FuzzKludgeLines(const std::uint8_t* data, std::size_t size) {
  InstallFileFactories();
  // The text operations live in the base class and need no open area; a
  // *.MSG object adds its own address rules on top.
  AreaRef area;
  if (!NewMessageAreaObject("M/nonexistent/qv-fuzz", area)) return 0;
  MessageBase& base = *area;
  base.SetMailKindFlag(kMailNetmail, true);
  base.SetTextStream(StreamOf(data, size));

  FtnAddress orig;
  FtnAddress dest;
  base.GetOrigDestAddr(orig, dest);
  base.GetOrigAddr(orig);
  base.GetDestAddr(dest);
  ShortString<> line;
  (void)base.GetKludge("\x01MSGID", line);
  std::vector<char> buffer(kLineBufferSize);
  base.TextSeek(0);
  (void)base.FindKludgeZ("\x01INTL", buffer.data(), kLineBufferSize);
  (void)base.FindKludgeEnd();

  // Every line through both readers; each read consumes at least one byte,
  // and the bound turns a read that does not into a visible hang.
  base.TextSeek(0);
  for (std::size_t lines = 0; !base.TextEof() && lines <= size; ++lines) {
    ShortString<> text;
    base.ReadTextLine(text);
    FtnAddress parsed;
    (void)ParseAddress(text, parsed);
    base.ParseOrigKludge(text, parsed);
    base.ParseDestKludge(text, parsed);
  }
  base.TextSeek(0);
  for (std::size_t lines = 0; !base.TextEof() && lines <= size; ++lines) {
    base.ReadTextLineZ(buffer.data(), kLineBufferSize);
  }

  // Writing kludge lines into the text as the formats and the copy do.
  base.SetOrigDestAddr({2, 5030, 9, 1}, {1, 2, 3, 0}, false);
  base.SetKludge("\x01" "FLAGS", "\x01" "FLAGS PVT");
  base.AddKludge("\x01" "PID: qv-fuzz");
  base.DeleteKludge("\x01" "TOPT");
  base.SetKludgeZ("\x01" "MSGID", "\x01" "MSGID: 2:5030/9 00000001");
  base.GetOrigDestAddr(orig, dest);
  base.TextSeek(base.TextSize());
  base.AddOriginLine(orig, "qv fuzz");
  (void)DisposeMessageArea(area);
  return 0;
}

}  // namespace qv::fuzz
