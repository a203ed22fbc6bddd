#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::area {

// One JSON object on one line, its members in the order they are added.
// Texts from message areas are bytes in some code page, not UTF-8: each
// byte from 0x80 up is written as the code point of the same value, and
// control bytes as \u escapes, so every line is valid JSON whatever the
// area held.
class JsonLine {
 public:
  JsonLine& Text(std::string_view key, std::string_view text);
  JsonLine& Number(std::string_view key, std::int64_t number);
  JsonLine& Bool(std::string_view key, bool value);
  JsonLine& List(std::string_view key, const std::vector<std::string>& texts);
  JsonLine& Null(std::string_view key);
  // The object, without a line end.
  std::string Line() const { return "{" + members_ + "}"; }

 private:
  void Key(std::string_view key);
  static std::string Quoted(std::string_view text);

  std::string members_;
};

}  // namespace qv::area
