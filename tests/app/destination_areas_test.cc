#include "app/destination_areas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"
#include "util/file_factories.h"

namespace qv {
namespace {

TEST(DestinationAreasTest, EachAreaIsOpenedOnceAndClosedTogether) {
  InstallFileFactories();
  test::TempDir dir;
  DestinationAreas destinations;
  const ShortString<> first("M" + dir.Join("first"));
  const ShortString<> second("M" + dir.Join("second"));

  MessageBase* area = destinations.Get(first);
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(area->IsOpened());
  EXPECT_TRUE(std::filesystem::is_directory(dir.Join("first")));  // created on first use
  ASSERT_TRUE(area->StartNewMsg());
  ASSERT_TRUE(area->WriteMsg());
  ASSERT_TRUE(area->CloseMsg());

  // The same path gives the same open area, which knows the message it got.
  EXPECT_EQ(destinations.Get(first), area);
  EXPECT_EQ(area->GetHighMsgNum(), 1);
  MessageBase* other = destinations.Get(second);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, area);

  // A new message left unwritten is given up when the areas close.
  ASSERT_TRUE(other->StartNewMsg());
  destinations.CloseAll();
  EXPECT_TRUE(std::filesystem::is_empty(dir.Join("second")));
  EXPECT_TRUE(test::PathExists(dir.Join("first/1.msg")));

  // Nothing is kept of a path that names no area.
  EXPECT_EQ(destinations.Get(ShortString<>("")), nullptr);
  EXPECT_EQ(destinations.Get(ShortString<>("X" + dir.Join("third"))), nullptr);
}

TEST(DestinationAreasTest, SpellingsOfOneAreaShareOneObject) {
  InstallFileFactories();
  test::TempDir dir;
  std::filesystem::create_directory(dir.Join("sub"));
  DestinationAreas destinations;
  for (const char letter : {'S', 'M'}) {
    SCOPED_TRACE(letter);
    const std::string name = letter == 'S' ? "squish" : "msg";
    MessageBase* area = destinations.Get(ShortString<>(letter + dir.Join(name)));
    ASSERT_NE(area, nullptr);
    // A path through "..", and the same area behind its other type letter.
    EXPECT_EQ(destinations.Get(ShortString<>(letter + dir.Join("sub/../" + name))), area);
    EXPECT_EQ(destinations.Get(ShortString<>(static_cast<char>(letter + 32) + dir.Join(name))), area);
  }
  // A base name with and without its final "." names the same files.
  for (const char letter : {'S', 'J'}) {
    SCOPED_TRACE(letter);
    const std::string name = std::string(1, letter) + dir.Join("out/dest");
    MessageBase* area = destinations.Get(ShortString<>(name));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(destinations.Get(ShortString<>(name + ".")), area);
  }
}

TEST(DestinationAreasTest, TheInboxIsNeverOpenedAsADestination) {
  InstallFileFactories();
  test::TempDir dir;
  AreaRef inbox;
  ASSERT_TRUE(OpenOrCreateMessageArea(inbox, ShortString<>("S" + dir.Join("inbox"))));
  DestinationAreas destinations;
  // The inbox holds its files against writers: a second open is refused.
  EXPECT_EQ(destinations.Get(ShortString<>("S" + dir.Join("inbox"))), nullptr);
  EXPECT_EQ(test::ReadBytes(dir.Join("inbox.sqd")).size(), 256u);
  CloseMessageArea(inbox);
}

}  // namespace
}  // namespace qv
