/*
 * Builds and reads folders of *.MSG messages and their lastread file byte by byte, and runs the
 * relay program in a prepared folder. Messages from Netmail or filled in by a caller go through
 * MsgBytes, which lays out the fixed header and appends the text; WriteMsgDir stores them as
 * 1.msg, 2.msg and so on, and ReadMsgDir returns such files by number. RunRelayIn writes the
 * configuration, starts the program through the shell and returns its exit code, console and error
 * output and the log lines of that run.
 */
#include "tests/e2e/msg_fixture.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>

namespace qv::test {

namespace {

// Header layout of a message file.
constexpr std::size_t kFromOffset = 0;
constexpr std::size_t kToOffset = 36;
constexpr std::size_t kSubjectOffset = 72;
constexpr std::size_t kDateTextOffset = 144;
constexpr std::size_t kDestNodeOffset = 166;
constexpr std::size_t kOrigNodeOffset = 168;
constexpr std::size_t kOrigNetOffset = 172;
constexpr std::size_t kDestNetOffset = 174;
constexpr std::size_t kDateWrittenOffset = 176;
constexpr std::size_t kDateArrivedOffset = 180;
constexpr std::size_t kAttrOffset = 186;
constexpr std::size_t kHeaderSize = 190;

// 21 Dec 2026 09:30:14 as text and packed: date word (day, month, year
// since 1980) low, time word (seconds / 2, minute, hour) high.
constexpr const char* kDateText = "21 Dec 26  09:30:14";
constexpr std::uint32_t kPackedDate = (21 | 12 << 5 | (2026 - 1980) << 9) |
                                      static_cast<std::uint32_t>(14 / 2 | 30 << 5 | 9 << 11) << 16;

// text has to fit its field, as nothing is cut here. The NUL after it comes from the zeros that
// MsgBytes fills the header with.
void PutText(std::vector<std::uint8_t>& bytes, std::size_t offset, std::string_view text) {
  std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  // tolower needs a value in the range of unsigned char, and a plain char may be negative.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Empty lines inside the text are kept, which RunRelayIn relies on, but a line feed at the end
// adds none.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// "m DD Mon YY HH:MM:SS rest" becomes "m rest".
std::string WithoutStamp(const std::string& line) {
  static const std::regex stamped(
      "^(.) [0-9]{2} (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{2} "
      "[0-2][0-9]:[0-5][0-9]:[0-5][0-9] (.*)$");
  std::smatch match;
  // "+ 21 Dec 26 09:30:14 Done" becomes "+ Done"; group 2 is the month and goes with the stamp. A
  // line without a stamp comes back unchanged.
  return std::regex_match(line, match, stamped) ? match[1].str() + " " + match[3].str() : line;
}

// The entry of dir equal to name ignoring ASCII case, or name itself.
std::string EntryIgnoringCase(const std::string& dir, const std::string& name) {
  std::error_code error;
  // With error passed, a missing folder gives an empty range and no exception, so name comes back
  // as it is.
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    const std::string found = entry.path().filename().string();
    if (Lower(found) == Lower(name)) return found;
  }
  return name;
}

}  // namespace

std::string PathIgnoringCase(const std::string& base, std::string_view relative) {
  std::string path = base;
  std::size_t start = 0;
  while (start < relative.size()) {
    const std::size_t end = std::min(relative.find('/', start), relative.size());
    // Each part is looked up in the path found so far: with a folder MAIL that holds Net,
    // "mail/net" gives MAIL/Net under base. A part that is not found keeps the given spelling.
    path += "/" + EntryIgnoringCase(path, std::string(relative.substr(start, end - start)));
    start = end + 1;
  }
  return path;
}

std::string Kludge(std::string_view line) { return "\x01" + std::string(line) + "\r"; }

MsgMessage Netmail(std::string to, std::string serial, Route route) {
  MsgMessage message;
  // to is moved from here, so the greeting below has to use message.To.
  message.To = std::move(to);
  message.OrigNet = route.OrigNet;
  message.OrigNode = route.OrigNode;
  message.DestNet = route.DestNet;
  message.DestNode = route.DestNode;
  const std::string orig =
      "2:" + std::to_string(message.OrigNet) + "/" + std::to_string(message.OrigNode);
  const std::string dest =
      "2:" + std::to_string(message.DestNet) + "/" + std::to_string(message.DestNode);
  // Both zones are 2 and appear in the text alone, since the header fields set here hold net and
  // node. INTL names the destination first, and MSGID has the sender's address.
  message.Text = Kludge("INTL " + dest + " " + orig) + Kludge("MSGID: " + orig + " " + serial) +
                 "Hello, " + message.To + "!\r";
  return message;
}

std::vector<std::uint8_t> MsgBytes(const MsgMessage& message) {
  std::vector<std::uint8_t> bytes(kHeaderSize, 0);
  PutText(bytes, kFromOffset, message.From);
  PutText(bytes, kToOffset, message.To);
  PutText(bytes, kSubjectOffset, message.Subject);
  PutText(bytes, kDateTextOffset, kDateText);
  PutLe16(bytes, kDestNodeOffset, message.DestNode);
  PutLe16(bytes, kOrigNodeOffset, message.OrigNode);
  PutLe16(bytes, kOrigNetOffset, message.OrigNet);
  PutLe16(bytes, kDestNetOffset, message.DestNet);
  PutLe32(bytes, kDateWrittenOffset, kPackedDate);
  PutLe32(bytes, kDateArrivedOffset, kPackedDate);
  PutLe16(bytes, kAttrOffset, message.Attr);
  bytes.insert(bytes.end(), message.Text.begin(), message.Text.end());
  bytes.push_back(0);
  return bytes;
}

MsgFiles ReadMsgDir(const std::string& dir) {
  MsgFiles files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    const std::string name = Lower(entry.path().filename().string());
    const std::size_t dot = name.find('.');
    // A file named just ".msg" has to be ruled out: it would pass the digit test with no digits,
    // and stoi would throw. The suffix starts at the first dot, so "1.old.msg" is skipped too.
    if (dot == std::string::npos || dot == 0 || name.substr(dot) != ".msg") continue;
    if (!std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(dot),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
      continue;
    }
    // The number is the key, so 1.msg and 01.msg share one entry and the one met last stays.
    files[std::stoi(name.substr(0, dot))] = ReadBytes(entry.path().string());
  }
  return files;
}

MsgFiles WriteMsgDir(const std::string& dir, const std::vector<MsgMessage>& messages) {
  // An existing folder is accepted and not emptied, so files with higher numbers remain in it.
  std::filesystem::create_directories(dir);
  MsgFiles files;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    files[number] = MsgBytes(messages[i]);
    WriteBytes(dir + "/" + std::to_string(number) + ".msg", files[number]);
  }
  return files;
}

std::vector<std::uint16_t> ReadLastRead(const std::string& dir) {
  const std::vector<std::uint8_t> bytes = ReadBytes(dir + "/lastread");
  std::vector<std::uint16_t> words;
  // Leaves out an odd last byte and also holds for an empty file, where size() - 1 would wrap
  // around.
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) words.push_back(Le16(bytes, at));
  return words;
}

void WriteLastRead(const std::string& dir, const std::vector<std::uint16_t>& words) {
  std::vector<std::uint8_t> bytes(words.size() * 2);
  for (std::size_t i = 0; i < words.size(); ++i) PutLe16(bytes, i * 2, words[i]);
  WriteBytes(dir + "/lastread", bytes);
}

RelayRun RunRelayIn(const std::string& folder, std::string_view config, std::string_view log_name,
                    std::string_view launcher) {
  // config has to be empty or end with a line feed, or LOG would join its last line.
  WriteText(folder + "/relay.cfg", std::string(config) + "LOG " + std::string(log_name) + "\n");
  const TempDir elsewhere;  // standard error goes here, out of the folder's listing
  const std::string errors = elsewhere.Join("stderr");
  // launcher is not quoted, so the shell splits it into a program and its arguments. relay.cfg is
  // a relative name and needs the cd first.
  const std::string command = "cd " + ShellQuote(folder) + " && " + std::string(launcher) +
                              (launcher.empty() ? "" : " ") + ShellQuote(QV_RELAY_PATH) + " relay.cfg 2>" +
                              ShellQuote(errors);
  std::string out;
  RelayRun run;
  run.ExitCode = RunCommand(command, out);

  run.Stderr = SplitLines(ReadText(errors));
  const std::vector<std::string> console = SplitLines(out);
  EXPECT_GE(console.size(), 2u) << out;
  // EXPECT_GE does not leave the function, so the size is tested again before indexing.
  if (console.size() >= 2) {
    EXPECT_EQ(console[0].rfind("Quorvant/LINUX 1.08b4, ", 0), 0u) << out;
    EXPECT_EQ(console[1], "");
    run.Console.assign(console.begin() + 2, console.end());
  }

  // Every run appends an empty line and then its own lines.
  const std::vector<std::string> log = SplitLines(ReadText(PathIgnoringCase(folder, log_name)));
  // base() points one past the empty line found, at the first line of this run. With no empty line
  // in the log it is begin(), and the whole log is taken.
  const auto last_empty = std::find(log.rbegin(), log.rend(), "");
  for (auto line = last_empty.base(); line != log.end(); ++line)
    run.Log.push_back(WithoutStamp(*line));
  return run;
}

}  // namespace qv::test
