// qv_relay between real FTN programs: a tosser writes the inboxes, the
// relay moves their mail by rules into every format, and the tosser (its
// rescan of *.MSG areas), a JAM news server and the relay's own area code
// (Squish) read every copy back; each must say what the packet said.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/interop/ftn_packet.h"
#include "tests/interop/ftn_programs.h"
#include "tests/interop/mail_view.h"
#include "tests/support/jam_bytes.h"
#include "tests/support/temp_dir.h"

namespace qv::test {
namespace {

using namespace pkt_attr;

// Field checks that fail only because of a mend being made elsewhere
// ("pending"), and differences found between the relay and the other
// programs that are reported rather than fixed here ("finding"). A listed
// check that differs is printed and does not fail; one that holds is
// printed too, so that its entry can go. Nothing else is tolerated: with
// the list empty, every check is a hard one.
struct KnownDifference {
  const char* Field;    // a field of MailView, or "Selected", "EnclosedFiles"
  char Inbox;           // the format the tosser wrote
  const char* Dests;    // the relay's destination formats, "-" for the tosser's own area
  const char* Readers;  // "A" area code, "N" news server, "R" tosser rescan
  const char* Subject;  // the message's subject
  const char* Why;
};
constexpr std::array<KnownDifference, 0> kKnownDifferences = {};

// Where a message went: the format the tosser wrote it in, the format the
// relay copied it into ('-' for the tosser's own area) and who read it back.
enum class Reader { NewsServer, TosserRescan, AreaCode };
struct Route {
  char Tossed;
  char Dest;
  Reader By;
  char ReaderLetter() const { return By == Reader::NewsServer ? 'N' : By == Reader::TosserRescan ? 'R' : 'A'; }
  std::string Name() const {
    const char* by = By == Reader::NewsServer     ? "news server"
                     : By == Reader::TosserRescan ? "tosser rescan"
                                                  : "area code";
    return std::string(1, Tossed) + (Dest == '-' ? std::string(" as tossed") : std::string(" -> ") + Dest) +
           ", read by " + by;
  }
};

// The packed attribute bits that survive each step, so a copy is compared
// on what every program on its way can hold.
constexpr std::uint16_t kAllBits = 0xFBFF;  // 0x0400 means nothing
std::uint16_t TossedKeeps(char format) {
  // The tosser drops Local in both formats, and in JAM the bits JAM has no
  // room for; it marks every imported message Sent.
  return format == 'J' ? kPrivate | kCrash | kReceived | kSent | kFileAttach | kInTransit | kOrphan | kKillSent |
                             kHold | kFileRequest | kReturnReceiptRequest
                       : kAllBits & ~kLocal;
}
std::uint16_t AreaKeeps(char format) {
  // JAM keeps the audit request as its confirmation bit, which a reader
  // cannot tell from the CFM flag: left out of the comparison.
  return format == 'J' ? kAllBits & ~(kIsReturnReceipt | kAuditRequest | kFileUpdateRequest) : kAllBits;
}
std::uint16_t ReaderShows(Reader reader) {
  // The rescan sends only the bits a packed message may carry on.
  return reader == Reader::TosserRescan ? kPrivate | kCrash | kFileAttach | kHold | kFileRequest |
                                              kReturnReceiptRequest | kIsReturnReceipt | kAuditRequest
                                        : kAllBits;
}
std::uint16_t Compared(const Route& route) {
  std::uint16_t bits = TossedKeeps(route.Tossed) & AreaKeeps(route.Tossed) & ReaderShows(route.By);
  if (route.Dest != '-') bits &= AreaKeeps(route.Dest);
  return bits;
}

const KnownDifference* Known(const char* field, const Route& route, const std::string& subject) {
  for (const KnownDifference& known : kKnownDifferences) {
    if (std::string(known.Field) == field && known.Inbox == route.Tossed &&
        std::strchr(known.Dests, route.Dest) != nullptr &&
        std::strchr(known.Readers, route.ReaderLetter()) != nullptr && subject == known.Subject) {
      return &known;
    }
  }
  return nullptr;
}

template <typename T>
std::string Shown(const T& value) {
  std::ostringstream out;
  if constexpr (std::is_same_v<T, std::vector<std::string>> || std::is_same_v<T, std::set<std::string>>) {
    for (const std::string& item : value) out << "[" << item << "]";
  } else {
    out << value;
  }
  return out.str();
}

template <typename T>
void CheckField(const char* field, const Route& route, const std::string& subject, const T& expected, const T& actual) {
  const KnownDifference* known = Known(field, route, subject);
  if (expected == actual) {
    if (known != nullptr) {
      std::printf("KNOWN DIFFERENCE GONE: %s of \"%s\", %s (%s): make it a hard check\n", field, subject.c_str(),
                  route.Name().c_str(), known->Why);
    }
    return;
  }
  const std::string what = std::string(field) + " of \"" + subject + "\", " + route.Name() + ": expected " +
                           Shown(expected) + ", read " + Shown(actual);
  if (known != nullptr) {
    std::printf("KNOWN DIFFERENCE %s (%s)\n", what.c_str(), known->Why);
  } else {
    ADD_FAILURE() << what;
  }
}

std::string AttributeText(std::uint16_t bits) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", bits);
  return text;
}

// Squish stores the time of day as DOS does, in steps of two seconds.
std::string EvenSeconds(std::string date) {
  if (date.size() >= 2 && (date.back() - '0') % 2 == 1) --date.back();
  return date;
}

// Every field of what a reader shows against the packed original.
void CheckCopy(const MailView& original, const MailView& read, const Route& route) {
  const std::string& message = original.Subject;
  CheckField("From", route, message, original.From, read.From);
  CheckField("To", route, message, original.To, read.To);
  CheckField("Subject", route, message, original.Subject, read.Subject);
  CheckField("Date", route, message, route.Dest == 'S' ? EvenSeconds(original.Date) : original.Date, read.Date);
  CheckField("Orig", route, message, original.Orig, read.Orig);
  CheckField("Dest", route, message, original.Dest, read.Dest);
  const std::uint16_t compared = Compared(route);
  // Sent comes from the tosser, which marks what it imports; its rescan
  // does not send it on.
  const std::uint16_t sent = (route.By == Reader::TosserRescan) ? 0 : kSent;
  CheckField("Attributes", route, message, AttributeText((original.Attributes | sent) & compared),
             AttributeText(read.Attributes & compared));
  CheckField("Flags", route, message, original.Flags, read.Flags);
  CheckField("Kludges", route, message, original.Kludges, read.Kludges);
  CheckField("Body", route, message, original.Body, read.Body);
}

// The message of views with the original's sender and subject.
const MailView* Find(const std::vector<MailView>& views, const MailView& original) {
  for (const MailView& view : views) {
    if (view.From == original.From && view.Subject == original.Subject) return &view;
  }
  return nullptr;
}

// That area holds exactly the originals, in their order, each as it
// should.
void CheckArea(const std::vector<MailView>& originals, const std::vector<MailView>& read, const Route& route) {
  SCOPED_TRACE(route.Name());
  std::vector<std::string> expected_order;
  std::vector<std::string> read_order;
  for (const MailView& original : originals) expected_order.push_back(original.From + ": " + original.Subject);
  for (const MailView& view : read) read_order.push_back(view.From + ": " + view.Subject);
  CheckField("Order", route, "", expected_order, read_order);
  for (const MailView& original : originals) {
    const MailView* found = Find(read, original);
    CheckField("Selected", route, original.Subject, std::string("there"),
               std::string(found != nullptr ? "there" : "missing"));
    if (found != nullptr) CheckCopy(original, *found, route);
  }
  for (const MailView& view : read) {
    const bool expected = std::any_of(originals.begin(), originals.end(), [&view](const MailView& original) {
      return view.From == original.From && view.Subject == original.Subject;
    });
    CheckField("Selected", route, view.Subject, std::string("absent"), std::string(expected ? "absent" : "there"));
  }
}

// The attached files of the message with that subject in the JAM area at
// base, as its ENCLOSEDFILE subfields say on disk, one file each.
void CheckEnclosedFiles(const std::string& base, const std::string& subject, const Route& route) {
  const JamFiles files = ReadJamFiles(base);
  std::vector<std::string> enclosed;
  bool found = false;
  for (std::size_t i = 0; i < files.Jdx.size() / jam_bytes::kIndexSize; ++i) {
    JamStored message;
    if (!ReadStoredMessage(files, i, message) || SubfieldData(message.Subfields, kJamSubject) != subject) continue;
    found = true;
    for (const auto& [id, data] : message.Subfields) {
      if (id == kJamEnclosedFile) enclosed.push_back(data);
    }
  }
  EXPECT_TRUE(found) << subject << " in " << base;
  std::vector<std::string> words;
  std::istringstream split(subject);
  for (std::string word; split >> word;) words.push_back(word);
  CheckField("EnclosedFiles", route, subject, words, enclosed);
}

// ---- The mail ----

std::string K(const std::string& line) { return "\x01" + line + "\r"; }

PackedMessage Netmail(std::string to, std::string from, std::string subject, std::uint16_t attribute, std::string date,
                      PacketAddress orig, PacketAddress dest, std::string kludges, std::string body) {
  PackedMessage message;
  message.To = std::move(to);
  message.From = std::move(from);
  message.Subject = std::move(subject);
  message.Attribute = attribute;
  message.Date = std::move(date);
  message.OrigNet = orig.Net;
  message.OrigNode = orig.Node;
  message.DestNet = dest.Net;
  message.DestNode = dest.Node;
  std::string text =
      K("INTL " + std::to_string(dest.Zone) + ":" + std::to_string(dest.Net) + "/" + std::to_string(dest.Node) + " " +
        std::to_string(orig.Zone) + ":" + std::to_string(orig.Net) + "/" + std::to_string(orig.Node));
  if (orig.Point != 0) text += K("FMPT " + std::to_string(orig.Point));
  if (dest.Point != 0) text += K("TOPT " + std::to_string(dest.Point));
  message.Text = text + kludges + body;
  return message;
}

const PacketAddress kHere{2, 5020, 1, 0};
const PacketAddress kHerePoint{2, 5020, 1, 7};
const PacketAddress kOtherZone{1, 234, 1, 0};
const PacketAddress kPointThere{2, 5020, 1, 5};
const PacketAddress kZoneOne{1, 234, 5, 0};
const PacketAddress kNeighbour{2, 5020, 99, 0};

// The mail of one packet from 1:234/5: names of every kind (case, length,
// punctuation, 8-bit), points and other zones on both sides, attributes,
// three attached files, a file request and kludges of every kind; the last
// message is one no rule selects.
Packet FirstPacket() {
  Packet packet{kZoneOne, kHere, {}};
  packet.Messages = {
      Netmail("Sysop", "Point Five", "From a point of ours", kPrivate | kCrash | kKillSent, "01 Jan 27  03:04:05",
              kPointThere, kHere,
              K("MSGID: 2:5020/1.5 5e000001") + K("PID: Tester 1.0") + K("TZUTC: 0100") + K("FLAGS DIR IMM"),
              "Hello from the point.\r\r. a line that starts with a dot\rLast line\r"),
      Netmail("SYSOP", "Zone One", "a.zip b.zip c.zip", kPrivate | kFileAttach | kHold, "02 Jan 27  13:14:15", kZoneOne,
              kHerePoint,
              K("MSGID: 1:234/5 5e000002") + K("REPLY: 2:5020/1 abcd0001") + K("CHRS: LATIN-1 2") + K("FLAGS KFS DIR"),
              "Three files for your point.\r" + K("Via 1:234/5 @20270102.131415 Tester 1.0")),
      Netmail("Anna-Maria O'Neill", "Caf\xe9 Owner", "FILES.LST", kPrivate | kFileRequest | kReturnReceiptRequest,
              "28 Feb 27  23:59:59", kZoneOne, kOtherZone,
              // Gated mail: the MSGID names the system it came from.
              K("MSGID: 3:633/1 5e000003") + K("TID: Gate 2") + K("FLAGS CFM"), "A request for the list.\r"),
      Netmail("Abcdefghij Klmnopqrst Uvwxyzabcd Ef", "x",
              "A subject of seventy-one characters, which is the most one can hold ok",
              kPrivate | kInTransit | kOrphan | kReceived, "31 Dec 27  00:00:00", kZoneOne, kHere,
              // No MSGID at all.
              K("TZUTC: -0500") + K("FLAGS TFS LOK"), "Nothing but text.\r"),
      Netmail("Sysop", "Boss Node", "Relayed by the boss", kPrivate, "15 Jun 27  08:30:00", kHere, kHere,
              // The MSGID of the point that wrote it; the boss sends it on
              // from its own address.
              K("MSGID: 2:5020/1.5 5e000006") + K("PID: Boss 3"), "Sent on for my point.\r"),
      Netmail("Sysop", "Receipts Dept.", "Receipt for your mail", kIsReturnReceipt | kFileUpdateRequest | kLocal,
              "29 Feb 28  07:08:09", kZoneOne, kHere,
              // Kludges no format has a field for.
              K("MSGID: 1:234/5 5e000007") + K("REPLYADDR receipts@example.org") + K("ACUPDATE MODIFY 1:234/5 x") +
                  K("X-UNKNOWN anything at all"),
              "Your mail arrived.\r"),
      Netmail("Sysop", "No Subject", "", kPrivate | kKillSent, "05 May 27  05:05:05", kPointThere, kHerePoint,
              K("MSGID: 2:5020/1.5 5e000008"), "Point to point, nothing to say in the subject.\r"),
      Netmail("Keep Me", "Nobody", "stays where it is", kPrivate, "01 Mar 27  12:00:00", kNeighbour, kHere, "",
              "Not for any rule.\r"),
  };
  return packet;
}
constexpr const char* kAttached = "a.zip b.zip c.zip";
constexpr std::size_t kSelected = 7;  // all but the last move

// The rules that select all but the last: by origin point, by destination
// point, by recipient pattern and by sender.
std::string Rules(const std::string& dest) {
  std::string rules = "PRIORITY FROM FROMADDR TOADDR TO\n";
  for (const char* rule : {"FROM boss node", "FROMADDR 2:5020/1.5", "TOADDR 2:5020/1.7", "TO anna-maria*", "FROM x",
                           "FROM receipts dept.", "FROM no subject"}) {
    rules += std::string(rule) + ", " + dest + "\n";
  }
  return rules;
}

std::vector<MailView> Originals(const Packet& packet, std::size_t count) {
  std::vector<MailView> views;
  for (std::size_t i = 0; i < count && i < packet.Messages.size(); ++i)
    views.push_back(ViewOfPacked(packet.Messages[i]));
  return views;
}

// ---- Running the relay ----

// Runs the relay in folder on config (plus a log); its exit code and output.
int RunRelay(const std::string& folder, const std::string& config, std::string& output) {
  WriteText(folder + "/relay.cfg", config + "MOVE yes\nLOG relay.log\n");
  return Shell("cd " + ShellQuote(folder) + " && " + ShellQuote(QV_RELAY_PATH) + " relay.cfg", output);
}

// The area of an inbox folder: the folder itself for *.MSG.
std::string InboxArea(char format, const std::string& name) { return format == 'M' ? name : name + "/netmail"; }

std::string Lower(char format) { return std::string(1, static_cast<char>(format - 'A' + 'a')); }

// A temporary folder with the tosser's and the news server's files in it.
class InteropTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = MissingPrograms();
    if (!missing.empty()) GTEST_SKIP() << missing;
    static bool shown = false;
    if (!shown) std::printf("%s", ProgramVersions().c_str());
    shown = true;
  }

  std::string Path(const std::string& name) const { return dir_.Join(name); }

  // Tosses the packet into a netmail area of the format at name: a
  // directory of its own, as the relay keeps its resume state beside an
  // inbox.
  void Toss(const Packet& packet, char format, const std::string& name) {
    std::filesystem::create_directories(Path(name));
    std::string output;
    ASSERT_TRUE(tosser_.Toss(packet, format == 'J' ? "JAM" : "MSG", Path(InboxArea(format, name)), output)) << output;
  }

  // The tosser's rescan of the *.MSG area at name, decoded.
  std::vector<MailView> Rescanned(const std::string& name) {
    std::vector<PackedMessage> messages;
    std::string output;
    EXPECT_TRUE(tosser_.Rescan(Path(name), messages, output)) << output;
    std::vector<MailView> views;
    for (const PackedMessage& message : messages) views.push_back(ViewOfPacked(message, true));
    return views;
  }

  // A *.MSG area the relay wrote, read by the tosser's rescan and by the
  // area code. The tosser keeps 1.msg for a high-water mark of its own and
  // never exports it, so the rescan shows the messages after it.
  void CheckMsgArea(const std::vector<MailView>& originals, const std::string& name, const Route& route) {
    CheckArea(originals, ViewsOfArea("M" + Path(name)), {route.Tossed, route.Dest, Reader::AreaCode});
    const bool first_held = PathExists(Path(name) + "/1.msg");
    const std::vector<MailView> exported(originals.begin() + (first_held && !originals.empty() ? 1 : 0),
                                         originals.end());
    CheckArea(exported, Rescanned(name), route);
  }

  void Relay(const std::string& config) {
    std::string output;
    EXPECT_EQ(RunRelay(dir_.path(), config, output), 0) << output;
  }

  TempDir dir_;
  TempDir tosser_dir_;
  Tosser tosser_{tosser_dir_.path()};
};

std::vector<MailView> ReadGroup(NewsServer& server, const std::string& group) {
  std::vector<Article> articles;
  std::vector<int> numbers;
  std::string error;
  EXPECT_TRUE(server.ReadGroup(group, articles, numbers, error)) << group << ": " << error;
  std::vector<MailView> views;
  for (const Article& article : articles) views.push_back(ViewOfArticle(article));
  return views;
}

constexpr std::array<char, 2> kTossedFormats = {'J', 'M'};
constexpr std::array<char, 3> kAllFormats = {'J', 'S', 'M'};

TEST_F(InteropTest, TossedMailMovedIntoEveryFormatReadsBackAsThePacketSaid) {
  const Packet packet = FirstPacket();
  const std::vector<MailView> all = Originals(packet, packet.Messages.size());
  const std::vector<MailView> moved = Originals(packet, kSelected);
  const std::vector<MailView> kept(all.begin() + kSelected, all.end());

  // One tossed inbox per pair, so that every run of the relay starts on
  // the whole packet; and one the relay never touches.
  for (const char from : kTossedFormats) {
    Toss(packet, from, "tossed_" + Lower(from));
    for (const char to : kAllFormats) Toss(packet, from, "in_" + Lower(from) + Lower(to));
  }
  for (const char from : kTossedFormats) {
    for (const char to : kAllFormats) {
      const std::string pair = Lower(from) + Lower(to);
      Relay("NETMAIL " + std::string(1, from) + InboxArea(from, "in_" + pair) + "\n" +
            Rules(std::string(1, to) + "out_" + pair));
    }
  }

  // *.MSG areas: the tosser's rescan.
  CheckMsgArea(all, "tossed_m", {'M', '-', Reader::TosserRescan});
  for (const char from : kTossedFormats) {
    CheckMsgArea(moved, "out_" + Lower(from) + "m", {from, 'M', Reader::TosserRescan});
  }
  for (const char to : kAllFormats) CheckMsgArea(kept, "in_m" + Lower(to), {'M', '-', Reader::TosserRescan});

  // Squish areas: the relay's own area code.
  for (const char from : kTossedFormats) {
    CheckArea(moved, ViewsOfArea("S" + Path("out_" + Lower(from) + "s")), {from, 'S', Reader::AreaCode});
  }

  // JAM areas: the news server; the moved messages are deleted in the
  // inboxes and must not show.
  std::vector<std::pair<std::string, std::string>> groups = {{"TOSSED", Path(InboxArea('J', "tossed_j"))}};
  for (const char to : kAllFormats) {
    groups.emplace_back("IN_J" + std::string(1, to), Path(InboxArea('J', "in_j" + Lower(to))));
  }
  for (const char from : kTossedFormats)
    groups.emplace_back("OUT_" + std::string(1, from) + "J", Path("out_" + Lower(from) + "j"));
  CheckEnclosedFiles(Path(InboxArea('J', "tossed_j")), kAttached, {'J', '-', Reader::AreaCode});
  for (const char from : kTossedFormats) {
    CheckEnclosedFiles(Path("out_" + Lower(from) + "j"), kAttached, {from, 'J', Reader::AreaCode});
  }
  NewsServer server(tosser_dir_.path(), groups);
  ASSERT_EQ(server.Error(), "");
  CheckArea(all, ReadGroup(server, "TOSSED"), {'J', '-', Reader::NewsServer});
  for (const char to : kAllFormats) {
    CheckArea(kept, ReadGroup(server, "IN_J" + std::string(1, to)), {'J', '-', Reader::NewsServer});
  }
  for (const char from : kTossedFormats) {
    CheckArea(moved, ReadGroup(server, "OUT_" + std::string(1, from) + "J"), {from, 'J', Reader::NewsServer});
  }
}

// Mail the tosser tosses into areas the relay wrote: a second packet.
Packet SecondPacket() {
  Packet packet{kZoneOne, kHere, {}};
  packet.Messages = {
      Netmail("Sysop", "Second Round", "d.zip e.zip f.zip", kPrivate | kFileAttach, "01 Apr 27  10:20:30", kZoneOne,
              kHerePoint, K("MSGID: 1:234/5 5e000011") + K("FLAGS DIR"), "Three more files.\r"),
      Netmail("Sysop", "Second Round", "Second round from a point", kPrivate | kCrash, "01 Apr 27  10:20:32",
              kPointThere, kHere, K("MSGID: 2:5020/1.5 5e000012") + K("PID: Tester 1.0"), "Once more.\r"),
  };
  return packet;
}

TEST_F(InteropTest, MailTheProgramsWriteIntoRelayWrittenAreasMovesOn) {
  const Packet first = FirstPacket();
  const Packet second = SecondPacket();
  const std::vector<MailView> first_moved = Originals(first, kSelected);
  const std::vector<MailView> second_all = Originals(second, second.Messages.size());

  // The relay makes a JAM and a *.MSG area from tossed inboxes.
  Toss(first, 'J', "in_j");
  Toss(first, 'M', "in_m");
  Relay("NETMAIL J" + InboxArea('J', "in_j") + "\n" + Rules("Jrelay_j/netmail"));
  Relay("NETMAIL M" + InboxArea('M', "in_m") + "\n" + Rules("Mrelay_m"));

  // The tosser tosses into both, and the news server takes a posting into
  // the JAM one.
  std::string output;
  ASSERT_TRUE(tosser_.Toss(second, "JAM", Path("relay_j/netmail"), output)) << output;
  ASSERT_TRUE(tosser_.Toss(second, "MSG", Path("relay_m"), output)) << output;
  {
    NewsServer server(tosser_dir_.path(), {{"RELAY_J", Path("relay_j/netmail")}});
    ASSERT_EQ(server.Error(), "");
    std::string error;
    ASSERT_TRUE(server.Post(
        {"From: News Poster <poster@example.org>", "Newsgroups: RELAY_J", "Subject: Posted through the news server",
         "Content-Type: text/plain; charset=us-ascii", "", "A posting for the relay.", "Second line."},
        error))
        << error;
  }

  // The relay moves what the other programs wrote.
  Relay("NETMAIL Jrelay_j/netmail\nPRIORITY FROM\nFROM second round, Sfinal_j\nFROM news poster, Sfinal_j\n");
  Relay("NETMAIL Mrelay_m\nPRIORITY FROM\nFROM second round, Jfinal_m\n");

  // The posting: the names and the text as posted, with the tear and
  // origin lines the news server adds.
  std::vector<MailView> final_j = ViewsOfArea("S" + Path("final_j"));
  ASSERT_EQ(final_j.size(), 3u);
  const MailView posted = final_j.back();
  EXPECT_EQ(posted.From, "News Poster");
  EXPECT_EQ(posted.Subject, "Posted through the news server");
  ASSERT_GE(posted.Body.size(), 2u) << posted;
  EXPECT_EQ(posted.Body[0], "A posting for the relay.");
  EXPECT_EQ(posted.Body[1], "Second line.");
  final_j.pop_back();
  CheckArea(second_all, final_j, {'J', 'S', Reader::AreaCode});

  NewsServer server(tosser_dir_.path(), {{"RELAY_J", Path("relay_j/netmail")}, {"FINAL_M", Path("final_m")}});
  ASSERT_EQ(server.Error(), "");
  CheckArea(second_all, ReadGroup(server, "FINAL_M"), {'M', 'J', Reader::NewsServer});
  // What moved on is deleted and no longer shows; the relay's own copies
  // still read as the packet said.
  CheckArea(first_moved, ReadGroup(server, "RELAY_J"), {'J', 'J', Reader::NewsServer});
  CheckMsgArea(first_moved, "relay_m", {'M', 'M', Reader::TosserRescan});
}

}  // namespace
}  // namespace qv::test
