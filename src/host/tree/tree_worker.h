#pragma once
// One file of --export-tree, exported in the worker process made for it: the export itself
// (RunExport, as --export runs it), and what the manifest says of the file and its outputs.
#include <string>

#include "host/tree/export_tree.h"
#include "host/cli/options.h"

namespace host {

enum class TreeStatus { Exported, Refused, Failed, Stopped };

struct TreeResult {
  TreeStatus status = TreeStatus::Failed;
  std::string reason;         // for refused and failed
  std::string manifest_line;  // empty for a stopped file, which gets none
  std::string outputs_text;   // the outputs' paths, ", " between them
};

const char* TreeStatusName(TreeStatus status);

// Exports input from dir (absolute) into the folder open as out_fd, with the options of the
// whole run. Changes the working directory, standard error and the animation options of the
// process: it is for the worker only.
TreeResult ExportTreeFile(const TreeInput& input, const std::string& dir, int out_fd, const Options& options);

// The result as the worker hands it back, and read back by the run; false for a text that is
// not one (a worker that died half way).
std::string EncodeTreeResult(const TreeResult& result);
bool DecodeTreeResult(const std::string& text, TreeResult& out);

// The manifest line of a file the run itself settles (one that is not a regular file, a worker
// that crashed), with what can be said of it without an export.
std::string PlainManifestLine(const TreeInput& input, const std::string& dir, TreeStatus status,
                              const std::string& reason);

}  // namespace host
