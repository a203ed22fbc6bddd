/*
 * Checks how a typed area path becomes an area object: the first character picks the format, the
 * rest is the path, and the open functions build the object and open it. The AreaRef passed in is
 * also the result, so the tests follow when it is filled, reset to null or left holding an
 * unopened object.
 */
#include "msgbase/area_open.h"

#include "msgbase/jam/jam_base.h"
#include "msgbase/squish/squish_base.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace qv {
namespace {

// One character is taken off whatever follows it, so "MAIL\\NET" loses its M and names "AIL\\NET".
// When the character is no format letter, as in "C:\\MAIL\\NETIN", the path stays whole.
TEST(AreaOpenTest, TypeComesFromTheFirstCharacter) {
  const struct {
    const char* typed;
    AreaType type;
    const char* bare;
  } cases[] = {
      {"SC:\\MAIL\\NETIN", AreaType::kSquish, "C:\\MAIL\\NETIN"},
      {"sC:\\MAIL\\NETIN", AreaType::kSquish, "C:\\MAIL\\NETIN"},
      {"jC:\\MAIL\\NETIN", AreaType::kJam, "C:\\MAIL\\NETIN"},
      {"JC:\\MAIL\\NETIN", AreaType::kJam, "C:\\MAIL\\NETIN"},
      {"*C:\\MAIL\\NETIN", AreaType::kMsgDir, "C:\\MAIL\\NETIN"},
      {"fC:\\MAIL\\NETIN", AreaType::kMsgDir, "C:\\MAIL\\NETIN"},
      {"F/mail", AreaType::kMsgDir, "/mail"},
      {"m/mail", AreaType::kMsgDir, "/mail"},
      {"MAIL\\NET", AreaType::kMsgDir, "AIL\\NET"},
      {"M", AreaType::kMsgDir, ""},
      {"C:\\MAIL\\NETIN", AreaType::kInvalid, "C:\\MAIL\\NETIN"},
      {"/mail", AreaType::kInvalid, "/mail"},
      {"", AreaType::kInvalid, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Both outputs start with values that the invalid cases do not expect, so a call that left
    // them untouched would fail there.
    AreaType type = AreaType::kJam;
    ShortString<> bare = "left over";
    SplitAreaPath(c.typed, type, bare);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(bare, c.bare);
  }
}

TEST(AreaOpenTest, ObjectsAreMadeOnlyForKnownTypes) {
  AreaRef area;
  for (const char* typed : {"M/mail", "S/mail", "j/mail"}) {
    SCOPED_TRACE(typed);
    ASSERT_TRUE(NewMessageAreaObject(typed, area));
    ASSERT_NE(area, nullptr);
    EXPECT_FALSE(area->IsOpened());
    EXPECT_EQ(area->GetMsgNum(), 0);
    EXPECT_EQ(area->GetTextStream(), nullptr);
  }
  ASSERT_TRUE(NewMessageAreaObject("j/mail", area));
  EXPECT_NE(dynamic_cast<JamBase*>(area.get()), nullptr);
  ASSERT_TRUE(NewMessageAreaObject("s/mail", area));
  EXPECT_NE(dynamic_cast<SquishBase*>(area.get()), nullptr);
  for (const char* typed : {"", "C:\\MAIL"}) {
    SCOPED_TRACE(typed);
    EXPECT_FALSE(NewMessageAreaObject(typed, area));
    EXPECT_EQ(area, nullptr);
    // A fresh object goes in so that the check below proves the failed open resets the reference,
    // rather than finding it null from before.
    area = std::make_unique<MessageBase>();
    EXPECT_FALSE(OpenMessageArea(area, typed));
    EXPECT_EQ(area, nullptr);
    EXPECT_FALSE(OpenOrCreateMessageArea(area, typed));
    EXPECT_EQ(area, nullptr);
  }
}

TEST(AreaOpenTest, OpenCreateCloseAndDispose) {
  test::TempDir dir;
  AreaRef area;
  EXPECT_FALSE(OpenMessageArea(area, "M" + dir.Join("missing")));
  EXPECT_EQ(area, nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir.Join("missing")));

  // The parent "new" does not exist yet either, so creating the area makes both directories.
  ASSERT_TRUE(OpenOrCreateMessageArea(area, "M" + dir.Join("new/area")));
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(area->IsOpened());
  EXPECT_TRUE(std::filesystem::is_directory(dir.Join("new/area")));
  EXPECT_TRUE(CloseMessageArea(area));
  EXPECT_EQ(area, nullptr);

  // '*' and 'M' select the same format, so the area created under one opens under the other.
  ASSERT_TRUE(OpenMessageArea(area, "*" + dir.Join("new/area")));
  EXPECT_TRUE(area->IsOpened());
  EXPECT_TRUE(DisposeMessageArea(area));
  EXPECT_EQ(area, nullptr);
  // With a null reference both calls report false.
  EXPECT_FALSE(CloseMessageArea(area));
  EXPECT_FALSE(DisposeMessageArea(area));
}

TEST(AreaOpenTest, AreaThatExistsButWillNotOpenIsNotCreatedAnew) {
  test::TempDir dir;
  // A directory so deep that a message file name no longer fits after it.
  const std::string deep = dir.Join(std::string(250 - dir.path().size() - 1, 'd'));
  // The full path comes to 250 characters: a temporary path of 20, for instance, is followed by a
  // separator and 229 d's.
  ASSERT_TRUE(std::filesystem::create_directory(deep));
  AreaRef area;
  EXPECT_FALSE(OpenOrCreateMessageArea(area, "M" + deep));
  ASSERT_NE(area, nullptr);  // the caller disposes of it
  EXPECT_FALSE(area->IsOpened());
  // Still empty, so the failed open did not fall through to creating an area inside the directory.
  EXPECT_TRUE(std::filesystem::is_empty(deep));
  EXPECT_TRUE(DisposeMessageArea(area));
}

}  // namespace
}  // namespace qv
