/*
 * Runs two installed programs, a mail tosser and an NNTP server, as child processes so that tests
 * can exchange mail with them. Toss and Rescan each write a configuration, run the tosser through
 * the shell, and judge the run by its exit code, its output and the files on disk. The NewsServer
 * constructor forks one server into its own network namespace; ReadGroup and Post each open a
 * fresh connection through Connect, which enters that namespace just long enough to make a socket.
 * A failure in the constructor is kept in error_, and Connect hands it to later calls.
 */
#include "tests/interop/ftn_programs.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "tests/support/temp_dir.h"

namespace qv::test {

// The string is emptied first, so a caller such as MissingPrograms can reuse one string for
// several commands.
int Shell(const std::string& command, std::string& output) {
  output.clear();
  return RunCommand(command + " 2>&1", output);
}

namespace {

constexpr const char* kTosserPath = "/usr/bin/crashmail";
constexpr const char* kNewsServerPath = "/usr/sbin/jamnntpd";
// The i386 build of the tosser dies on this machine's CPU unless glibc is
// kept from choosing its SSE2/SSSE3 string routines.
constexpr const char* kTosserEnvironment = "GLIBC_TUNABLES=glibc.cpu.hwcaps=-SSSE3,-SSE2";
// A fixed port cannot collide with one in use on the machine, because the server listens in a
// network namespace with ports of its own.
constexpr std::uint16_t kNewsPort = 1119;
// How long a starting server may take before a test gives up on it; only
// reached when it never comes up.
constexpr auto kStartLimit = std::chrono::seconds(30);

// Adds no escaping, so the text must not hold a quote mark itself. This is for configuration
// values; shell words go through ShellQuote.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The configuration every run starts from: paths under folder, no dupe
// check (the tests toss the same mail more than once), no routing.
std::string BaseConfig(const std::string& folder) {
  // With folder "/t", path("INBOUND", "/inbound") gives the line INBOUND "/t/inbound", newline
  // included.
  const auto path = [&folder](const char* keyword, const char* name) {
    return std::string(keyword) + " " + Quoted(folder + name) + "\n";
  };
  // The text ends in a newline so that Toss and Rescan can append their own area lines directly.
  // PACKETDIR is the folder where Rescan looks for its result, and the NODE line declares the
  // 2:5020/99 that it exports to.
  return "SYSOP \"Test Sysop\"\n" + path("LOGFILE", "/crashmail.log") + "LOGLEVEL 3\n" + "DUPEFILE " +
         Quoted(folder + "/dupes") + " 200\nDUPEMODE IGNORE\nDEFAULTZONE 2\n" + path("INBOUND", "/inbound") +
         path("OUTBOUND", "/outbound") + path("TEMPDIR", "/temp") + path("CREATEPKTDIR", "/temp") +
         path("PACKETDIR", "/outbound") + path("STATSFILE", "/stats") +
         "NOROUTE\nALLOWRESCAN\nAKA 2:5020/1\nAKA 2:5020/1.7\nAKA 1:234/1\nNODE 2:5020/99 \"\" \"\"\n";
}

// A directory that cannot be opened gives an empty list, because the error_code constructor yields
// the end iterator instead of throwing. The extension includes its dot and is compared
// case-sensitively; the order is whatever the file system returns.
std::vector<std::string> FilesIn(const std::string& dir, const std::string& extension) {
  std::vector<std::string> found;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
    if (entry.path().extension() == extension) found.push_back(entry.path().string());
  }
  return found;
}

// Lines of an NNTP connection.
class NntpConnection {
 public:
  // Takes over the descriptor, so each early return in ReadGroup and Post closes the connection.
  explicit NntpConnection(int fd) : fd_(fd) {}
  ~NntpConnection() {
    if (fd_ >= 0) close(fd_);
  }
  bool Send(const std::string& line) {
    const std::string data = line + "\r\n";
    std::size_t done = 0;
    // write may accept only part of the data, so the loop goes on from the first byte not yet
    // taken.
    while (done < data.size()) {
      const ssize_t wrote = write(fd_, data.data() + done, data.size() - done);
      if (wrote <= 0) return false;
      done += static_cast<std::size_t>(wrote);
    }
    return true;
  }
  // One line without its CRLF; false at the end of the connection.
  bool Line(std::string& line) {
    // One read can bring several lines or half of one. What follows the first CRLF stays in
    // buffer_ for the next call, which searches there before reading again; a CRLF split over two
    // reads is found because the whole buffer is searched.
    while (true) {
      const std::size_t end = buffer_.find("\r\n");
      if (end != std::string::npos) {
        line = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        return true;
      }
      char chunk[4096];
      const ssize_t got = read(fd_, chunk, sizeof chunk);
      if (got <= 0) return false;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }
  // The lines up to the "." line, dot-stuffing undone.
  bool Block(std::vector<std::string>& lines) {
    lines.clear();
    std::string line;
    while (Line(line)) {
      // The end test must come before the unstuffing: a text line "." arrives as ".." and would
      // look like the terminator once its first dot is gone.
      if (line == ".") return true;
      lines.push_back(line.rfind("..", 0) == 0 ? line.substr(1) : line);
    }
    // The connection ended before the "." line, so a cut-off block counts as a failure even though
    // lines holds what did arrive.
    return false;
  }
  // True means that some answer line came back, not that the server agreed; callers must check the
  // code in status.
  bool Command(const std::string& command, std::string& status) { return Send(command) && Line(status); }

 private:
  int fd_;
  std::string buffer_;
};

Article ParseArticle(const std::vector<std::string>& lines) {
  Article article;
  std::size_t i = 0;
  // Stops at the first empty line, which divides headers from body. The split is at the first ":
  // ", so "Subject: Re: x" gives "Subject" and "Re: x".
  for (; i < lines.size() && !lines[i].empty(); ++i) {
    const std::size_t colon = lines[i].find(": ");
    if (colon == std::string::npos) {
      article.Headers.emplace_back(lines[i], "");
    } else {
      article.Headers.emplace_back(lines[i].substr(0, colon), lines[i].substr(colon + 2));
    }
  }
  // The + 1 steps over the dividing line. Without such a line i equals the size and the body stays
  // empty.
  if (i < lines.size()) article.Body.assign(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, lines.end());
  return article;
}

}  // namespace

std::string MissingPrograms() {
  for (const char* program : {kTosserPath, kNewsServerPath, "/usr/bin/unshare"}) {
    if (access(program, X_OK) != 0) {
      return std::string(program) + " is not installed (.ci/run installs crashmail:i386 and jamnntpd:i386)";
    }
  }
  std::string output;
  // Being executable is not enough, so the tosser is run once with the same environment that Run
  // uses, and must both exit with 0 and print its name.
  if (Shell(std::string(kTosserEnvironment) + " " + kTosserPath + " VERSION", output) != 0 ||
      output.find("CrashMail") == std::string::npos) {
    return std::string(kTosserPath) + " does not run here: " + output;
  }
  if (geteuid() != 0) return "the news server needs a network namespace of its own, which only root can make";
  // Being root does not prove the right to make namespaces, for example inside a container, so one
  // is really made.
  if (Shell("/usr/bin/unshare -n /bin/true", output) != 0) {
    return "no network namespace can be made here for the news server: " + output;
  }
  return "";
}

std::string ProgramVersions() {
  std::string output;
  // The single quotes keep the shell from expanding ${Package} and the other fields. The exit code
  // is not looked at, so after a failed query the returned text is whatever was printed.
  Shell("dpkg-query -W -f '${Package}:${Architecture} ${Version}\\n' crashmail jamnntpd", output);
  return output;
}

Tosser::Tosser(std::string folder) : folder_(std::move(folder)) {
  // Directories that already exist are left as they are, so a folder can be used again.
  for (const char* sub : {"/inbound", "/outbound", "/temp", "/toss"}) {
    std::filesystem::create_directories(folder_ + sub);
  }
}

// Each run overwrites the same settings file. The arguments go into the shell command as they are,
// so callers must quote any paths in them.
bool Tosser::Run(const std::string& config, const std::string& arguments, std::string& output) {
  const std::string file = folder_ + "/crashmail.prefs";
  WriteText(file, config);
  const int code = Shell("cd " + ShellQuote(folder_) + " && " + kTosserEnvironment + " " + kTosserPath + " SETTINGS " +
                             ShellQuote(file) + " " + arguments,
                         output);
  return code == 0;
}

bool Tosser::Toss(const Packet& packet, const std::string& format, const std::string& path, std::string& output) {
  // The constructor does not make the "/bad" folder, so its presence after the run is taken as a
  // sign that mail went astray.
  const std::string config = BaseConfig(folder_) + "NETMAIL \"NETMAIL\" 2:5020/1 " + format + " " + Quoted(path) +
                             "\n" + "AREA \"BAD\" 2:5020/1 MSG " + Quoted(folder_ + "/bad") + "\n";
  // The tosser takes only files named like packets: eight hex digits.
  char name[32];
  // The counter is raised first, so the first packet is 5e000001.pkt and later tosses by this
  // object get other names.
  std::snprintf(name, sizeof name, "/toss/%08x.pkt", 0x5e000000u + static_cast<unsigned>(++runs_));
  WriteBytes(folder_ + name, EncodePacket(packet));
  if (!Run(config, "TOSSDIR " + ShellQuote(folder_ + "/toss") + " NOSECURITY", output)) return false;
  // The number is right-aligned to six places: 3 is preceded by five spaces of padding. This also
  // keeps 1 from matching 10, which has four. The count must have at most six digits, since the
  // subtraction is unsigned.
  const std::string imported =
      "Imported messages: " + std::string(6 - std::to_string(packet.Messages.size()).size(), ' ') +
      std::to_string(packet.Messages.size());
  // Success needs all three: the expected count in the output, the packet used up, and no "/bad"
  // folder.
  return output.find(imported) != std::string::npos && !PathExists(folder_ + name) && !PathExists(folder_ + "/bad");
}

bool Tosser::Rescan(const std::string& dir, std::vector<PackedMessage>& messages, std::string& output) {
  messages.clear();
  std::error_code ignored;
  // Packets left by an earlier rescan would otherwise be decoded as part of this result.
  for (const std::string& old : FilesIn(folder_ + "/outbound", ".pkt")) std::filesystem::remove(old, ignored);
  const std::string config =
      BaseConfig(folder_) + "AREA \"RESCANNED\" 2:5020/1 MSG " + Quoted(dir) + "\n" + "EXPORT 2:5020/99\n";
  if (!Run(config, "RESCAN RESCANNED RESCANNODE 2:5020/99", output)) return false;
  // All packets found are joined into one list; if the run wrote none, the result is true with no
  // messages.
  for (const std::string& file : FilesIn(folder_ + "/outbound", ".pkt")) {
    Packet packet;
    std::string error;
    if (!DecodePacket(ReadBytes(file), packet, error)) {
      output += "\n" + file + ": " + error;
      return false;
    }
    messages.insert(messages.end(), packet.Messages.begin(), packet.Messages.end());
  }
  return true;
}

// Names are compared case-sensitively, and a missing header cannot be told from an empty one.
std::string Article::Header(const std::string& name) const {
  for (const auto& [key, value] : Headers) {
    if (key == name) return value;
  }
  return "";
}

NewsServer::NewsServer(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& groups) {
  std::string group_lines;
  for (const auto& [name, path] : groups) group_lines += name + " A 2:5020/1 " + path + "\n";
  WriteText(folder + "/groups", group_lines);
  WriteText(folder + "/allow", "127.0.0.1 * *\n");
  WriteText(folder + "/users", "");
  // No translation: names and texts reach the client byte for byte.
  WriteText(folder + "/xlat",
            "defaultread LATIN-1\nread LATIN-1 iso-8859-1\n"
            "defaultpost iso-8859-1\npost iso-8859-1 LATIN-1\npostalias us-ascii iso-8859-1\n");
  const std::string port = std::to_string(kNewsPort);
  const std::vector<std::string> arguments = {"unshare",
                                              "-n",
                                              kNewsServerPath,
                                              "-p",
                                              port,
                                              "-groups",
                                              folder + "/groups",
                                              "-allow",
                                              folder + "/allow",
                                              "-users",
                                              folder + "/users",
                                              "-xlat",
                                              folder + "/xlat",
                                              "-logfile",
                                              folder + "/jamnntpd.log",
                                              "-noecholog",
                                              "-noencode",
                                              "-def_flowed",
                                              "off",
                                              "-def_showto",
                                              "off"};
  // The pointers refer to the strings in arguments, which must stay unchanged until execv.
  // Everything is built before the fork, leaving the child only a few system calls to make.
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // This descriptor is the way back after each setns, so it stays open as long as the object
  // lives.
  own_namespace_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  struct stat own {};
  fstat(own_namespace_, &own);
  pid_ = fork();
  if (pid_ == 0) {
    const int quiet = open("/dev/null", O_RDWR);
    dup2(quiet, 0);
    dup2(quiet, 1);
    dup2(quiet, 2);
    execv("/usr/bin/unshare", argv.data());
    // Reached only when execv fails. _exit ends the child without running the test program's exit
    // handlers or flushing its copied output buffers.
    _exit(127);
  }
  if (pid_ < 0) {
    error_ = "cannot fork";
    return;
  }
  // unshare takes a namespace of its own and then becomes the server.
  const auto start = std::chrono::steady_clock::now();
  // The child begins in the test's own namespace, so its entry first shows the same inode as own.
  // A different inode means that unshare has made the switch.
  const std::string ns = "/proc/" + std::to_string(pid_) + "/ns/net";
  while (true) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child has been reaped and its id may be reused, so the destructor must not signal it.
      pid_ = -1;
      error_ = "the news server ended at start (no network namespace of its own?)";
      return;
    }
    struct stat theirs {};
    if (stat(ns.c_str(), &theirs) == 0 && theirs.st_ino != own.st_ino) {
      server_namespace_ = open(ns.c_str(), O_RDONLY | O_CLOEXEC);
      if (server_namespace_ >= 0) break;
    }
    // pid_ stays set here, so the destructor still stops the child.
    if (std::chrono::steady_clock::now() - start > kStartLimit) {
      error_ = "the news server got no network namespace of its own";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Bring up the loopback of the server's namespace.
  if (setns(server_namespace_, CLONE_NEWNET) != 0) {
    error_ = std::string("cannot enter the server's network namespace: ") + std::strerror(errno);
    return;
  }
  const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  // A new network namespace starts with its loopback down. The current flags are read first so
  // that IFF_UP is added without clearing the others.
  const bool up = control >= 0 && ioctl(control, SIOCGIFFLAGS, &request) == 0 &&
                  (request.ifr_flags |= IFF_UP, ioctl(control, SIOCSIFFLAGS, &request) == 0);
  if (control >= 0) close(control);
  // setns stands first in the condition so that the thread goes back to its own namespace even
  // when the loopback could not be brought up.
  if (setns(own_namespace_, CLONE_NEWNET) != 0 || !up) error_ = "cannot bring up the server's loopback";
}

NewsServer::~NewsServer() {
  // The test also guards kill itself, since an id of -1 would signal every process the caller may
  // signal.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() - start > kStartLimit) {
        // A server that ignores SIGTERM for the whole limit is killed, and the blocking wait then
        // reaps it.
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (server_namespace_ >= 0) close(server_namespace_);
  if (own_namespace_ >= 0) close(own_namespace_);
}

int NewsServer::Connect(std::string& error) {
  if (!error_.empty()) {
    error = error_;
    return -1;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kNewsPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The namespace exists before the server listens in it, so early connections may be refused and
  // are tried again until the limit.
  const auto start = std::chrono::steady_clock::now();
  while (true) {
    // A socket belongs to the namespace it was made in.
    if (setns(server_namespace_, CLONE_NEWNET) != 0) {
      error = "cannot enter the server's network namespace";
      return -1;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The thread returns before anything else is checked, so no later return leaves it in the
    // server's namespace. The socket stays bound to the namespace it was made in, so connect still
    // reaches the server's loopback.
    if (setns(own_namespace_, CLONE_NEWNET) != 0) {
      if (fd >= 0) close(fd);
      error = "cannot leave the server's network namespace";
      return -1;
    }
    if (fd < 0) {
      error = "no socket";
      return -1;
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    // Each attempt uses a new socket, because the state of one after a failed connect is not
    // portable.
    close(fd);
    if (std::chrono::steady_clock::now() - start > kStartLimit) {
      error = "the news server does not listen";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool NewsServer::ReadGroup(const std::string& group, std::vector<Article>& articles, std::vector<int>& numbers,
                           std::string& error) {
  articles.clear();
  numbers.clear();
  const int fd = Connect(error);
  if (fd < 0) return false;
  NntpConnection connection(fd);
  std::string status;
  // 200 means that posting is allowed; a read-only greeting, 201, is refused here as well.
  if (!connection.Line(status) || status.rfind("200", 0) != 0) {
    error = "greeting: " + status;
    return false;
  }
  if (!connection.Command("GROUP " + group, status) || status.rfind("211 ", 0) != 0) {
    error = "GROUP " + group + ": " + status;
    return false;
  }
  int count = 0;
  int low = 0;
  int high = 0;
  // An answer of "211 3 1 5 name" gives count 3, low 1 and high 5. The numbers may have gaps, so
  // count need not equal high - low + 1.
  if (std::sscanf(status.c_str(), "211 %d %d %d", &count, &low, &high) != 3) {
    error = "GROUP answer: " + status;
    return false;
  }
  // The overview lists the messages the server shows, as a newsreader
  // asks for them; only those are fetched. (Asking the server for a
  // deleted message after reading another one ends the server.)
  std::vector<int> listed;
  // An empty group skips the overview and succeeds with both lists empty.
  if (count > 0) {
    std::vector<std::string> overview;
    if (!connection.Command("XOVER " + std::to_string(low) + "-" + std::to_string(high), status) ||
        status.rfind("224", 0) != 0 || !connection.Block(overview)) {
      error = "XOVER: " + status;
      return false;
    }
    // An overview line starts with the article number and a tab, where atoi stops.
    for (const std::string& line : overview) listed.push_back(std::atoi(line.c_str()));
  }
  for (const int number : listed) {
    std::vector<std::string> lines;
    if (!connection.Command("ARTICLE " + std::to_string(number), status) || status.rfind("220 ", 0) != 0 ||
        !connection.Block(lines)) {
      error = "ARTICLE " + std::to_string(number) + ": " + status;
      return false;
    }
    // The two lists grow together, so numbers[i] belongs to articles[i]. After a failure they keep
    // the articles read so far.
    articles.push_back(ParseArticle(lines));
    numbers.push_back(number);
  }
  connection.Command("QUIT", status);
  return true;
}

bool NewsServer::Post(const std::vector<std::string>& lines, std::string& error) {
  const int fd = Connect(error);
  if (fd < 0) return false;
  NntpConnection connection(fd);
  std::string status;
  if (!connection.Line(status) || !connection.Command("POST", status) || status.rfind("340", 0) != 0) {
    error = "POST: " + status;
    return false;
  }
  // Doubles a leading dot, the reverse of what Block undoes: ".sig" goes out as "..sig". The
  // closing "." is sent separately below, since this loop would double it too.
  for (const std::string& line : lines) connection.Send(line.rfind('.', 0) == 0 ? "." + line : line);
  if (!connection.Command(".", status) || status.rfind("240", 0) != 0) {
    error = "posting: " + status;
    return false;
  }
  connection.Command("QUIT", status);
  return true;
}

}  // namespace qv::test
