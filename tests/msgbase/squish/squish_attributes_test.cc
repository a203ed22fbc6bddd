// The attribute word of a Squish message header on disk: every attribute
// has its bit there, the receipt bits included.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "msgbase/squish/squish_base.h"
#include "tests/e2e/squish_fixture.h"
#include "tests/msgbase/squish/squish_test_area.h"

namespace qv {
namespace {

namespace sq = test::sq;

using SquishAttributesTest = test::SquishAreaTest;

// No test below asks for this bit when it writes, yet the first test expects it in every stored
// word, so the area adds it by itself.
constexpr std::uint32_t kNumberPresent = 0x20000;
constexpr std::uint32_t kIsReceipt = 0x2000;
constexpr std::uint32_t kUpdateRequest = 0x8000;

// Four messages are written in turn and compared by position: receipt only, update request only,
// both with the receipt cleared again, and the SetAttrs batch.
TEST_F(SquishAttributesTest, AReceiptAndAFileUpdateRequestAreTheirOwnBits) {
  ASSERT_TRUE(area_.CreateArea(Stem()));
  const struct {
    std::int32_t mask;
    std::uint32_t bit;
  } cases[] = {{kAttrIsReturnReceipt, kIsReceipt}, {kAttrFileUpdateRequest, kUpdateRequest}};
  for (const auto& c : cases) {
    ASSERT_TRUE(area_.StartNewMsg());
    area_.SetTo("Sysop");
    area_.SetAttr(c.mask, true);
    EXPECT_TRUE(area_.GetAttr(c.mask));
    test::SetText(area_, "Hi\r");
    ASSERT_TRUE(area_.WriteMsg());
    area_.CloseMsg();
  }
  // Both set, then one cleared again.
  ASSERT_TRUE(area_.StartNewMsg());
  area_.SetAttr(kAttrIsReturnReceipt, true);
  area_.SetAttr(kAttrFileUpdateRequest, true);
  area_.SetAttr(kAttrIsReturnReceipt, false);
  EXPECT_FALSE(area_.GetAttr(kAttrIsReturnReceipt));
  test::SetText(area_, "Hi\r");
  ASSERT_TRUE(area_.WriteMsg());
  area_.CloseMsg();
  // The same in one call, in order, with a mask that is no attribute among them.
  ASSERT_TRUE(area_.StartNewMsg());
  // Order decides the result: the receipt bit goes on and then off, 0x10000 must leave no trace,
  // and private adds 0x0001. The stored word is therefore 0x20000 + 0x8000 + 0x0001 = 0x28001.
  const AttrChange changes[] = {{kAttrIsReturnReceipt, true}, {kAttrFileUpdateRequest, true},
                                {kAttrIsReturnReceipt, false}, {0x10000, true}, {kAttrPrivate, true}};
  area_.SetAttrs(changes);
  test::SetText(area_, "Hi\r");
  ASSERT_TRUE(area_.WriteMsg());
  area_.CloseMsg();
  area_.CloseArea();

  // Read only after CloseArea, so the check sees what is on disk and not what the area still holds
  // in memory.
  const std::vector<sq::Stored> stored = sq::Messages(OnDisk());
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(stored[3].Attr, kNumberPresent | kUpdateRequest | 0x0001);
  EXPECT_EQ(stored[0].Attr, kNumberPresent | kIsReceipt);
  EXPECT_EQ(stored[1].Attr, kNumberPresent | kUpdateRequest);
  EXPECT_EQ(stored[2].Attr, kNumberPresent | kUpdateRequest);
}

TEST_F(SquishAttributesTest, AnotherProgramsReceiptBitsReadAsTheirAttributes) {
  sq::Message message;
  message.From = "Receipts";
  message.To = "Sysop";
  message.Subject = "Receipt";
  message.Attr = kNumberPresent | kIsReceipt | kUpdateRequest | 0x0008;  // and sent
  message.Body = "Arrived.\r";
  Put(sq::Build({message}, "AREA"));

  ASSERT_TRUE(area_.OpenArea(Stem()));
  area_.SeekFrom(1);
  ASSERT_TRUE(area_.OpenMsg());
  // Walks all sixteen masks from 0x0001 to 0x8000, so a stored bit that shows up under a wrong
  // attribute fails as well as a missing one. The next shift gives 0x10000, which ends the loop.
  for (std::int32_t mask = 0x0001; mask <= 0x8000; mask <<= 1) {
    SCOPED_TRACE(mask);
    const bool set = mask == kAttrIsReturnReceipt || mask == kAttrFileUpdateRequest || mask == kAttrSent;
    EXPECT_EQ(area_.GetAttr(mask), set);
  }
  area_.CloseMsg();
}

}  // namespace
}  // namespace qv
