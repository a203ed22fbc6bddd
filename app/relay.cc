#include "app/relay.h"

#include <new>
#include <string>
#include <string_view>

#include "app/config_reader.h"
#include "app/identity.h"
#include "app/inbox_scan.h"
#include "app/relay_context.h"
#include "log/run_error_report.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/std_descriptors.h"
#include "util/file_factories.h"

namespace qv {

namespace {

void WriteBanner() {
  platform::Console& console = platform::TheConsole();
  console.WriteLine(std::string(kProductBanner) + ", netmail relay by rules");
  console.WriteLine("");
  console.SetLightGrey();
}

// The rule lists and inboxes are given back before the last log line.
void ReleaseLists(RelaySettings& settings) {
  settings.NetmailInboxes = {};
  settings.NetmailSpellings = {};
  settings.ToRules = {};
  settings.FromRules = {};
  settings.ToAddrRules = {};
  settings.FromAddrRules = {};
  settings.NotTouchNames = {};
  settings.SubjRules = {};
}

// --help and --version answer on standard output alone, without the banner,
// as scripts and packaging tools expect of them.
void AnswerInformationOption(int argc, const char* const* argv) {
  if (argc < 2) return;
  const std::string_view option = argv[1];
  platform::Console& console = platform::TheConsole();
  if (option == "--help" || option == "-h") {
    console.WriteLine("Usage: QV_RELAY.EXE configname");
    console.WriteLine("Copies or moves netmail between *.MSG, Squish and JAM areas by the rules of configname.");
    platform::EndProgram(0);
  }
  if (option == "--version" || option == "-V") {
    console.WriteLine(kVersionLine);
    platform::EndProgram(0);
  }
}

[[noreturn]] void Run(int argc, const char* const* argv, void (*install_factories)()) {
  AnswerInformationOption(argc, argv);
  WriteBanner();
  RelayContext context;
  ReadConfig(argc, argv, context);
  // No message area may be opened before the factories are in place.
  install_factories();
  ScanInboxes(context);
  ReleaseLists(context.Settings);
  context.Log->Log('e', kProgramTag, "End work.");
  platform::EndProgram(context.ExitCode);
}

}  // namespace

void RunRelay(int argc, const char* const* argv, void (*install_factories)()) {
  // Before anything opens a file: a closed standard output would otherwise
  // be taken by the configuration or the log, and console text go there.
  platform::OpenStandardDescriptors();
  // First of all, so that every failure after this point is reported.
  InstallRunErrorReport();
  platform::InstallHeapErrorHandler();
  platform::IgnoreFileSizeSignal();
  try {
    Run(argc, argv, install_factories);
  } catch (const std::bad_alloc&) {
    platform::RunError(203, platform::CodeLocation(__builtin_return_address(0)));
  }
}

}  // namespace qv
