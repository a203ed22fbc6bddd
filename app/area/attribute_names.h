#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/message_base.h"

namespace qv::area {

// The short names of the message attributes, as FTN tools show them
// ("Pvt", "Crash", "Local", ...), in mask order.
struct AttributeName {
  std::int32_t Mask;
  std::string_view Name;
};
const std::vector<AttributeName>& AttributeNames();

// The names of the attributes the open message has.
std::vector<std::string> AttributesOf(MessageBase& area);

// The masks named by a list of names separated by commas or blanks, any
// letter case. False, with unknown set to the first unknown name, when a
// name is not one of AttributeNames.
[[nodiscard]] bool ParseAttributeNames(std::string_view text, std::vector<std::int32_t>& masks,
                                       std::string& unknown);

}  // namespace qv::area
