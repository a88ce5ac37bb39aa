#include "host/run.h"

// Placeholder until the terminal host is written.
namespace host {

int RunTerminal(const Options&) { return 1; }

}  // namespace host
