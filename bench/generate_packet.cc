// Writes the benchmark's netmails (bench_messages.h) as one Type-2+ packet,
// so that another tosser can be timed on the same messages as the relay:
//
//   qv_bench_pkt FILE COUNT [SEED]
//
// The packet goes from 2:5099/999 to 2:5020/1 without a password; each
// packed message keeps the addresses, kludges and text of the inbox's.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_messages.h"
#include "util/date_time.h"
#include "util/little_endian.h"

namespace {

// The packet header (58 bytes).
constexpr std::size_t kHeaderSize = 58;
// Each offset below is where a 16-bit word starts. Header bytes that no offset covers stay zero,
// because PacketHeader begins with a zeroed buffer.
constexpr std::size_t kOrigNode = 0;
constexpr std::size_t kDestNode = 2;
constexpr std::size_t kYear = 4;
constexpr std::size_t kMonth = 6;  // 0..11
constexpr std::size_t kDay = 8;
constexpr std::size_t kHour = 10;
constexpr std::size_t kMinute = 12;
constexpr std::size_t kSecond = 14;
constexpr std::size_t kPacketType = 18;
constexpr std::size_t kOrigNet = 20;
constexpr std::size_t kDestNet = 22;
constexpr std::size_t kQOrigZone = 34;
constexpr std::size_t kQDestZone = 36;
constexpr std::size_t kCapValid = 40;  // the capability word byte-swapped
constexpr std::size_t kCapWord = 44;
constexpr std::size_t kOrigZone = 46;
constexpr std::size_t kDestZone = 48;
constexpr std::size_t kOrigPoint = 50;
constexpr std::size_t kDestPoint = 52;

// Serves twice: as the packet type in the header and as the type word that opens each packed
// message.
constexpr std::uint16_t kType2 = 2;
constexpr std::uint16_t kCapType2Plus = 0x0001;

// The fixed part of a packed message (14 bytes), then the date text (20
// bytes with its NUL), then To, From, Subject and the text, each ended by a
// NUL.
constexpr std::size_t kMsgFixedSize = 14;
constexpr std::size_t kMsgType = 0;
constexpr std::size_t kMsgOrigNode = 2;
constexpr std::size_t kMsgDestNode = 4;
constexpr std::size_t kMsgOrigNet = 6;
constexpr std::size_t kMsgDestNet = 8;
constexpr std::size_t kMsgAttribute = 10;
constexpr std::size_t kMsgCost = 12;
constexpr std::size_t kDateTextSize = 20;

constexpr std::uint16_t kAttrPrivate = 0x0001;
constexpr std::uint16_t kAttrCrash = 0x0002;
constexpr std::uint16_t kAttrKillSent = 0x0080;

constexpr qv::FtnAddress kFrom{2, 5099, 999, 0};
constexpr qv::FtnAddress kTo{2, 5020, 1, 0};

// Appends text and a NUL, without padding. capacity counts the NUL and must be at least 1, or
// capacity - 1 wraps around. With capacity 36, a text of 40 characters is cut to 35 and takes 36
// bytes; one of 5 takes 6.
void AppendField(std::vector<std::uint8_t>& out, std::string_view text, std::size_t capacity) {
  const std::size_t n = text.size() < capacity ? text.size() : capacity - 1;
  out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
  out.push_back(0);
}

std::vector<std::uint8_t> PacketHeader() {
  std::vector<std::uint8_t> header(kHeaderSize, 0);
  const std::span<std::uint8_t> h(header);
  qv::PutLe16(h, kOrigNode, static_cast<std::uint16_t>(kFrom.Node));
  qv::PutLe16(h, kDestNode, static_cast<std::uint16_t>(kTo.Node));
  qv::PutLe16(h, kYear, qv_bench::kYear);
  // The header counts months from 0 while the bench date counts from 1, so March, 3, is written as
  // 2.
  qv::PutLe16(h, kMonth, qv_bench::kMonth - 1);
  qv::PutLe16(h, kDay, qv_bench::kDay);
  // The time is a constant, not the clock's, so it does not make packets of the same arguments
  // differ.
  qv::PutLe16(h, kHour, 12);
  qv::PutLe16(h, kMinute, 0);
  qv::PutLe16(h, kSecond, 0);
  qv::PutLe16(h, kPacketType, kType2);
  qv::PutLe16(h, kOrigNet, static_cast<std::uint16_t>(kFrom.Net));
  qv::PutLe16(h, kDestNet, static_cast<std::uint16_t>(kTo.Net));
  // The zones go out twice, here and at kOrigZone and kDestZone, so a reader of either pair finds
  // them.
  qv::PutLe16(h, kQOrigZone, static_cast<std::uint16_t>(kFrom.Zone));
  qv::PutLe16(h, kQDestZone, static_cast<std::uint16_t>(kTo.Zone));
  // 0x0001 << 8 is 0x0100, stored as the bytes 00 01; kCapWord holds 01 00. A Type-2+ reader
  // compares the two words to recognise the format. The shift swaps the bytes only while the upper
  // byte of kCapType2Plus is zero.
  qv::PutLe16(h, kCapValid, static_cast<std::uint16_t>(kCapType2Plus << 8));
  qv::PutLe16(h, kCapWord, kCapType2Plus);
  qv::PutLe16(h, kOrigZone, static_cast<std::uint16_t>(kFrom.Zone));
  qv::PutLe16(h, kDestZone, static_cast<std::uint16_t>(kTo.Zone));
  qv::PutLe16(h, kOrigPoint, static_cast<std::uint16_t>(kFrom.Point));
  qv::PutLe16(h, kDestPoint, static_cast<std::uint16_t>(kTo.Point));
  return header;
}

// The fixed part has room for net and node only. Zones and points are not written here, so they
// can travel only inside the message's own text.
void AppendMessage(std::vector<std::uint8_t>& out, const qv_bench::BenchMessage& m) {
  std::uint8_t fixed[kMsgFixedSize] = {};
  const std::span<std::uint8_t> f(fixed);
  // Private is set on every message and the flags add to it: with both KillSent and Crash the word
  // is 0x0083.
  std::uint16_t attributes = kAttrPrivate;
  if (m.KillSent) attributes |= kAttrKillSent;
  if (m.Crash) attributes |= kAttrCrash;
  qv::PutLe16(f, kMsgType, kType2);
  qv::PutLe16(f, kMsgOrigNode, static_cast<std::uint16_t>(m.Orig.Node));
  qv::PutLe16(f, kMsgDestNode, static_cast<std::uint16_t>(m.Dest.Node));
  qv::PutLe16(f, kMsgOrigNet, static_cast<std::uint16_t>(m.Orig.Net));
  qv::PutLe16(f, kMsgDestNet, static_cast<std::uint16_t>(m.Dest.Net));
  qv::PutLe16(f, kMsgAttribute, attributes);
  qv::PutLe16(f, kMsgCost, 0);
  out.insert(out.end(), fixed, fixed + kMsgFixedSize);

  qv::DateTimeRec when;
  when.Year = qv_bench::kYear;
  when.Month = qv_bench::kMonth;
  when.Day = qv_bench::kDay;
  when.Hour = m.Hour;
  when.Minute = m.Minute;
  when.Second = m.Second;
  // AppendField does not pad, so the date takes its full 20 bytes only when DateText gives at
  // least 19 characters.
  const qv::ShortString<> date = qv::DateText(when);
  AppendField(out, date.view(), kDateTextSize);
  AppendField(out, m.To, 36);
  AppendField(out, m.From, 36);
  AppendField(out, m.Subject, 72);
  // Unlike the fields above, the text is not cut. Its NUL is the only mark of where the next
  // message starts.
  out.insert(out.end(), m.Text.begin(), m.Text.end());
  out.push_back(0);
}

int Usage() {
  std::fprintf(stderr, "usage: qv_bench_pkt FILE COUNT [SEED]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long count = 0;
  std::uint32_t seed = 1;
  if (!qv_bench::ParseCountAndSeed(argc, argv, count, seed)) return Usage();

  // The whole packet is built in memory before the file is opened. With no messages it would be
  // the header and the two closing bytes, 60 in all.
  std::vector<std::uint8_t> packet = PacketHeader();
  std::mt19937 random(seed);
  for (long n = 0; n < count; ++n) AppendMessage(packet, qv_bench::NextMessage(random, seed, n));
  packet.push_back(0);  // the packet ends with a message type of 0
  packet.push_back(0);

  // Binary mode keeps line-end bytes in the texts as they are; an existing file is overwritten.
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "qv_bench_pkt: cannot create %s\n", argv[1]);
    return 1;
  }
  const bool written = std::fwrite(packet.data(), 1, packet.size(), file) == packet.size();
  // fclose stands first so that the file is closed after a short write too. Its result counts
  // because buffered bytes may fail to reach the disk only then.
  if (std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "qv_bench_pkt: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
