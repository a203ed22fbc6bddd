// Writes a netmail area of N realistic messages through the relay's own
// area writers, so that every format the build knows gets the same inbox:
//
//   qv_bench_gen --formats              the format letters this build opens (M, S, J)
//   qv_bench_gen --count TYPEDPATH      prints how many messages the area holds
//   qv_bench_gen TYPEDPATH COUNT [SEED] creates the area and stores COUNT messages
//
// Messages carry names, subjects, MSGID, INTL, FMPT, TOPT, PID and Via lines
// and bodies of 0.5 to 4 KB. The same seed gives the same messages.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "msgbase/area_open.h"
#include "util/date_time.h"
#include "util/file_factories.h"
#include "util/file_object.h"
#include "util/ftn_address.h"
#include "util/short_string.h"

namespace {

using qv::FtnAddress;
using qv::ShortString;

constexpr std::size_t kMinText = 512;
constexpr std::size_t kMaxText = 4096;
constexpr std::size_t kLineWidth = 72;

constexpr std::string_view kFirstNames[] = {
    "John", "Mary", "Alex", "Pete", "Carol", "Dave", "Eve", "Bob", "Olga", "Ivan",
    "Sergey", "Anna", "Mike", "Nick", "Paul", "Tom", "Helen", "Victor", "Boris", "Kate"};
constexpr std::string_view kLastNames[] = {
    "Doe", "Smith", "Jones", "Brown", "White", "Green", "Black", "Petrov", "Ivanov",
    "Sidorov", "Miller", "Taylor", "Clark", "Walker", "Young", "King", "Wright", "Scott"};
constexpr std::string_view kRobots[] = {"AreaFix", "FileFix", "Sysop", "Ping", "Robot"};
constexpr std::string_view kSubjects[] = {
    "Re: Weekly uptime report", "Your echo areas", "Meeting on Friday", "Nodelist segment",
    "Re: Re: Link is back", "Password change", "Test message, please ignore",
    "Routing for 2:5020", "Re: Missing netmail", "New point application",
    "Poll schedule", "Re: FAQ request", "Outage report", "Hello from the other side"};
constexpr std::string_view kWords[] = {
    "the", "netmail", "link", "node", "point", "hub", "route", "mailer", "poll", "echo",
    "area", "tosser", "message", "packet", "outbound", "inbound", "nodelist", "zone",
    "is", "was", "back", "down", "up", "again", "today", "after", "outage", "please",
    "check", "your", "system", "and", "of", "for", "with", "we", "have", "a", "new",
    "segment", "sysop", "robot", "reply", "soon", "thanks", "regards", "schedule"};

template <typename T, std::size_t N>
std::string_view Pick(std::mt19937& random, const T (&items)[N]) {
  return items[random() % N];
}

std::string Hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

std::string Addr3(const FtnAddress& a) {
  return std::to_string(a.Zone) + ":" + std::to_string(a.Net) + "/" + std::to_string(a.Node);
}

std::string Addr(const FtnAddress& a) {
  return Addr3(a) + (a.Point != 0 ? "." + std::to_string(a.Point) : "");
}

FtnAddress RandomAddress(std::mt19937& random) {
  FtnAddress a;
  a.Zone = 2;
  a.Net = static_cast<std::int16_t>(5000 + random() % 100);
  a.Node = static_cast<std::int16_t>(1 + random() % 999);
  a.Point = static_cast<std::int16_t>(random() % 3 == 0 ? 1 + random() % 20 : 0);
  return a;
}

std::string RandomName(std::mt19937& random) {
  if (random() % 10 == 0) return std::string(Pick(random, kRobots));
  return std::string(Pick(random, kFirstNames)) + " " + std::string(Pick(random, kLastNames));
}

// Kludge lines, body and Via lines, each ended by a CR, as a message text
// holds them. The text grows to a length between kMinText and kMaxText.
std::string MessageText(std::mt19937& random, const FtnAddress& orig, const FtnAddress& dest,
                        std::uint32_t serial) {
  std::string text;
  text += "\x01INTL " + Addr3(dest) + " " + Addr3(orig) + "\r";
  if (orig.Point != 0) text += "\x01" "FMPT " + std::to_string(orig.Point) + "\r";
  if (dest.Point != 0) text += "\x01TOPT " + std::to_string(dest.Point) + "\r";
  text += "\x01MSGID: " + Addr(orig) + " " + Hex8(serial) + "\r";
  text += "\x01PID: QvBench 1.0\r";

  std::string vias;
  const unsigned hops = 1 + random() % 3;
  for (unsigned hop = 0; hop < hops; ++hop) {
    vias += "\x01Via 2:" + std::to_string(5000 + random() % 100) + "/" +
            std::to_string(1 + random() % 99) + " @20261224.0" + std::to_string(random() % 10) +
            "1500.UTC QvRoute 2.1\r";
  }
  const std::size_t target = kMinText + random() % (kMaxText - kMinText + 1);
  const std::string tear = "--- QvBench 1.0\r";
  std::string line;
  while (text.size() + line.size() + tear.size() + vias.size() < target) {
    const std::string_view word = Pick(random, kWords);
    if (line.size() + word.size() + 1 > kLineWidth) {
      text += line + "\r";
      line.clear();
      if (random() % 6 == 0) text += "\r";  // a paragraph break
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) text += line + "\r";
  return text + tear + vias;
}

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
  when.Year = 2026;
  when.Month = 12;
  when.Day = 20;
  for (long n = 0; n < count; ++n) {
    area->SetMailKind(qv::kKindNetmail);
    if (!area->StartNewMsg()) {
      std::fprintf(stderr, "qv_bench_gen: no new message in %s (status %d)\n", path,
                   static_cast<int>(area->GetStatus()));
      return 1;
    }
    const FtnAddress orig = RandomAddress(random);
    const FtnAddress dest = RandomAddress(random);
    const std::string text = MessageText(random, orig, dest, seed * 100003u + static_cast<std::uint32_t>(n));
    qv::FileObject& stream = *area->GetTextStream();
    stream.Seek(0);
    stream.Write(text.data(), static_cast<std::uint16_t>(text.size()));
    stream.Truncate();
    // The address operations find the lines just written and keep them as
    // they are; *.MSG areas also fill their header's nets and nodes.
    area->SetOrigDestAddr(orig, dest, false);
    area->SetFrom(ShortString<>(RandomName(random)));
    area->SetTo(ShortString<>(RandomName(random)));
    area->SetSubject(ShortString<>(std::string(Pick(random, kSubjects))));
    const long minutes = n;
    when.Hour = static_cast<std::uint16_t>(minutes / 60 % 24);
    when.Minute = static_cast<std::uint16_t>(minutes % 60);
    when.Second = static_cast<std::uint16_t>(random() % 60);
    area->SetDateWritten(when);
    area->SetDateArrived(when);
    area->SetAttr(qv::kAttrPrivate, true);
    if (random() % 4 == 0) area->SetAttr(qv::kAttrKillSent, true);
    if (random() % 8 == 0) area->SetAttr(qv::kAttrCrash, true);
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
  if (argc < 3 || argc > 4) return Usage();
  char* end = nullptr;
  const long count = std::strtol(argv[2], &end, 10);
  if (*end != '\0' || count < 0 || count > 32767) return Usage();
  std::uint32_t seed = 1;
  if (argc == 4) seed = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
  if (std::string_view(argv[1]).size() > ShortString<>::kCapacity) return Usage();
  return Generate(argv[1], count, seed);
}
