/*
 * Sorts the words of a command line into operands and options in one pass from left to right. A
 * failed Parse leaves what it had gathered so far, so the caller looks at its result first.
 */
#include "app/area/arguments.h"

#include <algorithm>

namespace qv::area {

namespace {

bool Listed(const std::vector<std::string_view>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

}  // namespace

bool Arguments::Parse(const std::vector<std::string>& words, const std::vector<std::string_view>& value_options,
                      const std::vector<std::string_view>& flag_options) {
  operands_.clear();
  values_.clear();
  error_.clear();
  bool options_ended = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (options_ended || word.size() < 2 || word[0] != '-') {
      operands_.push_back(word);
    } else if (word == "--") {
      options_ended = true;
    } else if (Listed(flag_options, word)) {
      // Indexing the map creates the entry, which is what Has() looks for.
      values_[word].clear();
    } else if (Listed(value_options, word)) {
      if (i + 1 == words.size()) {
        error_ = "option " + word + " needs a value";
        return false;
      }
      // The next word is taken whatever it looks like, even "--". When an option is repeated, its
      // last value stays.
      values_[word] = words[++i];
    } else {
      error_ = "unknown option " + word;
      return false;
    }
  }
  return true;
}

const std::string& Arguments::Value(std::string_view option) const {
  static const std::string kNone;
  const auto found = values_.find(std::string(option));
  return found == values_.end() ? kNone : found->second;
}

}  // namespace qv::area
