// How a JAM area keeps what other programs rely on: areas are never created
// over, numbers never move, opening writes nothing, a failed write leaves no
// index record, and damaged input reads safely.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "msgbase/area_open.h"
#include "msgbase/jam/jam_base.h"
#include "tests/msgbase/jam/jam_test_area.h"
#include "util/file_factories.h"

namespace qv::test {
namespace {

using namespace jam_bytes;

class JamSafetyTest : public JamAreaTest {
 protected:
  // With with_lastread false no .jlr is written, which lets a test start from an area that lacks
  // one or put something else under that name.
  void WriteArea(const JamFiles& files, bool with_lastread = true) {
    WriteJamFiles(Base(), files, ".jhr", ".jdx", ".jdt", ".jlr", with_lastread);
  }
};

// --- Never created over ---

TEST_F(JamSafetyTest, MissingLastReadFileIsMadeAndNothingElseChanges) {
  const JamFiles before = BuildJamArea(ThreeMessages());
  WriteArea(before, false);
  JamBase area;
  EXPECT_TRUE(area.AreaExists(ShortString<>(Base())));
  ASSERT_TRUE(Open(area, Base()));
  EXPECT_EQ(area.GetMsgCount(), 3);
  area.CloseArea();
  // CreateArea on it opens it as it is.
  ASSERT_TRUE(area.CreateArea(ShortString<>(Base())));
  ASSERT_TRUE(OpenNumber(area, 3));
  EXPECT_EQ(area.GetTo(), "Three");
  area.CloseArea();
  const JamFiles after = Files();
  EXPECT_EQ(after.Jhr, before.Jhr);
  EXPECT_EQ(after.Jdx, before.Jdx);
  EXPECT_EQ(after.Jdt, before.Jdt);
  EXPECT_TRUE(PathExists(Base() + ".jlr"));
  // The file is made without any record in it; one appears only when a lastread number is set.
  EXPECT_TRUE(after.Jlr.empty());
}

TEST_F(JamSafetyTest, LastReadFileThatWillNotOpenFailsTheOpen) {
  WriteArea(BuildJamArea(ThreeMessages()), false);
  // A directory under the .jlr name makes the name exist while opening it as a file fails. This
  // separates "missing", which is repaired, from "present but unusable", which has to stop the
  // open.
  std::filesystem::create_directory(Base() + ".jlr");  // there, but never opens
  JamBase area;
  EXPECT_FALSE(Open(area, Base()));
  EXPECT_EQ(area.GetStatus(), kJamLastReadFailed);
  EXPECT_FALSE(area.IsOpened());
  EXPECT_FALSE(area.CreateArea(ShortString<>(Base())));
  EXPECT_TRUE(std::filesystem::is_directory(Base() + ".jlr"));
  // Three index records of 8 bytes each: neither the failed open nor the failed create has touched
  // the index.
  EXPECT_EQ(std::filesystem::file_size(Base() + ".jdx"), 24u);
}

TEST_F(JamSafetyTest, CreateNeverEmptiesAFileAndCompletesAnEmptyArea) {
  // A damaged area: headers and texts, no index. Nothing is made over it.
  const JamFiles full = BuildJamArea(ThreeMessages());
  WriteBytes(Base() + ".jhr", full.Jhr);
  WriteBytes(Base() + ".jdt", full.Jdt);
  JamBase area;
  EXPECT_TRUE(area.AreaExists(ShortString<>(Base())));
  // AreaExists already answers true for headers and texts without an index, so CreateArea has to
  // refuse and report the missing index rather than start a new one, which would cut off the
  // headers that are there.
  EXPECT_FALSE(area.CreateArea(ShortString<>(Base())));
  EXPECT_EQ(area.GetStatus(), kJamNoIndexFile);
  EXPECT_FALSE(PathExists(Base() + ".jdx"));
  AreaRef ref;
  // The same refusal has to hold through the general entry point, which takes the base name with a
  // leading J. A failed open must not fall through to creating the area.
  EXPECT_FALSE(OpenOrCreateMessageArea(ref, ShortString<>("J" + Base())));
  DisposeMessageArea(ref);
  EXPECT_FALSE(PathExists(Base() + ".jdx"));
  EXPECT_EQ(Files().Jhr, full.Jhr);

  // What an interrupted creation leaves: empty files. They do not open, and
  // creating completes them.
  const std::string other = dir_.Join("half");
  for (const char* ext : {".jhr", ".jdx", ".jdt"}) WriteBytes(other + ext, {});
  EXPECT_FALSE(Open(area, other));
  EXPECT_EQ(area.GetStatus(), kJamHeaderOpenFailed);
  EXPECT_FALSE(area.AreaExists(ShortString<>(other)));
  ASSERT_TRUE(OpenOrCreateMessageArea(ref, ShortString<>("J" + other)));
  EXPECT_TRUE(CloseMessageArea(ref));
  // The completed .jhr holds the fixed header alone, with no message header after it.
  EXPECT_EQ(ReadJamFiles(other).Jhr.size(), kFixedSize);
}

// --- Killing flags, never renumbers ---

TEST_F(JamSafetyTest, KillingMarksInPlaceAndKeepsEveryNumber) {
  WriteArea(BuildJamArea(ThreeMessages()));
  const JamFiles before = Files();
  JamBase area;
  ASSERT_TRUE(Open(area, Base()));
  area.SetMsgNum(2);
  EXPECT_TRUE(area.KillMsg());
  // The counters are on disk with the kill, not only at close.
  EXPECT_EQ(Le32(Files().Jhr, kFixedActiveMsgs), 2u);
  EXPECT_EQ(Le32(Files().Jhr, kFixedModCounter), Le32(before.Jhr, kFixedModCounter) + 1);
  EXPECT_FALSE(area.KillMsg());  // already gone
  EXPECT_FALSE(area.MsgExists(2));
  EXPECT_EQ(area.GetHighMsgNum(), 4);
  EXPECT_EQ(area.GetMsgCount(), 2);
  area.SeekFrom(2);
  EXPECT_EQ(area.GetMsgNum(), 3);
  ASSERT_TRUE(area.OpenMsg());
  EXPECT_EQ(area.GetTo(), "Three");
  ASSERT_TRUE(Write(area, "fourth\r", "Sender", "Four"));
  area.CloseArea();

  const JamFiles after = Files();
  ASSERT_EQ(after.Jdx.size(), 32u);
  EXPECT_EQ(Le32(after.Jdx, 8 + kIndexUserCrc), kNone);
  EXPECT_EQ(Le32(after.Jdx, 8 + kIndexHdrOffset), kNone);
  EXPECT_EQ(std::vector<std::uint8_t>(after.Jdx.begin(), after.Jdx.begin() + 8),
            std::vector<std::uint8_t>(before.Jdx.begin(), before.Jdx.begin() + 8));
  EXPECT_EQ(std::vector<std::uint8_t>(after.Jdx.begin() + 16, after.Jdx.begin() + 24),
            std::vector<std::uint8_t>(before.Jdx.begin() + 16, before.Jdx.begin() + 24));
  // Header 2 carries the deleted bit; nothing else of it changed.
  const std::size_t header2 = Le32(before.Jdx, 8 + kIndexHdrOffset);
  EXPECT_EQ(Le32(after.Jhr, header2 + kMsgAttribute), kAttrNetmail | kAttrPrivate | kAttrDeleted);
  EXPECT_EQ(Le32(after.Jhr, kFixedActiveMsgs), 3u);
  EXPECT_EQ(Le32(after.Jhr, kFixedModCounter), 5u);  // 3 written by the other program, 1 kill, 1 write
  JamStored fourth;
  ASSERT_TRUE(ReadStoredMessage(after, 3, fourth));
  EXPECT_EQ(fourth.Number, 4u);
  EXPECT_EQ(fourth.Body, "fourth\r");
}

// --- Opening changes nothing ---

TEST_F(JamSafetyTest, ForeignAreaWithDeletedMessageOpensAndClosesUnchanged) {
  std::vector<JamTestMessage> messages = ThreeMessages();
  messages[1].Deleted = true;
  const JamFiles before = BuildJamArea(messages, 1, 0x12345678);
  WriteArea(before);
  {
    // There is no CloseArea call here: the area goes out of scope before the files are compared,
    // so anything written at that point would show as a difference too.
    JamBase area;
    ASSERT_TRUE(Open(area, Base()));
    // The walk is SeekFrom, then SeekFound before each message and SeekNext after it. The deleted
    // message 2 is passed over, but message 3 keeps its number.
    area.SeekFrom(1);
    std::vector<std::int32_t> seen;
    while (area.SeekFound()) {
      ASSERT_TRUE(area.OpenMsg());
      seen.push_back(area.GetMsgNum());
      area.CloseMsg();
      area.SeekNext();
    }
    EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(area.GetMsgCount(), 2);
    EXPECT_EQ(area.GetLastRead(1), 0);
  }
  const JamFiles after = Files();
  EXPECT_EQ(after.Jhr, before.Jhr);
  EXPECT_EQ(after.Jdx, before.Jdx);
  EXPECT_EQ(after.Jdt, before.Jdt);
  EXPECT_EQ(after.Jlr, before.Jlr);
}

TEST_F(JamSafetyTest, WrongActiveCountIsRecountedAndTheIndexKept) {
  std::vector<JamTestMessage> messages = ThreeMessages();
  messages[0].Deleted = true;
  JamFiles before = BuildJamArea(messages);
  PutLe32(before.Jhr, kFixedActiveMsgs, 3);  // as a run that never closed leaves it
  WriteArea(before);
  {
    JamBase area;
    ASSERT_TRUE(Open(area, Base()));
    EXPECT_EQ(area.GetMsgCount(), 2);
    EXPECT_EQ(Files().Jhr, before.Jhr);  // nothing written while open
  }
  const JamFiles after = Files();
  EXPECT_EQ(Le32(after.Jhr, kFixedActiveMsgs), 2u);
  EXPECT_EQ(after.Jdx, before.Jdx);
  // Only the count changed, and ModCounter tells other programs so.
  PutLe32(before.Jhr, kFixedActiveMsgs, 2);
  PutLe32(before.Jhr, kFixedModCounter, Le32(before.Jhr, kFixedModCounter) + 1);
  EXPECT_EQ(after.Jhr, before.Jhr);
}

// --- Write order ---

// A disk file whose writes start failing once a shared budget is spent: the
// write that overdraws it stores only half its bytes, as a full disk does.
class FailingFile : public FileObject {
 public:
  // The base class is built before inner_, so inner can still be asked for its mode and name here;
  // it is moved from only afterwards. The status is copied so that a file that failed to open
  // shows its error through the wrapper.
  explicit FailingFile(std::unique_ptr<FileObject> inner)
      : FileObject(inner->Mode(), inner->Name()), inner_(std::move(inner)) {
    Status_ = inner_->Status();
  }
  // Both counters are static because the area opens its files through the factory and a test has
  // no other handle on them. They are shared by every wrapped file, and a test has to set them
  // back to -1 when it is done.
  static int budget;  // writes left before they fail; negative: never fail
  static int seeks;   // seeks left before one fails; negative: never fail

  void Read(void* buffer, std::uint16_t count) override {
    Sync([&] { inner_->Read(buffer, count); });
  }
  void Write(const void* buffer, std::uint16_t count) override {
    if (Status_ != 0) return;
    // With a budget of 2, two writes pass and the third fails. The budget then stays at 0, so
    // later writes fail as well until the test lifts it.
    if (budget == 0) {
      inner_->Write(buffer, static_cast<std::uint16_t>(count / 2));
      Status_ = kFileShortWrite;
      return;
    }
    if (budget > 0) --budget;
    Sync([&] { inner_->Write(buffer, count); });
  }
  void Seek(std::int32_t position) override {
    // The count drops only while it is zero or more. With 0 the next seek fails and the counter
    // becomes -1, so exactly one seek fails and those after it go through; a write budget, in
    // contrast, stays spent.
    if (Status_ == 0 && seeks >= 0 && seeks-- == 0) {
      Status_ = kFileOsError;
      return;
    }
    Sync([&] { inner_->Seek(position); });
  }
  std::int32_t GetPos() override { return Status_ != 0 ? -1 : inner_->GetPos(); }
  std::int32_t GetSize() override { return Status_ != 0 ? -1 : inner_->GetSize(); }
  void Flush() override {
    Sync([&] { inner_->Flush(); });
  }
  void Truncate() override {
    Sync([&] { inner_->Truncate(); });
  }
  // This is the only way to clear an error. Until then reads, writes and seeks do nothing, and
  // GetPos and GetSize answer -1.
  void Reset() override {
    inner_->Reset();
    Status_ = 0;
  }

 private:
  template <typename Op>
  void Sync(Op op) {
    if (Status_ != 0) return;
    op();
    Status_ = inner_->Status();
  }
  std::unique_ptr<FileObject> inner_;
};
int FailingFile::budget = -1;
int FailingFile::seeks = -1;

std::string g_failing_extension;
DiskFileFactory g_real_factory = nullptr;

// Only files with the chosen extension are wrapped, so the counters apply to one file of the area
// at a time. A null from the real factory is passed on as it is. g_real_factory must be set before
// any file is opened through here.
std::unique_ptr<FileObject> FailingFactory(const ShortString<>& name, std::int32_t mode) {
  std::unique_ptr<FileObject> file = g_real_factory(name, mode);
  if (file == nullptr || !name.view().ends_with(g_failing_extension)) return file;
  return std::make_unique<FailingFile>(std::move(file));
}

TEST_F(JamSafetyTest, FailedWriteAtAnyStepLeavesNoNewMessage) {
  // The body goes to .jdt in pieces of up to 32 KB: a long one fails at its
  // first, middle or last piece.
  const std::string long_body(80000, 'x');
  const struct {
    const char* extension;
    int writes_before_failure;
  } steps[] = {{".jdt", 0}, {".jdt", 1}, {".jdt", 2}, {".jhr", 0}, {".jdx", 0}};
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.extension) + " after " + std::to_string(step.writes_before_failure));
    TempDir dir;
    const std::string base = dir.Join("area");
    WriteJamFiles(base, BuildJamArea(ThreeMessages()));
    const JamFiles before = ReadJamFiles(base);
    {
      g_failing_extension = step.extension;
      g_real_factory = SetDiskFileFactory(FailingFactory);
      JamBase area;
      FailingFile::budget = -1;
      ASSERT_TRUE(Open(area, base));
      // The budget is set only after the open has succeeded, so the failure falls inside the
      // writing of the message.
      FailingFile::budget = step.writes_before_failure;
      EXPECT_FALSE(Write(area, long_body + "\r"));
      // The budget is lifted before closing, so writes made by CloseArea are not failed as well.
      FailingFile::budget = -1;
      area.CloseArea();
      SetDiskFileFactory(g_real_factory);
    }
    const JamFiles after = ReadJamFiles(base);
    EXPECT_EQ(after.Jdx, before.Jdx);
    // The failing write did store half of its bytes, and earlier pieces were stored whole. Equal
    // files therefore mean that these bytes were taken off the end again.
    EXPECT_EQ(after.Jdt, before.Jdt);
    EXPECT_EQ(after.Jhr, before.Jhr);
    JamBase area;
    ASSERT_TRUE(Open(area, base));
    // The failed message has used up no number: the next one is still 4.
    EXPECT_EQ(area.GetHighMsgNum(), 4);
    for (std::int32_t n = 1; n <= 3; ++n) {
      ASSERT_TRUE(OpenNumber(area, n)) << n;
      EXPECT_EQ(area.GetTo(), std::vector<std::string>({"One", "Two", "Three"})[n - 1]);
    }
  }
}

// A failed read of the index or of the header is no proof that a number
// holds no message: the walk stops there instead of stepping over it
// unseen, and a failed write of the lastread record is reported.
TEST_F(JamSafetyTest, FailedIndexOrHeaderReadIsNotSteppedOverAndFailedLastReadWriteIsReported) {
  TempDir dir;
  const std::string base = dir.Join("area");
  WriteJamFiles(base, BuildJamArea(ThreeMessages()));
  g_real_factory = SetDiskFileFactory(FailingFactory);
  for (const char* extension : {".jdx", ".jhr"}) {
    SCOPED_TRACE(extension);
    g_failing_extension = extension;
    JamBase area;
    ASSERT_TRUE(Open(area, base));
    // The first seek in the wrapped file during SeekFrom fails. Had the walk taken that for an
    // empty number, it would have gone on to message 2.
    FailingFile::seeks = 0;
    area.SeekFrom(1);
    FailingFile::seeks = -1;
    EXPECT_TRUE(area.SeekFound());
    EXPECT_EQ(area.GetMsgNum(), 1);
    // The same number opens once seeks work again, so the failure cost nothing but the one
    // attempt.
    ASSERT_TRUE(area.OpenMsg());
    EXPECT_EQ(area.GetTo(), "One");
    area.CloseArea();
  }
  {
    g_failing_extension = ".jlr";
    JamBase area;
    ASSERT_TRUE(Open(area, base));
    // A first record is stored while writes still work, so that there is an earlier value to fall
    // back on.
    EXPECT_TRUE(area.SetLastRead(1, 2));
    FailingFile::budget = 0;
    EXPECT_FALSE(area.SetLastRead(1, 3));
    FailingFile::budget = -1;
    // The failed write put half of its bytes into the file, yet the answer has to stay at the last
    // number that was reported as stored.
    EXPECT_EQ(area.GetLastRead(1), 2);
    area.CloseArea();
  }
  SetDiskFileFactory(g_real_factory);
}

TEST_F(JamSafetyTest, FailedBodyReadFailsTheOpenAndTheNextOneReads) {
  TempDir dir;
  const std::string base = dir.Join("area");
  WriteJamFiles(base, BuildJamArea(ThreeMessages()));
  g_real_factory = SetDiskFileFactory(FailingFactory);
  g_failing_extension = ".jdt";
  {
    JamBase area;
    ASSERT_TRUE(Open(area, base));
    // Only .jdt is wrapped, so the index and the header are read normally and the failure falls on
    // the body.
    FailingFile::seeks = 0;
    EXPECT_FALSE(OpenNumber(area, 2));
    FailingFile::seeks = -1;
    EXPECT_EQ(area.GetStatus(), kJamReadFailed);
    EXPECT_EQ(area.GetTextStream(), nullptr);
    // The wrapper holds its error until Reset, so this second open works only if the error has
    // been cleared on the way.
    ASSERT_TRUE(OpenNumber(area, 2));
    EXPECT_EQ(Text(area), "\x01MSGID: 2:5020/9 00000003\rsecond\r");
    area.CloseArea();
  }
  SetDiskFileFactory(g_real_factory);
}

TEST_F(JamSafetyTest, HeaderThatDoesNotFitItsFileFailsTheOpenOfTheMessage) {
  JamFiles files = BuildJamArea(ThreeMessages());
  const std::uint32_t third = Le32(files.Jdx, 16 + kIndexHdrOffset);
  files.Jhr.resize(third + 75);  // a header torn one byte short
  WriteArea(files);
  JamBase area;
  ASSERT_TRUE(Open(area, Base()));
  ASSERT_TRUE(OpenNumber(area, 2));
  EXPECT_TRUE(area.MsgExists(3));  // a damaged message, which a scan is shown
  EXPECT_FALSE(OpenNumber(area, 3));
  EXPECT_EQ(area.GetStatus(), kJamBadHeaderOffset);
  EXPECT_EQ(area.GetDamage(),
            "header at offset " + std::to_string(third) + " runs past the end of the header file");
  EXPECT_EQ(area.GetTextStream(), nullptr);
  EXPECT_EQ(area.GetTo(), "");  // nothing of message 2 is left behind
}

// --- Addresses and identity ---

TEST_F(JamSafetyTest, GivenAddressesAreStoredAndTheOriginNeverAsDestination) {
  JamBase area;
  ASSERT_TRUE(area.CreateArea(ShortString<>(Base())));
  const std::string text = "\x01MSGID: 2:5020/9 12345678\rHi\r";
  // Addresses given, as a copy does: the destination is kept.
  area.SetMailKind(kKindNetmail);
  ASSERT_TRUE(area.StartNewMsg());
  area.SetOrigDestAddr(FtnAddress{2, 5020, 9, 0}, FtnAddress{2, 5020, 7, 1}, false);
  SetText(area, text);
  ASSERT_TRUE(area.WriteMsg());
  // None given: the kludges name no destination, and none is stored.
  ASSERT_TRUE(Write(area, text));
  const JamFiles files = Files();
  JamStored stored;
  ASSERT_TRUE(ReadStoredMessage(files, 0, stored));
  EXPECT_EQ(SubfieldData(stored.Subfields, kJamOAddress), "2:5020/9.0");
  EXPECT_EQ(SubfieldData(stored.Subfields, kJamDAddress), "2:5020/7.1");
  ASSERT_TRUE(ReadStoredMessage(files, 1, stored));
  EXPECT_EQ(SubfieldData(stored.Subfields, kJamOAddress), "2:5020/9.0");
  // It starts as true, so the check passes only if SubfieldData itself reports that the subfield
  // is absent.
  bool found = true;
  SubfieldData(stored.Subfields, kJamDAddress, &found);
  EXPECT_FALSE(found);

  // Read back as netmail, the known addresses give INTL and TOPT again.
  area.SetMailKind(kKindNetmail);
  ASSERT_TRUE(OpenNumber(area, 1));
  // INTL names the destination first and then the origin, both without points. The destination's
  // point 1 goes into TOPT, and the origin's point 0 gives no FMPT line.
  EXPECT_EQ(Text(area), "\x01MSGID: 2:5020/9 12345678\r\x01INTL 2:5020/7 2:5020/9\r\x01TOPT 1\rHi\r");
  ASSERT_TRUE(OpenNumber(area, 2));
  EXPECT_EQ(Text(area), text);
}

TEST_F(JamSafetyTest, MessageIdentityIsShownAsStored) {
  std::vector<JamTestMessage> messages(3);
  messages[0].Subfields = Addressed("A", "B", "no msgid", "2:5020/9", "2:5020/7");
  messages[0].Body = "Hi\r";
  messages[1].Subfields = Addressed("A", "B", "domain", "2:5020/1.3", "1:2/3");
  messages[1].Subfields.emplace_back(kJamMsgId, "2:5020/1@fidonet 1a2b3c4d");
  messages[1].Subfields.emplace_back(kJamReply, "1:2/3@fidonet 0badcafe");
  messages[1].Body = "Hi\r";
  messages[2].Subfields = {{kJamSender, "A"}, {kJamReceiver, "B"}, {kJamOAddress, "2:5020/9.4"}};
  messages[2].Body = "Hi\r";
  WriteArea(BuildJamArea(messages));
  JamBase area;
  ASSERT_TRUE(Open(area, Base()));
  area.SetMailKind(kKindNetmail);
  // A text without kludge lines gets the address lines after its end, where
  // SetKludge adds a line to such a text.
  const std::string first = "Hi\r\x01INTL 2:5020/7 2:5020/9\r";
  for (int round = 0; round < 2; ++round) {  // the same text on every open
    ASSERT_TRUE(OpenNumber(area, 1));
    EXPECT_EQ(Text(area), first);
  }
  ASSERT_TRUE(OpenNumber(area, 2));
  // Stored MSGID and REPLY come first and the address lines follow them, all ahead of the body.
  // The literal is split before FMPT because F is a hexadecimal digit: unsplit, \x01F would be
  // read as one character.
  EXPECT_EQ(Text(area),
            "\x01MSGID: 2:5020/1@fidonet 1a2b3c4d\r\x01REPLY: 1:2/3@fidonet 0badcafe\r"
            "\x01INTL 1:2/3 2:5020/1\r\x01"
            "FMPT 3\rHi\r");
  // No destination known: no INTL, only the origin's point.
  ASSERT_TRUE(OpenNumber(area, 3));
  EXPECT_EQ(Text(area),
            "Hi\r\x01"
            "FMPT 4\r");
}

// --- Lengths ---

TEST_F(JamSafetyTest, LengthsReadOnlyWhatIsThereAndStoreWhatIsGiven) {
  std::vector<JamTestMessage> messages = {AddressedMessage("One", "Hello\r")};
  messages[0].TxtLenOverride = 1000000;
  WriteArea(BuildJamArea(messages));
  JamBase area;
  area.SetMailKind(kKindEchomail);
  ASSERT_TRUE(Open(area, Base()));
  // A length past the end of .jdt is a text that never reached the disk:
  // nothing is read for it, and the message is damaged.
  EXPECT_FALSE(OpenNumber(area, 1));
  EXPECT_EQ(area.GetStatus(), kJamBadTextOffset);
  EXPECT_EQ(area.GetDamage(), "text of 1000000 bytes at offset 0 runs past the end of the text file");

  // A long body without CR is one line, stored whole.
  std::string body;
  for (int i = 0; body.size() < 20801; ++i) body += "line " + std::to_string(i) + "\n";
  body.resize(20801);
  ASSERT_TRUE(Write(area, body));
  JamStored stored;
  ASSERT_TRUE(ReadStoredMessage(Files(), 1, stored));
  EXPECT_EQ(stored.Body, body + "\r");
}

// A header is read whole, subfields longer than a first look included, and
// one that .jhr cuts is damaged; so is a body that .jdt does not hold whole.
TEST_F(JamSafetyTest, HeadersAndBodiesReadToWhereTheirFilesEnd) {
  std::string long_lines;
  JamTestMessage many = AddressedMessage("Many", "many\r");
  for (int i = 0; i < 30; ++i) {
    const std::string data = "K" + std::to_string(i) + ": " + std::string(200, 'k');
    many.Subfields.emplace_back(kJamFtsKludge, data);
    long_lines += "\x01" + data + "\r";
  }
  std::vector<JamTestMessage> messages = {many, AddressedMessage("Two", "two\r"), AddressedMessage("Three", "three\r"),
                                          AddressedMessage("Four", "four\r"), many};
  JamFiles files = BuildJamArea(messages);
  const auto header = [&files](std::size_t i) { return Le32(files.Jdx, i * kIndexSize + kIndexHdrOffset); };
  const auto jdt_size = static_cast<std::uint32_t>(files.Jdt.size());
  PutLe32(files.Jhr, header(1) + kMsgTextOffset, jdt_size);  // at the end, with a length
  PutLe32(files.Jhr, header(2) + kMsgTextOffset, jdt_size);
  PutLe32(files.Jhr, header(2) + kMsgTxtLen, 0);
  PutLe32(files.Jhr, header(3) + kMsgTextOffset, jdt_size + 1);  // past the end, no length
  PutLe32(files.Jhr, header(3) + kMsgTxtLen, 0);
  // The last header is cut inside its eleventh long subfield.
  const std::size_t subfields_start = header(4) + kMsgSize;
  std::size_t cut = subfields_start;
  JamSubfields whole;
  for (const auto& [id, data] : many.Subfields) {
    whole.emplace_back(id, data);
    cut += 8 + data.size();
    if (whole.size() == many.Subfields.size() - 20) break;
  }
  files.Jhr.resize(cut + 100);
  WriteArea(files);

  JamBase area;
  area.SetMailKind(kKindEchomail);
  ASSERT_TRUE(Open(area, Base()));
  const std::string msgid = "\x01MSGID: 2:5020/9 00000004\r";
  ASSERT_TRUE(OpenNumber(area, 1));
  EXPECT_EQ(Text(area), msgid + long_lines + "many\r");
  EXPECT_TRUE(area.MsgExists(2));
  EXPECT_FALSE(OpenNumber(area, 2));
  EXPECT_EQ(area.GetStatus(), kJamBadTextOffset);
  EXPECT_EQ(area.GetDamage(), "text of 4 bytes at offset " + std::to_string(jdt_size) +
                                  " runs past the end of the text file");
  EXPECT_TRUE(area.MsgExists(3));
  ASSERT_TRUE(OpenNumber(area, 3));
  EXPECT_EQ(Text(area), "\x01MSGID: 2:5020/9 00000005\r");
  EXPECT_TRUE(area.MsgExists(4));
  EXPECT_FALSE(OpenNumber(area, 4));
  EXPECT_EQ(area.GetStatus(), kJamBadTextOffset);
  EXPECT_EQ(area.GetDamage(), "text offset " + std::to_string(jdt_size + 1) + " lies outside the text file");
  area.SetMsgNum(4);
  EXPECT_FALSE(area.OpenMsgHeader());
  EXPECT_EQ(area.GetStatus(), kJamBadTextOffset);
  EXPECT_TRUE(area.MsgExists(5));
  EXPECT_FALSE(OpenNumber(area, 5));
  EXPECT_EQ(area.GetStatus(), kJamBadHeaderOffset);
  EXPECT_EQ(area.GetDamage(),
            "header at offset " + std::to_string(header(4)) + " runs past the end of the header file");
  EXPECT_EQ(area.GetTo(), "");
  // Message 1, the same header whole, still opens after it.
  ASSERT_TRUE(OpenNumber(area, 1));
  EXPECT_EQ(area.GetDamage(), "");
}

TEST_F(JamSafetyTest, ShortFixedHeaderFailsTheOpenAndIsNeverWritten) {
  JamFiles files = BuildJamArea(ThreeMessages());
  // Message headers start at byte 1024, so 1,000 bytes end inside the fixed header.
  files.Jhr.resize(1000);
  WriteArea(files);
  JamBase area;
  EXPECT_FALSE(Open(area, Base()));
  EXPECT_EQ(area.GetStatus(), kJamHeaderOpenFailed);
  EXPECT_FALSE(area.IsOpened());
  // Closing after a failed open must not write back a header that was never read in full.
  area.CloseArea();
  EXPECT_EQ(Files().Jhr, files.Jhr);
}

// --- Subjects of file attaches and requests ---

TEST_F(JamSafetyTest, EnclosedFileSubfieldsAreJoinedIntoTheSubject) {
  const std::uint32_t kFileRequest = 0x00001000;
  // The expected subjects follow one pattern. Subfields 9 count with a file attach, 11 with a
  // request, and attach wins when both are set. Each one that counts adds its data to a list
  // joined by spaces, and the list becomes the subject; a kJamSubject puts its own text there.
  // Whichever comes last decides: "A.ZIP", "x", "B.ZIP" ends as "A.ZIP B.ZIP", while "F1" followed
  // by "last wins" ends as "last wins".
  const struct {
    std::uint32_t attribute;
    JamSubfields subfields;
    const char* subject;
  } cases[] = {
      {kAttrFileAttach,
       {{kJamSubject, "For another node"}, {9, "For"}, {9, "another"}, {9, "node"}},
       "For another node"},
      {kAttrFileAttach, {{9, "ONE.ZIP"}}, "ONE.ZIP"},
      {0, {{kJamSubject, "plain"}, {9, "ignored"}}, "plain"},
      {kFileRequest, {{11, "A.ZIP"}, {kJamSubject, "x"}, {11, "B.ZIP"}}, "A.ZIP B.ZIP"},
      {kAttrFileAttach | kFileRequest, {{9, "F1"}, {11, "R1"}, {9, "F2"}}, "F1 F2"},
      {kAttrFileAttach, {{9, "F1"}, {kJamSubject, "last wins"}}, "last wins"},
  };
  std::vector<JamTestMessage> messages;
  for (const auto& c : cases) {
    JamTestMessage m;
    m.Attribute = kAttrNetmail | c.attribute;
    m.Subfields = c.subfields;
    m.Body = "x\r";
    messages.push_back(m);
  }
  WriteArea(BuildJamArea(messages));
  JamBase area;
  ASSERT_TRUE(Open(area, Base()));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].subject);
    ASSERT_TRUE(OpenNumber(area, static_cast<std::int32_t>(i + 1)));
    EXPECT_EQ(area.GetSubject(), cases[i].subject);
  }
}

// --- Offsets, limits and answers ---

TEST_F(JamSafetyTest, OffsetsOutsideTheirFilesFailWithTheirCodes) {
  JamFiles files = BuildJamArea(ThreeMessages());
  PutLe32(files.Jdx, 0 + kIndexHdrOffset, static_cast<std::uint32_t>(files.Jhr.size()));  // at the end
  PutLe32(files.Jdx, 8 + kIndexHdrOffset, 0x7FFFFFF0);                                    // far beyond
  const std::uint32_t third = Le32(files.Jdx, 16 + kIndexHdrOffset);
  PutLe32(files.Jhr, third + kMsgTextOffset, static_cast<std::uint32_t>(files.Jdt.size() + 1));
  WriteArea(files);
  JamBase area;
  ASSERT_TRUE(Open(area, Base()));
  const struct {
    std::int32_t number;
    std::int32_t status;
  } cases[] = {{1, kJamBadHeaderOffset}, {2, kJamBadHeaderOffset}, {3, kJamBadTextOffset},
               {4, kJamReadFailed},      {0, kJamReadFailed},      {-5, kJamReadFailed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(area.MsgExists(c.number), c.number >= 1 && c.number <= 3);
    EXPECT_FALSE(OpenNumber(area, c.number));
    EXPECT_EQ(area.GetStatus(), c.status);
    // Damaged messages say so; numbers without a record are no damage.
    EXPECT_EQ(area.GetDamage().empty(), c.status == kJamReadFailed);
  }
  // A scan is shown each of them, to pass it over knowingly.
  std::vector<std::int32_t> seen;
  for (area.SeekFrom(1); area.SeekFound(); area.SeekNext()) seen.push_back(area.GetMsgNum());
  EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 2, 3}));
}

TEST_F(JamSafetyTest, SubfieldsBeyondTheirAreaAreCutButNeverTheBody) {
  JamBase area;
  ASSERT_TRUE(area.CreateArea(ShortString<>(Base())));
  std::string text;
  // Each line becomes a subfield of 251 or 252 bytes with its head, so the sixty need 15,110
  // bytes, more than the 12,288 allowed.
  for (int i = 0; i < 60; ++i) text += "\x01X" + std::to_string(i) + ":" + std::string(240, 'k') + "\r";
  text += "body\r";
  ASSERT_TRUE(Write(area, text));
  JamStored stored;
  const JamFiles files = Files();
  ASSERT_TRUE(ReadStoredMessage(files, 0, stored));
  EXPECT_EQ(stored.Body, "body\r");
  EXPECT_LE(Le32(files.Jhr, 1024 + kMsgSubfieldLen), 12288u);
  ASSERT_GT(stored.Subfields.size(), 40u);
  // The first ones, in order, are kept.
  EXPECT_EQ(stored.Subfields[4].second.substr(0, 4), "X0:k");
  // Four other subfields come before X0, so with 50 stored the last one is X45. A match shows that
  // the kept kludges end where they should, with the excess dropped from the end.
  const std::string last = "X" + std::to_string(stored.Subfields.size() - 5) + ":";
  EXPECT_EQ(stored.Subfields.back().second.substr(0, last.size()), last);
  ASSERT_TRUE(OpenNumber(area, 1));
}

TEST_F(JamSafetyTest, DamagedAreasReadSafely) {
  // Every prefix of a .jhr and of a .jdx, and seeded random corruption:
  // whatever opens reads without a fault, and a scan ends.
  const JamFiles good = BuildJamArea(ThreeMessages());
  const auto scan = [this](const JamFiles& files) {
    WriteJamFiles(Base(), files);
    JamBase area;
    area.SetMailKind(kKindNetmail);
    // Refusing a damaged area is as good a result as reading it.
    if (!Open(area, Base())) return;
    area.SeekFrom(1);
    // An intact index has three records, so ten steps are more than a walk needs. The limit keeps
    // an endless walk from hanging the test, and the check after the loop then fails.
    for (int steps = 0; area.SeekFound() && steps < 10; ++steps) {
      if (area.OpenMsg()) (void)Text(area);
      area.SeekNext();
    }
    EXPECT_FALSE(area.SeekFound());
  };
  for (std::size_t n = 0; n <= good.Jhr.size(); n += 7) {
    JamFiles cut = good;
    cut.Jhr.resize(n);
    scan(cut);
  }
  // Every length from 0 to 24 is tried, so the index also ends inside a record, not only between
  // two.
  for (std::size_t n = 0; n <= good.Jdx.size(); ++n) {
    JamFiles cut = good;
    cut.Jdx.resize(n);
    scan(cut);
  }
  // QV_TEST_SEED repeats a failing run.
  const char* given = std::getenv("QV_TEST_SEED");
  const unsigned seed =
      given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
  std::printf("QV_TEST_SEED=%u\n", seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  for (int round = 0; round < 200; ++round) {
    JamFiles bad = good;
    for (int i = 0; i < 8; ++i) {
      // About one change in three goes to the index and the rest to the headers. Each round starts
      // again from the good files and changes at most eight bytes, as two changes may hit the same
      // one.
      std::vector<std::uint8_t>& file = random() % 3 == 0 ? bad.Jdx : bad.Jhr;
      file[random() % file.size()] = static_cast<std::uint8_t>(random());
    }
    scan(bad);
  }
}

}  // namespace
}  // namespace qv::test
