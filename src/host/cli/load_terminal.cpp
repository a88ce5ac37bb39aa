// The terminal host, opened only when the program runs in a terminal: it draws pictures with
// chafa, which brings GLib.
#include <cstdio>
#include <string>

#include "host/cli/load_module.h"
#include "host/cli/run.h"

namespace host {

int RunTerminal(const Options& options) {
  constexpr HostModule kTerminal{RETROVIEW_TERMINAL_MODULE, "the terminal host", "retroview_terminal", "libchafa",
                                 "chafa", "libchafa0"};
  std::string why;
  void* handle = OpenHostModule(kTerminal, &why);
  using Run = int (*)(const Options&);
  const auto run = handle != nullptr ? reinterpret_cast<Run>(HostModuleEntry(handle, kTerminal, "run")) : nullptr;
  if (run == nullptr) {
    std::fprintf(stderr, "retroview: cannot run in the terminal: %s\n",
                 handle == nullptr ? why.c_str() : "the terminal host has no entry point");
    return 1;
  }
  return run(options);
}

}  // namespace host
