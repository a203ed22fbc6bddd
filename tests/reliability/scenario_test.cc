// The harnesses' check itself: each kind of damage done by hand to what an
// uninterrupted run left must be reported, so a change that blinds the
// check cannot pass unnoticed. Done on *.MSG areas, whose files are
// simple to damage precisely.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/reliability/scenario.h"
#include "tests/support/temp_dir.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// The *.MSG files of a directory (any letter case), by number order.
std::vector<std::string> MsgFiles(const std::string& dir) {
  std::vector<std::pair<int, std::string>> numbered;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".msg") == 0) {
      // stoi reads the leading digits and stops at the dot, so 10.msg sorts after 9.msg, where a
      // sort by text would put it first. A .msg name that does not start with a number makes it
      // throw.
      numbered.emplace_back(std::stoi(name), entry.path().string());
    }
  }
  std::sort(numbered.begin(), numbered.end());
  std::vector<std::string> paths;
  for (auto& [number, path] : numbered) paths.push_back(path);
  return paths;
}

// Only the found entry is lowered, so name must be passed in lower case. With no match the plain
// path comes back, and the caller's next file access shows the failure.
std::string Only(const std::string& folder, const char* name) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string found = entry.path().filename().string();
    for (char& c : found) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (found == name) return entry.path().string();
  }
  return folder + "/" + name;
}

// XOR with a non-zero mask changes the byte whatever its value was. ASSERT_LT returns from this
// helper alone: on a short file nothing is written and the caller carries on, with the test marked
// failed.
void PokeByte(const std::string& path, std::size_t offset) {
  std::vector<std::uint8_t> bytes = ReadBytes(path);
  ASSERT_LT(offset, bytes.size());
  bytes[offset] ^= 0x20;
  WriteBytes(path, bytes);
}

struct Damage {
  const char* What;
  Finding Expected;
  std::function<void(const std::string& dest, const std::string& inbox)> Do;
};

TEST(ScenarioCheck, ReportsEachKindOfDamage) {
  if (!FormatBuilt('M')) GTEST_SKIP() << "format M is not in this build";
  const Damage damages[] = {
      {"a copy removed", Finding::kLost, [](const std::string& dest, const std::string&) {
         fs::remove(MsgFiles(dest).front());
       }},
      {"a text byte of a copy changed", Finding::kDamagedCopy, [](const std::string& dest, const std::string&) {
         // 190 is the header size MsgFilesById skips, so this lands 40 bytes into the text.
         PokeByte(MsgFiles(dest).front(), 190 + 40);
       }},
      {"the times-read word of a copy changed", Finding::kDamagedCopy,
       [](const std::string& dest, const std::string&) { PokeByte(MsgFiles(dest).front(), 164); }},
      {"a copy cut short", Finding::kDamagedCopy, [](const std::string& dest, const std::string&) {
         const std::string path = MsgFiles(dest).front();
         fs::resize_file(path, fs::file_size(path) - 5);
       }},
      {"an empty message file", Finding::kDamagedCopy, [](const std::string& dest, const std::string&) {
         // Too short to carry a MSGID, the file is grouped under an empty id, which raw_reference_
         // does not hold.
         WriteBytes(dest + "/99.msg", {});
       }},
      {"a copy made twice", Finding::kDuplicated, [](const std::string& dest, const std::string&) {
         // Both copies are whole, so the id is seen twice: one extra copy against the 0 allowed in
         // flight.
         fs::copy_file(MsgFiles(dest).front(), dest + "/98.msg");
       }},
      {"a message that stayed changed", Finding::kChanged, [](const std::string&, const std::string& inbox) {
         PokeByte(MsgFiles(inbox).front(), 36);
       }},
      {"a message that stayed removed", Finding::kLost, [](const std::string&, const std::string& inbox) {
         // The lost check runs over all originals, the protected ones included.
         fs::remove(MsgFiles(inbox).front());
       }},
  };
  // Of ten messages, 5 and 10 stay in the inbox, 2, 4, 6 and 8 go to dest_a, and 1, 3, 7 and 9 to
  // dest_b. Both folders handed to Do thus hold files, which the calls of front() need.
  Scenario scenario({'M', 'M'}, 10, 7);
  TempDir reference;
  scenario.Prepare(reference.path());
  // Must come before any Check here: until the reference is filled, copies are judged by their
  // MSGID alone.
  ASSERT_TRUE(scenario.RunReference(reference.path()).empty());
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.What);
    TempDir dir;
    fs::copy(reference.path(), dir.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The untouched copy must pass first, so that what is found below comes from the damage.
    ASSERT_TRUE(scenario.Check(dir.path(), 0, Moved::kAll).empty());
    damage.Do(Only(dir.path(), "dest_b"), Only(dir.path(), "inbox"));
    const Findings findings = scenario.Check(dir.path(), 0, Moved::kAll);
    // One damage may give several findings: a changed inbox message is not counted as seen, so it
    // is reported as lost too. The expected kind need only be among them.
    EXPECT_TRUE(std::any_of(findings.begin(), findings.end(),
                            [&](const FindingReport& f) { return f.Kind == damage.Expected; }))
        << "expected " << FindingName(damage.Expected) << ", got:\n" << findings;
  }
}

// The structure check of Squish and JAM areas: what a message-by-message
// read does not show.
TEST(ScenarioCheck, ReportsUnsoundSquishAndJamAreas) {
  if (!FormatBuilt('S') || !FormatBuilt('J')) GTEST_SKIP() << "formats S and J are needed";
  using Poke = std::function<void(std::vector<std::uint8_t>&)>;
  struct Case {
    const char* What;
    const char* Stem;
    const char* Ext;
    Poke Do;
  };
  const Case cases[] = {
      {"a Squish count above the index", "inbox", ".sqd", [](std::vector<std::uint8_t>& d) { PutLe32(d, 4, Le32(d, 4) + 1); }},
      {"a Squish free list cut off", "inbox", ".sqd", [](std::vector<std::uint8_t>& d) {
         // The run killed the eight moved messages in this inbox, which leaves free frames for the
         // list to lose.
         PutLe32(d, 112, 0);
         PutLe32(d, 116, 0);
       }},
      {"a JAM active count above the records", "dest_b", ".jhr",
       [](std::vector<std::uint8_t>& h) { PutLe32(h, 12, Le32(h, 12) + 1); }},
      {"a live JAM record over a deleted header", "dest_b", ".jhr",
       [](std::vector<std::uint8_t>& h) { PutLe32(h, 1024 + 52, Le32(h, 1024 + 52) | 0x80000000u); }},
  };
  // A Squish inbox with JAM destinations lets one reference run serve the cases of both formats.
  Scenario scenario({'S', 'J'}, 10, 7);
  TempDir reference;
  scenario.Prepare(reference.path());
  ASSERT_TRUE(scenario.RunReference(reference.path()).empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TempDir dir;
    fs::copy(reference.path(), dir.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    ASSERT_TRUE(scenario.CheckStructure(dir.path()).empty());
    // The relay may have created the file in another letter case than Stem and Ext have.
    const std::string file = FileIgnoringCase(dir.Join(c.Stem), c.Ext);
    std::vector<std::uint8_t> bytes = ReadBytes(file);
    c.Do(bytes);
    WriteBytes(file, bytes);
    const Findings findings = scenario.CheckStructure(dir.path());
    EXPECT_TRUE(std::any_of(findings.begin(), findings.end(),
                            [](const FindingReport& f) { return f.Kind == Finding::kUnsound; }))
        << findings;
  }
}

}  // namespace
}  // namespace qv::test
