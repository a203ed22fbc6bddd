#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace qv {

// A length-prefixed text of at most Capacity bytes. A character is one byte,
// 0 to 255; a NUL inside the text is data. Every way a value gets in
// (construction, assignment, appending) cuts it to Capacity, so this type is
// the one place where bounded texts are cut. Fields declare their capacity:
// ShortString<36> for names, ShortString<72> for subjects, ShortString<> (255)
// for everything else.
template <std::size_t Capacity = 255>
class ShortString {
  static_assert(Capacity >= 1 && Capacity <= 255, "a ShortString holds 1 to 255 bytes");

 public:
  static constexpr std::size_t kCapacity = Capacity;

  ShortString() = default;
  ShortString(std::string_view text) : text_(text.substr(0, std::min(text.size(), Capacity))) {}
  ShortString(const char* text) : ShortString(std::string_view(text)) {}
  ShortString(const std::string& text) : ShortString(std::string_view(text)) {}
  template <std::size_t Other>
  ShortString(const ShortString<Other>& other) : ShortString(other.view()) {}

  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  void clear() { text_.clear(); }

  // 0-based byte access; the value is the byte 0..255.
  unsigned char operator[](std::size_t i) const { return static_cast<unsigned char>(text_[i]); }
  void Set(std::size_t i, unsigned char c) { text_[i] = static_cast<char>(c); }

  std::string_view view() const { return text_; }
  const std::string& str() const { return text_; }

  // Replaces the text by what fits of text, in the room the value already
  // has: a field read again and again allocates only when it grows.
  ShortString& Assign(std::string_view text) {
    text_.assign(text.substr(0, std::min(text.size(), Capacity)));
    return *this;
  }

  // Replaces the text by the pieces joined, cut to the capacity as appending
  // them one by one would cut them, in one copy of each piece.
  ShortString& AssignJoined(std::initializer_list<std::string_view> pieces) {
    std::size_t total = 0;
    for (const std::string_view piece : pieces) total += piece.size();
    text_.resize(std::min(total, Capacity));
    std::size_t at = 0;
    for (const std::string_view piece : pieces) {
      const std::size_t n = std::min(piece.size(), text_.size() - at);
      piece.copy(text_.data() + at, n);
      at += n;
    }
    return *this;
  }

  // Room for the whole capacity, so that appends up to it allocate no more.
  void Reserve() { text_.reserve(Capacity); }

  // Appends what fits; the rest is cut.
  ShortString& Append(std::string_view more) {
    const std::size_t room = Capacity - text_.size();
    text_.append(more.substr(0, std::min(more.size(), room)));
    return *this;
  }
  ShortString& Append(unsigned char c) {
    if (text_.size() < Capacity) text_.push_back(static_cast<char>(c));
    return *this;
  }
  ShortString& operator+=(std::string_view more) { return Append(more); }
  ShortString& operator+=(const char* more) { return Append(std::string_view(more)); }
  template <std::size_t Other>
  ShortString& operator+=(const ShortString<Other>& more) { return Append(more.view()); }

  // The last n characters (the whole text when it is shorter).
  ShortString Tail(std::size_t n) const {
    return ShortString(n >= text_.size() ? std::string_view(text_)
                                         : std::string_view(text_).substr(text_.size() - n));
  }
  // The first n characters (the whole text when it is shorter).
  ShortString Head(std::size_t n) const { return ShortString(std::string_view(text_).substr(0, n)); }

  template <std::size_t Other>
  bool operator==(const ShortString<Other>& other) const { return view() == other.view(); }
  friend bool operator==(const ShortString& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const ShortString& a, const char* b) { return a.view() == std::string_view(b); }

 private:
  std::string text_;
};

// Concatenation gives a 255-byte text, cut like any other assignment. A
// result longer than fits in place gets room for the whole capacity at once,
// and a temporary on the left is appended to in place, so that a chain of +
// allocates at most once.
inline ShortString<> Concatenation(std::string_view a, std::string_view b) {
  ShortString<> result;
  if (a.size() + b.size() > result.str().capacity()) result.Reserve();
  result.Append(a).Append(b);
  return result;
}
template <std::size_t A, std::size_t B>
ShortString<> operator+(const ShortString<A>& a, const ShortString<B>& b) {
  return Concatenation(a.view(), b.view());
}
template <std::size_t A>
ShortString<> operator+(const ShortString<A>& a, std::string_view b) {
  return Concatenation(a.view(), b);
}
template <std::size_t A>
ShortString<> operator+(const ShortString<A>& a, const char* b) {
  return Concatenation(a.view(), std::string_view(b));
}
template <std::size_t B>
ShortString<> operator+(std::string_view a, const ShortString<B>& b) {
  return Concatenation(a, b.view());
}
template <std::size_t B>
ShortString<> operator+(const char* a, const ShortString<B>& b) {
  return Concatenation(std::string_view(a), b.view());
}
inline ShortString<> AppendedInPlace(ShortString<>& a, std::string_view b) {
  if (a.size() + b.size() > a.str().capacity()) a.Reserve();
  return std::move(a.Append(b));
}
template <std::size_t B>
ShortString<> operator+(ShortString<>&& a, const ShortString<B>& b) {
  return AppendedInPlace(a, b.view());
}
inline ShortString<> operator+(ShortString<>&& a, std::string_view b) { return AppendedInPlace(a, b); }
inline ShortString<> operator+(ShortString<>&& a, const char* b) {
  return AppendedInPlace(a, std::string_view(b));
}

}  // namespace qv
