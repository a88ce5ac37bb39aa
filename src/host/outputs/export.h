#pragma once
// --export OUT FILE: the viewer shows or plays FILE once on the headless host, and what the
// screen showed is written to OUT. A script made for the file drives the host: the file is
// chosen at the start (as "retroview FILE" chooses it), and then
//   an animation (a name ending in .FLI) plays one pass (--loops 1) while a GIF recording
//     takes every picture at the retrace it was shown at; the pass ends as the player sets the
//     text mode right after its ring frame, and the recording with it;
//   a picture is written once the program is idle with it on the screen.
// A file the viewer refuses writes nothing: its alert's message is said and the status is 2; a
// run-time error of a broken file ends the export with the program's own status and message,
// and nothing written.
#include <string>

#include "host/cli/options.h"
#include "host/headless/script.h"

namespace host {

// The commands of the export of options.start_dir to options.export_path, or false with the
// reason (an animation to anything but a GIF, a name that is neither .gif nor .png).
bool MakeExportScript(const Options& options, Script& script, std::string* error);

// What an export runs (RunExport, in run.h): the options of its headless run, one pass of an
// animation, and the script made for the file.
struct ExportRun {
  Options options;
  Script script;
};
// The run of the export options ask for, or false with the reason (the status is then 2).
bool MakeExport(const Options& options, ExportRun& run, std::string* error);

}  // namespace host
