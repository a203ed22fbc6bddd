#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::test {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it
// when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string Join(std::string_view name) const;

 private:
  std::string path_;
};

// Whole-file helpers for checking bytes on disk.
std::vector<std::uint8_t> ReadBytes(const std::string& path);
std::string ReadText(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
void WriteText(const std::string& path, std::string_view text);
bool PathExists(const std::string& path);
// base + ext, or the file of that name in another letter case: the relay
// creates some names as the upper-cased configuration spells them.
std::string FileIgnoringCase(const std::string& base, std::string_view ext);
// text in single quotes for a POSIX shell command line, its own single
// quotes written as '\''.
std::string ShellQuote(const std::string& text);
// Runs a shell command, appending what it writes to standard output to out;
// its exit code, or -1 when it did not start or did not end normally.
int RunCommand(const std::string& command, std::string& out);

// Little-endian field readers and writers over a byte vector, for poking
// and checking fields at named offsets.
std::uint16_t Le16(const std::vector<std::uint8_t>& bytes, std::size_t offset);
std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t offset);
void PutLe16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value);
void PutLe32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value);

}  // namespace qv::test
