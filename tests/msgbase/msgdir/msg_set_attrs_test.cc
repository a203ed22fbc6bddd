// SetAttrs against SetAttr: the list of changes in one call leaves the same
// header bits and the same text, byte for byte, as the changes one by one.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/msgdir/msg_dir_base.h"
#include "tests/msgbase/msgdir/msg_test_area.h"

namespace qv {
namespace {

using test::SetText;
using test::TextOf;

// After needs the area open already. Each call starts a new message and never writes it to disk,
// so both ways of making the changes begin from the same text without seeing each other's result.
class MsgSetAttrsTest : public test::MsgAreaTest {
 protected:
  // The header's attributes (all fifteen masks) and the text after the
  // changes, made in one call or one by one, on a new message with text.
  std::pair<std::int32_t, std::string> After(const std::string& text, const std::vector<AttrChange>& changes,
                                             bool together) {
    // EXPECT and not ASSERT, because ASSERT returns without a value and so compiles only in a void
    // function.
    EXPECT_TRUE(area_.StartNewMsg());
    SetText(area_, text);
    if (together) {
      area_.SetAttrs(changes);
    } else {
      // List order matters here, as a row may name the same mask several times and the last change
      // has to win.
      for (const AttrChange& change : changes) area_.SetAttr(change.Mask, change.On);
    }
    std::int32_t bits = 0;
    // The bits are gathered through GetAttr, one mask at a time, so they show what a caller would
    // read back.
    for (std::int32_t mask = 1; mask <= kAttrFileUpdateRequest; mask <<= 1) {
      if (area_.GetAttr(mask)) bits |= mask;
    }
    return {bits, TextOf(area_)};
  }
};

// What a copy hands over: all fifteen masks in order, on where bits says,
// then the sent bit cleared.
std::vector<AttrChange> CopyChanges(std::int32_t bits) {
  // For bits 0x0203 the list turns on 0x0001, 0x0002 and 0x0200, turns the other twelve masks off,
  // and ends with the extra clear: sixteen changes.
  std::vector<AttrChange> changes;
  for (std::int32_t mask = 1; mask <= kAttrFileUpdateRequest; mask <<= 1) {
    changes.push_back({mask, (bits & mask) != 0});
  }
  // This has to follow the loop, which turns the sent bit on whenever bits contains it.
  changes.push_back({kAttrSent, false});
  return changes;
}

// The rows hold no expected results: the one-by-one calls serve as the reference for the single
// call. The exact bytes of one result are pinned by the next test.
TEST_F(MsgSetAttrsTest, OneCallStoresWhatTheChangesOneByOneStore) {
  const std::string kludges = "\x01MSGID: 1:2/3 0badcafe\r\x01PID: x\r";
  const std::string body = std::string(600, 'b') + "\r";  // past the short-text walk
  // 252 bytes with the 0x01, so one more name such as " PVT" makes 256, one more than a
  // ShortString holds. With the 20 extra bytes added in a later row it is too long from the start.
  const std::string long_line = "\x01" "FLAGS " + std::string(245, 'Z');
  struct Row {
    const char* what;
    std::string text;
    std::vector<AttrChange> changes;
  };
  // The rows vary where the FLAGS line stands, how it ends and how long it is, and include lists
  // that empty the line, repeat a mask or pass values that are not a single attribute.
  const std::vector<Row> rows = {
      {"empty text, the copy's list", "", CopyChanges(0x0001 | 0x0008 | 0x0080 | 0x0100 | 0x0800)},
      {"empty text, every named one", "", CopyChanges(0x7FFF)},
      {"empty text, nothing set", "", CopyChanges(0)},
      {"no FLAGS line, kludges and body", kludges + "Body\r", CopyChanges(0x0203)},
      {"no FLAGS line, only clears", kludges + "Body\r", {{kAttrPrivate, false}, {kAttrHold, false}}},
      {"an existing line, names added and cleared", kludges + "\x01" "FLAGS HLD RRQ\rBody\r",
       {{kAttrPrivate, true}, {kAttrHold, false}, {kAttrCrash, true}, {kAttrReturnReceiptRequest, true}}},
      {"names the line already has", kludges + "\x01" "FLAGS PVT K/S\r" + body,
       {{kAttrPrivate, true}, {kAttrKillSent, true}, {kAttrPrivate, true}}},
      {"every name cleared, then one set again", kludges + "\x01" "FLAGS PVT CRA\rBody\r",
       {{kAttrPrivate, false}, {kAttrCrash, false}, {kAttrHold, true}}},
      {"a second FLAGS line comes first once the first goes",
       "\x01" "FLAGS PVT\rBody\r\x01" "FLAGS CRA HLD\r",
       {{kAttrFileRequest, true}, {kAttrFileRequest, false}, {kAttrPrivate, false}, {kAttrCrash, false},
        {kAttrSent, true}}},
      {"a name inside another word", kludges + "\x01" "FLAGS XPVTX\r" + body,
       {{kAttrPrivate, false}, {kAttrPrivate, true}, {kAttrCrash, true}}},
      {"CR LF line ends", "\x01" "FLAGS PVT\r\nBody\r\n", {{kAttrCrash, true}, {kAttrPrivate, false}}},
      {"a line that grows past what is read back whole", long_line + "\r" + body,
       CopyChanges(0x7FFF)},
      {"a line too long to be read whole", long_line + std::string(20, 'Y') + "\r",
       {{kAttrPrivate, true}, {kAttrCrash, true}, {kAttrPrivate, false}}},
      {"a last line without its end", kludges + "Body", {{kAttrHold, true}, {kAttrSent, true}}},
      {"masks that are not attributes", kludges,
       {{0, true}, {0x8000, true}, {0x0003, true}, {0x10000, true}, {kAttrLocal, true}, {kAttrHold, true}}},
      {"the same mask on, off, on", body, {{kAttrSent, true}, {kAttrSent, false}, {kAttrSent, true}}},
      {"no changes", kludges + "\x01" "FLAGS PVT\r", {}},
  };
  OpenArea();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const auto one_by_one = After(row.text, row.changes, false);
    const auto together = After(row.text, row.changes, true);
    // Bits and text are compared separately, so a failure tells whether the header or the FLAGS
    // line went astray.
    EXPECT_EQ(together.first, one_by_one.first);
    EXPECT_EQ(together.second, one_by_one.second);
  }
}

TEST_F(MsgSetAttrsTest, CopyListOnAnEmptyTextGivesTheNamesInOrder) {
  OpenArea();
  const auto stored = After("", CopyChanges(0x0001 | 0x0008 | 0x0080 | 0x0100 | 0x0800), true);
  // 0x0008 was set by the list and cleared again by its last entry, so it is missing here. Four
  // bits remain but the text has only three names: a bit can be stored without a word in the FLAGS
  // line.
  EXPECT_EQ(stored.first, 0x0001 | 0x0080 | 0x0100 | 0x0800);
  EXPECT_EQ(stored.second, "\x01" "FLAGS PVT K/S RRQ\r");
}

}  // namespace
}  // namespace qv
