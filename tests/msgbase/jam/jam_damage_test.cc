// How a JAM area meets damage another program or a cut run left: records
// that name no header of their own, headers whose subfields do not walk,
// kills cut in half, counts left stale, numbers the rest of the program
// cannot hold, and a fixed header torn during creation.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/area_open.h"
#include "msgbase/jam/jam_base.h"
#include "tests/msgbase/jam/jam_test_area.h"

namespace qv::test {
namespace {

using namespace jam_bytes;

std::uint32_t HeaderOf(const JamFiles& files, std::size_t i) {
  return Le32(files.Jdx, i * kIndexSize + kIndexHdrOffset);
}

// Appends a record pointing at offset.
void AddRecord(JamFiles& files, std::uint32_t offset) {
  std::vector<std::uint8_t> record(kIndexSize, 0);
  PutLe32(record, kIndexUserCrc, 0x12345678);
  PutLe32(record, kIndexHdrOffset, offset);
  files.Jdx.insert(files.Jdx.end(), record.begin(), record.end());
}

// Appends a copy of the whole header of record i to .jhr; answers its offset.
std::uint32_t CopyHeader(JamFiles& files, std::size_t i) {
  const std::uint32_t at = HeaderOf(files, i);
  const std::uint32_t size = kMsgSize + Le32(files.Jhr, at + kMsgSubfieldLen);
  const auto offset = static_cast<std::uint32_t>(files.Jhr.size());
  const std::vector<std::uint8_t> copy(files.Jhr.begin() + at, files.Jhr.begin() + at + size);
  files.Jhr.insert(files.Jhr.end(), copy.begin(), copy.end());
  return offset;
}

class JamDamageTest : public JamAreaTest {
 protected:
  void WriteArea(const JamFiles& files) { WriteJamFiles(Base(), files); }

  // The numbers a walk from the first message stops at.
  static std::vector<std::int32_t> Walk(JamBase& area) {
    std::vector<std::int32_t> seen;
    for (area.SeekFrom(1); area.SeekFound(); area.SeekNext()) seen.push_back(area.GetMsgNum());
    return seen;
  }
};

// --- Records that name no header of their own ---

TEST_F(JamDamageTest, RecordsThatNameNoHeaderOfTheirOwnAreDamagedAndNeverWritten) {
  JamFiles files = BuildJamArea(ThreeMessages());
  const std::uint32_t third = HeaderOf(files, 2);
  // Inside message 3's subfields, where a header's attribute would fall on
  // the data of its OADDRESS.
  const std::uint32_t inside = third + kMsgSize + 2;
  const auto attribute_at = files.Jhr.begin() + inside + kMsgAttribute;
  ASSERT_EQ(std::string(attribute_at, attribute_at + 8), "2:5020/9");
  const std::uint32_t revision2 = CopyHeader(files, 0);
  PutLe16(files.Jhr, revision2 + 4, 2);
  const std::uint32_t unsigned_header = CopyHeader(files, 0);
  files.Jhr[unsigned_header + 2] = 'X';
  const struct {
    std::uint32_t offset;
    std::string damage;
  } cases[] = {
      {0, "header offset 0 lies inside the fixed header"},
      {1000, "header offset 1000 lies inside the fixed header"},
      {inside, "no message header at offset " + std::to_string(inside)},
      {revision2, "no message header at offset " + std::to_string(revision2)},
      {unsigned_header, "no message header at offset " + std::to_string(unsigned_header)},
      {HeaderOf(files, 0), "header at offset 1024 is that of message 1"},
  };
  for (const auto& c : cases) AddRecord(files, c.offset);
  WriteArea(files);

  {
    JamBase area;
    ASSERT_TRUE(Open(area, Base()));
    EXPECT_EQ(area.GetMsgCount(), 3);
    // The walk shows every one of them, so that a scan passes it knowingly.
    EXPECT_EQ(Walk(area), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const auto number = static_cast<std::int32_t>(4 + i);
      SCOPED_TRACE(number);
      EXPECT_TRUE(area.MsgExists(number));
      EXPECT_FALSE(OpenNumber(area, number));
      EXPECT_EQ(area.GetStatus(), kJamBadHeaderOffset);
      EXPECT_EQ(area.GetDamage(), cases[i].damage);
      EXPECT_EQ(area.GetTextStream(), nullptr);
      area.SetMsgNum(number);
      EXPECT_FALSE(area.OpenMsgHeader());
      EXPECT_EQ(area.GetDamage(), cases[i].damage);
      EXPECT_FALSE(area.KillMsg());
      // The message after a damaged one opens, and the damage is gone.
      ASSERT_TRUE(OpenNumber(area, 3));
      EXPECT_EQ(area.GetTo(), "Three");
      EXPECT_EQ(area.GetDamage(), "");
    }
    // Message 1 is still the message of its header.
    ASSERT_TRUE(OpenNumber(area, 1));
    EXPECT_EQ(area.GetTo(), "One");
  }
  // No kill wrote anything, and the count was right.
  const JamFiles after = Files();
  EXPECT_EQ(after.Jhr, files.Jhr);
  EXPECT_EQ(after.Jdx, files.Jdx);
}

TEST_F(JamDamageTest, NewHeaderNeverGoesWhereARecordAlreadyPoints) {
  // Records at the end of .jhr and at each byte after it; so many of them
  // that the zero bytes before the new header pass 64 KB.
  for (const std::uint32_t pointing : {2u, 70000u}) {
    SCOPED_TRACE(pointing);
    TempDir dir;
    const std::string path = dir.Join("area");
    JamFiles files = BuildJamArea(ThreeMessages());
    const auto end = static_cast<std::uint32_t>(files.Jhr.size());
    for (std::uint32_t i = 0; i < pointing; ++i) AddRecord(files, end + i);
    WriteJamFiles(path, files);
    const auto number = static_cast<std::int32_t>(4 + pointing);
    {
      JamBase area;
      ASSERT_TRUE(Open(area, path));
      ASSERT_TRUE(Write(area, "fourth\r", "Sender", "Four"));
      ASSERT_TRUE(OpenNumber(area, number));
      EXPECT_EQ(area.GetTo(), "Four");
      for (const std::int32_t damaged : {4, 5, number - 1}) {
        SCOPED_TRACE(damaged);
        EXPECT_FALSE(OpenNumber(area, damaged));
        EXPECT_FALSE(area.GetDamage().empty());
      }
    }
    const JamFiles after = ReadJamFiles(path);
    EXPECT_EQ(HeaderOf(after, number - 1), end + pointing);
    EXPECT_EQ(std::vector<std::uint8_t>(after.Jhr.begin() + end, after.Jhr.begin() + end + pointing),
              std::vector<std::uint8_t>(pointing, 0));
    JamStored stored;
    ASSERT_TRUE(ReadStoredMessage(after, number - 1, stored));
    EXPECT_EQ(stored.Number, static_cast<std::uint32_t>(number));
    EXPECT_EQ(stored.Body, "fourth\r");
  }
}

// --- Subfields ---

TEST_F(JamDamageTest, HeadersWhoseSubfieldsDoNotWalkCleanlyAreDamaged) {
  std::vector<JamTestMessage> messages = {AddressedMessage("First", "one\r")};
  // 1: the first subfield claims 0x7FFFFFF0 bytes.
  messages.push_back(AddressedMessage("Long", "two\r"));
  // 2: 12288 bytes of subfields nobody knows, then the names.
  JamTestMessage unknown;
  for (const std::size_t length : {4000u, 4000u, 4264u}) {
    unknown.Subfields.emplace_back(5000, std::string(length, 'u'));
  }
  for (const auto& subfield : AddressedMessage("Hidden", "").Subfields) unknown.Subfields.push_back(subfield);
  unknown.Body = "three\r";
  messages.push_back(unknown);
  // 3: the last subfield starts inside SubfieldLen and ends 3 bytes past it.
  JamTestMessage short_length = AddressedMessage("Short", "four\r");
  short_length.Subfields.emplace_back(kJamPid, "Tosser 1.0");
  messages.push_back(short_length);
  // 4: the same past a first read window: long kludges before it.
  JamTestMessage long_short = short_length;
  for (int i = 0; i < 20; ++i) {
    long_short.Subfields.insert(long_short.Subfields.end() - 1, {kJamFtsKludge, "K" + std::string(250, 'k')});
  }
  messages.push_back(long_short);
  // 5: the last subfield runs past the end of .jhr.
  messages.push_back(short_length);
  JamFiles files = BuildJamArea(messages);
  const auto header = [&files](std::size_t i) { return HeaderOf(files, i); };
  PutLe32(files.Jhr, header(1) + kMsgSize + 4, 0x7FFFFFF0);
  for (const std::size_t i : {3u, 4u}) {
    PutLe32(files.Jhr, header(i) + kMsgSubfieldLen, Le32(files.Jhr, header(i) + kMsgSubfieldLen) - 3);
  }
  files.Jhr.resize(files.Jhr.size() - 3);
  WriteArea(files);

  JamBase area;
  area.SetMailKind(kKindEchomail);
  ASSERT_TRUE(Open(area, Base()));
  EXPECT_EQ(Walk(area), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
  const std::string unknown_length = std::to_string(Le32(files.Jhr, header(2) + kMsgSubfieldLen));
  const struct {
    std::int32_t number;
    std::int32_t status;
    std::string damage;
  } damaged[] = {
      {2, kJamBadSubfields,
       "subfield at byte 0 of the header at offset " + std::to_string(header(1)) + " runs past its end"},
      {3, kJamBadSubfields, "subfields of " + unknown_length + " bytes, more than the 12288 read"},
      {6, kJamBadHeaderOffset,
       "header at offset " + std::to_string(header(5)) + " runs past the end of the header file"},
  };
  for (const auto& c : damaged) {
    SCOPED_TRACE(c.number);
    EXPECT_TRUE(area.MsgExists(c.number));
    EXPECT_FALSE(OpenNumber(area, c.number));
    EXPECT_EQ(area.GetStatus(), c.status);
    EXPECT_EQ(area.GetDamage(), c.damage);
    EXPECT_EQ(area.GetTo(), "");
  }
  // A subfield that ends past SubfieldLen is read whole.
  for (const std::int32_t number : {4, 5}) {
    SCOPED_TRACE(number);
    ASSERT_TRUE(OpenNumber(area, number));
    EXPECT_EQ(area.GetTo(), "Short");
    const std::string text = Text(area);
    EXPECT_NE(text.find("\x01PID: Tosser 1.0\r"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 5), "four\r");
  }
  ASSERT_TRUE(OpenNumber(area, 1));
  EXPECT_EQ(area.GetTo(), "First");
}

// --- Cut kills and counts ---

TEST_F(JamDamageTest, KillCutBeforeItsRecordIsFinishedByTheWalk) {
  // The header of message 2 says deleted, its record does not, and the
  // counts are those of before the kill: what a kill cut between its two
  // writes leaves.
  JamFiles files = BuildJamArea(ThreeMessages());
  const std::uint32_t second = HeaderOf(files, 1);
  PutLe32(files.Jhr, second + kMsgAttribute, Le32(files.Jhr, second + kMsgAttribute) | kAttrDeleted);
  const std::uint32_t mod_counter = Le32(files.Jhr, kFixedModCounter);
  ASSERT_EQ(Le32(files.Jhr, kFixedActiveMsgs), 3u);
  WriteArea(files);
  {
    JamBase area;
    ASSERT_TRUE(Open(area, Base()));
    EXPECT_FALSE(area.MsgExists(2));
    EXPECT_EQ(Walk(area), (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(area.GetMsgCount(), 2);
  }
  JamFiles expected = files;
  PutLe32(expected.Jdx, kIndexSize + kIndexUserCrc, kNone);
  PutLe32(expected.Jdx, kIndexSize + kIndexHdrOffset, kNone);
  PutLe32(expected.Jhr, kFixedActiveMsgs, 2);
  PutLe32(expected.Jhr, kFixedModCounter, mod_counter + 2);  // the mark, and the count it changed
  const JamFiles after = Files();
  EXPECT_EQ(after.Jdx, expected.Jdx);
  EXPECT_EQ(after.Jhr, expected.Jhr);
  EXPECT_EQ(after.Jdt, files.Jdt);

  // The next open finds everything as it should be and writes nothing.
  {
    JamBase area;
    ASSERT_TRUE(Open(area, Base()));
    EXPECT_EQ(Walk(area), (std::vector<std::int32_t>{1, 3}));
  }
  EXPECT_EQ(Files().Jhr, expected.Jhr);
}

TEST_F(JamDamageTest, TwoRecordsOverOneHeaderCountOneMessage) {
  JamFiles files = BuildJamArea(ThreeMessages());
  AddRecord(files, HeaderOf(files, 0));
  PutLe32(files.Jhr, kFixedActiveMsgs, 4);  // as a program that counted records left it
  const std::uint32_t mod_counter = Le32(files.Jhr, kFixedModCounter);
  WriteArea(files);
  {
    JamBase area;
    ASSERT_TRUE(Open(area, Base()));
    EXPECT_EQ(area.GetMsgCount(), 3);
    EXPECT_FALSE(OpenNumber(area, 4));
    EXPECT_EQ(area.GetDamage(), "header at offset 1024 is that of message 1");
    area.SetMsgNum(1);
    EXPECT_TRUE(area.KillMsg());
    EXPECT_EQ(area.GetMsgCount(), 2);
    // The second record now points at a deleted header: its kill is done.
    EXPECT_FALSE(area.MsgExists(4));
    EXPECT_EQ(Walk(area), (std::vector<std::int32_t>{2, 3}));
    EXPECT_EQ(area.GetMsgCount(), 2);
  }
  const JamFiles after = Files();
  EXPECT_EQ(Le32(after.Jhr, kFixedActiveMsgs), 2u);
  EXPECT_EQ(Le32(after.Jhr, kFixedModCounter), mod_counter + 3);  // the recount, the kill, the mark
  for (const std::size_t i : {0u, 3u}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Le32(after.Jdx, i * kIndexSize + kIndexHdrOffset), kNone);
  }
  EXPECT_NE(Le32(after.Jhr, 1024 + kMsgAttribute) & kAttrDeleted, 0u);
}

// --- Numbers ---

TEST_F(JamDamageTest, AreasBasedAtZeroOrFarUpAreNumberedByPosition) {
  // 0 means "no message" to the rest of the program, and numbers from 2^31
  // on do not fit it: such areas are numbered 1, 2, 3... and keep their
  // JAM numbers in what is written.
  for (const std::uint32_t base : {0u, 0x40000001u, 0x80000000u, 0xFFFFFF00u}) {
    SCOPED_TRACE(base);
    TempDir dir;
    const std::string path = dir.Join("area");
    WriteJamFiles(path, BuildJamArea(ThreeMessages(), base));
    {
      JamBase area;
      ASSERT_TRUE(Open(area, path));
      EXPECT_EQ(area.GetHighMsgNum(), 4);
      EXPECT_EQ(Walk(area), (std::vector<std::int32_t>{1, 2, 3}));
      ASSERT_TRUE(OpenNumber(area, 1));
      EXPECT_EQ(area.GetTo(), "One");
      area.CloseMsg();
      EXPECT_TRUE(area.KillMsg());
      EXPECT_EQ(Walk(area), (std::vector<std::int32_t>{2, 3}));
      ASSERT_TRUE(Write(area, "fourth\r", "Sender", "Four"));
      EXPECT_EQ(Walk(area), (std::vector<std::int32_t>{2, 3, 4}));
      EXPECT_EQ(area.GetLastRead(7), 0);
      ASSERT_TRUE(area.SetLastRead(7, 3));
      EXPECT_EQ(area.GetLastRead(7), 3);
    }
    const JamFiles after = ReadJamFiles(path);
    EXPECT_EQ(Le32(after.Jdx, kIndexHdrOffset), kNone);
    JamStored fourth;
    ASSERT_TRUE(ReadStoredMessage(after, 3, fourth));
    EXPECT_EQ(fourth.Number, base + 3);
    ASSERT_EQ(after.Jlr.size(), 16u);
    EXPECT_EQ(Le32(after.Jlr, 12), base + 2);  // the JAM number of message 3
    EXPECT_EQ(Le32(after.Jhr, kFixedBaseMsgNum), base);
  }
}

TEST_F(JamDamageTest, EmptyAreaBasedAtZeroTakesMessagesAndTheLastJamNumberIsTheLastWritten) {
  JamFiles files = BuildJamArea({}, 0);
  WriteArea(files);
  {
    JamBase area;
    ASSERT_TRUE(Open(area, Base()));
    ASSERT_TRUE(Write(area, "one\r", "Sender", "One"));
    ASSERT_TRUE(Write(area, "two\r", "Sender", "Two"));
    EXPECT_EQ(Walk(area), (std::vector<std::int32_t>{1, 2}));
  }
  JamStored stored;
  ASSERT_TRUE(ReadStoredMessage(Files(), 0, stored));
  EXPECT_EQ(stored.Number, 0u);
  ASSERT_TRUE(ReadStoredMessage(Files(), 1, stored));
  EXPECT_EQ(stored.Number, 1u);

  // A base that leaves room for one more JAM number takes one message; the
  // next is refused, and what is there still reads.
  TempDir dir;
  const std::string path = dir.Join("top");
  WriteJamFiles(path, BuildJamArea({AddressedMessage("One", "first\r")}, 0xFFFFFFFE));
  JamBase area;
  ASSERT_TRUE(Open(area, path));
  ASSERT_TRUE(Write(area, "second\r", "Sender", "Two"));
  EXPECT_FALSE(area.StartNewMsg());
  EXPECT_EQ(area.GetStatus(), kJamNumbersExhausted);
  EXPECT_EQ(Walk(area), (std::vector<std::int32_t>{1, 2}));
  ASSERT_TRUE(OpenNumber(area, 2));
  EXPECT_EQ(area.GetTo(), "Two");
  area.CloseArea();
  ASSERT_TRUE(ReadStoredMessage(ReadJamFiles(path), 1, stored));
  EXPECT_EQ(stored.Number, 0xFFFFFFFFu);
  EXPECT_EQ(ReadJamFiles(path).Jdx.size(), 16u);
}

TEST_F(JamDamageTest, AreaCreatedAfterAnotherWasOpenNumbersFromOne) {
  WriteArea(BuildJamArea(ThreeMessages(), 100));
  JamBase area;
  ASSERT_TRUE(Open(area, Base()));
  EXPECT_EQ(Walk(area), (std::vector<std::int32_t>{100, 101, 102}));
  ASSERT_TRUE(area.CreateArea(ShortString<>(dir_.Join("fresh"))));
  ASSERT_TRUE(Write(area, "one\r"));
  EXPECT_EQ(Walk(area), (std::vector<std::int32_t>{1}));
  area.CloseArea();
  JamStored stored;
  ASSERT_TRUE(ReadStoredMessage(ReadJamFiles(dir_.Join("fresh")), 0, stored));
  EXPECT_EQ(stored.Number, 1u);
}

TEST_F(JamDamageTest, LastReadZeroOfAnAreaBasedAtZeroIsItsFirstMessage) {
  WriteArea(BuildJamArea(ThreeMessages(), 0));
  JamBase area;
  ASSERT_TRUE(Open(area, Base()));
  EXPECT_EQ(area.GetLastRead(1), 0);  // no record: none
  ASSERT_TRUE(area.SetLastRead(1, 0));
  EXPECT_EQ(Le32(Files().Jlr, 12), 0u);
  EXPECT_EQ(area.GetLastRead(1), 1);  // JAM number 0: the first message
  ASSERT_TRUE(area.SetLastRead(1, 1));
  EXPECT_EQ(Le32(Files().Jlr, 12), 0u);
}

// --- A fixed header torn during creation ---

TEST_F(JamDamageTest, TornFixedHeaderBesideAnEmptyIndexIsCompletedAsAnInterruptedCreation) {
  const JamFiles fresh = BuildJamArea({});
  for (const std::size_t torn : {1u, 24u, 1023u}) {
    SCOPED_TRACE(torn);
    TempDir dir;
    const std::string path = dir.Join("area");
    JamFiles files = fresh;
    files.Jhr.resize(torn);
    WriteJamFiles(path, files);
    JamBase area;
    EXPECT_FALSE(area.AreaExists(ShortString<>(path)));
    EXPECT_FALSE(Open(area, path));
    EXPECT_EQ(area.GetDamage(), "fixed header of " + std::to_string(torn) + " bytes, shorter than 1024");
    AreaRef ref;
    ASSERT_TRUE(OpenOrCreateMessageArea(ref, ShortString<>("J" + path)));
    EXPECT_EQ(ref->GetDamage(), "");
    EXPECT_TRUE(CloseMessageArea(ref));
    const JamFiles made = ReadJamFiles(path);
    ASSERT_EQ(made.Jhr.size(), kFixedSize);
    EXPECT_EQ(std::string(made.Jhr.begin(), made.Jhr.begin() + 4), std::string("JAM\0", 4));
    EXPECT_EQ(Le32(made.Jhr, kFixedBaseMsgNum), 1u);
    EXPECT_EQ(Le32(made.Jhr, kFixedPasswordCrc), kNone);
    ASSERT_TRUE(Open(area, path));
    ASSERT_TRUE(Write(area, "one\r"));
    EXPECT_EQ(Walk(area), (std::vector<std::int32_t>{1}));
  }
  // Beside an index that names messages, a torn fixed header is damage that
  // nothing writes over.
  JamFiles full = BuildJamArea(ThreeMessages());
  full.Jhr.resize(1000);
  WriteArea(full);
  JamBase area;
  EXPECT_TRUE(area.AreaExists(ShortString<>(Base())));
  EXPECT_FALSE(area.CreateArea(ShortString<>(Base())));
  EXPECT_EQ(area.GetDamage(), "fixed header of 1000 bytes, shorter than 1024");
  EXPECT_EQ(Files().Jhr, full.Jhr);
}

// --- What a power cut leaves of a creation and of a message ---

// A cut keeps, of the files a creation makes (.jhr, .jdx, .jdt in that
// order), the first names and loses the others, or keeps a name and loses
// its bytes. Each state holds no message that can be read; it is completed
// with nothing written over what is there, its records are damaged
// messages, and a write still works.
TEST_F(JamDamageTest, AreasACutCreationLeftHalfMadeAreCompleted) {
  const JamFiles one = BuildJamArea({AddressedMessage("One", "first\r")});
  const std::vector<std::uint8_t> fixed(one.Jhr.begin(), one.Jhr.begin() + kFixedSize);
  const std::vector<std::uint8_t> none;
  const std::string past_headers = "header at offset 1024 runs past the end of the header file";
  const std::string past_text = "text of 6 bytes at offset 0 runs past the end of the text file";
  const struct {
    const char* what;
    const std::vector<std::uint8_t>* jhr;  // nullptr: the file is missing
    const std::vector<std::uint8_t>* jdx;
    const std::vector<std::uint8_t>* jdt;
    std::string damage;  // of record 1, when there is one
  } cases[] = {
      {"fixed header, no other name", &fixed, nullptr, nullptr, ""},
      {"header of a message, no other name", &one.Jhr, nullptr, nullptr, ""},
      {"header of a message, empty index, no text", &one.Jhr, &none, nullptr, ""},
      {"header of a message, no index, empty text", &one.Jhr, nullptr, &none, ""},
      {"header and record, no text", &one.Jhr, &one.Jdx, nullptr, past_text},
      {"record and text, header file empty", &none, &one.Jdx, &one.Jdt, past_headers},
      {"text alone, header file empty", &none, &none, &one.Jdt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.Join("area");
    const std::pair<const std::vector<std::uint8_t>*, const char*> files[] = {
        {c.jhr, ".jhr"}, {c.jdx, ".jdx"}, {c.jdt, ".jdt"}};
    for (const auto& [bytes, ext] : files) {
      if (bytes != nullptr) WriteBytes(path + ext, *bytes);
    }
    {
      JamBase area;
      EXPECT_FALSE(area.AreaExists(ShortString<>(path)));
      AreaRef ref;
      ASSERT_TRUE(OpenOrCreateMessageArea(ref, ShortString<>("J" + path)));
      EXPECT_TRUE(CloseMessageArea(ref));
    }
    JamFiles made = ReadJamFiles(path);
    // What was there stays, as the start of each file.
    for (const auto& [bytes, ext] : files) {
      ASSERT_TRUE(PathExists(path + ext)) << ext;
      const std::vector<std::uint8_t>& now = ext == std::string(".jhr") ? made.Jhr
                                             : ext == std::string(".jdx") ? made.Jdx
                                                                          : made.Jdt;
      if (bytes == nullptr) continue;
      ASSERT_GE(now.size(), bytes->size()) << ext;
      // The counters of a fixed header are set from what the index names.
      const std::size_t from = ext == std::string(".jhr") ? std::min(bytes->size(), kFixedPasswordCrc) : 0;
      EXPECT_TRUE(std::equal(bytes->begin() + static_cast<std::ptrdiff_t>(from), bytes->end(),
                             now.begin() + static_cast<std::ptrdiff_t>(from)))
          << ext;
    }
    ASSERT_GE(made.Jhr.size(), kFixedSize);
    EXPECT_EQ(std::string(made.Jhr.begin(), made.Jhr.begin() + 4), std::string("JAM\0", 4));
    EXPECT_TRUE(PathExists(path + ".jlr"));

    JamBase area;
    ASSERT_TRUE(Open(area, path));
    const std::int32_t records = static_cast<std::int32_t>(made.Jdx.size() / kIndexSize);
    if (records != 0) {
      EXPECT_TRUE(area.MsgExists(1));
      EXPECT_FALSE(OpenNumber(area, 1));
      EXPECT_EQ(area.GetDamage(), c.damage);
      EXPECT_FALSE(area.KillMsg());
    }
    ASSERT_TRUE(Write(area, "new\r", "Sender", "New"));
    ASSERT_TRUE(OpenNumber(area, records + 1));
    EXPECT_EQ(area.GetTo(), "New");
    EXPECT_EQ(area.GetDamage(), "");
  }
}

// A record whose header never reached the disk names an offset at or past
// the end of .jhr. The next header goes where it covers none of them, so no
// such record ever takes a part of it for its own header.
TEST_F(JamDamageTest, RecordsPastTheEndOfTheHeaderFileAreNeverTakenForTheNextHeader) {
  JamFiles files = BuildJamArea({AddressedMessage("One", "first\r")});
  const auto end = static_cast<std::uint32_t>(files.Jhr.size());
  AddRecord(files, end);       // the header of message 2, lost
  AddRecord(files, end + 40);  // and that of message 3 behind it
  WriteArea(files);
  {
    JamBase area;
    ASSERT_TRUE(Open(area, Base()));
    EXPECT_EQ(Walk(area), (std::vector<std::int32_t>{1, 2, 3}));
    ASSERT_TRUE(Write(area, "fourth\r", "Sender", "Four"));
    ASSERT_TRUE(OpenNumber(area, 4));
    EXPECT_EQ(area.GetTo(), "Four");
  }
  const JamFiles after = Files();
  const std::uint32_t fourth = HeaderOf(after, 3);
  EXPECT_EQ(fourth, end + 41);
  EXPECT_EQ(std::vector<std::uint8_t>(after.Jhr.begin() + end, after.Jhr.begin() + fourth),
            std::vector<std::uint8_t>(41, 0));
  JamBase area;
  ASSERT_TRUE(Open(area, Base()));
  for (const std::int32_t number : {2, 3}) {
    SCOPED_TRACE(number);
    EXPECT_TRUE(area.MsgExists(number));
    EXPECT_FALSE(OpenNumber(area, number));
    EXPECT_EQ(area.GetDamage(), "no message header at offset " + std::to_string(number == 2 ? end : end + 40));
  }
  ASSERT_TRUE(OpenNumber(area, 4));
  EXPECT_EQ(area.GetTo(), "Four");
}

}  // namespace
}  // namespace qv::test
