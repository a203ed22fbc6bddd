// Writes the seed inputs of the area fuzz targets: valid areas of every
// format this build has, made through the project's own area code, each
// turned into one input (its files joined by the piece separator).
//   qv_fuzz_seeds <corpus dir>   writes <corpus dir>/area_<letter>/seed-<n>
#include <stdlib.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "msgbase/area_open.h"
#include "tests/fuzz/targets/fuzz_targets.h"
#include "util/file_factories.h"

namespace {

struct SeedMessage {
  const char* To;
  std::string Text;
  std::int32_t Attrs;
};

// Each kludge ends in CR here, because these lines go at the head of the message text stream and
// not into a separate control field.
std::string Kludge(const std::string& line) { return "\x01" + line + "\r"; }

std::vector<SeedMessage> Messages() {
  std::string long_body;
  // Gives 10 lines of 47 bytes and 50 of 48, 2870 in all, still well below the 16-bit length that
  // one stream Write takes.
  for (int i = 0; i < 60; ++i) long_body += "Line " + std::to_string(i) + " of a longer body, past one copy buffer.\r";
  return {
      {"SysOp",
       Kludge("INTL 2:5030/7 2:5030/9") + Kludge("MSGID: 2:5030/9 6a1b0001") + Kludge("FLAGS PVT") +
           "Hello, SysOp!\r",
       0x0001},
      {"Point One",
       Kludge("INTL 2:5030/7 2:5030/9") + Kludge("FMPT 3") + Kludge("TOPT 1") +
           Kludge("MSGID: 2:5030/9.3 6a1b0002") + Kludge("PID: seed") + long_body + "--- seed\r",
       0x0108},
      {"All", "No kludge lines here.\r\nSecond line with LF.\r", 0x0200},
  };
}

bool WriteArea(const std::string& typed, std::size_t count, bool kill_second) {
  qv::AreaRef area;
  if (!qv::OpenOrCreateMessageArea(area, typed)) return false;
  area->SetMailKind(qv::kKindNetmail);
  const std::vector<SeedMessage> messages = Messages();
  for (std::size_t i = 0; i < count && i < messages.size(); ++i) {
    if (!area->StartNewMsg()) return false;
    area->SetOrigDestAddr({2, 5030, 9, 0}, {2, 5030, 7, 0}, false);
    area->SetFrom("Seed Sender");
    area->SetTo(messages[i].To);
    area->SetSubject("Seed subject");
    // Sets or clears each of the 15 bits from 0x0001 to 0x4000, so no preset value of theirs
    // remains. For 0x0108 the bits 0x0008 and 0x0100 are set and the other 13 cleared.
    for (std::int32_t mask = 1; mask <= 0x4000; mask <<= 1) area->SetAttr(mask, (messages[i].Attrs & mask) != 0);
    qv::FileObject* stream = area->GetTextStream();
    stream->Seek(0);
    stream->Write(messages[i].Text.data(), static_cast<std::uint16_t>(messages[i].Text.size()));
    // Cuts off whatever the stream held past the new text, and so has to come before WriteMsg.
    stream->Truncate();
    if (!area->WriteMsg()) return false;
    area->CloseMsg();
  }
  // The pointer is set to 2 in each shape: past the end when fewer messages were written, and at
  // the message about to be removed when kill_second is set.
  area->SetLastRead(1, 2);
  if (kill_second) {
    area->SeekFrom(2);
    if (area->SeekFound()) (void)area->KillMsg();
  }
  return qv::CloseMessageArea(area);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The bytes of the file of dir named name in any letter case; empty when
// there is none.
std::string FileBytes(const std::string& dir, const std::string& name) {
  // The name argument must be in lower case, as only the name on disk is folded.
  std::string path;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (Lower(entry.path().filename().string()) == name) path = entry.path().string();
  }
  // A missing file becomes an empty piece, which FuzzArea takes as a file that is not there.
  if (path.empty()) return {};
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qv_fuzz_seeds <corpus dir>\n");
    return 2;
  }
  qv::InstallFileFactories();
  struct Shape {
    std::size_t Count;
    bool KillSecond;
  };
  const Shape shapes[] = {{0, false}, {1, false}, {3, false}, {3, true}};
  int written = 0;
  for (const char format : std::string("MSJ")) {
    qv::AreaRef probe;
    if (!qv::NewMessageAreaObject(std::string(1, format) + "/x", probe)) continue;
    (void)qv::DisposeMessageArea(probe);
    const std::string out = std::string(argv[1]) + "/area_" + static_cast<char>(std::tolower(format));
    std::filesystem::create_directories(out);
    for (std::size_t n = 0; n < std::size(shapes); ++n) {
      // mkdtemp writes the final name into this array and dir points into it, so the template has
      // to be set anew on each pass.
      char pattern[] = "/tmp/qv_seed_XXXXXX";
      const char* dir = mkdtemp(pattern);
      if (dir == nullptr) return 1;
      // M names the directory itself; S and J name a base inside it, as in
      // S/tmp/qv_seed_XXXXXX/area, which fits the area.* names that AreaFileNames lists.
      const std::string typed =
          std::string(1, format) + dir + (format == 'M' ? "" : "/area");
      if (!WriteArea(typed, shapes[n].Count, shapes[n].KillSecond)) {
        std::fprintf(stderr, "could not write a %c area\n", format);
        return 1;
      }
      std::string input;
      const std::vector<std::string> names = qv::fuzz::AreaFileNames(format);
      for (std::size_t i = 0; i < names.size(); ++i) {
        // Separators go only between pieces, so the three files of S give two. FuzzArea splits by
        // position, so the order must be that of AreaFileNames on both sides.
        if (i > 0) input += qv::fuzz::kPieceSeparator;
        input += FileBytes(dir, names[i]);
      }
      std::ofstream(out + "/seed-" + std::to_string(n + 1), std::ios::binary) << input;
      std::filesystem::remove_all(dir);
      ++written;
    }
  }
  std::printf("%d seed inputs written\n", written);
  return 0;
}
