/*
 * Ties attribute masks to their short names through one table, which serves both directions:
 * naming what a message has, and reading names an operator typed. The table's order is the order
 * in which names are listed.
 */
#include "app/area/attribute_names.h"

#include "util/paths.h"

namespace qv::area {

const std::vector<AttributeName>& AttributeNames() {
  static const std::vector<AttributeName> kNames = {
      {kAttrPrivate, "Pvt"},          {kAttrCrash, "Crash"},
      {kAttrReceived, "Rcvd"},        {kAttrSent, "Sent"},
      {kAttrFileAttached, "File"},    {kAttrInTransit, "Transit"},
      {kAttrOrphan, "Orphan"},        {kAttrKillSent, "KillSent"},
      {kAttrLocal, "Local"},          {kAttrHold, "Hold"},
      {kAttrFileRequest, "FReq"},     {kAttrReturnReceiptRequest, "RRReq"},
      {kAttrIsReturnReceipt, "IsRR"}, {kAttrAuditRequest, "Audit"},
      {kAttrFileUpdateRequest, "FUpd"}, {kAttrSquishOnly, "Squish8000"},
  };
  return kNames;
}

std::vector<std::string> AttributesOf(MessageBase& area) {
  std::vector<std::string> names;
  for (const AttributeName& attribute : AttributeNames()) {
    if (area.GetAttr(attribute.Mask)) names.emplace_back(attribute.Name);
  }
  return names;
}

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts hand on bytes from 0x80 up as 128 to 255, also where char is signed.
    if (LowerCaseAscii(static_cast<unsigned char>(a[i])) != LowerCaseAscii(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Cuts the text at each comma or blank and skips the empty words between them. In "Pvt, Crash" the
// first cut is at 3, the blank at 4 gives an empty word, and "Crash" starts at 5. A repeated name
// adds its mask again, and on failure masks keeps those before the unknown name.
bool ParseAttributeNames(std::string_view text, std::vector<std::int32_t>& masks, std::string& unknown) {
  masks.clear();
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find_first_of(", ", at);
    const std::string_view word = text.substr(at, end == std::string_view::npos ? text.npos : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (word.empty()) continue;
    bool known = false;
    for (const AttributeName& attribute : AttributeNames()) {
      if (SameIgnoringCase(word, attribute.Name)) {
        masks.push_back(attribute.Mask);
        known = true;
      }
    }
    if (!known) {
      unknown = word;
      return false;
    }
  }
  return true;
}

}  // namespace qv::area
