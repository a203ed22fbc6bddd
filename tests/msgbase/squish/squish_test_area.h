#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/squish/squish_base.h"
#include "tests/e2e/squish_fixture.h"
#include "tests/support/temp_dir.h"

namespace qv::test {

// The whole text stream of the open message.
inline std::string TextOf(MessageBase& area) {
  FileObject* stream = area.GetTextStream();
  if (stream == nullptr) return "<none>";
  std::string text(static_cast<std::size_t>(stream->GetSize()), '\0');
  stream->Seek(0);
  for (std::size_t at = 0; at < text.size(); at += 32768) {
    stream->Read(text.data() + at, static_cast<std::uint16_t>(std::min<std::size_t>(32768, text.size() - at)));
  }
  stream->Seek(0);
  return text;
}

// Replaces the text of the open message.
inline void SetText(MessageBase& area, std::string_view text) {
  area.TextSeek(0);
  for (std::size_t at = 0; at < text.size(); at += 32768) {
    area.TextWrite(text.data() + at, static_cast<std::uint16_t>(std::min<std::size_t>(32768, text.size() - at)));
  }
  area.TextTruncate();
}

// A Squish area "area" in a fresh directory; the area object goes before
// the directory.
class SquishAreaTest : public testing::Test {
 protected:
  std::string Stem() const { return dir_.Join("area"); }
  sq::Files OnDisk() const { return sq::Read(Stem()); }
  void Put(const sq::Files& files) const { sq::Write(Stem(), files); }

  // Stores a message to `to` with the text, and closes it.
  void Store(SquishBase& area, const std::string& to, std::string_view text) {
    ASSERT_TRUE(area.StartNewMsg());
    area.SetTo(to);
    SetText(area, text);
    ASSERT_TRUE(area.WriteMsg());
    area.CloseMsg();
  }
  // Opens message number and answers its text ("<closed>" when it does not open).
  std::string TextOfNumber(SquishBase& area, std::int32_t number) {
    area.SeekFrom(number);
    if (area.GetMsgNum() != number || !area.OpenMsg()) return "<closed>";
    std::string text = TextOf(area);
    area.CloseMsg();
    return text;
  }

  TempDir dir_;
  SquishBase area_;
};

}  // namespace qv::test
