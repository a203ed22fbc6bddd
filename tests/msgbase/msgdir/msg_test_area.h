#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/msgdir/msg_dir_base.h"
#include "tests/support/temp_dir.h"

namespace qv::test {

// The bytes of a message file: a zero header with the given names and
// subject, then text, then a NUL.
inline std::vector<std::uint8_t> MessageBytes(std::string_view from, std::string_view text,
                                              std::string_view subject = "") {
  // Sized once, so no reallocation copies the header (g++ 12 warns wrongly there).
  std::vector<std::uint8_t> bytes(190 + text.size() + 1, 0);
  std::copy(from.begin(), from.end(), bytes.begin());
  std::copy(subject.begin(), subject.end(), bytes.begin() + 72);
  std::copy(text.begin(), text.end(), bytes.begin() + 190);
  return bytes;
}

// The whole text stream of the open message.
inline std::string TextOf(MessageBase& area) {
  FileObject* stream = area.GetTextStream();
  if (stream == nullptr) return "<none>";
  const std::int32_t keep = stream->GetPos();
  std::string text(static_cast<std::size_t>(stream->GetSize()), '\0');
  stream->Seek(0);
  if (!text.empty()) stream->Read(text.data(), static_cast<std::uint16_t>(text.size()));
  stream->Seek(keep);
  return text;
}

// Replaces the text of the open message.
inline void SetText(MessageBase& area, std::string_view text) {
  area.TextSeek(0);
  area.TextWrite(text.data(), static_cast<std::uint16_t>(text.size()));
  area.TextTruncate();
}

// A *.MSG area in a fresh directory. The area is declared after the
// directory so that it goes first.
class MsgAreaTest : public testing::Test {
 protected:
  std::string File(std::string_view name) const { return dir_.Join(name); }
  void Put(std::string_view name, const std::vector<std::uint8_t>& bytes) const {
    WriteBytes(File(name), bytes);
  }
  void OpenArea() { ASSERT_TRUE(area_.OpenArea(dir_.path())); }

  TempDir dir_;
  MsgDirBase area_;
};

}  // namespace qv::test
