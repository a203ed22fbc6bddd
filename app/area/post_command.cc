#include <algorithm>

#include "app/area/area_name.h"
#include "app/area/attribute_names.h"
#include "app/area/command.h"
#include "platform/std_streams.h"
#include "util/file_object.h"
#include "util/ftn_address.h"

namespace qv::area {

namespace {

// The most text a posted message takes from standard input.
constexpr std::size_t kMaxText = 4 * 1024 * 1024;
// Header fields: their stored width less the NUL.
constexpr std::size_t kMaxName = 35;
constexpr std::size_t kMaxSubject = 71;

// What post was asked to store, checked before the area is touched.
struct PostRequest {
  std::string From;
  std::string To;
  std::string Subject;
  FtnAddress Orig;
  FtnAddress Dest;
  std::vector<std::int32_t> Attributes;
  std::string Text;  // CR line ends
};

// Text lines as the areas keep them: LF and CR LF become one CR.
std::string WithCrLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i] == '\n' ? '\r' : text[i];
  }
  return out;
}

// Reads the options into request; empty when they are usable, else why not.
std::string ReadRequest(const Arguments& arguments, PostRequest& request) {
  for (const char* option : {"--from", "--to", "--subject", "--orig", "--dest"}) {
    if (!arguments.Has(option)) return std::string(option) + " is needed";
  }
  request.From = arguments.Value("--from");
  request.To = arguments.Value("--to");
  request.Subject = arguments.Value("--subject");
  if (request.From.size() > kMaxName) return "--from takes at most 35 characters";
  if (request.To.size() > kMaxName) return "--to takes at most 35 characters";
  if (request.Subject.size() > kMaxSubject) return "--subject takes at most 71 characters";
  if (!ParseAddress(ShortString<>(arguments.Value("--orig")), request.Orig)) {
    return "--orig: not an address (zone:net/node[.point]): " + Visible(arguments.Value("--orig"));
  }
  if (!ParseAddress(ShortString<>(arguments.Value("--dest")), request.Dest)) {
    return "--dest: not an address (zone:net/node[.point]): " + Visible(arguments.Value("--dest"));
  }
  std::string unknown;
  if (!ParseAttributeNames(arguments.Value("--attr"), request.Attributes, unknown)) {
    return "--attr: unknown attribute " + Visible(unknown);
  }
  return {};
}

// Stores the request as a new message of the open area; false when the
// area refused it.
bool Store(MessageBase& area, const PostRequest& request) {
  area.SetMailKind(kKindNetmail);
  if (!area.StartNewMsg()) return false;
  area.SetFrom(ShortString<>(request.From));
  area.SetTo(ShortString<>(request.To));
  area.SetSubject(ShortString<>(request.Subject));
  area.SetOrigDestAddr(request.Orig, request.Dest, true);
  for (const std::int32_t mask : request.Attributes) area.SetAttr(mask, true);
  // The body follows the kludge lines the address operations wrote.
  FileObject* text = area.GetTextStream();
  if (text == nullptr) return false;
  text->Seek(text->GetSize());
  for (std::size_t done = 0; done < request.Text.size();) {
    const auto piece = static_cast<std::uint16_t>(std::min<std::size_t>(request.Text.size() - done, 32768));
    text->Write(request.Text.data() + done, piece);
    done += piece;
  }
  if (text->Status() != 0) return false;
  return area.WriteMsg();
}

// The number of the last message: the one just stored. The formats do not
// agree on what GetHighMsgNum and the current number are after a new
// message, but the last of the messages from one below the high number on is it.
std::int32_t LastNumber(MessageBase& area) {
  std::int32_t last = 0;
  for (area.SeekFrom(std::max(1, area.GetHighMsgNum() - 1)); area.SeekFound(); area.SeekNext()) {
    last = area.GetMsgNum();
  }
  return last;
}

}  // namespace

int RunPost(const Arguments& arguments, ToolOutput& out) {
  const Command& command = CommandNamed("post");
  if (arguments.Operands().size() != 1) return UsageError(out, command, "exactly one AREA is needed");
  const AreaName name(arguments.Operands()[0]);
  if (const std::string problem = name.Problem(); !problem.empty()) return UsageError(out, command, Visible(problem));
  PostRequest request;
  if (const std::string why = ReadRequest(arguments, request); !why.empty()) return UsageError(out, command, why);
  std::string text;
  const int rc = platform::ReadStandardInput(text, kMaxText);
  if (rc == platform::kInputTooLong) {
    out.Error("post: the text on standard input is longer than 4194304 bytes");
    return kExitFinding;
  }
  if (rc != 0) {
    out.Error("post: standard input could not be read (run-time error " + std::to_string(rc) + ")");
    return kExitFinding;
  }
  request.Text = WithCrLineEnds(text);

  AreaRef area;
  if (!OpenOrCreateMessageArea(area, name.Upper(), name.Spelling())) {
    DisposeMessageArea(area);
    out.Error(Visible(name.Typed()) + ": the area neither opens nor can be created");
    return kExitFinding;
  }
  const bool stored = Store(*area, request);
  const std::int32_t status = area->GetStatus();
  area->CloseMsg();
  const std::int32_t number = LastNumber(*area);
  CloseMessageArea(area);
  if (!stored) {
    out.Error(Visible(name.Typed()) + ": the message could not be stored (status " + std::to_string(status) + ")");
    return kExitFinding;
  }
  out.Line("posted #" + std::to_string(number) + " to " + Visible(name.Typed()));
  return kExitOk;
}

}  // namespace qv::area
