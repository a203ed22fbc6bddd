// qv_area check on areas built byte by byte and then damaged in each way it
// names: one finding line each, exit 1, and no byte of the area changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/area_tool_run.h"
#include "tests/e2e/msg_fixture.h"
#include "tests/e2e/squish_fixture.h"
#include "tests/support/jam_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_snapshot.h"

namespace qv::test {
namespace {

// Runs check on the area and expects one finding line with each part.
void ExpectFindings(const std::string& dir, const std::string& typed, const std::vector<std::string>& parts,
                    const std::string& trace) {
  // Taken before the tool runs and compared again at the end, so any write by check shows up. The
  // caller damages the area before this call, which makes the damage part of the state that must
  // stay.
  const TreeSnapshot before = TreeSnapshot::Of(dir);
  const ToolRun run = RunAreaTool(dir, {"check", typed});
  // Empty parts mean a sound area: exit 0 and, below, exactly one line such as "Sarea: sound".
  // Otherwise exit 1 is expected, and the lines are not counted, so a damage that brings further
  // findings with it still passes.
  EXPECT_EQ(run.ExitCode, parts.empty() ? 0 : 1) << trace << "\n" << run.Out << run.Err;
  if (parts.empty()) {
    EXPECT_EQ(run.Out, typed + ": sound\n") << trace;
  }
  for (const std::string& line : run.OutLines()) EXPECT_EQ(line.rfind(typed + ": ", 0), 0u) << trace << ": " << line;
  for (const std::string& part : parts) {
    EXPECT_TRUE(HasLineWith(run.Out, part)) << trace << ": no line with \"" << part << "\" in\n" << run.Out;
  }
  EXPECT_TRUE(before == TreeSnapshot::Of(dir)) << trace << ": check changed the area";
}

// --- Squish ---

sq::Files TwoSquishMessages() {
  sq::Message first;
  first.To = "Sysop";
  first.Control = "\x01MSGID: 2:5020/1 00000001";
  first.Body = "Hello\r";
  // The copy takes the control text along, so both messages carry the same MSGID; the sound case
  // below expects no finding for that.
  sq::Message second = first;
  second.To = "Other";
  second.Body = "Bye\r";
  return sq::Build({first, second});
}

// With two messages the last frame is the second one. The offset is read from the base header, so
// this holds only while that field is intact.
std::uint32_t SecondFrame(const sq::Files& files) { return Le32(files.Data, sq::kBaseLastFrame); }

struct SquishDamage {
  const char* what;
  std::function<void(sq::Files&)> damage;
  std::vector<std::string> findings;  // each a part of a finding line, after "Sarea: "
};

TEST(AreaCheckTest, SquishDamages) {
  // Built apart from the cases to learn where the second frame lies. It fits their files because
  // they are built from the same two messages.
  const std::string frame2 = std::to_string(SecondFrame(TwoSquishMessages()));
  // The numbers follow from the layout. The first frame starts at 256, right behind the base
  // header. Two 12-byte index entries make 24 bytes, so 5 more give the 29 reported. The second
  // entry's number lies at 12 + 4 = 16, and writing 1 there makes the numbers 1, 1. A missing
  // entry is found twice: against the frames and against the count in the base header.
  const std::vector<SquishDamage> cases = {
      {"sound", [](sq::Files&) {}, {}},
      {"base header length", [](sq::Files& f) { PutLe16(f.Data, sq::kBaseLength, 200); },
       {"base header: length 200, not 256"}},
      {"a cut run: the data file ends inside the last frame",
       [](sq::Files& f) { f.Data.resize(f.Data.size() - 10); },
       {"is outside the data file"}},
      {"an interrupted append: bytes after the end of data",
       [](sq::Files& f) { f.Data.resize(f.Data.size() + 100, 0); },
       {"data file: 100 bytes after the end of data (an interrupted write)"}},
      {"frame identifier", [](sq::Files& f) { PutLe32(f.Data, SecondFrame(f) + sq::kFrameId, 0x12345678); },
       {"message chain: frame at " + frame2 + ": no frame identifier"}},
      {"a loop", [](sq::Files& f) { PutLe32(f.Data, SecondFrame(f) + sq::kFrameNext, 256); },
       {"message chain: frame at 256 is reached twice (the chain loops)"}},
      {"link back", [](sq::Files& f) { PutLe32(f.Data, SecondFrame(f) + sq::kFramePrev, 0); },
       {"message chain: frame at " + frame2 + " links back to 0, not 256"}},
      {"frame length past the end of data",
       [](sq::Files& f) { PutLe32(f.Data, SecondFrame(f) + sq::kFrameLength, 100000); },
       {"frame length 100000 runs past the end of data"}},
      {"a free frame that is a live one",
       [](sq::Files& f) {
         // Both ends of the free chain are pointed at the second frame while the message chain
         // still links to it, so it is reached once from each chain.
         PutLe32(f.Data, sq::kBaseFirstFree, SecondFrame(f));
         PutLe32(f.Data, sq::kBaseLastFree, SecondFrame(f));
       },
       {"free chain: frame at " + frame2 + " is reached twice (it is on both chains)"}},
      {"an index entry missing", [](sq::Files& f) { f.Index.resize(sq::kEntrySize); },
       {"index: 1 entries, but 2 message frames", "base header: 2 messages, but the index has 1"}},
      {"part of an index entry", [](sq::Files& f) { f.Index.resize(f.Index.size() + 5, 0); },
       {"index: 29 bytes, not a whole number of 12-byte entries"}},
      {"numbers not ascending", [](sq::Files& f) { PutLe32(f.Index, sq::kEntrySize + 4, 1); },
       {"#1: index entry 2: number 1 does not follow 1"}},
      {"an entry at no frame", [](sq::Files& f) { PutLe32(f.Index, 0, 300); },
       {"#1: index entry 1: frame at 300 is no message frame"}},
  };
  for (const SquishDamage& c : cases) {
    const TempDir dir;
    sq::Files files = TwoSquishMessages();
    c.damage(files);
    sq::Write(dir.Join("area"), files);
    ExpectFindings(dir.path(), "Sarea", c.findings, c.what);
  }
}

// --- JAM ---

JamFiles TwoJamMessages() {
  // The text file holds the bodies one after the other: "Hello\r" in bytes 0 to 5, "Bye\r" in
  // bytes 6 to 9. Cutting 2 of the 10 bytes therefore leaves the second text, at offset 6 with
  // length 4, outside the 8 that remain. Another body length here changes the numbers expected
  // below.
  JamTestMessage first;
  first.Subfields = Addressed("John", "Sysop", "Hello", "2:5020/1", "2:5020/2");
  first.Body = "Hello\r";
  JamTestMessage second = first;
  second.Subfields = Addressed("John", "Other", "Bye", "2:5020/1", "2:5020/2");
  second.Body = "Bye\r";
  return BuildJamArea({first, second});
}

// i counts from 0 while the findings count from 1, so HeaderOf(files, 1) belongs to #2. The offset
// comes from the index record, so once a damage redirects that record, this gives the new offset.
std::uint32_t HeaderOf(const JamFiles& files, std::size_t i) {
  return Le32(files.Jdx, i * jam_bytes::kIndexSize + jam_bytes::kIndexHdrOffset);
}

struct JamDamage {
  const char* what;
  std::function<void(JamFiles&)> damage;
  std::vector<std::string> findings;
};

TEST(AreaCheckTest, JamDamages) {
  const std::string header2 = std::to_string(HeaderOf(TwoJamMessages(), 1));
  // A header is looked at through its index record and in the header file itself, which is why a
  // lost signature or a redirected record is expected to give two findings. The overlong subfield
  // is the first one of message 1: it starts right behind the fixed part of the header, and its
  // length lies 4 bytes in, after its id. Two 8-byte index records make 16 bytes, so 3 more give
  // 19.
  const std::vector<JamDamage> cases = {
      {"sound", [](JamFiles&) {}, {}},
      {"a header file cut inside the fixed header", [](JamFiles& f) { f.Jhr.resize(100); },
       {"header file: 100 bytes, too short for the 1024-byte fixed header"}},
      {"ActiveMsgs", [](JamFiles& f) { PutLe32(f.Jhr, jam_bytes::kFixedActiveMsgs, 5); },
       {"fixed header: 5 active messages, but 2 are live"}},
      {"an index record beyond the header file",
       [](JamFiles& f) { PutLe32(f.Jdx, jam_bytes::kIndexSize + jam_bytes::kIndexHdrOffset, 99999); },
       {"#2: header offset 99999 is outside the header file"}},
      {"a header without its signature", [](JamFiles& f) { f.Jhr[HeaderOf(f, 1)] = 'X'; },
       {"#2: no message header at offset " + header2, "header file: no message header at offset " + header2}},
      {"subfields past the header file",
       [](JamFiles& f) { PutLe32(f.Jhr, HeaderOf(f, 1) + jam_bytes::kMsgSubfieldLen, 5000); },
       {"#2: subfield length 5000 runs past the header file"}},
      {"a subfield longer than the subfields",
       [](JamFiles& f) { PutLe32(f.Jhr, HeaderOf(f, 0) + jam_bytes::kMsgSize + 4, 3000); },
       {"#1: subfield at byte 0 of the subfields runs past their length"}},
      {"a cut run: the text file ends inside the last text", [](JamFiles& f) { f.Jdt.resize(f.Jdt.size() - 2); },
       {"#2: text at offset 6, length 4 lies outside the text file (8 bytes)"}},
      {"two records naming one header",
       [](JamFiles& f) { PutLe32(f.Jdx, jam_bytes::kIndexSize + jam_bytes::kIndexHdrOffset, HeaderOf(f, 0)); },
       {"#2: its header at offset 1024 is named by an earlier index record too",
        "header at offset " + header2 + " (number 2) is live but no index record reaches it"}},
      {"part of an index record", [](JamFiles& f) { f.Jdx.resize(f.Jdx.size() + 3, 0); },
       {"index: 19 bytes, not a whole number of 8-byte records"}},
      {"a live header no record reaches",
       [](JamFiles& f) {
         // With kNone in both fields the second record names no header. Header 2 itself and the
         // fixed header's count of 2 stay as they were, so the header is live but unreached, and
         // the count is one more than the 1 message the index still leads to.
         PutLe32(f.Jdx, jam_bytes::kIndexSize + jam_bytes::kIndexUserCrc, jam_bytes::kNone);
         PutLe32(f.Jdx, jam_bytes::kIndexSize + jam_bytes::kIndexHdrOffset, jam_bytes::kNone);
       },
       {"header at offset " + header2 + " (number 2) is live but no index record reaches it",
        "fixed header: 2 active messages, but 1 are live"}},
  };
  for (const JamDamage& c : cases) {
    const TempDir dir;
    JamFiles files = TwoJamMessages();
    c.damage(files);
    WriteJamFiles(dir.Join("area"), files);
    ExpectFindings(dir.path(), "Jarea", c.findings, c.what);
  }
}

// --- *.MSG ---

struct MsgDamage {
  const char* what;
  // Gets the directory of an area already on disk, since here a message is a file of its own, and
  // file names can be damaged as well as bytes.
  std::function<void(const std::string& area)> damage;
  std::vector<std::string> findings;
};

TEST(AreaCheckTest, MsgDamages) {
  // 002.msg and 2.msg both read as number 2. 40000.msg has 200 bytes, more than the 190 of a
  // header, so the finding is about its name and not its length; 3.msg with its 10 bytes is the
  // reverse.
  const std::vector<MsgDamage> cases = {
      {"sound", [](const std::string&) {}, {}},
      {"a file too short for a header", [](const std::string& area) { WriteText(area + "/3.msg", "0123456789"); },
       {"#3: 3.msg: 10 bytes, too short for the 190-byte header"}},
      {"a from field without its NUL",
       [](const std::string& area) {
         // The from field is the first 36 bytes of the header, so filling exactly these leaves no
         // NUL inside it, while the file keeps its length.
         std::vector<std::uint8_t> bytes = ReadBytes(area + "/1.msg");
         std::fill_n(bytes.begin(), 36, std::uint8_t{'A'});
         WriteBytes(area + "/1.msg", bytes);
       },
       {"#1: 1.msg: the from field does not end within its 36 bytes"}},
      {"one number, two files",
       [](const std::string& area) { std::filesystem::copy_file(area + "/2.msg", area + "/002.msg"); },
       {"#2: the number is held by 2 files: 002.msg, 2.msg"}},
      {"a name beyond the numbers", [](const std::string& area) { WriteText(area + "/40000.msg", std::string(200, 'x')); },
       {"40000.msg: the name gives no message number from 1 to 32767"}},
      {"what an interrupted copy left", [](const std::string& area) { WriteText(area + "/.qvnew-123-1", "half"); },
       {".qvnew-123-1: left over from an interrupted copy"}},
      {"a directory named as a message",
       [](const std::string& area) { std::filesystem::create_directory(area + "/7.msg"); },
       {"#7: 7.msg: not a regular file"}},
  };
  for (const MsgDamage& c : cases) {
    const TempDir dir;
    WriteMsgDir(dir.Join("area"), {Netmail("Sysop", "00000001"), Netmail("Other", "00000002")});
    c.damage(dir.Join("area"));
    ExpectFindings(dir.path(), "Marea", c.findings, c.what);
  }
}

TEST(AreaCheckTest, JsonGivesAnObjectPerFindingAndSoundAreasSaySo) {
  const TempDir dir;
  WriteMsgDir(dir.Join("good"), {Netmail("Sysop", "00000001")});
  WriteMsgDir(dir.Join("bad"), {Netmail("Sysop", "00000001")});
  WriteText(dir.Join("bad/.qvnew-1-1"), "half");
  WriteText(dir.Join("bad/2.msg"), "short");
  const ToolRun run = RunAreaTool(dir.path(), {"check", "--json", "Mgood", "Mbad"});
  EXPECT_EQ(run.ExitCode, 1);
  // Compared whole, so the order counts too: areas as typed, and the finding on a message before
  // the one on the leftover file. A finding that belongs to no message number has null there,
  // while 2.msg gets its number from its name, although its 5 bytes hold no full header.
  EXPECT_EQ(run.Out,
            "{\"area\":\"Mgood\",\"sound\":true}\n"
            "{\"area\":\"Mbad\",\"number\":2,\"finding\":\"2.msg: 5 bytes, too short for the 190-byte header\"}\n"
            "{\"area\":\"Mbad\",\"number\":null,\"finding\":\".qvnew-1-1: left over from an interrupted copy\"}\n");
}

}  // namespace
}  // namespace qv::test
