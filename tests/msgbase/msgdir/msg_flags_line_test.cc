/*
 * Runs EditFlagsLine over a table of single lines, then over one line close to its capacity. Each
 * table row rebuilds the line behind its 0x01 byte, edits it in place and checks the returned
 * verdict first, since that decides whether the line must hold new text or be unchanged.
 */
#include "msgbase/msgdir/msg_flags_line.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

struct FlagsCase {
  // When false, the old contents do not count: with "some body line", adding FRQ gives a new
  // "FLAGS FRQ".
  bool found;
  const char* line;  // after the 0x01 byte
  const char* name;
  bool on;
  FlagsLineEdit edit;
  const char* result;  // after the 0x01 byte, for kReplace
};

TEST(MsgFlagsLineTest, EditTable) {
  const FlagsCase cases[] = {
      {false, "", "FRQ", true, FlagsLineEdit::kReplace, "FLAGS FRQ"},
      {false, "some body line", "FRQ", true, FlagsLineEdit::kReplace, "FLAGS FRQ"},
      {true, "FLAGS PVT", "FRQ", true, FlagsLineEdit::kReplace, "FLAGS PVT FRQ"},
      {true, "FLAGS PVT FRQ", "FRQ", true, FlagsLineEdit::kKeep, ""},
      {true, "FLAGS PVT FRQ", "FRQ", false, FlagsLineEdit::kReplace, "FLAGS PVT"},
      {true, "FLAGS FRQ PVT", "FRQ", false, FlagsLineEdit::kReplace, "FLAGS PVT"},
      {true, "FLAGS FRQ", "FRQ", false, FlagsLineEdit::kDelete, ""},
      {true, "FLAGS PVT", "FRQ", false, FlagsLineEdit::kKeep, ""},
      {false, "FRQ in a body", "FRQ", false, FlagsLineEdit::kKeep, ""},
      {true, "FLAGSFRQ", "FRQ", false, FlagsLineEdit::kKeep, ""},
      // Too short to be a FLAGS line even with the name: the line stays.
      {true, "", "X", true, FlagsLineEdit::kDelete, ""},
      {false, "", "", true, FlagsLineEdit::kDelete, ""},
      {true, "FLAGS", "X", true, FlagsLineEdit::kReplace, "FLAGS X"},
  };
  for (const FlagsCase& c : cases) {
    SCOPED_TRACE(std::string(c.line) + (c.on ? " + " : " - ") + c.name);
    ShortString<> line = std::string("\x01") + c.line;
    const ShortString<> before = line;
    ASSERT_EQ(EditFlagsLine(c.found, line, c.name, c.on), c.edit);
    if (c.edit == FlagsLineEdit::kReplace) {
      EXPECT_EQ(line, std::string("\x01") + c.result);
    } else {
      // kKeep and kDelete both leave the string untouched; kDelete is only reported to the caller.
      EXPECT_EQ(line, before);
    }
  }
}

TEST(MsgFlagsLineTest, NameAddedToAFullLineIsCutAtItsCapacity) {
  // Adding " PVT" would make 257 bytes; a capacity of 255 leaves room for " P". The literal is
  // split because F is a hex digit and would be read into the \x01 escape.
  ShortString<> line = "\x01" "FLAGS " + std::string(246, 'Z');  // 253 bytes
  ASSERT_EQ(EditFlagsLine(true, line, "PVT", true), FlagsLineEdit::kReplace);
  EXPECT_EQ(line.size(), ShortString<>::kCapacity);
  EXPECT_EQ(line.view().substr(253), " P");
}

}  // namespace
}  // namespace qv
