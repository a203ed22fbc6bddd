/*
 * Turns what stat reports into the DOS attribute byte and time stamp; neither function keeps
 * state, and the stamp also depends on the local time zone.
 */
#include "platform/entry_facts.h"

#include "platform/path.h"

namespace qv::platform {

std::uint8_t AttributeByte(std::string_view name, const struct stat& st) {
  std::uint8_t attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= kAttrDirectory;
  if (S_ISREG(st.st_mode)) attributes |= kAttrArchive;
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) attributes |= kAttrSystem;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
  if (!name.empty() && name.front() == '.' && name != "." && name != "..") attributes |= kAttrHidden;
  return attributes;
}

std::uint32_t PackedDosTime(std::time_t time) {
  struct tm local {};
  if (localtime_r(&time, &local) == nullptr || local.tm_year < 80) {
    return (1u | (1u << 5)) << 16;
  }
  if (local.tm_year > 207) {
    return ((31u | (12u << 5) | (127u << 9)) << 16) | (29u | (59u << 5) | (23u << 11));
  }
  // tm_year counts from 1900, so the checks above leave 80 to 207 and the year fits seven bits: 15
  // March 2024 gives 15 | 3 << 5 | 44 << 9 = 0x586F.
  const auto date = static_cast<std::uint32_t>(local.tm_mday | ((local.tm_mon + 1) << 5) | ((local.tm_year - 80) << 9));
  const auto clock = static_cast<std::uint32_t>((local.tm_sec / 2) | (local.tm_min << 5) | (local.tm_hour << 11));
  return (date << 16) | clock;
}

}  // namespace qv::platform
