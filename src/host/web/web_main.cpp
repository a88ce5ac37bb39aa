// retroview in a page: the viewer on the canvas host, on the virtual clock held to the page's
// time (web_host.h). The command line is the page's (Module.arguments): with --host headless,
// --export, --help or --version it is the program's usual one, which the page uses for exports
// and the tests use to compare the web build with the native one.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/cli/options.h"
#include "host/cli/run.h"
#include "host/web/web_host.h"
#include "viewer/viewer.h"

namespace {

int RunInPage(host::Options options) {
  platform::MachineConfig config;
  std::string error;
  if (!host::MakeMachineConfig(options, host::HostKind::Headless, config, &error)) {
    std::fprintf(stderr, "retroview: %s\n", error.c_str());
    return 2;
  }
  // Only the virtual clock gives the page the program's own timing (web_host.h).
  config.clock = platform::ClockKind::Virtual;
  host::WebHost page;
  std::string report;
  int status = 0;
  try {
    status = host::RunViewer(config, page, &report,
                             [&page](platform::Machine& machine) { page.FinishAfterProgram(machine); });
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "retroview: %s\n", failure.what());
    return 1;
  }
  if (!report.empty()) std::fprintf(stderr, "%s\n", report.c_str());
  return status;
}

int RunModule(int argc, char** argv) {
  host::Options options;
  std::string error;
  if (!host::ParseOptions(argc, argv, options, &error)) return host::RunCommandLine(argc, argv);
  if (options.host != host::HostKind::Auto || options.help || options.version || !options.export_path.empty()) {
    return host::RunCommandLine(argc, argv);
  }
  return RunInPage(options);
}

}  // namespace

// A main that has yielded to the browser returns to no caller that would end the module, so it
// ends the module itself: the page hears of the end and its status (Module.onExit).
int main(int argc, char** argv) {
  const int status = RunModule(argc, argv);
  std::fflush(nullptr);
  std::exit(status);
}
