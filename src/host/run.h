#pragma once
// Running the viewer on a host: the machine made from the options, the program's main routine
// run to its end, the exit status returned.
#include <string>

#include "host/options.h"
#include "platform/host.h"

namespace host {

// Runs the viewer shell on a machine that the host shows. Returns the exit status; a run-time
// error's report line is left in *report for the host to repeat on its standard error once the
// terminal is restored.
int RunViewer(const platform::MachineConfig& config, platform::Host& host, std::string* report);

int RunHeadless(const Options& options);
// -1 when no window can be opened (no display); the caller then falls back to the terminal.
int RunWindow(const Options& options);
int RunTerminal(const Options& options);
// True when DISPLAY or WAYLAND_DISPLAY is set and SDL can open a video device.
bool WindowAvailable();

}  // namespace host
