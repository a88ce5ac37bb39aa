// retroview: the command line; picks the host and runs the viewer on the emulated PC.
#include "host/cli/run.h"

int main(int argc, char** argv) { return host::RunCommandLine(argc, argv); }
