#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/message_base.h"
#include "util/file_factories.h"

namespace qv::test {

// A message area without files: the numbers it holds and its high number
// are set by the test; everything else is the base class's. The text is a
// memory file filled with SetText.
class TestArea : public MessageBase {
 public:
  std::set<std::int32_t> numbers;
  std::int32_t high = 0;
  std::vector<DateTimeRec> written;
  std::vector<DateTimeRec> arrived;
  int probes = 0;  // MsgExists calls

  bool MsgExists(std::int32_t number) override {
    ++probes;
    return numbers.count(number) > 0;
  }
  std::int32_t GetHighMsgNum() override { return high; }
  void SetDateWritten(const DateTimeRec& when) override { written.push_back(when); }
  void SetDateArrived(const DateTimeRec& when) override { arrived.push_back(when); }

  // A fresh text stream holding bytes, positioned at 0.
  void SetText(std::string_view bytes) {
    SetTextStream(NewMemoryFile(0));
    TextWrite(bytes.data(), static_cast<std::uint16_t>(bytes.size()));
    TextSeek(0);
  }

  // The whole text; the position is left at the end.
  std::string Text() {
    std::string bytes(static_cast<std::size_t>(TextSize()), '\0');
    TextSeek(0);
    TextRead(bytes.data(), static_cast<std::uint16_t>(bytes.size()));
    return bytes;
  }
};

}  // namespace qv::test
