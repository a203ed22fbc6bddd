/*
 * Brings mail from three sources, a packed message, a news article and an open message base, into
 * one MailView form in which they can be compared. Dates become ISO text, addresses zone:net/node
 * with an optional point, attributes the bits of a packed message, and kludges are sorted. Packed
 * and message base texts pass through TakeText, which parts kludges from body lines; an article
 * already comes split into headers and body. ViewsOfArea walks a whole area and opens each message
 * before ViewOfOpenMessage reads it.
 */
#include "tests/interop/mail_view.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "msgbase/area_open.h"
#include "util/date_time.h"

namespace qv::test {
namespace {

// The order matters: MonthNumber returns the index plus one.
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string IsoDate(int year, int month, int day, int hour, int minute, int second) {
  // Six ints of at most 11 characters, five separators and the final zero need 72 bytes, so even
  // absurd values fit.
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  return text;
}

// Compares three letters, case-sensitively. An unknown name gives 0, which shows as month 00 in
// the date.
int MonthNumber(const char* name) {
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (std::strncmp(name, kMonths[i], 3) == 0) return static_cast<int>(i) + 1;
  }
  return 0;
}

// "DD Mon YY  HH:MM:SS"
std::string DateOfPacked(const std::string& text) {
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  char month[4] = {};
  // The width in %3s leaves room for the final zero in month. %d skips any run of blanks, so the
  // double space before the time needs no special care.
  if (std::sscanf(text.c_str(), "%d %3s %d %d:%d:%d", &day, month, &year, &hour, &minute, &second) != 6) {
    return "unreadable date \"" + text + "\"";
  }
  // Two-digit years turn at 80: 27 becomes 2027 and 79 becomes 2079, while 80 becomes 1980.
  return IsoDate(year < 80 ? 2000 + year : 1900 + year, MonthNumber(month), day, hour, minute, second);
}

// "Fri, 1 Jan 2027 03:04:05 GMT"
std::string DateOfArticle(const std::string& text) {
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  char weekday[8] = {};
  char month[4] = {};
  // %7s takes the weekday with its comma. The zone name at the end is not read, so the time is
  // kept as written, without conversion.
  if (std::sscanf(text.c_str(), "%7s %d %3s %d %d:%d:%d", weekday, &day, month, &year, &hour, &minute, &second) != 7) {
    return "unreadable date \"" + text + "\"";
  }
  return IsoDate(year, MonthNumber(month), day, hour, minute, second);
}

std::string AddressText(int zone, int net, int node, int point) {
  std::string text = std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
  // Point 0 is left out, so 2, 5020, 1, 0 gives "2:5020/1".
  return point != 0 ? text + "." + std::to_string(point) : text;
}

// "2:5020/1.0" or "2:5020/1" as AddressText writes it.
std::string CanonicalAddress(const std::string& text) {
  int zone = 0, net = 0, node = 0, point = 0;
  const int read = std::sscanf(text.c_str(), "%d:%d/%d.%d", &zone, &net, &node, &point);
  // Three numbers are an address without a point and four one with it. Anything less is returned
  // unchanged, so odd text stays visible in the view.
  if (read < 3) return text;
  return AddressText(zone, net, node, read == 4 ? point : 0);
}

// The character ends a line rather than separating two: "a\rb\r" gives "a" and "b" with no empty
// line after them, while "a\r\rb" keeps the empty line in the middle.
std::vector<std::string> SplitText(const std::string& text, char end) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t stop = text.find(end, start);
    if (stop == std::string::npos) stop = text.size();
    lines.push_back(text.substr(start, stop - start));
    start = stop + 1;
  }
  return lines;
}

void AddFlags(MailView& view, const std::string& names) {
  for (const std::string& name : SplitText(names, ' ')) {
    // Doubled blanks give empty names, which are not flags.
    if (!name.empty()) view.Flags.insert(name);
  }
}

// Kludge and body lines of a text; the address lines are handed back.
struct TextParts {
  // These hold what follows the keyword and stay empty when the text has no such line.
  std::string Intl;
  std::string Fmpt;
  std::string Topt;
};
// A line starting with byte 1 is a kludge, the rest is body. With exported set, the area, SEEN-BY,
// PATH and RESCANNED lines are dropped, as they belong to the export and not to the original
// message. If an address kludge occurs twice, the last one counts.
TextParts TakeText(MailView& view, const std::string& text, bool exported) {
  TextParts parts;
  for (const std::string& line : SplitText(text, '\r')) {
    if (!line.empty() && line[0] == '\x01') {
      const std::string kludge = line.substr(1);
      if (kludge.rfind("INTL ", 0) == 0) {
        parts.Intl = kludge.substr(5);
      } else if (kludge.rfind("FMPT ", 0) == 0) {
        parts.Fmpt = kludge.substr(5);
      } else if (kludge.rfind("TOPT ", 0) == 0) {
        parts.Topt = kludge.substr(5);
      } else if (kludge.rfind("FLAGS ", 0) == 0) {
        AddFlags(view, kludge.substr(6));
      } else if (!(exported && (kludge.rfind("RESCANNED ", 0) == 0 || kludge.rfind("PATH: ", 0) == 0))) {
        view.Kludges.push_back(kludge);
      }
    } else if (!(exported && (line.rfind("AREA:", 0) == 0 || line.rfind("SEEN-BY: ", 0) == 0))) {
      view.Body.push_back(line);
    }
  }
  // Sources may give kludges in different orders, so sorting makes equal sets compare equal. Body
  // lines keep their order.
  std::sort(view.Kludges.begin(), view.Kludges.end());
  return parts;
}

// JAM attribute names as the news server writes them: the bits a packed
// message has, and the routing bits that only FLAGS names carry elsewhere.
struct JamName {
  const char* Name;
  std::uint16_t Bit;     // 0 when a FLAGS name stands for it
  const char* FlagName;  // nullptr when a packed bit does
};
// The size must match the rows: a larger number would add entries with a null Name, which the
// search in ViewOfArticle compares with a string.
constexpr std::array<JamName, 20> kJamNames = {{
    {"Private", pkt_attr::kPrivate, nullptr},
    {"Crash", pkt_attr::kCrash, nullptr},
    {"Read", pkt_attr::kReceived, nullptr},
    {"Sent", pkt_attr::kSent, nullptr},
    {"FAttach", pkt_attr::kFileAttach, nullptr},
    {"InTransit", pkt_attr::kInTransit, nullptr},
    {"Orphan", pkt_attr::kOrphan, nullptr},
    {"KillSent", pkt_attr::kKillSent, nullptr},
    {"Local", pkt_attr::kLocal, nullptr},
    {"Hold", pkt_attr::kHold, nullptr},
    {"FReq", pkt_attr::kFileRequest, nullptr},
    {"ReceiptReq", pkt_attr::kReturnReceiptRequest, nullptr},
    {"Immediate", 0, "IMM"},
    {"Direct", 0, "DIR"},
    {"ArchiveSent", 0, "A/S"},
    {"TruncFile", 0, "TFS"},
    {"KillFile", 0, "KFS"},
    {"ConfirmReq", 0, "CFM"},
    {"Locked", 0, "LOK"},
    {"Gate", 0, "ZON"},
}};
// Kinds of area, not attributes of a message.
constexpr std::array<const char*, 3> kJamKindNames = {"TypeNet", "TypeEcho", "TypeLocal"};

}  // namespace

std::ostream& operator<<(std::ostream& out, const MailView& view) {
  // std::hex stays set on the stream, so std::dec follows at once to keep later numbers decimal.
  out << "{from \"" << view.From << "\" <" << view.Orig << ">, to \"" << view.To << "\" <" << view.Dest
      << ">, subject \"" << view.Subject << "\", " << view.Date << ", attributes 0x" << std::hex << view.Attributes
      << std::dec << ", flags";
  for (const std::string& flag : view.Flags) out << " " << flag;
  out << ", kludges";
  for (const std::string& kludge : view.Kludges) out << " [" << kludge << "]";
  out << ", body";
  for (const std::string& line : view.Body) out << " [" << line << "]";
  return out << "}";
}

MailView ViewOfPacked(const PackedMessage& message, bool exported) {
  MailView view;
  view.From = message.From;
  view.To = message.To;
  view.Subject = message.Subject;
  view.Date = DateOfPacked(message.Date);
  view.Attributes = message.Attribute;
  const TextParts parts = TakeText(view, message.Text, exported);
  // The header words used here give net and node but no zone, so zone 2 stands in until an INTL
  // line names another.
  int dest[3] = {2, message.DestNet, message.DestNode};
  int orig[3] = {2, message.OrigNet, message.OrigNode};
  // An exported echo message names the link in its header words; the INTL
  // line keeps the netmail's own addresses.
  if (!parts.Intl.empty()) {
    int intl_dest[3] = {};
    int intl_orig[3] = {};
    // INTL names the destination first: "2:5020/1 1:234/1" is mail to zone 2 from zone 1. Unless
    // all six numbers are read, the line is ignored and the header values stay.
    if (std::sscanf(parts.Intl.c_str(), "%d:%d/%d %d:%d/%d", &intl_dest[0], &intl_dest[1], &intl_dest[2], &intl_orig[0],
                    &intl_orig[1], &intl_orig[2]) == 6) {
      // The zones are taken in either case; net and node come from INTL only for an exported
      // message.
      dest[0] = intl_dest[0];
      orig[0] = intl_orig[0];
      if (exported) {
        std::copy(intl_dest, intl_dest + 3, dest);
        std::copy(intl_orig, intl_orig + 3, orig);
      }
    }
  }
  // atoi of an empty string is 0, so without FMPT or TOPT the address has no point.
  view.Orig = AddressText(orig[0], orig[1], orig[2], std::atoi(parts.Fmpt.c_str()));
  view.Dest = AddressText(dest[0], dest[1], dest[2], std::atoi(parts.Topt.c_str()));
  return view;
}

MailView ViewOfArticle(const Article& article) {
  MailView view;
  // "Name <address>", the address left out when the message has none.
  const auto name_and_address = [](const std::string& text, std::string& name, std::string& address) {
    // Searching from the end lets a name contain " <" itself. In "Bob <2:5020/1.0>" open is 3 and
    // the size 16, so the address is the 10 characters from position 5, which become "2:5020/1".
    const std::size_t open = text.rfind(" <");
    if (open != std::string::npos && text.back() == '>') {
      name = text.substr(0, open);
      address = CanonicalAddress(text.substr(open + 2, text.size() - open - 3));
    } else {
      name = text;
    }
  };
  name_and_address(article.Header("X-JAM-From"), view.From, view.Orig);
  name_and_address(article.Header("X-JAM-To"), view.To, view.Dest);
  view.Subject = article.Header("Subject");
  view.Date = DateOfArticle(article.Header("Date"));
  for (const auto& [key, value] : article.Headers) {
    if (key.rfind("X-JAM-", 0) != 0 || key == "X-JAM-From" || key == "X-JAM-To") continue;
    const std::string kind = key.substr(6);
    if (kind == "Attributes") {
      for (const std::string& name : SplitText(value, ' ')) {
        const auto known = std::find_if(kJamNames.begin(), kJamNames.end(),
                                        [&name](const JamName& entry) { return name == entry.Name; });
        if (known == kJamNames.end()) {
          if (std::find(kJamKindNames.begin(), kJamKindNames.end(), name) == kJamKindNames.end()) {
            // An unknown name is kept with a question mark, so it shows up as a difference instead
            // of vanishing.
            view.Flags.insert("?" + name);
          }
        } else if (known->FlagName != nullptr) {
          // FlagName is tested first, because rows that have one carry a Bit of 0.
          view.Flags.insert(known->FlagName);
        } else {
          view.Attributes = static_cast<std::uint16_t>(view.Attributes | known->Bit);
        }
      }
    } else if (kind == "FTSKLUDGE") {
      // FLAGS is taken apart here as in TakeText, so both routes fill the same set of names.
      if (value.rfind("FLAGS ", 0) == 0) {
        AddFlags(view, value.substr(6));
      } else {
        view.Kludges.push_back(value);
      }
    } else if (kind == "REPLYID") {
      // Rebuilds the kludge as it would stand in a message text, so that it equals the line
      // TakeText keeps.
      view.Kludges.push_back("REPLY: " + value);
    } else if (kind == "TRACE") {
      // A Via line, which JAM keeps as a trace subfield.
      view.Kludges.push_back("Via " + value);
    } else {
      // The rest of the header name serves as the keyword: X-JAM-PID with value "x" becomes "PID:
      // x".
      view.Kludges.push_back(kind + ": " + value);
    }
  }
  std::sort(view.Kludges.begin(), view.Kludges.end());
  view.Body = article.Body;
  return view;
}

// The caller must have opened the message already and closes it afterwards, as ViewsOfArea does.
MailView ViewOfOpenMessage(MessageBase& area) {
  MailView view;
  view.From = area.GetFrom().str();
  view.To = area.GetTo().str();
  view.Subject = area.GetSubject().str();
  DateTimeRec when;
  area.GetDateWritten(when);
  view.Date = IsoDate(when.Year, when.Month, when.Day, when.Hour, when.Minute, when.Second);
  FtnAddress orig, dest;
  area.GetOrigDestAddr(orig, dest);
  view.Orig = AddressText(orig.Zone, orig.Net, orig.Node, orig.Point);
  view.Dest = AddressText(dest.Zone, dest.Net, dest.Node, dest.Point);
  // The interface's masks, in the order of the packed bits they stand for.
  constexpr std::array<std::pair<std::int32_t, std::uint16_t>, 15> kMasks = {{
      {kAttrPrivate, pkt_attr::kPrivate},
      {kAttrCrash, pkt_attr::kCrash},
      {kAttrReceived, pkt_attr::kReceived},
      {kAttrSent, pkt_attr::kSent},
      {kAttrFileAttached, pkt_attr::kFileAttach},
      {kAttrInTransit, pkt_attr::kInTransit},
      {kAttrOrphan, pkt_attr::kOrphan},
      {kAttrKillSent, pkt_attr::kKillSent},
      {kAttrLocal, pkt_attr::kLocal},
      {kAttrHold, pkt_attr::kHold},
      {kAttrFileRequest, pkt_attr::kFileRequest},
      {kAttrReturnReceiptRequest, pkt_attr::kReturnReceiptRequest},
      {kAttrIsReturnReceipt, pkt_attr::kIsReturnReceipt},
      {kAttrAuditRequest, pkt_attr::kAuditRequest},
      {kAttrFileUpdateRequest, pkt_attr::kFileUpdateRequest},
  }};
  for (const auto& [mask, bit] : kMasks) {
    if (area.GetAttr(mask)) view.Attributes = static_cast<std::uint16_t>(view.Attributes | bit);
  }
  std::string text;
  std::vector<char> line(kLineBufferSize);
  area.TextSeek(0);
  while (!area.TextEof()) {
    area.ReadTextLineZ(line.data(), kLineBufferSize);
    // The carriage return puts back the line end that TakeText splits at.
    text += std::string(line.data()) + "\r";
  }
  // The address parts it returns are not needed, since GetOrigDestAddr has given the addresses;
  // the call fills flags, kludges and body.
  TakeText(view, text, false);
  return view;
}

std::vector<MailView> ViewsOfArea(const std::string& typed_path) {
  std::vector<MailView> views;
  AreaRef area;
  const ShortString<> path(typed_path);
  // An area that cannot be opened gives an empty list, just as an empty area does.
  if (!OpenMessageArea(area, path, path)) return views;
  area->SetMailKind(kKindNetmail);
  for (area->SeekFrom(1); area->SeekFound(); area->SeekNext()) {
    // A message that does not open is skipped, so the list can be shorter than the area and an
    // index in it is not a message number.
    if (!area->OpenMsg()) continue;
    views.push_back(ViewOfOpenMessage(*area));
    area->CloseMsg();
  }
  CloseMessageArea(area);
  return views;
}

}  // namespace qv::test
