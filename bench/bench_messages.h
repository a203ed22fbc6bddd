// The netmails of the benchmark: the same seed gives the same messages,
// whichever writer stores them (an area through the relay's own writers in
// generate_inbox.cc, a packet for another tosser in generate_packet.cc).

#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "util/ftn_address.h"

namespace qv_bench {

inline constexpr std::size_t kMinText = 512;
inline constexpr std::size_t kMaxText = 4096;
inline constexpr std::size_t kLineWidth = 72;

inline constexpr std::string_view kFirstNames[] = {
    "John", "Mary", "Alex", "Pete", "Carol", "Dave", "Eve", "Bob", "Olga", "Ivan",
    "Sergey", "Anna", "Mike", "Nick", "Paul", "Tom", "Helen", "Victor", "Boris", "Kate"};
inline constexpr std::string_view kLastNames[] = {
    "Doe", "Smith", "Jones", "Brown", "White", "Green", "Black", "Petrov", "Ivanov",
    "Sidorov", "Miller", "Taylor", "Clark", "Walker", "Young", "King", "Wright", "Scott"};
inline constexpr std::string_view kRobots[] = {"AreaFix", "FileFix", "Sysop", "Ping", "Robot"};
inline constexpr std::string_view kSubjects[] = {
    "Re: Weekly uptime report", "Your echo areas", "Meeting on Friday", "Nodelist segment",
    "Re: Re: Link is back", "Password change", "Test message, please ignore",
    "Routing for 2:5020", "Re: Missing netmail", "New point application",
    "Poll schedule", "Re: FAQ request", "Outage report", "Hello from the other side"};
inline constexpr std::string_view kWords[] = {
    "the", "netmail", "link", "node", "point", "hub", "route", "mailer", "poll", "echo",
    "area", "tosser", "message", "packet", "outbound", "inbound", "nodelist", "zone",
    "is", "was", "back", "down", "up", "again", "today", "after", "outage", "please",
    "check", "your", "system", "and", "of", "for", "with", "we", "have", "a", "new",
    "segment", "sysop", "robot", "reply", "soon", "thanks", "regards", "schedule"};

template <typename T, std::size_t N>
inline std::string_view Pick(std::mt19937& random, const T (&items)[N]) {
  return items[random() % N];
}

inline std::string Hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

inline std::string Addr3(const qv::FtnAddress& a) {
  return std::to_string(a.Zone) + ":" + std::to_string(a.Net) + "/" + std::to_string(a.Node);
}

inline std::string Addr(const qv::FtnAddress& a) {
  return Addr3(a) + (a.Point != 0 ? "." + std::to_string(a.Point) : "");
}

inline qv::FtnAddress RandomAddress(std::mt19937& random) {
  qv::FtnAddress a;
  a.Zone = 2;
  a.Net = static_cast<std::int16_t>(5000 + random() % 100);
  a.Node = static_cast<std::int16_t>(1 + random() % 999);
  a.Point = static_cast<std::int16_t>(random() % 3 == 0 ? 1 + random() % 20 : 0);
  return a;
}

inline std::string RandomName(std::mt19937& random) {
  if (random() % 10 == 0) return std::string(Pick(random, kRobots));
  return std::string(Pick(random, kFirstNames)) + " " + std::string(Pick(random, kLastNames));
}

// Kludge lines, body and Via lines, each ended by a CR, as a message text
// holds them. The text grows to a length between kMinText and kMaxText.
inline std::string MessageText(std::mt19937& random, const qv::FtnAddress& orig,
                               const qv::FtnAddress& dest, std::uint32_t serial) {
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

// One netmail as both generators store it. Kill-sent and crash are set on
// some; every message is private.
struct BenchMessage {
  qv::FtnAddress Orig;
  qv::FtnAddress Dest;
  std::string Text;
  std::string From;
  std::string To;
  std::string Subject;
  std::uint16_t Hour = 0;
  std::uint16_t Minute = 0;
  std::uint16_t Second = 0;
  bool KillSent = false;
  bool Crash = false;
};

// Message n (from 0) of the stream that random was seeded for; called for
// n = 0, 1, 2, ... in turn. Written 20 December 2026, a minute apart.
inline BenchMessage NextMessage(std::mt19937& random, std::uint32_t seed, long n) {
  BenchMessage m;
  m.Orig = RandomAddress(random);
  m.Dest = RandomAddress(random);
  m.Text = MessageText(random, m.Orig, m.Dest, seed * 100003u + static_cast<std::uint32_t>(n));
  m.From = RandomName(random);
  m.To = RandomName(random);
  m.Subject = std::string(Pick(random, kSubjects));
  m.Hour = static_cast<std::uint16_t>(n / 60 % 24);
  m.Minute = static_cast<std::uint16_t>(n % 60);
  m.Second = static_cast<std::uint16_t>(random() % 60);
  m.KillSent = random() % 4 == 0;
  m.Crash = random() % 8 == 0;
  return m;
}

inline constexpr std::uint16_t kYear = 2026;
inline constexpr std::uint16_t kMonth = 12;
inline constexpr std::uint16_t kDay = 20;

// The operands FILE COUNT [SEED] of a generator: COUNT (0 to 32767) and
// SEED (1 when not given). False when there are not two or three of them or
// COUNT is no such number.
inline bool ParseCountAndSeed(int argc, char** argv, long& count, std::uint32_t& seed) {
  if (argc < 3 || argc > 4) return false;
  char* end = nullptr;
  count = std::strtol(argv[2], &end, 10);
  if (*end != '\0' || count < 0 || count > 32767) return false;
  seed = 1;
  if (argc == 4) seed = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
  return true;
}

}  // namespace qv_bench
