// The hosts a browser has no room for: no window module and no terminal module to load, and no
// processes for a tree export's workers. The command line still names them; asked for, they say
// why they are not there.
#include <cstdio>

#include "host/tree/export_tree.h"
#include "host/cli/run.h"

namespace host {

bool WindowAvailable() { return false; }

int RunWindow(const Options&, std::string* no_window) {
  if (no_window != nullptr) *no_window = "the web build has no window host";
  return kNoWindow;
}

int RunTerminal(const Options&) {
  std::fprintf(stderr, "retroview: the web build has no terminal host; the page shows the machine\n");
  return 1;
}

int RunExportTree(const Options&) {
  std::fprintf(stderr, "retroview: the web build has no --export-tree: a page runs no worker processes\n");
  return 2;
}

}  // namespace host
