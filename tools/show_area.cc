// qv_show_area: lists what message areas hold, read through the relay's own
// area code, so every format shows the same way.
//
//   qv_show_area [-u user] typed-path...
//
// A typed path is a format letter and a path, as in the relay's
// configuration ("Mnetmail", "Jsysop"). For each area: its messages in
// number order with sender, recipient, subject and text (kludge lines
// shown with a leading "^A"), and with -u the lastread number of that user.
// Nothing is written to the areas.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "msgbase/area_open.h"
#include "util/file_factories.h"

namespace {

void ShowText(qv::MessageBase& area) {
  std::vector<char> line(qv::kLineBufferSize);
  area.TextSeek(0);
  while (!area.TextEof()) {
    area.ReadTextLineZ(line.data(), qv::kLineBufferSize);
    const char* text = line.data();
    if (text[0] == '\x01') {
      std::printf("      ^A%s\n", text + 1);
    } else {
      std::printf("      %s\n", text);
    }
  }
}

// Answers false when the area does not open.
bool ShowArea(const std::string& typed, int user) {
  qv::AreaRef area;
  const qv::ShortString<> path(typed);
  if (!qv::OpenMessageArea(area, path, path)) {
    std::printf("-- %s: no such area\n", typed.c_str());
    return false;
  }
  area->SetMailKind(qv::kKindNetmail);
  std::printf("-- %s: %d message(s)\n", typed.c_str(), area->GetMsgCount());
  for (area->SeekFrom(1); area->SeekFound(); area->SeekNext()) {
    if (!area->OpenMsg()) {
      std::printf("   #%d does not open (status 0x%04x)\n", area->GetMsgNum(), area->GetStatus());
      continue;
    }
    std::printf("   #%-3d from %-14s to %-16s subject \"%s\"\n", area->GetMsgNum(),
                area->GetFrom().str().c_str(), area->GetTo().str().c_str(), area->GetSubject().str().c_str());
    ShowText(*area);
    area->CloseMsg();
  }
  if (user >= 0) std::printf("   lastread of user %d: %d\n", user, area->GetLastRead(user));
  qv::CloseMessageArea(area);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  qv::InstallFileFactories();
  int user = -1;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "-u") == 0) {
    user = std::atoi(argv[2]);
    first = 3;
  }
  if (first >= argc) {
    std::fprintf(stderr, "Usage: qv_show_area [-u user] typed-path...\n");
    return 2;
  }
  bool all = true;
  for (int i = first; i < argc; ++i) all = ShowArea(argv[i], user) && all;
  return all ? 0 : 1;
}
