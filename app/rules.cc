#include "app/rules.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "app/identity.h"
#include "app/patterns.h"
#include "util/strings.h"

namespace qv {

namespace {

// value is already upper case; rule texts are upper case since the
// configuration is.
bool TextMatches(const ShortString<>& value, const ShortString<>& rule_text) {
  return rule_text == value || WildMatch(value, rule_text);
}

// The header field upper-cased, in one copy.
template <std::size_t N>
ShortString<> UpperCopy(const ShortString<N>& text) {
  ShortString<> upper(text.view());
  UpperCaseInPlace(upper);
  return upper;
}

// "KILL" in any letter case, as UpperCase compares it: only a-z turn into
// the letters of the word.
bool IsKill(const ShortString<>& destination) {
  constexpr std::string_view kKill = "KILL";
  if (destination.size() != kKill.size()) return false;
  for (std::size_t i = 0; i < kKill.size(); ++i) {
    if (UpCaseChar(destination[i]) != static_cast<unsigned char>(kKill[i])) return false;
  }
  return true;
}

// An empty Address is what marks a pattern rule, so this test has to come before the comparison of
// addresses.
bool AddressMatches(const FtnAddress& addr, const AddressRule& rule) {
  if (AddressIsEmpty(rule.Address)) return MatchAddressPattern(addr, rule.Pattern);
  return CompareAddress(rule.Address, addr) == 0;
}

ShortString<> AddressText(const AddressRule& rule) {
  return AddressIsEmpty(rule.Address) ? ShortString<>(rule.Text) : FormatAddress(rule.Address);
}

// The six kinds of rule, as PRIORITY names them; the one list that both the
// matcher and the configuration check read.
enum class RuleKind { kNotTouch, kTo, kSubj, kFrom, kToAddr, kFromAddr };

std::optional<RuleKind> KindOf(const ShortString<9>& word) {
  static constexpr std::array<std::pair<const char*, RuleKind>, 6> kKinds{{
      {"NOT_TOUCH", RuleKind::kNotTouch},
      {"TO", RuleKind::kTo},
      {"SUBJ", RuleKind::kSubj},
      {"FROM", RuleKind::kFrom},
      {"TOADDR", RuleKind::kToAddr},
      {"FROMADDR", RuleKind::kFromAddr},
  }};
  for (const auto& [name, kind] : kKinds) {
    if (word == name) return kind;
  }
  return std::nullopt;
}

class RuleMatcher {
 public:
  RuleMatcher(const ScannedHeader& header, const RelaySettings& settings, LogFile& log,
              MatchResult& result)
      : header_(header), settings_(settings), log_(log), result_(result) {}

  void Run() {
    result_.Matched = false;
    result_.KillOnly = false;
    result_.NotTouched = false;
    for (const ShortString<9>& word : settings_.Priority) {
      if (word.empty() || result_.Matched || result_.NotTouched) break;
      TryKind(word);
      if (result_.Matched || result_.NotTouched) result_.Kind = word;
    }
  }

 private:
  void TryKind(const ShortString<9>& word) {
    const std::optional<RuleKind> kind = KindOf(word);
    if (!kind) return;
    switch (*kind) {
      case RuleKind::kNotTouch: {
        const ShortString<> to = UpperCopy(header_.To);
        for (const ShortString<36>& name : settings_.NotTouchNames) {
          if (TextMatches(to, name)) {
            result_.NotTouched = true;
            return;
          }
        }
        return;
      }
      case RuleKind::kTo:
        return TryNames(settings_.ToRules, UpperCopy(header_.To), "Found mail to ");
      case RuleKind::kSubj: {
        const ShortString<> subject = UpperCopy(header_.Subject);
        for (const SubjRule& rule : settings_.SubjRules) {
          if (TextMatches(subject, rule.Subject)) return Select(rule, "Found mail with subj - ", rule.Subject);
        }
        return;
      }
      case RuleKind::kFrom:
        return TryNames(settings_.FromRules, UpperCopy(header_.From), "Found mail from ");
      case RuleKind::kToAddr:
        return TryAddresses(settings_.ToAddrRules, header_.Dest, "Found mail to address ");
      case RuleKind::kFromAddr:
        return TryAddresses(settings_.FromAddrRules, header_.Orig, "Found mail from address ");
    }
  }

  void TryNames(const std::vector<NameRule>& rules, const ShortString<>& name,
                const char* log_text) {
    for (const NameRule& rule : rules) {
      if (TextMatches(name, rule.Name)) return Select(rule, log_text, rule.Name);
    }
  }

  void TryAddresses(const std::vector<AddressRule>& rules, const FtnAddress& addr,
                    const char* log_text) {
    for (const AddressRule& rule : rules) {
      if (AddressMatches(addr, rule)) {
        return Select(rule, log_text, AddressText(rule));
      }
    }
  }

  // The found text is the head and the rule's text in backquotes, built
  // where it is kept.
  template <typename Rule, std::size_t N>
  void Select(const Rule& rule, const char* head, const ShortString<N>& quoted) {
    result_.Matched = true;
    result_.CurrentDestination = rule.Destination;
    result_.DestinationSpelling = rule.DestinationSpelling;
    result_.FoundText.Assign(head);
    result_.FoundText += "`";
    result_.FoundText += quoted;
    result_.FoundText += "`";
    log_.Log(kMarkFoundMail, kProgramTag, result_.FoundText);
    if (IsKill(result_.CurrentDestination)) result_.KillOnly = true;
  }

  const ScannedHeader& header_;
  const RelaySettings& settings_;
  LogFile& log_;
  MatchResult& result_;
};

}  // namespace

bool IsRuleKind(const ShortString<9>& word) { return KindOf(word).has_value(); }

void MatchRules(const ScannedHeader& header, const RelaySettings& settings, LogFile& log,
                MatchResult& result) {
  RuleMatcher(header, settings, log, result).Run();
}

}  // namespace qv
