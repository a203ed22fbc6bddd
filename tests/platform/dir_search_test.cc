/*
 * Runs OsDirSearch over a small directory of real files and compares the names, attribute bytes,
 * sizes and time stamps it reports. The fixture builds the directory, and Search walks one pattern
 * from FindFirst through FindNext to Close and collects what it sees. Results are compared as
 * ordered vectors, so the order of the entries is part of what is checked. The later tests add
 * links, a FIFO and a socket, or give patterns that must fail.
 */
#include "platform/dir_search.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "platform/path.h"
#include "tests/support/temp_dir.h"

namespace qv::platform {
namespace {

using test::TempDir;
using test::WriteText;

struct Found {
  std::string name;
  std::uint8_t attributes;
  bool operator==(const Found&) const = default;
};

// Lets a failed comparison print each entry as its name and hexadecimal attribute byte, such as
// 3.msg/0x21; std::dec puts the stream back for what follows.
std::ostream& operator<<(std::ostream& out, const Found& f) {
  return out << f.name << "/0x" << std::hex << int{f.attributes} << std::dec;
}

class DirSearchTest : public ::testing::Test {
 protected:
  // The directory is created as "area" while most patterns say "AREA", so the directory part of a
  // pattern has to be matched without regard to case as well.
  void SetUp() override {
    ASSERT_EQ(mkdir(dir_.Join("area").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(dir_.Join("area/sub").c_str(), 0777), 0);
    WriteText(Area("1.msg"), "12345");
    WriteText(Area("2.MSG"), "");
    WriteText(Area("3.msg"), "");
    WriteText(Area(".hidden.msg"), "");
    WriteText(Area("noext"), "");
    WriteText(Area("1.msg.bak"), "");
    // The attribute comes from the mode bits: root may still write the file.
    ASSERT_EQ(chmod(Area("3.msg").c_str(), 0444), 0);
  }

  std::string Area(const std::string& name) const { return dir_.Join("area/" + name); }

  // Collects the entries in the order the search gives them. It also checks, on each call, that
  // FindNext keeps answering false after the end and that a second Close does no harm, including
  // when nothing was found.
  std::vector<Found> Search(const std::string& pattern, std::uint16_t mask) {
    std::vector<Found> found;
    OsDirSearch search;
    DirEntry entry;
    for (bool more = search.FindFirst(pattern, mask, entry); more; more = search.FindNext(entry)) {
      found.push_back({entry.name, entry.attributes});
    }
    EXPECT_FALSE(search.FindNext(entry));
    search.Close();
    search.Close();
    return found;
  }

  TempDir dir_;
};

TEST_F(DirSearchTest, PatternMatchesIgnoringCaseWithAttributeBytes) {
  // A plain file has 0x20, and one without write permission adds 0x01, giving 0x21. The read-only
  // file is listed even with a mask of 0, unlike hidden files and directories, which need their
  // bit.
  const std::vector<Found> msgs = {{"1.msg", 0x20}, {"2.MSG", 0x20}, {"3.msg", 0x21}};
  EXPECT_EQ(Search(dir_.Join("AREA/*.MSG"), 0), msgs);
  EXPECT_EQ(Search(dir_.Join("area\\*.msg"), 0), msgs);
  EXPECT_EQ(Search(dir_.Join("AREA/?.M?G"), 0), msgs);
  EXPECT_EQ(Search(dir_.Join("AREA/1.MSG"), 0), (std::vector<Found>{{"1.msg", 0x20}}));
  EXPECT_EQ(Search(dir_.Join("AREA/*.MSG"), kAttrHidden),
            (std::vector<Found>{{".hidden.msg", 0x22}, {"1.msg", 0x20}, {"2.MSG", 0x20}, {"3.msg", 0x21}}));
  // A star may stand in the middle of a pattern and match across a dot: "*G*K" takes the g of
  // "1.msg" and the k of ".bak".
  EXPECT_EQ(Search(dir_.Join("AREA/*G*K"), 0), (std::vector<Found>{{"1.msg.bak", 0x20}}));
  EXPECT_TRUE(Search(dir_.Join("AREA/*.JHR"), 0xFF).empty());
  EXPECT_TRUE(Search(dir_.Join("NONE/*.*"), 0xFF).empty());
}

TEST_F(DirSearchTest, DirectoriesOnlyWithTheirBitAndStarDotStarMatchesEverything) {
  // "*.*" also finds "noext", which has no dot at all. The hidden file and the directories are
  // left out because the mask is 0.
  EXPECT_EQ(Search(dir_.Join("AREA/*.*"), 0),
            (std::vector<Found>{{"1.msg", 0x20}, {"1.msg.bak", 0x20}, {"2.MSG", 0x20}, {"3.msg", 0x21}, {"noext", 0x20}}));
  EXPECT_EQ(Search(dir_.Join("AREA/*"), kAttrDirectory | kAttrHidden),
            (std::vector<Found>{{".", 0x10},
                                {"..", 0x10},
                                {".hidden.msg", 0x22},
                                {"1.msg", 0x20},
                                {"1.msg.bak", 0x20},
                                {"2.MSG", 0x20},
                                {"3.msg", 0x21},
                                {"noext", 0x20},
                                {"sub", 0x10}}));
}

TEST_F(DirSearchTest, EntryCarriesSizeAndLocalModificationTimeAsDosStamp) {
  struct tm local {};
  local.tm_year = 99;
  local.tm_mon = 11;
  local.tm_mday = 24;
  local.tm_hour = 13;
  local.tm_min = 45;
  local.tm_sec = 30;
  // A value of -1 lets mktime work out whether daylight saving applies, so the local time stays
  // 13:45:30 in any time zone.
  local.tm_isdst = -1;
  const struct timespec times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Area("1.msg").c_str(), times, 0), 0);
  OsDirSearch search;
  DirEntry entry;
  ASSERT_TRUE(search.FindFirst(dir_.Join("AREA/1.MSG"), 0, entry));
  EXPECT_EQ(entry.size, 5);
  // The high word is the date, (1999-1980)<<9 | 12<<5 | 24 = 0x2798. The low word is the time,
  // 13<<11 | 45<<5 | 30/2 = 0x6DAF, with seconds kept in steps of two.
  EXPECT_EQ(entry.dos_time, 0x27986DAFu);
}

TEST_F(DirSearchTest, LinksAndSpecialFilesAreSystemEntriesSeenAsThemselves) {
  ASSERT_EQ(symlink(Area("1.msg").c_str(), Area("4.msg").c_str()), 0);
  ASSERT_EQ(symlink(Area("none").c_str(), Area("5.msg").c_str()), 0);
  ASSERT_EQ(symlink(Area("sub").c_str(), Area("6.msg").c_str()), 0);
  ASSERT_EQ(mkfifo(Area("7.msg").c_str(), 0666), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  const std::string sock_path = Area("8.msg");
  // The path must leave room for the terminating zero, which comes from the zeroed structure
  // because copy does not write one.
  ASSERT_LT(sock_path.size(), sizeof address.sun_path);
  sock_path.copy(address.sun_path, sock_path.size());
  ASSERT_EQ(bind(sock, reinterpret_cast<const struct sockaddr*>(&address), sizeof address), 0);
  // Closing the descriptor leaves the socket's name in the directory, and that entry is what the
  // search meets.
  close(sock);

  // A search for files lists none of them; one that asks for system entries
  // sees each, a link as a link whatever it points at.
  const std::vector<Found> files = {{"1.msg", 0x20}, {"2.MSG", 0x20}, {"3.msg", 0x21}};
  // 0x21 lacks the 0x04 bit that the links, the FIFO and the socket carry, so they stay out; 0x3F
  // includes it and the hidden bit.
  EXPECT_EQ(Search(dir_.Join("AREA/*.MSG"), 0x21), files);
  EXPECT_EQ(Search(dir_.Join("AREA/*.MSG"), 0x3F),
            (std::vector<Found>{{".hidden.msg", 0x22},
                                {"1.msg", 0x20},
                                {"2.MSG", 0x20},
                                {"3.msg", 0x21},
                                {"4.msg", 0x04},
                                {"5.msg", 0x04},
                                {"6.msg", 0x04},
                                {"7.msg", 0x04},
                                {"8.msg", 0x04}}));
  std::uint8_t attributes = 0;
  ASSERT_EQ(GetAttributes("/dev/null", attributes), 0);
  EXPECT_EQ(attributes & (kAttrSystem | kAttrArchive), kAttrSystem);
}

TEST_F(DirSearchTest, BadPatternsFindNothing) {
  OsDirSearch search;
  DirEntry entry;
  // A zero byte inside the pattern must make the search fail, not cut the pattern short to "*",
  // which would find files.
  EXPECT_FALSE(search.FindFirst(dir_.Join("area/*") + std::string(1, '\0'), 0xFF, entry));
  EXPECT_FALSE(search.FindFirst(dir_.Join(std::string(300, '*')), 0xFF, entry));
  // After a failed FindFirst there is no search to continue, and FindNext has to say so.
  EXPECT_FALSE(search.FindNext(entry));
}

}  // namespace
}  // namespace qv::platform
