#include "app/area/command.h"
#include "platform/process.h"
#include "platform/std_descriptors.h"

int main(int argc, char** argv) {
  // As the relay: no file opened later may take a closed standard descriptor.
  qv::platform::OpenStandardDescriptors();
  qv::platform::InstallHeapErrorHandler();
  qv::platform::EndProgram(qv::area::RunAreaTool(argc, argv));
}
