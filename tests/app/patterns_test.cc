/*
 * Checks wildcard matching on its own and then as used on four-part addresses. WildMatch is
 * compared with a slow recursive reference over all short texts and patterns, then with fixed
 * answers, then on a subject long enough to defeat backtracking. The address tests first parse
 * texts into an AddressPattern and then match numeric addresses against such patterns.
 */
#include "app/patterns.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace qv {
namespace {

// The matcher's definition, followed literally (exponential in the stars).
bool RecursiveMatch(std::string_view text, std::size_t i, std::string_view pattern, std::size_t j) {
  if (j == pattern.size()) return i == text.size();
  // With the text used up, only stars may remain in the pattern. Returning here also keeps text[i]
  // in range further down.
  if (i == text.size()) return pattern[j] == '*' && RecursiveMatch(text, i, pattern, j + 1);
  if (pattern[j] == '*') {
    // The star tries the longest run first, with k going from text.size() down to i, where it
    // takes nothing. The decrement sits in the condition because an unsigned k could never fail a
    // test of k >= 0.
    for (std::size_t k = text.size() + 1; k-- > i;) {
      if (RecursiveMatch(text, k, pattern, j + 1)) return true;
    }
    return false;
  }
  if (pattern[j] == '?' || pattern[j] == text[i]) return RecursiveMatch(text, i + 1, pattern, j + 1);
  return false;
}

// Every text over {A, B} and every pattern over {A, B, ?, *} up to the given length.
std::vector<std::string> AllWords(std::string_view alphabet, std::size_t max_length) {
  std::vector<std::string> words = {""};
  // The vector is its own work queue: words are appended while the index walks on, so shorter
  // words come first. Length 5 gives 1+2+4+8+16+32 = 63 words over two letters and 1365 over four.
  for (std::size_t start = 0; start < words.size(); ++start) {
    if (words[start].size() == max_length) continue;
    // The sum is a separate string, finished before push_back may move the elements.
    for (const char c : alphabet) words.push_back(words[start] + c);
  }
  return words;
}

TEST(WildMatchTest, AnswersAsTheRecursiveDefinitionDoes) {
  const std::vector<std::string> texts = AllWords("AB", 5);
  const std::vector<std::string> patterns = AllWords("AB?*", 5);
  for (const std::string& pattern : patterns) {
    for (const std::string& text : texts) {
      // An assertion stops at the first mismatch instead of reporting thousands of the 85995
      // pairs.
      ASSERT_EQ(WildMatch(text, pattern), RecursiveMatch(text, 0, pattern, 0))
          << "text \"" << text << "\" pattern \"" << pattern << "\"";
    }
  }
}

TEST(WildMatchTest, KnownAnswers) {
  const struct {
    const char* text;
    const char* pattern;
    bool match;
  } cases[] = {
      {"", "*", true},       {"", "", true},         {"A", "", false},
      {"", "?", false},      {"ABC", "A?C", true},   {"AC", "A?C", false},
      {"ABBC", "A?C", false}, {"SYSOP", "SYS*", true}, {"SYS", "SYS*", true},
      {"SY", "SYS*", false}, {"sysop", "SYSOP", false}, {"A*B", "A*B", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WildMatch(c.text, c.pattern), c.match) << c.text << " / " << c.pattern;
  }
}

TEST(WildMatchTest, ManyStarsAgainstALongSubjectFinish) {
  // Backtracking over every split of 72 characters among 40 stars would not
  // end in a lifetime.
  const std::string subject(72, 'A');
  std::string pattern;
  for (int i = 0; i < 40; ++i) pattern += "*A";
  // Forty of the 72 letters satisfy the pairs, but no B exists, so a backtracking matcher would
  // have to try all splits before it could say no.
  EXPECT_FALSE(WildMatch(subject, pattern + "*B"));
  EXPECT_TRUE(WildMatch(subject, pattern + "*"));
  EXPECT_TRUE(WildMatch(subject + "B", pattern + "*?"));
}

struct PatternCase {
  const char* text;
  bool valid;
  AddressPattern expected;
};

TEST(ParseAddressPatternTest, FillsTheComponentsTheTextGives) {
  const AddressPattern kUnset{"z", "n", "f", "p"};  // marks untouched components
  const PatternCase cases[] = {
      {"2:5020/*.*", true, {"2", "5020", "*", "*"}},
      {"2:5020/*", true, {"2", "5020", "*", ""}},
      {"2:50?0/1*.1@fidonet", true, {"2", "50?0", "1*", "1"}},
      {"1::2/3", true, {"1", "2", "3", ""}},
      {"123456:1/1", true, {"12345", "1", "1", ""}},
      {"5020/*.*", true, {"z", "5020", "*", "*"}},
      {"/5020/1?", true, {"z", "5020", "1?", ""}},
      {"*.5", true, {"z", "n", "*", "5"}},
      {".1*", true, {"z", "n", "f", "1*"}},
      {"2:*", true, kUnset},
      {"", false, kUnset},
      {"@fidonet", false, kUnset},
      {"/", false, kUnset},
      {"2:5020/A*", false, kUnset},
      {"2:5020/-1", false, kUnset},
  };
  for (const PatternCase& c : cases) {
    AddressPattern pattern = kUnset;
    EXPECT_EQ(ParseAddressPattern(c.text, pattern), c.valid) << c.text;
    EXPECT_EQ(pattern.Zone, c.expected.Zone) << c.text;
    EXPECT_EQ(pattern.Net, c.expected.Net) << c.text;
    EXPECT_EQ(pattern.Node, c.expected.Node) << c.text;
    EXPECT_EQ(pattern.Point, c.expected.Point) << c.text;
  }
}

TEST(MatchAddressPatternTest, EveryComponentMustMatch) {
  AddressPattern net5020;
  ASSERT_TRUE(ParseAddressPattern("2:5020/*.*", net5020));
  EXPECT_TRUE(MatchAddressPattern({2, 5020, 100, 0}, net5020));
  EXPECT_TRUE(MatchAddressPattern({2, 5020, 1, 7}, net5020));
  EXPECT_FALSE(MatchAddressPattern({2, 5021, 100, 0}, net5020));
  EXPECT_FALSE(MatchAddressPattern({1, 5020, 100, 0}, net5020));

  // The point is left empty, and an empty component matches no number.
  AddressPattern no_point;
  ASSERT_TRUE(ParseAddressPattern("2:5020/*", no_point));
  EXPECT_FALSE(MatchAddressPattern({2, 5020, 100, 0}, no_point));
  EXPECT_FALSE(MatchAddressPattern({2, 5020, 100, 1}, no_point));

  // Negative components are written with their sign and cut to 5 characters.
  const AddressPattern signs{"-1", "-3276", "*", "?"};
  // The net -32768 is cut to -3276 and equals its pattern; the single digit 9 fits the question
  // mark.
  EXPECT_TRUE(MatchAddressPattern({-1, -32768, 0, 9}, signs));
  EXPECT_FALSE(MatchAddressPattern({1, -32768, 0, 9}, signs));
}

}  // namespace
}  // namespace qv
