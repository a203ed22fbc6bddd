#include "app/config_reader.h"

#include <string>

#include "app/identity.h"
#include "app/patterns.h"
#include "platform/console.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "platform/text_file.h"
#include "util/ftn_address.h"
#include "util/strings.h"

namespace qv {

namespace {

// The highest user number a lastread word can be kept for.
constexpr std::int32_t kMaxUserNumber = 65535;

enum class Key {
  kNetmail,
  kTo,
  kFrom,
  kToAddr,
  kFromAddr,
  kMove,
  kNotTouch,
  kSubj,
  kUseLastRead,
  kUserNumber,
  kPriority,
  kDontTouchLocalUnsent,
  kUnsent,
  kLog,
};

struct Keyword {
  std::string_view text;  // as compared, trailing blank included
  Key key;
};

// Compared in this order; the trailing blank keeps TOADDR from being read as TO.
constexpr Keyword kKeywords[] = {
    {"NETMAIL ", Key::kNetmail},
    {"TO ", Key::kTo},
    {"FROM ", Key::kFrom},
    {"TOADDR ", Key::kToAddr},
    {"FROMADDR ", Key::kFromAddr},
    {"MOVE ", Key::kMove},
    {"NOT_TOUCH ", Key::kNotTouch},
    {"SUBJ ", Key::kSubj},
    {"USELASTREAD ", Key::kUseLastRead},
    {"USERNUMBER ", Key::kUserNumber},
    {"PRIORITY ", Key::kPriority},
    {"DON'T_TOUCH_LOCAL_AND_UNSENT_MAIL ", Key::kDontTouchLocalUnsent},
    {"UNSENT ", Key::kUnsent},
    {"LOG ", Key::kLog},
};

constexpr unsigned char kTab = 9;
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Word 1 of a rule's rest, by comma.
ShortString<> FirstField(const ShortString<>& rest) { return Trim(ExtractWord(1, rest, ",")); }
// Everything after the first comma of a rule's rest.
ShortString<> Destination(const ShortString<>& rest) { return Trim(TextAfterNth(rest, 1, ',')); }

AddressRule ParseAddressRule(const ShortString<>& rest, const ShortString<>& typed_rest) {
  AddressRule rule;
  const ShortString<> text = FirstField(rest);
  ClearAddress(rule.Address);
  // Only the characters decide: a text that is not a plain address is a
  // pattern, and a pattern that does not parse keeps empty components.
  if (!ParseAddress(text, rule.Address)) (void)ParseAddressPattern(text, rule.Pattern);
  rule.Text = text;
  rule.Destination = Destination(rest);
  rule.DestinationSpelling = Destination(typed_rest);
  return rule;
}

}  // namespace

ShortString<> CleanConfigLine(const ShortString<>& line, unsigned char ch) {
  ShortString<> clean(line.view().substr(0, line.view().find(';')));
  for (std::size_t i = 0; i < clean.size(); ++i) {
    if (clean[i] == ch) clean.Set(i, ' ');
  }
  return clean;
}

ConfigParser::ConfigParser(RelaySettings& settings) : settings_(settings) {
  settings_ = RelaySettings{};
}

template <typename Entry>
void ConfigParser::Append(std::vector<Entry>& list, const Entry& entry, const char* keyword) {
  if (list.size() < kMaxListEntries) {
    list.push_back(entry);
  } else if (overflow_keyword_ == nullptr) {
    overflow_keyword_ = keyword;
  }
}

void ConfigParser::TakeLine(std::string_view physical_line) {
  // The cut to 255 drops the rest of a longer physical line. Upper-casing
  // keeps every byte in its place, so the typed line yields each value's
  // spelling by the same steps.
  const ShortString<> typed_line = CleanConfigLine(physical_line, kTab);
  const ShortString<> line = UpperCase(typed_line);
  const Keyword* found = nullptr;
  for (const Keyword& keyword : kKeywords) {
    if (line.view().substr(0, keyword.text.size()) == keyword.text) {
      found = &keyword;
      break;
    }
  }
  if (found == nullptr) return;
  const ShortString<> rest(line.view().substr(found->text.size()));
  const ShortString<> value = Trim(rest);
  const ShortString<> typed_rest(typed_line.view().substr(found->text.size()));
  const ShortString<> typed_value = Trim(typed_rest);
  RelaySettings& s = settings_;
  switch (found->key) {
    case Key::kNetmail:
      Append(s.NetmailInboxes, value, "NETMAIL");
      Append(s.NetmailSpellings, typed_value, "NETMAIL");
      break;
    case Key::kTo:
      Append(s.ToRules, NameRule{FirstField(rest), Destination(rest), Destination(typed_rest)}, "TO");
      break;
    case Key::kFrom:
      Append(s.FromRules, NameRule{FirstField(rest), Destination(rest), Destination(typed_rest)}, "FROM");
      break;
    case Key::kToAddr:
      Append(s.ToAddrRules, ParseAddressRule(rest, typed_rest), "TOADDR");
      break;
    case Key::kFromAddr:
      Append(s.FromAddrRules, ParseAddressRule(rest, typed_rest), "FROMADDR");
      break;
    case Key::kMove:
      s.MoveMessages = value == "YES";
      break;
    case Key::kNotTouch:
      Append(s.NotTouchNames, ShortString<36>(value), "NOT_TOUCH");
      break;
    case Key::kSubj:
      Append(s.SubjRules, SubjRule{FirstField(rest), Destination(rest), Destination(typed_rest)}, "SUBJ");
      break;
    case Key::kUseLastRead:
      s.UseLastRead = value == "YES";
      break;
    case Key::kUserNumber:
      s.UserNumber = NumberValue(value);
      break;
    case Key::kPriority:
      for (std::size_t i = 0; i < s.Priority.size(); ++i) {
        s.Priority[i] = Trim(ExtractWord(static_cast<int>(i + 1), rest, " "));
      }
      break;
    case Key::kDontTouchLocalUnsent:
      s.DontTouchLocalUnsent = value == "YES";
      break;
    case Key::kUnsent:
      s.ClearSentOnCopy = value == "YES";
      break;
    case Key::kLog:
      s.LogFileName = value;
      s.LogFileSpelling = typed_value;
      break;
  }
}

void ReadConfig(int argc, const char* const* argv, RelayContext& context) {
  if (argc < 2) {
    platform::TheConsole().WriteLine("Usage: QV_RELAY.EXE configname");
    platform::EndProgram(0);
  }
  const ShortString<> name(argv[1]);
  platform::ClearLastOsError();
  if (!FileExists(name)) {
    const auto pending = static_cast<std::uint32_t>(platform::PendingIoError());
    platform::SetPendingIoError(0);
    const ShortString<> text = "Unable to open " + name + ", rc=" + HexLong(pending);
    const int reason = platform::LastOsError();
    ConsoleError(text, reason != 0 ? std::string(text.view()) + ": " + platform::OsErrorText(reason) : "");
  }

  // The whole file is read and closed before the log exists, so nothing
  // about reading it can be logged: a failure here is a run-time error.
  ConfigParser parser(context.Settings);
  platform::TextFile file;
  if (const int rc = file.OpenRead(name.view()); rc != 0) QV_RUN_ERROR(rc);
  for (bool first = true;; first = false) {
    std::string line;
    bool eof = false;
    if (const int rc = file.ReadLine(line, eof); rc != 0) QV_RUN_ERROR(rc);
    if (eof) break;
    // Editors that save UTF-8 may begin the file with a byte order mark,
    // which would otherwise hide the first keyword.
    if (first && line.rfind(kUtf8ByteOrderMark, 0) == 0) line.erase(0, kUtf8ByteOrderMark.size());
    parser.TakeLine(line);
  }
  if (const int rc = file.Close(); rc != 0) QV_RUN_ERROR(rc);

  const RelaySettings& settings = context.Settings;
  const bool logging = !settings.LogFileName.empty();
  context.Log = std::make_unique<LogFile>(settings.LogFileName, logging, logging, settings.LogFileSpelling);
  LogFile& log = *context.Log;
  log.Log('b', kProductBanner, "started");

  // Reported only now, so that the operator finds it in the log; the lines
  // beyond the limit were dropped and nothing else was touched.
  if (const char* keyword = parser.OverflowKeyword()) {
    log.Error(kProgramTag, "Too many " + ShortString<>(keyword) + " lines: at most 100 are allowed.");
  }
  if (settings.NetmailInboxes.empty()) {
    log.Error(kProgramTag, "Path to netmail inbox not set. Please fix it.");
  }
  if (settings.UseLastRead && settings.UserNumber == 0) {
    log.Error(kProgramTag, "Please set some number in UserNumber, not ZERO.");
  }
  if (settings.Priority[0].empty()) log.Error(kProgramTag, "Please set priority.");
  // A lastread file holds a 16-bit word per user: a number outside it would
  // store nothing (and every run would scan again) or write a huge file.
  if (settings.UserNumber < 0 || settings.UserNumber > kMaxUserNumber) {
    log.Error(kProgramTag, "UserNumber must be a number from 0 to 65535.");
  }
}

}  // namespace qv
