// Writes a netmail area of N realistic messages through the relay's own
// area writers, so that every format the build knows gets the same inbox:
//
//   qv_bench_gen --formats              the format letters this build opens (M, S, J)
//   qv_bench_gen --count TYPEDPATH      prints how many messages the area holds
//   qv_bench_gen TYPEDPATH COUNT [SEED] creates the area and stores COUNT messages
//
// Messages carry names, subjects, MSGID, INTL, FMPT, TOPT, PID and Via lines
// and bodies of 0.5 to 4 KB (bench_messages.h). The same seed gives the same
// messages.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "bench/bench_messages.h"
#include "msgbase/area_open.h"
#include "util/date_time.h"
#include "util/file_factories.h"
#include "util/file_object.h"
#include "util/ftn_address.h"
#include "util/short_string.h"

namespace {

using qv::ShortString;

int Usage() {
  std::fprintf(stderr, "usage: qv_bench_gen --formats | --count TYPEDPATH | TYPEDPATH COUNT [SEED]\n");
  return 2;
}

// Letters of the formats whose areas this build can make.
int PrintFormats() {
  for (const char* letter : {"M", "S", "J"}) {
    qv::AreaRef area;
    if (qv::NewMessageAreaObject(ShortString<>(std::string(letter) + "x"), area)) {
      std::printf("%s\n", letter);
    }
  }
  return 0;
}

// The benchmark checks with it that a run lost nothing.
int PrintCount(const char* path) {
  qv::AreaRef area;
  if (!qv::OpenMessageArea(area, ShortString<>(path))) {
    std::fprintf(stderr, "qv_bench_gen: cannot open the area %s\n", path);
    return 1;
  }
  std::printf("%d\n", static_cast<int>(area->GetMsgCount()));
  qv::CloseMessageArea(area);
  return 0;
}

int Generate(const char* path, long count, std::uint32_t seed) {
  const ShortString<> typed(path);
  qv::AreaRef area;
  if (!qv::OpenOrCreateMessageArea(area, typed, typed)) {
    std::fprintf(stderr, "qv_bench_gen: cannot make the area %s\n", path);
    return 1;
  }
  std::mt19937 random(seed);
  qv::DateTimeRec when;
  when.Year = qv_bench::kYear;
  when.Month = qv_bench::kMonth;
  when.Day = qv_bench::kDay;
  for (long n = 0; n < count; ++n) {
    area->SetMailKind(qv::kKindNetmail);
    if (!area->StartNewMsg()) {
      std::fprintf(stderr, "qv_bench_gen: no new message in %s (status %d)\n", path,
                   static_cast<int>(area->GetStatus()));
      return 1;
    }
    const qv_bench::BenchMessage m = qv_bench::NextMessage(random, seed, n);
    qv::FileObject& stream = *area->GetTextStream();
    stream.Seek(0);
    stream.Write(m.Text.data(), static_cast<std::uint16_t>(m.Text.size()));
    stream.Truncate();
    // The address operations find the lines just written and keep them as
    // they are; *.MSG areas also fill their header's nets and nodes.
    area->SetOrigDestAddr(m.Orig, m.Dest, false);
    area->SetFrom(ShortString<>(m.From));
    area->SetTo(ShortString<>(m.To));
    area->SetSubject(ShortString<>(m.Subject));
    when.Hour = m.Hour;
    when.Minute = m.Minute;
    when.Second = m.Second;
    area->SetDateWritten(when);
    area->SetDateArrived(when);
    area->SetAttr(qv::kAttrPrivate, true);
    if (m.KillSent) area->SetAttr(qv::kAttrKillSent, true);
    if (m.Crash) area->SetAttr(qv::kAttrCrash, true);
    if (!area->WriteMsg()) {
      std::fprintf(stderr, "qv_bench_gen: cannot store message %ld in %s\n", n + 1, path);
      return 1;
    }
    area->CloseMsg();
  }
  qv::CloseMessageArea(area);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qv::InstallFileFactories();
  if (argc == 2 && std::string_view(argv[1]) == "--formats") return PrintFormats();
  if (argc == 3 && std::string_view(argv[1]) == "--count") return PrintCount(argv[2]);
  long count = 0;
  std::uint32_t seed = 1;
  if (!qv_bench::ParseCountAndSeed(argc, argv, count, seed)) return Usage();
  if (std::string_view(argv[1]).size() > ShortString<>::kCapacity) return Usage();
  return Generate(argv[1], count, seed);
}
