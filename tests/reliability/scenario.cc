#include "tests/reliability/scenario.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <utility>

#include "tests/support/area_structure.h"
#include "msgbase/area_open.h"
#include "tests/reliability/relay_process.h"

namespace qv::test {

namespace {

const char* const kDestNames[] = {"dest_a", "dest_b"};

// The format letter stands directly before the path: 'M', "/tmp/x" and "inbox" give
// "M/tmp/x/inbox".
std::string Typed(char letter, const std::string& folder, const char* name) {
  return std::string(1, letter) + folder + "/" + name;
}

std::string Kludge(const std::string& line) { return "\x01" + line + "\r"; }

// A body of about length bytes in lines of up to 70 characters.
std::string Body(std::mt19937& random, std::size_t length) {
  std::string body;
  std::uniform_int_distribution<int> letter('a', 'z');
  std::uniform_int_distribution<int> line_length(1, 70);
  // Whole lines are added until length is reached, so the body can run up to 70 bytes past it: at
  // length - 1 bytes, a line of 70 letters and its CR still follow.
  while (body.size() < length) {
    const int n = line_length(random);
    for (int i = 0; i < n; ++i) body += static_cast<char>(letter(random));
    body += '\r';
  }
  return body;
}

std::string Lower(std::string text) {
  // tolower is undefined for negative values other than EOF, hence the cast through unsigned char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// folder + "/" + name, with name spelled as an entry of folder that equals it
// ignoring letter case (the relay creates what the upper-cased
// configuration names).
std::string EntryIgnoringCase(const std::string& folder, const std::string& name) {
  // With the error_code overload a folder that cannot be opened gives an empty loop instead of an
  // exception, and the name is returned as it was passed.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (Lower(entry.path().filename().string()) == Lower(name)) return entry.path().string();
  }
  return folder + "/" + name;
}

// The message files of the *.MSG directory name under folder (both in any
// letter case) as bytes on disk, by the MSGID their text carries.
std::map<std::string, std::vector<std::string>> MsgFilesById(const std::string& folder, const std::string& name) {
  constexpr std::size_t kHeaderSize = 190;
  std::map<std::string, std::vector<std::string>> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(EntryIgnoringCase(folder, name), error)) {
    const std::string file = Lower(entry.path().filename().string());
    if (file.size() < 5 || file.compare(file.size() - 4, 4, ".msg") != 0) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file with no text after its header is filed under an empty id rather than dropped, so
    // Check still gets to see it.
    const std::string id = bytes.size() > kHeaderSize ? MsgIdOf(bytes.substr(kHeaderSize)) : std::string();
    files[id].push_back(std::move(bytes));
  }
  return files;
}

// Stores messages of the given text lengths into the typed area and kills
// them again, so that the area has free space of those sizes for new
// messages to reuse (in a Squish area, free frames).
bool LeaveFreeSpace(const std::string& typed, const std::vector<std::size_t>& lengths) {
  std::vector<StoredMessage> messages;
  for (const std::size_t length : lengths) {
    StoredMessage message;
    message.To = "Gone";
    message.Text = std::string(length, 'x') + "\r";
    messages.push_back(std::move(message));
  }
  if (!WriteArea(typed, messages)) return false;
  AreaRef area;
  if (!OpenMessageArea(area, typed)) return false;
  bool killed = true;
  for (area->SeekFrom(1); area->SeekFound(); area->SeekNext()) {
    killed = area->OpenMsg() && area->CloseMsg() && area->KillMsg() && killed;
  }
  return CloseMessageArea(area) && killed;
}

}  // namespace

std::vector<FormatPair> AllFormatPairs() {
  std::vector<FormatPair> pairs;
  for (const char inbox : std::string("MSJ")) {
    for (const char dest : std::string("MSJ")) pairs.push_back({inbox, dest});
  }
  return pairs;
}

std::string PairName(const FormatPair& pair) { return std::string(1, pair.Inbox) + "x" + pair.Dest; }

std::string MissingFormat(const FormatPair& pair) {
  // The inbox letter is tested first, so when both formats are lacking the reason names that of
  // the inbox.
  for (const char letter : {pair.Inbox, pair.Dest}) {
    if (!FormatBuilt(letter)) return std::string("format ") + letter + " is not in this build";
  }
  return {};
}

const char* FindingName(Finding finding) {
  switch (finding) {
    case Finding::kUnreadable: return "unreadable area";
    case Finding::kChanged: return "inbox message changed";
    case Finding::kDamagedCopy: return "damaged or partial copy";
    case Finding::kLost: return "message lost";
    case Finding::kDuplicated: return "message copied twice";
    case Finding::kNotMoved: return "message not moved";
    case Finding::kWrongEnd: return "wrong end of run";
    case Finding::kUnsound: return "unsound area";
  }
  return "?";
}

std::ostream& operator<<(std::ostream& out, const Findings& findings) {
  for (const FindingReport& f : findings) out << "  " << FindingName(f.Kind) << ": " << f.Detail << "\n";
  return out;
}

Scenario::Scenario(FormatPair pair, int messages, unsigned long seed) : pair_(pair) {
  // The same seed repeats the same messages with the same standard library; the distributions'
  // results are not fixed across libraries. Attributes, size class and body draw from this one
  // generator in turn, so an added draw changes everything after it.
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  std::uniform_int_distribution<std::uint32_t> attrs(0, 0x7FFF);
  // Mostly short texts, some beyond one 1024-byte copy step and a few long.
  std::uniform_int_distribution<int> size_class(0, 9);
  for (int i = 1; i <= messages; ++i) {
    StoredMessage message;
    char serial[16];
    // The serial makes each MSGID unique, which the maps keyed by it rely on: message 1 gets
    // 6a1b0001, message 10 gets 6a1b000a.
    std::snprintf(serial, sizeof serial, "%08x", 0x6a1b0000u + static_cast<unsigned>(i));
    message.From = "Sender " + std::to_string(i);
    // Every fifth message is protected and stays, so the inbox keeps a resume
    // point and the last-MSGID file a serial.
    message.To = i % 5 == 0 ? "Keeper" : i % 2 == 0 ? "SysOp" : "Point " + std::to_string(i);
    message.Subject = "Subject " + std::to_string(i);
    // Sent and local clear, so no setting keeps a message in the inbox.
    message.Attrs = attrs(random) & ~0x0108u;
    message.Written = {9, 30, 14, 0, 21, 12, 2026};
    message.Arrived = {9, 31, 2, 0, 21, 12, 2026};
    const int cls = size_class(random);
    // Classes 0 to 5 give 40 bytes, 6 to 8 give 2500 and 9 gives 20000, so about six, three and
    // one message in ten.
    const std::size_t length = cls < 6 ? 40 : cls < 9 ? 2500 : 20000;
    message.Text = Kludge("INTL 2:5030/7 2:5030/9") + Kludge("MSGID: 2:5030/9 " + std::string(serial)) +
                   Body(random, length);
    messages_.push_back(std::move(message));
  }
}

void Scenario::Prepare(const std::string& folder) const {
  if (!WriteArea(InboxTyped(folder), messages_)) {
    std::fprintf(stderr, "could not write the inbox in %s\n", folder.c_str());
    std::abort();
  }
  // Squish destinations start with free frames, a large one and a small
  // one, so that copies reuse them as well as go to the end.
  if (pair_.Dest == 'S') {
    for (const std::string& dest : DestTyped(folder)) {
      if (!LeaveFreeSpace(dest, {3000, 200})) {
        std::fprintf(stderr, "could not prepare %s\n", dest.c_str());
        std::abort();
      }
    }
  }
  if (originals_.empty()) {
    for (StoredMessage& message : ReadArea(InboxTyped(folder)).Messages) {
      if (message.To == "Keeper") kept_.insert(MsgIdOf(message.Text));
      originals_[MsgIdOf(message.Text)] = std::move(message);
    }
  }
  const std::string letter(1, pair_.Dest);
  std::ofstream(folder + "/relay.cfg") << "NETMAIL " << pair_.Inbox << "inbox\n"
                                       << "MOVE yes\nUSELASTREAD yes\nUSERNUMBER 1\nPRIORITY not_touch to\n"
                                       << "NOT_TOUCH keeper\n"
                                       << "TO sysop, " << letter << kDestNames[0] << "\n"
                                       << "TO *, " << letter << kDestNames[1] << "\n"
                                       << "LOG relay.log\n";
}

Findings Scenario::RunReference(const std::string& folder, const std::string& program,
                                std::vector<std::string> args) {
  Findings findings;
  args.push_back("relay.cfg");
  const auto start = std::chrono::steady_clock::now();
  const ProcessEnd end = RunProgram(program, args, folder, folder + "/console.txt");
  reference_us_ = static_cast<long>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
  if (!end.Exited || end.Code != 0) {
    findings.push_back({Finding::kWrongEnd, "reference run ended with " + std::to_string(end.Code) +
                                                " signal " + std::to_string(end.Signal) + ": " +
                                                ConsoleOf(folder + "/console.txt")});
  }
  reference_.clear();
  for (const std::string& dest : DestTyped(folder)) {
    for (StoredMessage& message : ReadArea(dest).Messages) {
      reference_[MsgIdOf(message.Text)] = std::move(message);
    }
  }
  // A *.MSG copy is also pinned byte for byte: header fields the message
  // interface does not show (times read, cost, replies, the packed dates)
  // must come out as one uninterrupted run writes them.
  raw_reference_.clear();
  if (pair_.Dest == 'M') {
    for (const char* dest : kDestNames) {
      for (auto& [id, copies] : MsgFilesById(folder, dest)) raw_reference_[id] = copies.front();
    }
  }
  const Findings state = Check(folder, 0, Moved::kAll);
  findings.insert(findings.end(), state.begin(), state.end());
  const Findings structure = CheckStructure(folder);
  findings.insert(findings.end(), structure.begin(), structure.end());
  if (reference_.size() + kept_.size() != originals_.size()) {
    findings.push_back({Finding::kLost, "reference run stored " + std::to_string(reference_.size()) +
                                            " of " + std::to_string(originals_.size() - kept_.size())});
  }
  return findings;
}

Findings Scenario::Check(const std::string& folder, int in_flight, Moved moved) const {
  Findings findings;
  // Counts the intact copies of each message over the inbox and both destinations; the loss and
  // duplicate tests at the end rest on it.
  std::map<std::string, int> seen;
  std::set<std::string> in_inbox;
  std::set<std::string> copied;

  const AreaContents inbox = ReadArea(InboxTyped(folder));
  if (!inbox.Opened || !inbox.ReadAll) {
    findings.push_back({Finding::kUnreadable, "inbox " + InboxTyped(folder)});
  }
  for (const StoredMessage& message : inbox.Messages) {
    const std::string id = MsgIdOf(message.Text);
    const auto original = originals_.find(id);
    // A changed message is not counted in seen, so it is reported as lost too unless an intact
    // copy exists elsewhere.
    if (original == originals_.end() || !(original->second == message)) {
      findings.push_back({Finding::kChanged, "inbox message \"" + id + "\""});
      continue;
    }
    ++seen[id];
    // Protected messages are left out, since staying in the inbox is right for them.
    if (kept_.count(id) == 0) in_inbox.insert(id);
  }

  for (const std::string& dest : DestTyped(folder)) {
    const AreaContents contents = ReadArea(dest);
    // A destination that does not exist is no finding, unlike a missing inbox: a run stopped early
    // may not have created it. Messages it should hold show up as lost.
    if (!contents.Exists) continue;
    if (!contents.Opened || !contents.ReadAll) findings.push_back({Finding::kUnreadable, dest});
    for (const StoredMessage& message : contents.Messages) {
      const std::string id = MsgIdOf(message.Text);
      const auto expected = reference_.find(id);
      // Before the reference exists, a copy is judged by its identity alone.
      const bool whole = kept_.count(id) == 0 &&
                         (reference_.empty() ? originals_.count(id) != 0
                                             : expected != reference_.end() && expected->second == message);
      if (!whole) {
        findings.push_back({Finding::kDamagedCopy, dest + " message \"" + id + "\", " +
                                                       std::to_string(message.Text.size()) + " text bytes"});
        continue;
      }
      ++seen[id];
      copied.insert(id);
    }
  }
  for (const std::string& id : in_inbox) {
    // kAny meets neither condition and reports nothing. kUnlessCopied excuses a message only for
    // an intact copy, as damaged ones do not enter copied.
    if (moved == Moved::kAll || (moved == Moved::kUnlessCopied && copied.count(id) == 0)) {
      findings.push_back({Finding::kNotMoved, id});
    }
  }

  // Filled only by a reference run with *.MSG destinations, so other formats skip the comparison
  // on disk.
  if (!raw_reference_.empty()) {
    for (const char* dest : kDestNames) {
      for (const auto& [id, copies] : MsgFilesById(folder, dest)) {
        const auto expected = raw_reference_.find(id);
        for (const std::string& bytes : copies) {
          // A partial copy shows here as well as above; a file that is no
          // whole copy of any message (empty, cut before its MSGID) only here,
          // as the area does not list it.
          if (expected == raw_reference_.end() || bytes != expected->second) {
            findings.push_back({Finding::kDamagedCopy, std::string(dest) + " file of \"" + id + "\" differs on disk"});
          }
        }
      }
    }
  }

  int extra = 0;
  for (const auto& [id, original] : originals_) {
    const int count = seen.count(id) != 0 ? seen[id] : 0;
    if (count == 0) findings.push_back({Finding::kLost, id});
    // A message both in the inbox and in dest_a has count 2 and adds 1. Two such messages make 2,
    // which is too many even when in_flight is 1.
    extra += std::max(0, count - 1);
  }
  if (extra > in_flight) {
    findings.push_back({Finding::kDuplicated, std::to_string(extra) + " extra copies, at most " +
                                                  std::to_string(in_flight) + " allowed"});
  }
  return findings;
}

Findings Scenario::CheckStructure(const std::string& folder) const {
  Findings findings;
  std::vector<std::pair<char, std::string>> areas = {{pair_.Inbox, folder + "/inbox"}};
  for (const char* dest : kDestNames) areas.emplace_back(pair_.Dest, folder + "/" + dest);
  for (const auto& [format, stem] : areas) {
    for (const std::string& fault : AreaStructureFaults(format, stem)) {
      findings.push_back({Finding::kUnsound, stem + ": " + fault});
    }
  }
  return findings;
}

std::string Scenario::InboxTyped(const std::string& folder) const { return Typed(pair_.Inbox, folder, "inbox"); }

std::vector<std::string> Scenario::DestTyped(const std::string& folder) const {
  std::vector<std::string> typed;
  for (const char* name : kDestNames) typed.push_back(Typed(pair_.Dest, folder, name));
  return typed;
}

std::vector<std::string> Scenario::DestPrefixes() const { return {kDestNames[0], kDestNames[1]}; }
std::string Scenario::InboxPrefix() const { return "inbox"; }

std::string ConsoleOf(const std::string& out_file) {
  std::ifstream in(out_file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The banner line and the empty line after it.
  const std::size_t start = text.find("\n\n");
  return start == std::string::npos ? text : text.substr(start + 2);
}

std::string LogOf(const std::string& folder) {
  std::ifstream in(EntryIgnoringCase(folder, "relay.log"), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace qv::test
