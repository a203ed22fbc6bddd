#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/area_open.h"
#include "tests/fuzz/targets/fuzz_targets.h"
#include "util/file_factories.h"

namespace qv::fuzz {

namespace {

// Enough numbered files for the seek and number logic to have gaps to walk.
constexpr int kMsgFiles = 6;

// One directory per process, emptied before every input and removed at exit
// (held in plain storage, which outlives the exit handlers).
char g_work_dir[4096];

const char* WorkDir() {
  if (g_work_dir[0] == '\0') {
    const char* base = std::getenv("TMPDIR");
    const std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/qv_fuzz_XXXXXX";
    if (pattern.size() >= sizeof g_work_dir) std::abort();
    std::copy(pattern.begin(), pattern.end(), g_work_dir);
    if (mkdtemp(g_work_dir) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(g_work_dir, ignored);
    });
  }
  return g_work_dir;
}

void EmptyDir(const std::string& dir) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

std::string TypedPath(char format, const std::string& dir) {
  return format == 'M' ? std::string(1, format) + dir : std::string(1, format) + dir + "/area";
}

// The text of the open message, at most a few megabytes (the input bounds it).
std::string TextOf(MessageBase& area) {
  std::string text;
  FileObject* stream = area.GetTextStream();
  if (stream == nullptr) return text;
  const std::int32_t size = stream->GetSize();
  if (size <= 0) return text;
  text.resize(static_cast<std::size_t>(size));
  stream->Seek(0);
  std::size_t done = 0;
  while (done < text.size()) {
    const std::size_t n = std::min<std::size_t>(text.size() - done, 0xFFFF);
    stream->Read(text.data() + done, static_cast<std::uint16_t>(n));
    done += n;
  }
  return text;
}

// Everything the scan and the copy read from an open message.
void ReadLikeTheRelay(MessageBase& area) {
  ShortString<> from = area.GetFrom();
  ShortString<> to = area.GetTo();
  ShortString<> subject = area.GetSubject();
  FtnAddress orig;
  FtnAddress dest;
  area.GetDestAddr(dest);
  area.GetOrigAddr(orig);
  area.GetOrigDestAddr(orig, dest);
  for (std::int32_t mask = 1; mask <= 0x8000; mask <<= 1) (void)area.GetAttr(mask);
  ShortString<> msgid;
  (void)area.GetKludge("\x01MSGID", msgid);
  DateTimeRec when;
  area.GetDateWritten(when);
  area.GetDateArrived(when);
  (void)from;
  (void)to;
  (void)subject;
}

// The scan of an inbox: start from the lastread pointer, read every message
// once, kill the first one read. Returns the text of that one.
std::string ScanLikeTheRelay(const std::string& typed) {
  AreaRef area;
  if (!OpenMessageArea(area, typed)) return {};
  area->SetMailKindFlag(kMailEchomail | kMailLocal, false);
  area->SetMailKindFlag(kMailNetmail, true);
  const std::int32_t start = area->GetLastRead(1);
  area->SeekFrom(start);
  if (area->SeekFound() && area->OpenMsg()) {
    ShortString<> msgid;
    (void)area->GetKludge("\x01MSGID", msgid);
    area->CloseMsg();
  }

  std::string first_text;
  bool killed = false;
  std::int32_t last = 0;
  area->SeekFrom(1);
  // Each step moves to a higher number, so the walk ends; the bound makes a
  // walk that does not a visible failure instead of a hang.
  for (int steps = 0; area->SeekFound() && steps < 70000; ++steps) {
    if (!area->OpenMsg()) break;  // the relay ends here with an error
    ReadLikeTheRelay(*area);
    if (!killed) first_text = TextOf(*area);
    last = area->GetMsgNum();
    area->CloseMsg();
    if (!killed) {
      (void)area->KillMsg();
      killed = true;
    }
    area->SeekNext();
  }
  (void)area->GetHighMsgNum();
  (void)area->GetMsgCount();
  if (area->SeekFound() || last != 0) {
    (void)area->OpenMsgHeader();
    area->CloseMsg();
  }
  area->SetLastRead(1, last);
  (void)CloseMessageArea(area);
  return first_text;
}

// One copy into the area as the transfer makes it.
void CopyInto(const std::string& typed, const std::string& text) {
  AreaRef area;
  if (!OpenOrCreateMessageArea(area, typed)) {
    (void)DisposeMessageArea(area);
    return;
  }
  area->SetMailKind(kKindNetmail);
  if (area->StartNewMsg()) {
    area->SetOrigDestAddr({2, 5030, 9, 0}, {2, 5030, 7, 1}, false);
    area->SetFrom("Fuzz Sender");
    area->SetTo("Fuzz Recipient");
    area->SetSubject("Fuzz subject");
    DateTimeRec when{12, 30, 15, 0, 24, 12, 2026};
    area->SetDateWritten(when);
    area->SetDateArrived(when);
    for (std::int32_t mask = 1; mask <= 0x4000; mask <<= 1) area->SetAttr(mask, (mask & 0x0109) != 0);
    FileObject* stream = area->GetTextStream();
    if (stream != nullptr) {
      stream->Seek(0);
      std::size_t done = 0;
      while (done < text.size()) {
        const std::size_t n = std::min<std::size_t>(text.size() - done, 0xFFFF);
        stream->Write(text.data() + done, static_cast<std::uint16_t>(n));
        done += n;
      }
      stream->Truncate();
      stream->Flush();
    }
    (void)area->WriteMsg();
  }
  area->CloseMsg();
  (void)CloseMessageArea(area);
}

}  // namespace

std::vector<std::string> AreaFileNames(char format) {
  switch (format) {
    case 'M': {
      std::vector<std::string> names{"lastread"};
      for (int i = 1; i <= kMsgFiles; ++i) names.push_back(std::to_string(i) + ".msg");
      return names;
    }
    case 'S':
      return {"area.sqd", "area.sqi", "area.sql"};
    case 'J':
      return {"area.jhr", "area.jdt", "area.jdx", "area.jlr"};
    default:
      return {};
  }
}

int FuzzArea(char format, const std::uint8_t* data, std::size_t size) {
  InstallFileFactories();
  const std::string dir = WorkDir();
  EmptyDir(dir);
  const std::vector<std::string> names = AreaFileNames(format);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view separator(kPieceSeparator);
  std::size_t start = 0;
  for (std::size_t i = 0; i < names.size() && start <= input.size(); ++i) {
    std::size_t end = input.find(separator, start);
    if (end == std::string_view::npos) end = input.size();
    // An empty piece stands for a file that is not there.
    if (end > start) {
      std::ofstream(dir + "/" + names[i], std::ios::binary)
          .write(input.data() + start, static_cast<std::streamsize>(end - start));
    }
    start = end + separator.size();
  }

  const std::string typed = TypedPath(format, dir);
  AreaRef probe;
  if (!NewMessageAreaObject(typed, probe)) return 0;  // a format this build lacks
  (void)DisposeMessageArea(probe);
  const std::string text = ScanLikeTheRelay(typed);
  CopyInto(typed, text);
  // What the copy left must open and read again.
  (void)ScanLikeTheRelay(typed);
  return 0;
}

}  // namespace qv::fuzz
