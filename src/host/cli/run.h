#pragma once
// Running the viewer on a host: the machine made from the options, the program's main routine
// run to its end, the exit status returned.
#include <functional>
#include <string>

#include "host/cli/options.h"
#include "platform/host.h"
#include "platform/host_view.h"
#include "platform/machine.h"

namespace host {

// Any main routine on a machine that the host shows: the machine made (a drive that cannot be
// mounted, or a trace file that cannot be made: a message on stderr and status 2), the routine
// run through the run time, then after_run on the machine as the program left it. Returns the
// exit status; a run-time error's report line is left in *report for the host to repeat on its
// standard error once its screen is gone.
using AfterRun = std::function<void(platform::Machine&)>;
int RunWithHost(const platform::MachineConfig& config, platform::Host& host, void (*main_routine)(),
                std::string* report, const AfterRun& after_run = {});

// RunWithHost with the viewer shell; *report also gets the line that says what a list error
// that ended the program means (EndingLine).
int RunViewer(const platform::MachineConfig& config, platform::Host& host, std::string* report,
              const AfterRun& after_run = {});

int RunHeadless(const Options& options);
// RunHeadless with the main routine given, for tests of the host.
int RunHeadlessWith(const Options& options, void (*main_routine)());
// The headless host with a script made by the program (an export) instead of options.script.
struct Script;
// after_run, when given, sees the machine as the program left it, after the host's own finish.
int RunHeadlessScript(const Options& options, Script script, void (*main_routine)() = nullptr,
                      const AfterRun& after_run = {});
// --export OUT FILE (export.h): the run it makes, on the headless host; the process exit status.
// after_run as RunHeadlessScript's.
int RunExport(const Options& options, const AfterRun& after_run = {});
// RunWindow's status when no window can be opened, with the reason in *no_window; the caller
// then falls back to the terminal, unless the window host was named.
inline constexpr int kNoWindow = -1;
int RunWindow(const Options& options, std::string* no_window);
int RunTerminal(const Options& options);
// True when DISPLAY or WAYLAND_DISPLAY names a display that SDL's x11 or wayland driver opens.
// SDL's video is left started for RunWindow then.
bool WindowAvailable();

// The whole command line: options, --help and --version, the host chosen and run. Returns the
// process exit status.
int RunCommandLine(int argc, char** argv);

}  // namespace host
