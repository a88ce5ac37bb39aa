#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "host/cli/run.h"
#include "host/terminal/terminal_host.h"

// Running the viewer on the terminal host: the terminal module's entry point, which the program
// looks up by name when it loads the module (host/load_terminal.cpp). Named apart from the
// program's own RunTerminal, which would otherwise stand in for it inside the module. The
// terminal is put back before any report is written.
namespace host::terminal {

namespace {

// Nothing for auto: the terminal is found out.
std::optional<GraphicsProtocol> ForcedProtocol(TerminalGraphics choice) {
  switch (choice) {
    case TerminalGraphics::Kitty: return GraphicsProtocol::Kitty;
    case TerminalGraphics::Iterm: return GraphicsProtocol::Iterm;
    case TerminalGraphics::Sixel: return GraphicsProtocol::Sixel;
    case TerminalGraphics::Symbols: return GraphicsProtocol::Symbols;
    case TerminalGraphics::Auto: break;
  }
  return std::nullopt;
}

}  // namespace

int RunTerminal(const Options& options) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "retroview: the terminal host needs a terminal on standard input and output\n");
    return 2;
  }
  platform::MachineConfig config;
  std::string error;
  if (!MakeMachineConfig(options, HostKind::Terminal, config, &error)) {
    std::fprintf(stderr, "retroview: %s\n", error.c_str());
    return 2;
  }
  TerminalHost terminal(STDIN_FILENO, STDOUT_FILENO, ColourDepthFor(std::getenv("COLORTERM"), std::getenv("TERM")));
  if (!terminal.Start(&error)) {
    std::fprintf(stderr, "retroview: %s\n", error.c_str());
    return 2;
  }
  terminal.ChooseGraphics(ForcedProtocol(options.terminal_graphics), TerminalEnvironment::FromProcess());
  int status = 0;
  std::string report;
  try {
    status = RunViewer(config, terminal, &report);
  } catch (const platform::HostStop& stop) {
    status = stop.status;
  } catch (const std::exception& failure) {
    terminal.Stop();
    std::fprintf(stderr, "retroview: %s\n", failure.what());
    return 1;
  }
  terminal.Stop();
  if (!report.empty()) std::fprintf(stderr, "%s\n", report.c_str());
  return status;
}

}  // namespace host::terminal

extern "C" {

// The version of the program the module was built with: the program loads only its own.
const char* retroview_terminal_module_version() { return RETROVIEW_VERSION; }

int retroview_terminal_run(const host::Options& options) { return host::terminal::RunTerminal(options); }

}  // extern "C"
