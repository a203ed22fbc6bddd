#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qv::area {

// The words of one command line after the command: options ("-u N",
// "--from NAME", "--json") and the operands between and after them. "--"
// ends the options.
class Arguments {
 public:
  // value_options take the next word as their value; flag_options stand
  // alone. Any other word that begins with "-" (but "-" itself) is wrong
  // usage. False, with Error() saying why, on wrong usage.
  [[nodiscard]] bool Parse(const std::vector<std::string>& words,
                           const std::vector<std::string_view>& value_options,
                           const std::vector<std::string_view>& flag_options);

  const std::vector<std::string>& Operands() const { return operands_; }
  bool Has(std::string_view option) const { return values_.count(std::string(option)) != 0; }
  // The value of a value option; empty when it was not given.
  const std::string& Value(std::string_view option) const;
  const std::string& Error() const { return error_; }

 private:
  std::vector<std::string> operands_;
  std::map<std::string, std::string> values_;  // flags hold an empty value
  std::string error_;
};

}  // namespace qv::area
