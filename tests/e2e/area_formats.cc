/*
 * Writes the same netmails as an inbox in one of three area formats and reads an area back into
 * records that compare equal whatever the format. WriteArea and ReadArea branch on the format
 * letter, and a letter other than M or S is handled as JAM. Expected builds the record that a
 * faithful copy must read back as, so its texts have to agree with those WriteArea stores.
 */
#include "tests/e2e/area_formats.h"

#include <filesystem>

#include "tests/e2e/squish_fixture.h"
#include "tests/support/jam_bytes.h"
#include "tests/support/temp_dir.h"

namespace qv::test {
namespace {

// The zone is fixed at 2, as in Netmail, and no point is written: net 5030 and node 7 give
// "2:5030/7".
std::string Address(std::uint16_t net, std::uint16_t node) {
  return "2:" + std::to_string(net) + "/" + std::to_string(node);
}

// Netmail composes the same sentence by itself for *.MSG files, so a change here must be made
// there too or Expected stops matching.
std::string BodyOf(const NetMessage& message) { return "Hello, " + message.To + "!\r"; }

// The kludge lines and the body of a text, split.
void SplitText(const std::string& text, std::string& msgid, std::string& body) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\r', start);
    // The end moves past the CR, so a line keeps its CR; a last line without one runs to the end
    // of the text.
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, end - start);
    if (line.rfind("\x01MSGID: ", 0) == 0) {
      // The tag takes 8 bytes, counting the 0x01 and the space, and the CR takes one more, hence
      // size minus 9.
      msgid = line.substr(8, line.size() - 9);
    } else if (line.empty() || line[0] != '\x01') {
      // Other kludge lines, such as INTL, end up in neither output. The body is appended to, so
      // the caller must pass it in empty.
      body += line;
    }
    start = end;
  }
}

// The data of the MSGID kludge among control information (kludge texts each
// led by 0x01, no line ends).
std::string MsgIdOfControl(const std::string& control) {
  const std::string name = "\x01MSGID: ";
  const std::size_t at = control.find(name);
  if (at == std::string::npos) return "";
  // Searching from at + 1 skips the 0x01 of this kludge and finds that of the next one. Without a
  // next one, the rest of the control information is the data.
  const std::size_t end = control.find('\x01', at + 1);
  return control.substr(at + name.size(), end == std::string::npos ? std::string::npos : end - at - name.size());
}

}  // namespace

std::vector<AreaFormat> AllAreaFormats() { return {kMsgFormat, kSquishFormat, kJamFormat}; }

NetMessage Net(std::string to, std::string serial, std::string from) {
  NetMessage message;
  message.To = std::move(to);
  message.Serial = std::move(serial);
  message.From = std::move(from);
  return message;
}

AreaMessage Expected(const NetMessage& message) {
  return {message.From, message.To, message.Subject,
          Address(message.Path.OrigNet, message.Path.OrigNode) + " " + message.Serial, BodyOf(message)};
}

void WriteArea(const AreaFormat& format, const std::string& path, const std::vector<NetMessage>& messages) {
  if (format.Letter == 'M') {
    std::vector<MsgMessage> files;
    for (const NetMessage& m : messages) {
      MsgMessage file = Netmail(m.To, m.Serial, m.Path);
      file.From = m.From;
      file.Subject = m.Subject;
      if (m.WithoutIntl) {
        // Netmail always puts an INTL line into the text, so the whole text is replaced by one
        // with only the MSGID and the body.
        file.Text = Kludge("MSGID: " + Address(m.Path.OrigNet, m.Path.OrigNode) + " " + m.Serial) + BodyOf(m);
      }
      files.push_back(file);
    }
    WriteMsgDir(path, files);
    return;
  }
  if (format.Letter == 'S') {
    std::vector<sq::Message> stored;
    for (const NetMessage& m : messages) {
      sq::Message squish;
      squish.From = m.From;
      squish.To = m.To;
      squish.Subject = m.Subject;
      squish.Orig = {2, m.Path.OrigNet, m.Path.OrigNode, 0};
      squish.Dest = {2, m.Path.DestNet, m.Path.DestNode, 0};
      if (!m.WithoutIntl) {
        // INTL names the destination first and the origin second, the reverse of the usual order
        // of sender and receiver.
        squish.Control = sq::Kludge("INTL " + Address(m.Path.DestNet, m.Path.DestNode) + " " +
                                    Address(m.Path.OrigNet, m.Path.OrigNode));
      }
      squish.Control += sq::Kludge("MSGID: " + Address(m.Path.OrigNet, m.Path.OrigNode) + " " + m.Serial);
      squish.Body = BodyOf(m);
      stored.push_back(squish);
    }
    sq::Write(path, sq::Build(stored));
    return;
  }
  std::vector<JamTestMessage> stored;
  for (const NetMessage& m : messages) {
    JamTestMessage jam;
    // The subfields carry full addresses with point 0, and no INTL line is written, so WithoutIntl
    // makes no difference in this format.
    jam.Subfields = Addressed(m.From, m.To, m.Subject, Address(m.Path.OrigNet, m.Path.OrigNode) + ".0",
                              Address(m.Path.DestNet, m.Path.DestNode) + ".0");
    jam.Subfields.emplace_back(kJamMsgId, Address(m.Path.OrigNet, m.Path.OrigNode) + " " + m.Serial);
    jam.Body = BodyOf(m);
    stored.push_back(jam);
  }
  WriteJamFiles(path, BuildJamArea(stored));
}

std::vector<AreaMessage> ReadArea(const AreaFormat& format, const std::string& path) {
  std::vector<AreaMessage> messages;
  if (format.Letter == 'M') {
    for (const auto& file : ReadMsgDir(path)) {
      const std::vector<std::uint8_t>& bytes = file.second;
      // Cuts a fixed-size field at its first zero byte. A field filled to the end has none, and
      // then find returns npos and the whole field is kept.
      const auto text = [&bytes](std::size_t offset, std::size_t size) {
        std::string field(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                          bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
        return field.substr(0, field.find('\0'));
      };
      // The sender takes 36 bytes from 0, the receiver 36 from 36 and the subject 72 from 72. The
      // last two members start empty for SplitText to fill.
      AreaMessage message{text(0, 36), text(36, 36), text(72, 72), "", ""};
      std::string body(bytes.begin() + 190, bytes.end());
      // The zero that closes the file is not text; left in, it would become part of the body and
      // break the comparison.
      if (!body.empty() && body.back() == '\0') body.pop_back();
      SplitText(body, message.MsgId, message.Body);
      messages.push_back(message);
    }
    return messages;
  }
  if (format.Letter == 'S') {
    const std::string data = FileIgnoringCase(path, ".sqd");
    const std::string index = FileIgnoringCase(path, ".sqi");
    // An area needs both files; if either is missing, the result is empty.
    if (!PathExists(data) || !PathExists(index)) return messages;
    const sq::Files files{ReadBytes(data), ReadBytes(index)};
    for (const sq::Stored& stored : sq::Messages(files)) {
      messages.push_back({stored.From, stored.To, stored.Subject, MsgIdOfControl(stored.Control), stored.Body});
    }
    return messages;
  }
  const JamFiles files = ReadJamFiles(path);
  // The loop steps through the index by its fixed record size. Records that cannot be read or are
  // marked deleted are skipped, so i can run ahead of the position in messages.
  for (std::size_t i = 0; i * jam_bytes::kIndexSize < files.Jdx.size(); ++i) {
    JamStored stored;
    if (!ReadStoredMessage(files, i, stored) || (stored.Attribute & jam_bytes::kAttrDeleted) != 0) continue;
    messages.push_back({SubfieldData(stored.Subfields, kJamSender),
                        SubfieldData(stored.Subfields, kJamReceiver),
                        SubfieldData(stored.Subfields, kJamSubject),
                        SubfieldData(stored.Subfields, kJamMsgId), stored.Body});
  }
  return messages;
}

}  // namespace qv::test
