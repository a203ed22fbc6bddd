#include "msgbase/jam/jam_attributes.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::test {
namespace {

// The routing bits no attribute mask reaches, by their FLAGS names.
constexpr std::uint32_t kArchiveSent = 0x00000040;
constexpr std::uint32_t kImmediate = 0x00000200;
constexpr std::uint32_t kDirect = 0x00000400;
constexpr std::uint32_t kGate = 0x00000800;
constexpr std::uint32_t kTruncFile = 0x00004000;
constexpr std::uint32_t kKillFile = 0x00008000;
constexpr std::uint32_t kLocked = 0x40000000;
constexpr std::uint32_t kPrivate = 0x00000004;
constexpr std::uint32_t kSent = 0x00000010;
constexpr std::uint32_t kConfirm = 0x00020000;  // also the audit request's bit

TEST(JamFlagsNames, OnlyTheRoutingBitsWithoutAMaskAreFlagsOnly) {
  EXPECT_EQ(JamFlagsOnlyBits(), kArchiveSent | kImmediate | kDirect | kGate | kTruncFile | kKillFile | kLocked);
  for (std::int32_t mask = 0x0001; mask <= 0x8000; mask <<= 1) {
    SCOPED_TRACE(mask);
    EXPECT_EQ(JamAttributeBit(mask) & JamFlagsOnlyBits(), 0u);
  }
}

TEST(JamFlagsNames, TheConfirmationRequestIsNamedToo) {
  EXPECT_EQ(JamNamedBits(), JamFlagsOnlyBits() | kConfirm);
  EXPECT_EQ(JamAttributeBit(0x2000), kConfirm);
}

TEST(JamFlagsNames, BitsJoinTheNamesALineHolds) {
  const struct {
    std::string names;
    std::uint32_t attribute;
    std::string result;
  } cases[] = {
      {"", kDirect | kKillFile, "DIR KFS"},
      {"", kArchiveSent | kImmediate | kDirect | kGate | kTruncFile | kKillFile | kLocked,
       "A/S IMM DIR ZON TFS KFS LOK"},
      {"HUB", kDirect, "HUB DIR"},
      {"dir HUB ", kDirect | kImmediate, "dir HUB IMM"},  // named already, in any case
      {"PVT", kPrivate | kSent, "PVT"},                   // bits with a mask are not names here
      {"XMA  HUB", 0, "XMA  HUB"},
      {"", kConfirm | kDirect, "CFM DIR"},  // however the bit was set
      {"cfm", kConfirm, "cfm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names);
    EXPECT_EQ(AddJamFlagsNames(c.names, c.attribute), c.result);
  }
}

TEST(JamFlagsNames, NamesTheHeaderSaysLeaveTheLine) {
  const struct {
    std::string names;
    std::uint32_t attribute;  // the bits SetAttr gave
    std::string left;
    std::uint32_t bits;
  } cases[] = {
      {"DIR KFS", 0, "", kDirect | kKillFile},
      {"IMM  HUB a/s XMA", 0, "HUB XMA", kImmediate | kArchiveSent},
      {"HUB  XMA", 0, "HUB  XMA", 0},            // nothing taken: kept as it was
      {"PVT SNT DIR", kPrivate, "SNT", kDirect},  // SNT without its bit stays a name
      {"ZON TFS LOK", 0, "", kGate | kTruncFile | kLocked},
      {"DIRECT KFS2", 0, "DIRECT KFS2", 0},  // whole words only
      // Any case; a part of a name, or one with a byte above 0x7F, is no name.
      {"dIr DI IR lOk \xC4IR DIR\xC4", 0, "DI IR \xC4IR DIR\xC4", kDirect | kLocked},
      {"CFM HUB", 0, "HUB", kConfirm},          // CFM sets its bit, as the names without a mask do
      {"CFM", kConfirm, "", kConfirm},
      {"", 0, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names);
    std::uint32_t bits = 0;
    EXPECT_EQ(TakeJamFlagsNames(c.names, c.attribute, bits), c.left);
    EXPECT_EQ(bits, c.bits);
  }
}

}  // namespace
}  // namespace qv::test
