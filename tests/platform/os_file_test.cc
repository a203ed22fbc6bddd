/*
 * Runs OsFile against real files, pipes, links and locks in temporary directories. The first tests
 * follow one object through opening, transfers at its own position, truncation and closing, and
 * check the results through separate reads of the same file. The sharing tests then hold a file
 * with one open and look at the answer a second open gets, first within one process and then
 * across two. For the latter, Holder forks a child whose open lasts until the parent releases it,
 * with bytes sent through pipes to fix the order of the steps.
 */
#include "platform/os_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace qv::platform {
namespace {

using test::ReadText;
using test::TempDir;
using test::WriteText;

// Makes a single Read of at most 64 bytes from the current position and trims the buffer to the
// count that came back. Reaching the end of the file early counts as success with a smaller count,
// so contents must be shorter than the buffer to be seen whole.
std::string ReadAll(OsFile& file) {
  std::string text(64, '\0');
  std::size_t got = 0;
  EXPECT_EQ(file.Read(text.data(), text.size(), got), 0);
  text.resize(got);
  return text;
}

TEST(OsFileTest, ReadWriteSeekSizeAndTruncate) {
  TempDir dir;
  const std::string name = dir.Join("data");
  OsFile file;
  ASSERT_EQ(file.Open(name, OpenKind::kCreate, Sharing::kDefault), 0);
  std::size_t put = 0;
  ASSERT_EQ(file.Write("abcdefgh", 8, put), 0);
  EXPECT_EQ(put, 8u);
  std::int64_t value = 0;
  ASSERT_EQ(file.Size(value), 0);
  EXPECT_EQ(value, 8);
  ASSERT_EQ(file.Seek(3), 0);
  ASSERT_EQ(file.Tell(value), 0);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(ReadAll(file), "defgh");
  ASSERT_EQ(file.Seek(5), 0);
  // The cut falls at the position set just before, offset 5, so "abcde" is what remains.
  ASSERT_EQ(file.TruncateHere(), 0);
  EXPECT_EQ(file.Close(), 0);
  // Closing an object that is already closed succeeds, so callers need not track whether they
  // closed it.
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(ReadText(name), "abcde");

  // kCreate empties an existing file; kRead refuses writing.
  ASSERT_EQ(file.Open(name, OpenKind::kCreate, Sharing::kDefault), 0);
  ASSERT_EQ(file.Size(value), 0);
  EXPECT_EQ(value, 0);
  // The object is still open from the create; opening it again needs no Close in between.
  ASSERT_EQ(file.Open(name, OpenKind::kRead, Sharing::kDefault), 0);
  // An operation that the open kind does not permit gives 5, whereas the closed object at the end
  // of this test gives 6.
  EXPECT_EQ(file.Write("x", 1, put), 5);
  EXPECT_EQ(file.TruncateHere(), 5);
  ASSERT_EQ(file.Open(name, OpenKind::kWrite, Sharing::kDefault), 0);
  char byte = 0;
  EXPECT_EQ(file.Read(&byte, 1, put), 5);
  file.Close();
  EXPECT_EQ(file.Read(&byte, 1, put), 6);
}

// A regular file keeps its position in the object; every transfer is in
// the file when it returns, where any other open sees it.
TEST(OsFileTest, EachTransferIsInTheFileAtTheObjectsPosition) {
  TempDir dir;
  const std::string name = dir.Join("data");
  OsFile file;
  ASSERT_EQ(file.Open(name, OpenKind::kCreate, Sharing::kDefault), 0);
  std::size_t done = 0;
  ASSERT_EQ(file.Write("abcdef", 6, done), 0);
  // This reads through another open while the object is still open, so bytes held back in a buffer
  // would be missed here.
  EXPECT_EQ(ReadText(name), "abcdef");
  ASSERT_EQ(file.Seek(2), 0);
  ASSERT_EQ(file.Write("XY", 2, done), 0);
  EXPECT_EQ(ReadText(name), "abXYef");
  std::int64_t at = 0;
  // Two bytes written at offset 2 leave the position at 4, so the next read starts at "ef" and
  // ends at 6.
  ASSERT_EQ(file.Tell(at), 0);
  EXPECT_EQ(at, 4);
  EXPECT_EQ(ReadAll(file), "ef");
  ASSERT_EQ(file.Tell(at), 0);
  EXPECT_EQ(at, 6);

  // Written behind this object's back: the next read sees it.
  WriteText(name, "0123456789");
  // Offset 7 lies beyond the six bytes this object wrote, so "789" can only come from the other
  // writer.
  ASSERT_EQ(file.Seek(7), 0);
  EXPECT_EQ(ReadAll(file), "789");

  // Past the end, a write leaves a hole of zeros; truncating cuts at the position.
  ASSERT_EQ(file.Seek(12), 0);
  // The file ends at 10, so offsets 10 and 11 become the zeros and the mark lands at 12.
  ASSERT_EQ(file.Write("!", 1, done), 0);
  EXPECT_EQ(ReadText(name), std::string("0123456789") + std::string(2, '\0') + "!");
  ASSERT_EQ(file.Seek(3), 0);
  ASSERT_EQ(file.TruncateHere(), 0);
  EXPECT_EQ(ReadText(name), "012");

  // A negative position is refused and leaves the position as it was.
  EXPECT_NE(file.Seek(-1), 0);
  ASSERT_EQ(file.Tell(at), 0);
  EXPECT_EQ(at, 3);
}

// What is not a regular file has no positions to read at: it is read as
// the stream it is (a configuration given through a pipe, say).
TEST(OsFileTest, PipeOpenedForReadingIsReadAsAStream) {
  TempDir dir;
  const std::string name = dir.Join("relay.cfg");
  ASSERT_EQ(mkfifo(name.c_str(), 0666), 0);
  OsFile file;
  // There is no writer yet, and an ordinary blocking open of a FIFO for reading would wait for
  // one. Open has to return without waiting, or this single thread could not go on to open the
  // other end.
  ASSERT_EQ(file.Open(name, OpenKind::kRead, Sharing::kDefault), 0);
  // With O_NONBLOCK this open fails at once if the pipe has no reader, instead of hanging the
  // test.
  const int writer = open(name.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "LOG relay.log\n", 14), 14);
  // The 14 bytes stay in the pipe after the writer closes, because the object still holds the
  // reading end.
  close(writer);
  EXPECT_EQ(ReadAll(file), "LOG relay.log\n");
}

TEST(OsFileTest, CreateNewNeverTouchesAnExistingFile) {
  TempDir dir;
  WriteText(dir.Join("8.msg"), "someone else's message");
  OsFile file;
  // Another spelling of an existing name is that name.
  EXPECT_NE(file.Open(dir.Join("8.MSG"), OpenKind::kCreateNew, Sharing::kDefault), 0);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadText(dir.Join("8.msg")), "someone else's message");
  ASSERT_EQ(file.Open(dir.Join("9.MSG"), OpenKind::kCreateNew, Sharing::kDefault), 0);
  std::size_t put = 0;
  ASSERT_EQ(file.Write("new", 3, put), 0);
  file.Close();
  EXPECT_EQ(ReadText(dir.Join("9.MSG")), "new");
}

TEST(OsFileTest, MadeUpNameIsCreatedAsSpelledAndNeverOverExistingOne) {
  TempDir dir;
  WriteText(dir.Join(".TMP-1"), "another spelling");
  WriteText(dir.Join(".tmp-2"), "this spelling");
  // While this object lives, the last component is taken exactly as spelled. ".tmp-1" is therefore
  // created beside ".TMP-1", whereas the test above has "8.MSG" refused on account of "8.msg".
  const MadeUpNames own;
  OsFile file;
  ASSERT_EQ(file.Open(dir.Join(".tmp-1"), OpenKind::kCreateNew, Sharing::kDefault), 0);
  file.Close();
  EXPECT_EQ(ReadText(dir.Join(".tmp-1")), "");
  EXPECT_EQ(ReadText(dir.Join(".TMP-1")), "another spelling");
  // The same spelling still collides, and the refusal must leave the existing text alone.
  EXPECT_NE(file.Open(dir.Join(".tmp-2"), OpenKind::kCreateNew, Sharing::kDefault), 0);
  EXPECT_EQ(ReadText(dir.Join(".tmp-2")), "this spelling");
  // A directory on the way spelled otherwise on disk is still found.
  ASSERT_EQ(mkdir(dir.Join("Sub").c_str(), 0777), 0);
  ASSERT_EQ(file.Open(dir.Join("SUB/.tmp-3"), OpenKind::kCreateNew, Sharing::kDefault), 0);
  file.Close();
  EXPECT_EQ(ReadText(dir.Join("Sub/.tmp-3")), "");
}

TEST(OsFileTest, TruncateOfCreatedFileCutsOnlyWhatItsWritesLeftBehind) {
  TempDir dir;
  // One row: how the file is made, where it is cut after six bytes are written, and the size it
  // must then have.
  struct Case {
    OpenKind kind;
    std::int64_t cut_at;
    std::int64_t size;
  };
  // A cut at 6 falls at the end of the writes, 2 and 3 drop written bytes, and 9 lies past the
  // end, so the file grows to nine bytes.
  for (const Case c : {Case{OpenKind::kCreateNew, 6, 6}, Case{OpenKind::kCreateNew, 2, 2},
                       Case{OpenKind::kCreateNew, 9, 9}, Case{OpenKind::kCreate, 6, 6},
                       Case{OpenKind::kCreate, 3, 3}}) {
    const std::string name = dir.Join("cut");
    // kCreateNew refuses a name that exists, so the file of the previous row has to go first.
    unlink(name.c_str());
    // The old text is 17 bytes against the six written, so anything that survived the create would
    // show in the size.
    if (c.kind == OpenKind::kCreate) WriteText(name, "old bytes, longer");
    OsFile file;
    ASSERT_EQ(file.Open(name, c.kind, Sharing::kDefault), 0);
    std::size_t put = 0;
    ASSERT_EQ(file.Write("abcdef", 6, put), 0);
    ASSERT_EQ(file.Seek(c.cut_at), 0);
    ASSERT_EQ(file.TruncateHere(), 0);
    file.Close();
    struct stat st {};
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, c.size) << c.cut_at;
  }
}

TEST(OsFileTest, SizeAtOpenIsWhatTheOpenFound) {
  TempDir dir;
  WriteText(dir.Join("seven"), "1234567");
  OsFile file;
  ASSERT_EQ(file.Open(dir.Join("seven"), OpenKind::kRead, Sharing::kDefault), 0);
  EXPECT_EQ(file.SizeAtOpen(), 7);
  // The object is reused without a Close; the size must be that of the new file, not the 7 of the
  // earlier open.
  ASSERT_EQ(file.Open(dir.Join("new"), OpenKind::kCreateNew, Sharing::kDefault), 0);
  EXPECT_EQ(file.SizeAtOpen(), 0);
}

TEST(OsFileTest, PipeIsNeverOpenedForReadingAndWriting) {
  TempDir dir;
  const std::string name = dir.Join("5.msg");
  ASSERT_EQ(mkfifo(name.c_str(), 0666), 0);
  OsFile file;
  // Both kinds tried here read as well as write, and a FIFO is refused for them with 5, although
  // kRead accepts one.
  EXPECT_EQ(file.Open(name, OpenKind::kReadWrite, Sharing::kDefault), 5);
  EXPECT_EQ(file.Open(name, OpenKind::kCreate, Sharing::kDenyWrite), 5);
  EXPECT_FALSE(file.IsOpen());
}

TEST(OsFileTest, WritingOpensRefuseALinkAsLastComponent) {
  TempDir dir;
  const std::string target = dir.Join("target");
  WriteText(target, "keep");
  ASSERT_EQ(symlink(target.c_str(), dir.Join("link").c_str()), 0);
  ASSERT_EQ(symlink(dir.Join("missing").c_str(), dir.Join("dangling").c_str()), 0);
  for (const OpenKind kind : {OpenKind::kCreate, OpenKind::kCreateNew, OpenKind::kReadWrite, OpenKind::kWrite}) {
    SCOPED_TRACE(static_cast<int>(kind));
    OsFile file;
    EXPECT_NE(file.Open(dir.Join("link"), kind, Sharing::kDefault), 0);
    // The link leads to a name that does not exist, so a create that followed it would make a file
    // there.
    EXPECT_NE(file.Open(dir.Join("dangling"), kind, Sharing::kDefault), 0);
    EXPECT_FALSE(file.IsOpen());
  }
  EXPECT_EQ(ReadText(target), "keep");
  EXPECT_FALSE(test::PathExists(dir.Join("missing")));

  // Reading follows; a writer that asks to follow may (the log); a linked
  // directory on the way is always followed.
  OsFile file;
  ASSERT_EQ(file.Open(dir.Join("link"), OpenKind::kRead, Sharing::kDefault), 0);
  EXPECT_EQ(ReadAll(file), "keep");
  ASSERT_EQ(file.Open(dir.Join("link"), OpenKind::kWrite, Sharing::kDefault, WriteLinks::kFollow), 0);
  ASSERT_EQ(symlink(dir.path().c_str(), dir.Join("dirlink").c_str()), 0);
  // The rule against links concerns the last component alone: "new" is not a link, so a create
  // through the linked directory is allowed.
  EXPECT_EQ(file.Open(dir.Join("dirlink/new"), OpenKind::kCreate, Sharing::kDefault), 0);
  EXPECT_TRUE(test::PathExists(dir.Join("new")));
}

TEST(OsFileTest, OpenFailuresGiveRunTimeErrorNumbers) {
  TempDir dir;
  WriteText(dir.Join("file"), "x");
  OsFile file;
  EXPECT_EQ(file.Open(dir.Join("missing"), OpenKind::kRead, Sharing::kDefault), 2);
  EXPECT_EQ(file.Open(dir.Join("missing"), OpenKind::kWrite, Sharing::kDefault), 2);
  // A plain file used as a directory gives 3, while a missing name gives 2.
  EXPECT_EQ(file.Open(dir.Join("file/below"), OpenKind::kCreate, Sharing::kDefault), 3);
  EXPECT_EQ(file.Open(dir.path(), OpenKind::kRead, Sharing::kDefault), 5);
  // The file exists, so the 12 comes from the kind alone: the value 3 is refused, not treated as
  // one of the named kinds.
  EXPECT_EQ(file.Open(dir.Join("file"), static_cast<OpenKind>(3), Sharing::kDefault), 12);
  EXPECT_FALSE(file.IsOpen());
}

// Two opens of one file in this process: what the second open gets while
// the first holds the file.
TEST(OsFileSharingTest, SecondOpenGetsTheAnswerOfTheSharingRules) {
  // Each row holds the first open, the second open and the second one's answer. A clash counts in
  // both directions: a writer is refused while someone denies writing, and an open that denies
  // writing is refused while someone writes. Two readers that both deny writing get along, since
  // neither does what the other forbids.
  const struct {
    OpenKind first_kind;
    Sharing first_sharing;
    OpenKind second_kind;
    Sharing second_sharing;
    int expected;
  } cases[] = {
      {OpenKind::kRead, Sharing::kDenyWrite, OpenKind::kWrite, Sharing::kDefault, kShareViolation},
      {OpenKind::kRead, Sharing::kDenyWrite, OpenKind::kReadWrite, Sharing::kDenyNone, kShareViolation},
      {OpenKind::kRead, Sharing::kDenyWrite, OpenKind::kRead, Sharing::kDefault, 0},
      {OpenKind::kRead, Sharing::kDenyWrite, OpenKind::kRead, Sharing::kDenyWrite, 0},
      {OpenKind::kReadWrite, Sharing::kDenyWrite, OpenKind::kReadWrite, Sharing::kDenyWrite, kShareViolation},
      {OpenKind::kReadWrite, Sharing::kDefault, OpenKind::kRead, Sharing::kDenyWrite, kShareViolation},
      {OpenKind::kWrite, Sharing::kDenyNone, OpenKind::kRead, Sharing::kDenyAll, kShareViolation},
      {OpenKind::kRead, Sharing::kDenyAll, OpenKind::kRead, Sharing::kDefault, kShareViolation},
      {OpenKind::kRead, Sharing::kDenyRead, OpenKind::kRead, Sharing::kDenyNone, kShareViolation},
      {OpenKind::kRead, Sharing::kDenyRead, OpenKind::kWrite, Sharing::kDenyNone, 0},
      {OpenKind::kWrite, Sharing::kDefault, OpenKind::kRead, Sharing::kDenyRead, 0},
      {OpenKind::kReadWrite, Sharing::kDefault, OpenKind::kReadWrite, Sharing::kDenyNone, 0},
      {OpenKind::kRead, Sharing::kDefault, OpenKind::kCreate, Sharing::kDefault, 0},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(row++);
    TempDir dir;
    const std::string name = dir.Join("area.jhr");
    WriteText(name, "");
    OsFile first;
    ASSERT_EQ(first.Open(name, c.first_kind, c.first_sharing), 0);
    OsFile second;
    EXPECT_EQ(second.Open(name, c.second_kind, c.second_sharing), c.expected);
    EXPECT_EQ(second.IsOpen(), c.expected == 0);
    // The refused open left nothing behind, and closing the first frees the file.
    second.Close();
    first.Close();
    EXPECT_EQ(second.Open(name, c.second_kind, c.second_sharing), 0);
  }
}

// A child process holds the file open with the given kind and sharing until
// the parent releases it. The child reports the result of its own open as
// its exit code; pipes order the steps, so nothing waits on time.
class Holder {
 public:
  // Forks a child that tries the open and then sends one byte whatever the outcome. The parent
  // blocks on that byte, so held() says that the open has been tried, not that it succeeded; the
  // outcome itself comes from Finish().
  Holder(const std::string& name, OpenKind kind, Sharing sharing) {
    int to_child[2];
    int to_parent[2];
    if (pipe(to_child) != 0 || pipe(to_parent) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // Each side closes the ends it does not use. If the child kept its copy of the releasing
      // end, its read could not see end of file once the parent was gone.
      close(to_child[1]);
      close(to_parent[0]);
      OsFile file;
      const int result = file.Open(name, kind, sharing);
      char byte = 'h';
      // _exit leaves without running destructors or exit handlers copied from the parent. Codes 97
      // to 99 tell which pipe step failed, in place of a result of the open.
      if (write(to_parent[1], &byte, 1) != 1) _exit(99);
      if (read(to_child[0], &byte, 1) != 1) _exit(98);  // released
      // The file is closed before the second byte goes out, so that byte tells the parent that the
      // file is free.
      file.Close();
      if (write(to_parent[1], &byte, 1) != 1) _exit(97);
      // An exit status keeps only eight bits, so a result must be below 256 to arrive unchanged.
      _exit(result);
    }
    close(to_child[0]);
    close(to_parent[1]);
    release_ = to_child[1];
    ack_ = to_parent[0];
    char byte = 0;
    held_ = pid_ > 0 && read(ack_, &byte, 1) == 1;
  }

  // Lets the child go even when a failed ASSERT leaves the test early.
  ~Holder() { Release(); }

  bool held() const { return held_; }

  // Lets the child close the file; returns once it has.
  void Release() {
    // A repeated call ends here, which lets Finish() and the destructor follow an explicit
    // Release().
    if (release_ < 0) return;
    char byte = 'r';
    if (write(release_, &byte, 1) == 1) (void)!read(ack_, &byte, 1);
    close(release_);
    close(ack_);
    release_ = ack_ = -1;
  }

  // The child's exit code: the result of its open.
  int Finish() {
    // The child waits for its release before it exits, so waiting for it first would block for
    // good.
    Release();
    int status = 0;
    // The -1 stands for a child that was not started, was already collected or did not exit
    // normally.
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_ || !WIFEXITED(status)) return -1;
    // The child has been collected and its number may be used again, so a second Finish() must not
    // wait for it.
    pid_ = -1;
    return WEXITSTATUS(status);
  }

 private:
  pid_t pid_ = -1;
  // The parent's ends of the two pipes; -1 means not set up or already released.
  int release_ = -1;
  int ack_ = -1;
  bool held_ = false;
};

// Gives each test a fresh file holding "keep", so an open that empties it by mistake is noticed.
class OsFileTwoProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteText(name_, "keep"); }
  TempDir dir_;
  // Initialised from dir_, which therefore has to be declared before it.
  const std::string name_ = dir_.Join("area.jdt");
};

TEST_F(OsFileTwoProcessTest, DenyWriteKeepsOtherWritersOutUntilClosed) {
  Holder holder(name_, OpenKind::kRead, Sharing::kDenyWrite);
  ASSERT_TRUE(holder.held());
  OsFile file;
  EXPECT_EQ(file.Open(name_, OpenKind::kWrite, Sharing::kDefault), kShareViolation);
  EXPECT_EQ(file.Open(name_, OpenKind::kReadWrite, Sharing::kDenyNone), kShareViolation);
  EXPECT_EQ(file.Open(name_, OpenKind::kCreate, Sharing::kDefault), kShareViolation);
  EXPECT_EQ(ReadText(name_), "keep");  // the refused create did not empty it
  // A program that locks before writing is kept out as well.
  const int fd = open(name_.c_str(), O_RDWR | O_CLOEXEC);
  // The plain open succeeds even though writing is denied: the denial works through locks, which
  // are met only by those who ask for one.
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_len = 4;
  // A write lock on the four bytes of "keep", requested without waiting, has to fail while the
  // child denies writing.
  EXPECT_NE(fcntl(fd, F_SETLK, &lock), 0);
  EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);  // and one that uses flock()
  close(fd);
  ASSERT_EQ(file.Open(name_, OpenKind::kRead, Sharing::kDefault), 0);
  EXPECT_EQ(ReadAll(file), "keep");
  file.Close();

  holder.Release();
  // Release() returned after the child had closed, so one attempt is enough.
  EXPECT_EQ(file.Open(name_, OpenKind::kWrite, Sharing::kDefault), 0);
  EXPECT_EQ(holder.Finish(), 0);
}

TEST_F(OsFileTwoProcessTest, DenyWriteIsRefusedWhileAFlockWriterHoldsTheFile) {
  const int fd = open(name_.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Locks taken with flock() belong to the open, not to the process, so this one conflicts with a
  // later open in the same process and no child is needed.
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  OsFile file;
  EXPECT_EQ(file.Open(name_, OpenKind::kReadWrite, Sharing::kDenyWrite), kShareViolation);
  EXPECT_EQ(file.Open(name_, OpenKind::kRead, Sharing::kDenyNone), 0);  // reading stays open to all
  file.Close();
  close(fd);
  // Closing the only descriptor of that open dropped its lock, so the same request now succeeds.
  EXPECT_EQ(file.Open(name_, OpenKind::kReadWrite, Sharing::kDenyWrite), 0);
}

TEST_F(OsFileTwoProcessTest, DenyWriteIsRefusedWhileAnotherWrites) {
  Holder holder(name_, OpenKind::kReadWrite, Sharing::kDenyNone);
  ASSERT_TRUE(holder.held());
  OsFile file;
  EXPECT_EQ(file.Open(name_, OpenKind::kRead, Sharing::kDenyWrite), kShareViolation);
  EXPECT_EQ(file.Open(name_, OpenKind::kReadWrite, Sharing::kDenyWrite), kShareViolation);
  // A reader that denies nothing gets in beside the writer, so the refusals above come from
  // denying writing.
  EXPECT_EQ(file.Open(name_, OpenKind::kRead, Sharing::kDenyNone), 0);
  file.Close();
  holder.Release();
  EXPECT_EQ(file.Open(name_, OpenKind::kReadWrite, Sharing::kDenyWrite), 0);
  EXPECT_EQ(holder.Finish(), 0);
}

TEST_F(OsFileTwoProcessTest, ChildIsRefusedWhileThisProcessDeniesWriting) {
  OsFile file;
  ASSERT_EQ(file.Open(name_, OpenKind::kReadWrite, Sharing::kDenyWrite), 0);
  // The child is forked while this process has the file open and inherits that descriptor; its own
  // open must be refused all the same.
  Holder refused(name_, OpenKind::kWrite, Sharing::kDefault);
  // A refused child reports in too, so this only shows that its attempt is over.
  ASSERT_TRUE(refused.held());
  EXPECT_EQ(refused.Finish(), kShareViolation);
  Holder reader(name_, OpenKind::kRead, Sharing::kDenyNone);
  ASSERT_TRUE(reader.held());
  EXPECT_EQ(reader.Finish(), 0);
}

}  // namespace
}  // namespace qv::platform
