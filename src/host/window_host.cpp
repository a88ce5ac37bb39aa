#include "host/run.h"

// Placeholder until the window host is written.
namespace host {

bool WindowAvailable() { return false; }
int RunWindow(const Options&) { return -1; }

}  // namespace host
