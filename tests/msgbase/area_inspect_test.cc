// An area opened for inspection changes nothing on disk, whatever the
// opening would otherwise mend or create, and refuses every change.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "msgbase/area_open.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_snapshot.h"
#include "util/little_endian.h"

namespace qv {
namespace {

struct InspectCase {
  const char* name;
  const char* typed;                       // the letter, then the path below the test folder
  void (*damage)(const std::string& dir);  // what an opening for use would mend or create
  int messages;                            // what the inspection finds after it
};

// Two messages stored through the area code, lastread of user 1 at 1.
void Fill(const std::string& typed) {
  AreaRef area;
  ASSERT_TRUE(OpenOrCreateMessageArea(area, ShortString<>(typed)));
  for (const char* to : {"Sysop", "Other"}) {
    ASSERT_TRUE(area->StartNewMsg());
    area->SetTo(ShortString<>(to));
    area->SetFrom(ShortString<>("Someone"));
    area->SetSubject(ShortString<>("Test"));
    area->SetOrigDestAddr(FtnAddress{2, 5020, 1, 0}, FtnAddress{2, 5020, 2, 0}, true);
    ASSERT_TRUE(area->WriteMsg());
    area->CloseMsg();
  }
  ASSERT_TRUE(area->SetLastRead(1, 1));
  CloseMessageArea(area);
}

void PokeLong(const std::string& path, std::size_t offset, std::uint32_t value) {
  std::vector<std::uint8_t> bytes = test::ReadBytes(path);
  ASSERT_GE(bytes.size(), offset + 4);
  PutLe32(bytes, offset, value);
  test::WriteBytes(path, bytes);
}

const InspectCase kCases[] = {
    // A scan or delivery removes what an interrupted copy left.
    {"msg", "M/area", [](const std::string& dir) { test::WriteText(dir + "/area/.qvnew-1-1", "half a message"); },
     2},
    // An opening puts a base header whose next number fell behind its index right, at close.
    {"squish", "S/area", [](const std::string& dir) { PokeLong(dir + "/area.sqd", 20, 1); }, 2},
    // An opening creates a missing lastread file and writes a recounted
    // ActiveMsgs at close; a scan finishes a kill cut between its writes
    // (message 2's header says deleted, its index record does not).
    {"jam", "J/area",
     [](const std::string& dir) {
       std::filesystem::remove(dir + "/area.jlr");
       PokeLong(dir + "/area.jhr", 12, 7);
       const std::vector<std::uint8_t> index = test::ReadBytes(dir + "/area.jdx");
       PokeLong(dir + "/area.jhr", GetLe32(index, 8 + 4) + 52, 0x80000000u);
     },
     1},
};

class AreaInspectTest : public testing::TestWithParam<InspectCase> {};

TEST_P(AreaInspectTest, ReadsEverythingAndChangesNothing) {
  const test::TempDir dir;
  const std::string typed = std::string(1, GetParam().typed[0]) + dir.path() + (GetParam().typed + 1);
  Fill(typed);
  GetParam().damage(dir.path());
  const test::TreeSnapshot before = test::TreeSnapshot::Of(dir.path());

  AreaRef area;
  ASSERT_TRUE(OpenMessageArea(area, ShortString<>(typed), {}, AreaUse::kInspect));
  int opened = 0;
  for (area->SeekFrom(1); area->SeekFound(); area->SeekNext()) {
    ASSERT_TRUE(area->OpenMsg());
    EXPECT_FALSE(area->GetTo().empty());
    area->CloseMsg();
    ++opened;
  }
  EXPECT_EQ(opened, GetParam().messages);
  (void)area->GetLastRead(1);
  area->SeekFrom(1);
  ASSERT_TRUE(area->SeekFound());
  EXPECT_FALSE(area->KillMsg());
  EXPECT_FALSE(area->SetLastRead(1, 2));
  EXPECT_FALSE(area->StartNewMsg());
  CloseMessageArea(area);

  const test::TreeSnapshot after = test::TreeSnapshot::Of(dir.path());
  EXPECT_TRUE(before == after) << "before:\n" << before.Describe() << "after:\n" << after.Describe();

  // The same area opened for use does mend it: the case shows something.
  ASSERT_TRUE(OpenMessageArea(area, ShortString<>(typed)));
  CloseMessageArea(area);
  EXPECT_FALSE(before == test::TreeSnapshot::Of(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Formats, AreaInspectTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<InspectCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace qv
