#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/interop/ftn_packet.h"

namespace qv::test {

// Runs a shell command with its standard error joined to its output; its
// exit code (-1 when it did not end normally) and everything it printed.
int Shell(const std::string& command, std::string& output);

// Why the interop tests cannot run here ("" when they can): the tosser and
// the news server must be installed and start on this machine.
std::string MissingPrograms();
// The versions of the two programs as their packages give them.
std::string ProgramVersions();

// The tosser, run with a configuration of its own written into a folder.
// Its system has the addresses 2:5020/1, 2:5020/1.7 and 1:234/1, imports
// netmail to any of them into one netmail area and never routes.
class Tosser {
 public:
  explicit Tosser(std::string folder);

  // Tosses the packet into the netmail area at path ("JAM" base name or
  // "MSG" directory). False, with the tosser's output, when it fails or
  // does not import every message.
  bool Toss(const Packet& packet, const std::string& format, const std::string& path, std::string& output);
  // Exports every message of the *.MSG area at dir, as the tosser's rescan
  // of an echo area for a downlink does, and decodes the packet it writes.
  bool Rescan(const std::string& dir, std::vector<PackedMessage>& messages, std::string& output);

 private:
  bool Run(const std::string& config, const std::string& arguments, std::string& output);

  std::string folder_;
  int runs_ = 0;
};

// One article as the news server sends it.
struct Article {
  std::vector<std::pair<std::string, std::string>> Headers;
  std::vector<std::string> Body;  // lines without CRLF, dot-stuffing undone
  // The first header of that name, or "".
  std::string Header(const std::string& name) const;
};

// The news server on the JAM areas of groups (name, base path), run in a
// network namespace of its own and listening on its loopback only; stopped
// by its process id when the object goes away.
class NewsServer {
 public:
  NewsServer(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& groups);
  ~NewsServer();
  NewsServer(const NewsServer&) = delete;
  NewsServer& operator=(const NewsServer&) = delete;

  // "" when the server runs, else why not.
  const std::string& Error() const { return error_; }
  // Every article of the group in number order, with the numbers the group
  // answers with; false with error on any protocol failure.
  bool ReadGroup(const std::string& group, std::vector<Article>& articles, std::vector<int>& numbers,
                 std::string& error);
  // Posts an article (header lines, empty line, body lines); false with the
  // server's answer when it is refused.
  bool Post(const std::vector<std::string>& lines, std::string& error);

 private:
  int Connect(std::string& error);

  pid_t pid_ = -1;
  int own_namespace_ = -1;
  int server_namespace_ = -1;
  std::string error_;
};

}  // namespace qv::test
