#include "util/crc32.h"

#include <gtest/gtest.h>

#include <string_view>

#include "util/paths.h"

namespace qv {
namespace {

TEST(Crc32Test, StepUsesTheReflectedTable) {
  EXPECT_EQ(Crc32Update(0, 0), 0u);
  EXPECT_EQ(Crc32Update(1, 0), 0x77073096u);
  EXPECT_EQ(Crc32Update(0xFF, 0), 0x2D02EF8Du);
  // The byte and the low byte of crc select the same entry.
  EXPECT_EQ(Crc32Update(0, 1), 0x77073096u);
  // The rest of crc shifts down unsigned.
  EXPECT_EQ(Crc32Update(0, 0x100), 0x1u);
  EXPECT_EQ(Crc32Update(0, 0x80000000u), 0x00800000u);
}

std::uint32_t NameCrc(std::string_view name) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : name) crc = Crc32Update(LowerCaseAscii(static_cast<unsigned char>(c)), crc);
  return crc;
}

TEST(Crc32Test, NameCrcHasNoFinalInversion) {
  EXPECT_EQ(NameCrc("abc"), 0xCADBBE3Du);
  EXPECT_EQ(NameCrc("ABC"), 0xCADBBE3Du);
  EXPECT_EQ(~NameCrc("123456789"), 0xCBF43926u);  // the usual check value once inverted
}

}  // namespace
}  // namespace qv
