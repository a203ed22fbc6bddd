#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "msgbase/area_open.h"
#include "platform/clock.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

platform::LocalTime StandingClock() { return {2026, 12, 31, 23, 58, 7, 12}; }

struct AddressCase {
  FtnAddress orig;
  FtnAddress dest;
  const char* text;  // the text that replaces the new one, as a copy's
};

// Every file under dir, by its path below it.
std::map<std::string, std::vector<std::uint8_t>> FilesUnder(const std::string& dir) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    files[std::filesystem::relative(entry.path(), dir).string()] = test::ReadBytes(entry.path().string());
  }
  return files;
}

// One message written into a new area the way a copy writes it, with the
// addresses set either way.
void WriteCopy(const std::string& typed, const AddressCase& c, bool copied_addresses) {
  AreaRef area;
  ASSERT_TRUE(OpenOrCreateMessageArea(area, typed));
  area->SetMailKind(kKindNetmail);
  ASSERT_TRUE(area->StartNewMsg());
  area->SetAttr(kAttrPrivate, true);
  if (copied_addresses) {
    area->SetCopiedAddresses(c.orig, c.dest);
  } else {
    area->SetOrigDestAddr(c.orig, c.dest, false);
  }
  area->SetFrom("Sender");
  area->SetTo("Receiver");
  area->SetSubject("Subject");
  const std::string text = c.text;
  area->TextSeek(0);
  area->TextWrite(text.data(), static_cast<std::uint16_t>(text.size()));
  area->TextTruncate();
  ASSERT_TRUE(area->WriteMsg());
  area->CloseMsg();
  ASSERT_TRUE(CloseMessageArea(area));
}

// A copy whose text brings its own address lines is stored byte for byte
// the same whether its addresses were written into the new text too or
// only into what the format keeps outside the text.
TEST(CopiedAddressesTest, StoreTheSameBytesAsTheFullAddressOperations) {
  platform::SetClockSource(StandingClock);
  const AddressCase cases[] = {
      {{2, 5020, 1, 0}, {1, 234, 5, 0}, "\x01MSGID: 2:5020/1 12345678\r\x01INTL 1:234/5 2:5020/1\rHello\r"},
      {{2, 5020, 1, 5}, {2, 5020, 2, 7},
       "\x01INTL 2:5020/2 2:5020/1\r\x01" "FMPT 5\r\x01TOPT 7\r\x01MSGID: 2:5020/1.5 0badcafe\rHi\r"},
      {{3, 633, 1, 0}, {3, 633, 2, 0}, "No kludge lines at all\r"},
      {{1, 2, 3, 4}, {5, 6, 7, 8}, "\x01INTL 9:9/9 8:8/8\rThe text names other addresses\r"},
  };
  for (const char format : {'M', 'S', 'J'}) {
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(std::string(1, format) + " case " + std::to_string(i));
      // Both at the same path: a Squish area stores its own path.
      test::TempDir dir;
      const std::string area = dir.Join("area");
      WriteCopy(format + area, cases[i], false);
      const auto written = FilesUnder(dir.path());
      EXPECT_FALSE(written.empty());
      for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        std::filesystem::remove_all(entry.path());
      }
      WriteCopy(format + area, cases[i], true);
      EXPECT_EQ(written, FilesUnder(dir.path()));
    }
  }
  platform::SetClockSource(nullptr);
}

}  // namespace
}  // namespace qv
