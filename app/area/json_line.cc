/*
 * Builds the inside of a JSON object as text, member by member; Line adds the braces. Each adding
 * method writes its key through Key and then its value, and returns the object so that calls can
 * be chained.
 */
#include "app/area/json_line.h"

namespace qv::area {

void JsonLine::Key(std::string_view key) {
  // An empty members_ means the first member, the only one without a comma before it.
  if (!members_.empty()) members_ += ',';
  members_ += Quoted(key);
  members_ += ':';
}

std::string JsonLine::Quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char ch : text) {
    // char may be signed; without the cast a byte from 0x80 up could be negative and pass as a
    // control byte.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += ch;
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else if (byte >= 0x80) {  // U+0080..U+00FF in UTF-8
      // The byte 0xE4 becomes the two bytes 0xC3 0xA4.
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    } else {
      out += ch;
    }
  }
  out += '"';
  return out;
}

JsonLine& JsonLine::Text(std::string_view key, std::string_view text) {
  Key(key);
  members_ += Quoted(text);
  return *this;
}

JsonLine& JsonLine::Number(std::string_view key, std::int64_t number) {
  Key(key);
  members_ += std::to_string(number);
  return *this;
}

JsonLine& JsonLine::Bool(std::string_view key, bool value) {
  Key(key);
  members_ += value ? "true" : "false";
  return *this;
}

JsonLine& JsonLine::List(std::string_view key, const std::vector<std::string>& texts) {
  Key(key);
  members_ += '[';
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i != 0) members_ += ',';
    members_ += Quoted(texts[i]);
  }
  members_ += ']';
  return *this;
}

JsonLine& JsonLine::Null(std::string_view key) {
  Key(key);
  members_ += "null";
  return *this;
}

}  // namespace qv::area
