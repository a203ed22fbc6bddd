#include "app/config_reader.h"

#include <functional>
#include <string>

#include "app/identity.h"
#include "app/patterns.h"
#include "app/rules.h"
#include "msgbase/area_open.h"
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

// What a dry run is told of a line: each way the line, or part of it, is
// lost or can never take effect. Reading the line does not depend on it.
using Reporter = std::function<void(std::string_view)>;

std::string Text(const ShortString<>& text) { return text.str(); }

bool YesOrNo(const ShortString<>& value) { return value == "YES" || value == "NO"; }

// An area path as the relay would open it, or "KILL" where a destination may be one.
void DiagnoseArea(const ShortString<>& path, bool destination, const Reporter& report) {
  const char* role = destination ? "destination" : "inbox";
  if (path.empty()) {
    report(std::string("no ") + role + (destination ? ": a message this rule selects stops the run" : ""));
    return;
  }
  if (destination && path == "KILL") return;
  AreaType type = AreaType::kInvalid;
  ShortString<> bare;
  SplitAreaPath(path, type, bare);
  if (type == AreaType::kInvalid) {
    report("unknown area letter " + Text(path.Head(1)) + " in the " + role + " " + Text(path) +
           " (M, F or * *.MSG, S Squish, J JAM): " +
           (destination ? "a message this rule selects stops the run" : "the run stops at this inbox"));
  }
}

// Which address components an address pattern leaves empty: a rule with
// one never matches, since an empty component matches no number.
std::string MissingComponents(const AddressPattern& pattern) {
  std::string missing;
  const std::pair<const ShortString<5>*, const char*> parts[] = {
      {&pattern.Zone, "zone"}, {&pattern.Net, "net"}, {&pattern.Node, "node"}, {&pattern.Point, "point"}};
  for (const auto& [component, name] : parts) {
    if (component->empty()) missing += (missing.empty() ? "" : ", ") + std::string(name);
  }
  return missing;
}

void DiagnoseRule(Key key, const ShortString<>& rest, const Reporter& report) {
  if (rest.view().find(',') == std::string_view::npos) {
    report("no comma before a destination: a message this rule selects stops the run");
    return;
  }
  const ShortString<> first = FirstField(rest);
  if (key == Key::kToAddr || key == Key::kFromAddr) {
    FtnAddress address;
    AddressPattern pattern;
    if (!ParseAddress(first, address)) {
      if (!ParseAddressPattern(first, pattern)) {
        report("the address " + Text(first) + " is neither an address nor an address pattern: the rule never matches");
      } else if (const std::string missing = MissingComponents(pattern); !missing.empty()) {
        report("the address pattern " + Text(first) + " gives no " + missing +
               ": the rule never matches (2:5020/*.* is every node and point of net 2:5020)");
      }
    }
  } else if (key == Key::kSubj) {
    if (first.size() > ShortString<72>::kCapacity) report("the subject is cut to 72 characters");
  } else if (first.size() > ShortString<36>::kCapacity) {
    report("the name is cut to 36 characters");
  }
  DiagnoseArea(Destination(rest), true, report);
}

void DiagnosePriority(const ShortString<>& rest, const Reporter& report) {
  constexpr int kPositions = 6;
  for (int i = 1; i <= kPositions; ++i) {
    const ShortString<> word = Trim(ExtractWord(i, rest, " "));
    if (word.empty()) break;
    if (!IsRuleKind(ShortString<9>(word))) report("the priority word " + Text(word) + " names no kind of rule: skipped");
  }
  if (const ShortString<> extra = Trim(ExtractWord(kPositions + 1, rest, " ")); !extra.empty()) {
    report("only six priority words are read: " + Text(extra) + " and what follows are ignored");
  }
}

void DiagnoseLine(std::string_view physical_line, const ShortString<>& line, const Keyword* found,
                  const Reporter& report) {
  if (physical_line.size() > ShortString<>::kCapacity) report("longer than 255 bytes: the rest is not read");
  if (physical_line.starts_with(kUtf8ByteOrderMark)) {
    report("begins with a byte order mark: the keyword is not seen and the line is ignored");
    return;
  }
  if (found == nullptr) {
    if (Trim(line).empty()) return;  // empty, or a comment only
    const ShortString<> word = ExtractWord(1, line, " ");
    if (line[0] == ' ') {
      report("begins with a blank: ignored (a keyword must start the line)");
      return;
    }
    for (const Keyword& keyword : kKeywords) {
      if ((word + " ").view() == keyword.text) {
        report("the keyword " + Text(word) + " has no value: ignored");
        return;
      }
    }
    report("unknown keyword " + Text(word) + ": ignored");
    return;
  }
  const ShortString<> rest(line.view().substr(found->text.size()));
  const ShortString<> value = Trim(rest);
  switch (found->key) {
    case Key::kNetmail:
      DiagnoseArea(value, false, report);
      break;
    case Key::kTo:
    case Key::kFrom:
    case Key::kSubj:
    case Key::kToAddr:
    case Key::kFromAddr:
      DiagnoseRule(found->key, rest, report);
      break;
    case Key::kNotTouch:
      if (value.size() > ShortString<36>::kCapacity) report("the name is cut to 36 characters");
      break;
    case Key::kMove:
    case Key::kUseLastRead:
    case Key::kDontTouchLocalUnsent:
    case Key::kUnsent:
      if (!YesOrNo(value)) report("the value " + Text(value) + " is not YES: taken as no");
      break;
    case Key::kUserNumber:
      if (NumberValue(value) == 0 && value != "0") report("the value " + Text(value) + " is not a whole number: taken as 0");
      break;
    case Key::kPriority:
      DiagnosePriority(rest, report);
      break;
    case Key::kLog:
      break;
  }
}

}  // namespace

ShortString<> CleanConfigLine(const ShortString<>& line, unsigned char ch) {
  ShortString<> clean(line.view().substr(0, line.view().find(';')));
  for (std::size_t i = 0; i < clean.size(); ++i) {
    if (clean[i] == ch) clean.Set(i, ' ');
  }
  return clean;
}

ConfigParser::ConfigParser(RelaySettings& settings, ConfigDiagnostics* diagnostics)
    : settings_(settings), diagnostics_(diagnostics) {
  settings_ = RelaySettings{};
}

template <typename Entry>
void ConfigParser::Append(std::vector<Entry>& list, const Entry& entry, const char* keyword) {
  if (list.size() < kMaxListEntries) {
    list.push_back(entry);
    return;
  }
  if (overflow_keyword_ == nullptr) overflow_keyword_ = keyword;
  // NETMAIL fills two lists; its line is reported once.
  if (&list != static_cast<void*>(&settings_.NetmailSpellings)) {
    Report("beyond the 100 " + std::string(keyword) + " lines a list holds: dropped, and the run stops at its start");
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
  ++line_number_;
  if (diagnostics_ != nullptr) {
    typed_line_ = typed_line;
    DiagnoseLine(physical_line, line, found, [this](std::string_view why) { Report(why); });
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

void ConfigParser::Report(std::string_view why) {
  if (diagnostics_ != nullptr) diagnostics_->Ignored(line_number_, typed_line_.view(), why);
}

int ReadConfigFile(const ShortString<>& name, ConfigParser& parser) {
  platform::TextFile file;
  if (const int rc = file.OpenRead(name.view()); rc != 0) return rc;
  for (bool first = true;; first = false) {
    std::string line;
    bool eof = false;
    if (const int rc = file.ReadLine(line, eof); rc != 0) return rc;
    if (eof) break;
    // Editors that save UTF-8 may begin the file with a byte order mark,
    // which would otherwise hide the first keyword.
    if (first && line.rfind(kUtf8ByteOrderMark, 0) == 0) line.erase(0, kUtf8ByteOrderMark.size());
    parser.TakeLine(line);
  }
  return file.Close();
}

ShortString<> SettingsProblem(const RelaySettings& settings, const char* overflow_keyword) {
  if (overflow_keyword != nullptr) {
    return "Too many " + ShortString<>(overflow_keyword) + " lines: at most 100 are allowed.";
  }
  if (settings.NetmailInboxes.empty()) return "Path to netmail inbox not set. Please fix it.";
  if (settings.UseLastRead && settings.UserNumber == 0) return "Please set some number in UserNumber, not ZERO.";
  if (settings.Priority[0].empty()) return "Please set priority.";
  // A lastread file holds a 16-bit word per user: a number outside it would
  // store nothing (and every run would scan again) or write a huge file.
  if (settings.UserNumber < 0 || settings.UserNumber > kMaxUserNumber) {
    return "UserNumber must be a number from 0 to 65535.";
  }
  return {};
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
  if (const int rc = ReadConfigFile(name, parser); rc != 0) QV_RUN_ERROR(rc);

  const RelaySettings& settings = context.Settings;
  const bool logging = !settings.LogFileName.empty();
  context.Log = std::make_unique<LogFile>(settings.LogFileName, logging, logging, settings.LogFileSpelling);
  LogFile& log = *context.Log;
  log.Log('b', kProductBanner, "started");

  // Reported only now, so that the operator finds it in the log; the lines
  // beyond a list's limit were dropped and nothing else was touched.
  if (const ShortString<> problem = SettingsProblem(settings, parser.OverflowKeyword()); !problem.empty()) {
    log.Error(kProgramTag, problem);
  }
}

}  // namespace qv
