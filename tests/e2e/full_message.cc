/*
 * Turns a FullMessage into the bytes of a *.MSG, Squish or JAM area and back, so that a copy
 * between formats can be compared field by field. WriteFullArea and ReadFullArea pick the format
 * by its letter; the writers map attribute masks, flag names, addresses and kludges to what the
 * format stores, and the readers undo this from the raw files. *.MSG and Squish share the text
 * path: LeadingKludges and BodyAndTrailing make the lines, TakeText splits them and TakeLine sorts
 * them into fields. JAM uses subfields and attribute bits instead and goes through TakeLine for
 * plain kludges, FLAGS data and the body.
 */
#include "tests/e2e/full_message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>

#include "tests/e2e/msg_fixture.h"
#include "tests/e2e/squish_fixture.h"
#include "tests/support/jam_bytes.h"
#include "tests/support/temp_dir.h"

namespace qv::test {
namespace {

// 21 Dec 2026 09:30:14: the date every writer stores, packed as *.MSG and
// Squish keep it (date word low, time word high) and in seconds since 1970.
constexpr std::uint32_t kPackedDate = (21 | 12 << 5 | (2026 - 1980) << 9) |
                                      static_cast<std::uint32_t>(14 / 2 | 30 << 5 | 9 << 11) << 16;
// Days from 1970-01-01 to 2026-12-21: 56 years with 14 leap days, then
// the days of January to November 2026 and 20 more.
constexpr std::uint32_t kDays = 56 * 365 + 14 + 334 + 20;
// 20808 days * 86400 + 34214 seconds of the day = 1797845414, which UnixStamp turns into the same
// stamp that PackedStamp gives for kPackedDate.
constexpr std::uint32_t kUnixDate = kDays * 86400 + 9 * 3600 + 30 * 60 + 14;

// The nine FLAGS names *.MSG gives attributes with a mask.
const std::set<std::string> kMaskNames = {"PVT", "CRA", "RCV", "SNT", "FIL", "K/S", "HLD", "FRQ", "RRQ"};
// Masks missing here (0x0020, 0x0040, 0x0100, 0x1000 and up) have no name and travel in the
// attribute word alone. The names have to match kMaskNames: TakeLine keeps those out of Flags,
// since the readers get them from the attribute bits.
const std::map<std::int32_t, std::string> kMaskName = {{0x0001, "PVT"}, {0x0002, "CRA"}, {0x0004, "RCV"},
                                                       {0x0008, "SNT"}, {0x0010, "FIL"}, {0x0080, "K/S"},
                                                       {0x0200, "HLD"}, {0x0400, "FRQ"}, {0x0800, "RRQ"}};

// Header bits of the attribute masks.
std::uint32_t MsgBit(std::int32_t mask) {
  // The header skips bit 0x0400, so masks from there up move one place: 0x0200 stays as it is,
  // 0x0400 becomes 0x0800 and 0x4000 becomes 0x8000, the top bit of the 16-bit word.
  return static_cast<std::uint32_t>(mask < 0x0400 ? mask : mask << 1);
}
std::uint32_t SquishBit(std::int32_t mask) { return MsgBit(mask); }
// 0x1000 and 0x4000 have no entry, so WriteJamArea drops them and HeldAttributes has to leave them
// out for JAM; a change here needs the same change there.
const std::map<std::int32_t, std::uint32_t> kJamMaskBits = {
    {0x0001, 0x00000004}, {0x0002, 0x00000100}, {0x0004, 0x00000008}, {0x0008, 0x00000010},
    {0x0010, 0x00002000}, {0x0020, 0x00000002}, {0x0040, 0x00040000}, {0x0080, 0x00000020},
    {0x0100, 0x00000001}, {0x0200, 0x00000080}, {0x0400, 0x00001000}, {0x0800, 0x00010000},
    {0x2000, 0x00020000}};
// CFM is JAM's confirmation bit, the one the audit request (0x2000) has.
const std::map<std::string, std::uint32_t> kJamFlagBits = {
    {"A/S", 0x00000040}, {"IMM", 0x00000200}, {"DIR", 0x00000400}, {"ZON", 0x00000800},
    {"TFS", 0x00004000}, {"KFS", 0x00008000}, {"LOK", 0x40000000}, {"CFM", 0x00020000}};
constexpr std::uint16_t kJamFlags = 2003;

std::string Address3(const FullAddress& a) {
  return std::to_string(a[0]) + ":" + std::to_string(a[1]) + "/" + std::to_string(a[2]);
}
std::string Address4(const FullAddress& a) { return Address3(a) + "." + std::to_string(a[3]); }

// "z:n/f.p" (a missing point is 0, "@domain" ignored) into a.
void ParseAddress4(const std::string& text, FullAddress& a) {
  unsigned z = 0, n = 0, f = 0, p = 0;
  // At least three numbers are needed, otherwise a keeps what it had. In "2:5020/1042@net" the
  // scan stops at the @ with three read, and p keeps its 0.
  if (std::sscanf(text.c_str(), "%u:%u/%u.%u", &z, &n, &f, &p) >= 3) {
    a = {static_cast<std::uint16_t>(z), static_cast<std::uint16_t>(n), static_cast<std::uint16_t>(f),
         static_cast<std::uint16_t>(p)};
  }
}

// Yields no empty words: "A  B " gives "A" and "B", and a text of spaces alone gives none.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while ((at = text.find_first_not_of(' ', at)) != std::string::npos) {
    // For the last word find returns npos, which min turns into the end of the text.
    const std::size_t end = std::min(text.find(' ', at), text.size());
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

std::string Join(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// The FLAGS line's names: those of the set masks, then the others.
std::string FlagsNames(const FullMessage& m, bool with_mask_names) {
  std::vector<std::string> names;
  if (with_mask_names) {
    // Attributes is sorted, so the names come in mask order: masks 0x0001 and 0x0080 with the flag
    // DIR give "PVT K/S DIR".
    for (const std::int32_t mask : m.Attributes) {
      if (kMaskName.count(mask) != 0) names.push_back(kMaskName.at(mask));
    }
  }
  names.insert(names.end(), m.Flags.begin(), m.Flags.end());
  return Join(names);
}

std::string Line(const std::string& text) { return text + "\r"; }

// The kludge lines *.MSG and Squish keep ahead of the body, each led by 0x01.
std::vector<std::string> LeadingKludges(const FullMessage& m) {
  // INTL takes the destination first, then the origin, both without points. A point gets its own
  // line only when it is not 0, so a reader has to take a missing FMPT or TOPT as point 0.
  std::vector<std::string> lines = {"INTL " + Address3(m.Dest) + " " + Address3(m.Orig)};
  if (m.Orig[3] != 0) lines.push_back("FMPT " + std::to_string(m.Orig[3]));
  if (m.Dest[3] != 0) lines.push_back("TOPT " + std::to_string(m.Dest[3]));
  lines.insert(lines.end(), m.Kludges.begin(), m.Kludges.end());
  // Attributes that have a name are thus stored twice, in this line and as header bits.
  const std::string flags = FlagsNames(m, true);
  if (!flags.empty()) lines.push_back("FLAGS " + flags);
  return lines;
}

// The body and the lines after it, as *.MSG and Squish keep them.
std::string BodyAndTrailing(const FullMessage& m) {
  std::string text = m.Body;
  // SEEN-BY lines carry no 0x01, PATH and Via lines do; TakeLine looks for exactly these prefixes.
  for (const std::string& s : m.SeenBy) text += Line("SEEN-BY: " + s);
  for (const std::string& s : m.Path) text += Line("\x01PATH: " + s);
  for (const std::string& s : m.Via) text += Line("\x01Via " + s);
  return text;
}

// Takes one text line (without its line end) into m.
void TakeLine(const std::string& line, FullMessage& m) {
  const auto after = [&line](std::string_view head) { return line.substr(head.size()); };
  const auto starts = [&line](std::string_view head) { return line.rfind(head, 0) == 0; };
  // The order of the tests matters: the plain 0x01 test near the end would take PATH, Via, INTL
  // and the others as ordinary kludges if it came first.
  if (starts("SEEN-BY: ")) {
    m.SeenBy.push_back(after("SEEN-BY: "));
  } else if (starts("\x01PATH: ")) {
    m.Path.push_back(after("\x01PATH: "));
  } else if (starts("\x01Via ")) {
    m.Via.push_back(after("\x01Via "));
  } else if (starts("\x01INTL ")) {
    const std::vector<std::string> words = Words(after("\x01INTL "));
    if (words.size() >= 2) {
      // stoul stops at the colon, so "2:5020/1042" gives zone 2; it throws when the word does not
      // start with a number. Net and node are not taken from here, as the header or a JAM address
      // subfield gives them.
      m.Dest[0] = static_cast<std::uint16_t>(std::stoul(words[0]));
      m.Orig[0] = static_cast<std::uint16_t>(std::stoul(words[1]));
    }
  } else if (starts("\x01" "FMPT ")) {
    // The literal is in two parts because F is a hex digit and would otherwise be read as part of
    // the escape for 0x01. The same goes for FLAGS below.
    m.Orig[3] = static_cast<std::uint16_t>(std::stoul(after("\x01" "FMPT ")));
  } else if (starts("\x01TOPT ")) {
    m.Dest[3] = static_cast<std::uint16_t>(std::stoul(after("\x01TOPT ")));
  } else if (starts("\x01" "FLAGS")) {
    // The line is kept with the names of masks in it, so that a test can check what was stored,
    // while Flags gets just the other names.
    m.StoredFlags = line.substr(1);
    m.HasStoredFlags = true;
    for (const std::string& name : Words(after("\x01" "FLAGS"))) {
      if (kMaskNames.count(name) == 0) m.Flags.insert(name);
    }
  } else if (starts("\x01")) {
    m.Kludges.push_back(line.substr(1));
  } else {
    // The CR goes back on, so a last line stored without one still ends in CR in Body.
    m.Body += Line(line);
  }
}

void TakeText(const std::string& text, FullMessage& m) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = std::min(text.find('\r', at), text.size());
    TakeLine(text.substr(at, end - at), m);
    // Steps over the CR, then over one LF if there is one. A CR at the very end starts no further
    // line, while an empty line between two CRs does reach TakeLine and becomes a lone CR in Body.
    at = end + 1;
    if (at < text.size() && text[at] == '\n') ++at;
  }
}

std::string Stamp(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", year, month, day, hour, minute, second);
  return text;
}

std::string PackedStamp(std::uint32_t packed) {
  // For kPackedDate the date word is 23957: 23957 >> 9 = 46 gives 2026, 23957 >> 5 & 15 gives
  // month 12 and 23957 & 31 gives day 21. Seconds are stored halved, so 7 becomes 14 and an odd
  // second cannot appear.
  return Stamp((packed >> 9 & 0x7F) + 1980, packed >> 5 & 0x0F, packed & 0x1F, packed >> 27 & 0x1F,
               packed >> 21 & 0x3F, (packed >> 16 & 0x1F) * 2);
}

std::string UnixStamp(std::uint32_t seconds) {
  // Civil date of a day count (days since 1970-01-01), proleptic Gregorian.
  const std::int64_t z = seconds / 86400 + 719468;
  // Adding 719468 moves the start to 1 March of year 0, which makes a leap day the last day of its
  // year. A cycle of 400 years has 146097 days: day 20808 gives z = 740276, era 5 and doe 9791.
  const std::int64_t era = z / 146097;
  const std::int64_t doe = z - era * 146097;
  // Leap days are taken out before dividing by 365: (9791 - 6) / 365 = 26 full years, which leaves
  // doy = 9791 - 9496 = 295.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Counted from March, five months in a row have 153 days. Here mp = 1477 / 153 = 9, the day is
  // 295 - 275 + 1 = 21 and the month 9 + 3 = 12.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  // January and February still belong to the year that began the March before, hence the extra 1.
  const auto year = static_cast<unsigned>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  const std::uint32_t time = seconds % 86400;
  return Stamp(year, month, day, time / 3600, time / 60 % 60, time % 60);
}

// "21 Dec 26  09:30:14", the date text of a *.MSG message.
std::string DateTextStamp(const std::string& text) {
  static const std::vector<std::string> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  unsigned day = 0, year = 0, hour = 0, minute = 0, second = 0;
  char month[4] = {};
  // A blank in the format matches any run of white space, so the two blanks before the time are
  // accepted. Text that does not give all six values yields an empty stamp. %3s writes up to three
  // characters and a NUL, which fills month.
  if (std::sscanf(text.c_str(), "%u %3s %u %u:%u:%u", &day, month, &year, &hour, &minute, &second) != 6) return "";
  const auto at = std::find(months.begin(), months.end(), month);
  // The two-digit year is taken as 20xx. A name that is not in months leaves at at the end and
  // gives month 13, which matches no real date.
  return Stamp(year + 2000, static_cast<unsigned>(at - months.begin() + 1), day, hour, minute, second);
}

std::string FieldText(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t size) {
  // bytes has to reach offset + size. A field filled to its last byte has no NUL; find then
  // returns npos and the whole field is kept.
  std::string field(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                    bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
  return field.substr(0, field.find('\0'));
}

void WriteMsgArea(const std::string& path, const std::vector<FullMessage>& messages) {
  std::vector<MsgMessage> files;
  for (const FullMessage& m : messages) {
    MsgMessage file;
    file.From = m.From;
    file.To = m.To;
    file.Subject = m.Subject;
    // The header takes net and node alone; zones and points travel in the INTL, FMPT and TOPT
    // lines of LeadingKludges.
    file.OrigNet = m.Orig[1];
    file.OrigNode = m.Orig[2];
    file.DestNet = m.Dest[1];
    file.DestNode = m.Dest[2];
    file.Attr = 0;
    for (const std::int32_t mask : m.Attributes) file.Attr = static_cast<std::uint16_t>(file.Attr | MsgBit(mask));
    file.Text.clear();
    for (const std::string& kludge : LeadingKludges(m)) file.Text += Kludge(kludge);
    file.Text += BodyAndTrailing(m);
    files.push_back(file);
  }
  WriteMsgDir(path, files);
}

void WriteSquishArea(const std::string& path, const std::vector<FullMessage>& messages) {
  std::vector<sq::Message> stored;
  for (const FullMessage& m : messages) {
    sq::Message s;
    for (const std::int32_t mask : m.Attributes) s.Attr |= SquishBit(mask);
    s.From = m.From;
    s.To = m.To;
    s.Subject = m.Subject;
    s.Orig = m.Orig;
    s.Dest = m.Dest;
    s.Written = kPackedDate;
    s.Arrived = kPackedDate;
    // Leading kludges go into the control information, while the lines after the body stay in
    // Body; in *.MSG both are part of one text.
    for (const std::string& kludge : LeadingKludges(m)) s.Control += sq::Kludge(kludge);
    s.Body = BodyAndTrailing(m);
    stored.push_back(s);
  }
  sq::Write(path, sq::Build(stored));
}

void WriteJamArea(const std::string& path, const std::vector<FullMessage>& messages) {
  std::vector<JamTestMessage> stored;
  for (const FullMessage& m : messages) {
    JamTestMessage j;
    j.Attribute = jam_bytes::kAttrNetmail;
    j.DateWritten = kUnixDate;
    for (const std::int32_t mask : m.Attributes) {
      if (kJamMaskBits.count(mask) != 0) j.Attribute |= kJamMaskBits.at(mask);
    }
    j.Subfields = Addressed(m.From, m.To, m.Subject, Address4(m.Orig), Address4(m.Dest));
    for (const std::string& kludge : m.Kludges) {
      // These three kludges have subfields of their own that hold the data without the name: 7
      // characters are cut for MSGID and REPLY, 5 for PID. ReadJamArea puts the names back. Other
      // kludges are stored whole.
      if (kludge.rfind("MSGID: ", 0) == 0) {
        j.Subfields.emplace_back(kJamMsgId, kludge.substr(7));
      } else if (kludge.rfind("REPLY: ", 0) == 0) {
        j.Subfields.emplace_back(kJamReply, kludge.substr(7));
      } else if (kludge.rfind("PID: ", 0) == 0) {
        j.Subfields.emplace_back(kJamPid, kludge.substr(5));
      } else {
        j.Subfields.emplace_back(kJamFtsKludge, kludge);
      }
    }
    std::vector<std::string> names;
    for (const std::string& name : m.Flags) {
      // A name with a JAM bit goes into the attribute alone, the rest share one subfield: the
      // flags DIR and HUB set 0x00000400 and store "HUB".
      if (kJamFlagBits.count(name) != 0) {
        j.Attribute |= kJamFlagBits.at(name);
      } else {
        names.push_back(name);
      }
    }
    if (!names.empty()) j.Subfields.emplace_back(kJamFlags, Join(names));
    // With mask 0x0010 (FIL) each word of the subject is stored as an enclosed file too, besides
    // the whole subject given to Addressed.
    if (m.Attributes.count(0x0010) != 0) {
      for (const std::string& file : Words(m.Subject)) j.Subfields.emplace_back(kJamEnclosedFile, file);
    }
    for (const std::string& s : m.Via) j.Subfields.emplace_back(kJamTrace, s);
    for (const std::string& s : m.SeenBy) j.Subfields.emplace_back(kJamSeenBy, s);
    for (const std::string& s : m.Path) j.Subfields.emplace_back(kJamPath, s);
    // Via, SEEN-BY and PATH are subfields by now, so the plain body is stored and not the result
    // of BodyAndTrailing.
    j.Body = m.Body;
    stored.push_back(j);
  }
  WriteJamFiles(path, BuildJamArea(stored));
}

std::vector<FullMessage> ReadMsgArea(const std::string& path) {
  std::vector<FullMessage> messages;
  for (const auto& [number, bytes] : ReadMsgDir(path)) {
    FullMessage m;
    m.From = FieldText(bytes, 0, 36);
    m.To = FieldText(bytes, 36, 36);
    m.Subject = FieldText(bytes, 72, 72);
    m.Written = DateTextStamp(FieldText(bytes, 144, 20));
    // Zones stay 0 until TakeText meets an INTL line, and points until FMPT or TOPT. These
    // assignments therefore have to come before it, or they would wipe what the lines gave.
    m.Dest = {0, Le16(bytes, 174), Le16(bytes, 166), 0};
    m.Orig = {0, Le16(bytes, 172), Le16(bytes, 168), 0};
    m.Arrived = PackedStamp(Le32(bytes, 180));
    m.StoredAttributes = Le16(bytes, 186);
    // The fifteen masks cover every bit of the word but 0x0400, which would show up in
    // StoredAttributes alone.
    for (std::int32_t mask = 0x0001; mask <= 0x4000; mask <<= 1) {
      if ((m.StoredAttributes & MsgBit(mask)) != 0) m.Attributes.insert(mask);
    }
    std::string text(bytes.begin() + 190, bytes.end());
    // MsgBytes ends the text with one NUL; left in, it would become a last line of Body.
    if (!text.empty() && text.back() == '\0') text.pop_back();
    TakeText(text, m);
    messages.push_back(m);
  }
  return messages;
}

std::vector<FullMessage> ReadSquishArea(const std::string& path) {
  std::vector<FullMessage> messages;
  const std::string data = FileIgnoringCase(path, ".sqd");
  const std::string index = FileIgnoringCase(path, ".sqi");
  // An area needs both files; when one is absent the result is empty and no error.
  if (!PathExists(data) || !PathExists(index)) return messages;
  for (const sq::Stored& s : sq::Messages(sq::Files{ReadBytes(data), ReadBytes(index)})) {
    FullMessage m;
    m.From = s.From;
    m.To = s.To;
    m.Subject = s.Subject;
    m.StoredAttributes = s.Attr;
    for (std::int32_t mask = 0x0001; mask <= 0x4000; mask <<= 1) {
      if ((s.Attr & SquishBit(mask)) != 0) m.Attributes.insert(mask);
    }
    std::string control;
    // TakeText splits at CR, so one is put before each 0x01 that is not at the very start. A CR at
    // the start would make an empty line, which TakeLine adds to Body.
    for (const char c : s.Control) control += c == '\x01' && !control.empty() ? std::string("\r\x01") : std::string(1, c);
    TakeText(control, m);
    // The header holds the addresses; lines in the control information do not count.
    m.Orig = s.Orig;
    m.Dest = s.Dest;
    m.Written = PackedStamp(s.Written);
    m.Arrived = PackedStamp(s.Arrived);
    // The body comes after the control information, so kludges found in it follow the others in
    // Kludges.
    TakeText(s.Body, m);
    messages.push_back(m);
  }
  return messages;
}

std::vector<FullMessage> ReadJamArea(const std::string& path) {
  std::vector<FullMessage> messages;
  const JamFiles files = ReadJamFiles(path);
  // i counts index records. Deleted ones and those ReadStoredMessage does not accept give no
  // message, so a place in the result can be lower than its i.
  for (std::size_t i = 0; i * jam_bytes::kIndexSize < files.Jdx.size(); ++i) {
    JamStored stored;
    if (!ReadStoredMessage(files, i, stored) || (stored.Attribute & jam_bytes::kAttrDeleted) != 0) continue;
    FullMessage m;
    m.StoredAttributes = stored.Attribute;
    for (const auto& [mask, bit] : kJamMaskBits) {
      if ((stored.Attribute & bit) != 0) m.Attributes.insert(mask);
    }
    // Bit 0x00020000 is in both tables and gives mask 0x2000 and the name CFM together: a message
    // written with one of them reads back with both.
    for (const auto& [name, bit] : kJamFlagBits) {
      if ((stored.Attribute & bit) != 0) m.Flags.insert(name);
    }
    m.Written = UnixStamp(Le32(files.Jhr, stored.HdrOffset + jam_bytes::kMsgDateWritten));
    m.Arrived = UnixStamp(Le32(files.Jhr, stored.HdrOffset + jam_bytes::kMsgDateProcessed));
    std::string text;
    for (const auto& [id, data] : stored.Subfields) {
      switch (id) {
        case kJamSender: m.From = data; break;
        case kJamReceiver: m.To = data; break;
        case kJamSubject: m.Subject = data; break;
        case kJamOAddress: ParseAddress4(data, m.Orig); break;
        case kJamDAddress: ParseAddress4(data, m.Dest); break;
        case kJamMsgId: m.Kludges.push_back("MSGID: " + data); break;
        case kJamReply: m.Kludges.push_back("REPLY: " + data); break;
        case kJamPid: m.Kludges.push_back("PID: " + data); break;
        // With the 0x01 back in front, TakeLine sorts a plain kludge like a text line, so INTL or
        // FLAGS stored this way reach the same fields as in *.MSG.
        case kJamFtsKludge: TakeLine("\x01" + data, m); break;
        case kJamFlags:
          TakeLine("\x01" "FLAGS " + data, m);
          // Has to follow the call, in which TakeLine sets StoredFlags to the name and the data;
          // for a subfield only the data is kept.
          m.StoredFlags = data;
          break;
        case kJamEnclosedFile: m.EnclosedFiles.push_back(data); break;
        case kJamTrace: m.Via.push_back(data); break;
        case kJamSeenBy: m.SeenBy.push_back(data); break;
        case kJamPath: m.Path.push_back(data); break;
        default: break;
      }
    }
    // SEEN-BY, PATH and Via lines that a program left in the body are sorted out here and come
    // after those from subfields.
    TakeText(stored.Body, m);
    messages.push_back(m);
  }
  return messages;
}

}  // namespace

std::set<std::int32_t> HeldAttributes(const AreaFormat& format) {
  std::set<std::int32_t> held;
  for (std::int32_t mask = 0x0001; mask <= 0x4000; mask <<= 1) {
    // For JAM this leaves 13 masks, the ones with an entry in kJamMaskBits.
    if (format.Letter != 'J' || (mask != 0x1000 && mask != 0x4000)) held.insert(mask);
  }
  return held;
}

std::uint32_t JamBitOfFlagsName(const std::string& name) {
  return kJamFlagBits.count(name) != 0 ? kJamFlagBits.at(name) : 0;
}

void WriteFullArea(const AreaFormat& format, const std::string& path, const std::vector<FullMessage>& messages) {
  if (format.Letter == 'M') return WriteMsgArea(path, messages);
  if (format.Letter == 'S') return WriteSquishArea(path, messages);
  // A letter other than M and S is taken as JAM, here and in ReadFullArea.
  WriteJamArea(path, messages);
}

std::vector<FullMessage> ReadFullArea(const AreaFormat& format, const std::string& path) {
  if (format.Letter == 'M') return ReadMsgArea(path);
  if (format.Letter == 'S') return ReadSquishArea(path);
  return ReadJamArea(path);
}

void ExpectFaithfulCopy(const FullMessage& original, const FullMessage& copy, const AreaFormat& to) {
  // EXPECT goes on after a difference, so one run shows all fields that differ. The Stored fields
  // and EnclosedFiles are not compared, as their form depends on the format.
  EXPECT_EQ(copy.From, original.From);
  EXPECT_EQ(copy.To, original.To);
  EXPECT_EQ(copy.Subject, original.Subject);
  EXPECT_EQ(Address4(copy.Orig), Address4(original.Orig));
  EXPECT_EQ(Address4(copy.Dest), Address4(original.Dest));
  std::set<std::int32_t> held;
  const std::set<std::int32_t> can = HeldAttributes(to);
  // Both inputs have to be sorted, which std::set guarantees. Attributes 0x0001 and 0x1000 copied
  // to JAM leave held with 0x0001 alone, and a copy with more than that fails as well as one with
  // less.
  std::set_intersection(original.Attributes.begin(), original.Attributes.end(), can.begin(), can.end(),
                        std::inserter(held, held.begin()));
  EXPECT_EQ(copy.Attributes, held);
  EXPECT_EQ(copy.Flags, original.Flags);
  EXPECT_EQ(copy.Kludges, original.Kludges);
  EXPECT_EQ(copy.Body, original.Body);
  EXPECT_EQ(copy.SeenBy, original.SeenBy);
  EXPECT_EQ(copy.Path, original.Path);
  EXPECT_EQ(copy.Via, original.Via);
  // The readers fill in Written and Arrived, so original should be a message read back from its
  // area; one just built for a writer has empty stamps unless the caller sets them.
  EXPECT_EQ(copy.Written, original.Written);
  EXPECT_EQ(copy.Arrived, original.Arrived);
}

}  // namespace qv::test
