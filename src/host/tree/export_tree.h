#pragma once
// --export-tree OUTDIR DIR: every file under DIR that the viewer plays or shows, exported as
// --export exports it, to the same relative path under OUTDIR: an animation to NAME.gif (and
// NAME.wav when it is heard), a picture to NAME.png. OUTDIR/manifest.jsonl gets a line for
// every file (tree_manifest.h).
//
// Which files: the viewer plays what an export takes as an animation (MakeExportScript says so
// by recording it), and shows as a picture a name ending in .PCX or a mode number (.P6, .P13,
// .P14, .P16, .P18, .P19, .P40 to .P43), in any case. Other files are no input. Links to
// folders are not followed (they lead out of DIR, or round in a loop); a link to a file is an
// input, which the drive then takes or refuses as it does for --export.
//
// Each file is exported in a process of its own, forked from this one: the program's modules
// keep their state in global structs, one set per process, so that a file exported next to
// another in threads would share them; a process also keeps a crash, a hang or a leak to its
// own file. The result is therefore the same bytes whatever the number of workers.
#include <cstdint>
#include <string>
#include <vector>

#include "host/cli/options.h"

namespace host {

// One input as the run plans it.
struct TreeInput {
  std::string path;    // relative to DIR, '/' between names
  std::string output;  // relative to OUTDIR, the main output (NAME.gif or NAME.png)
  bool animation = false;
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  bool regular = true;  // a regular file, or a link to one
};

// The files under dir that are inputs, in byte order of their paths, with the outputs they get.
// Outputs keep the input's name with its extension replaced; where two names of one output
// folder would be the same letter case aside (a case-blind file system would take them for one),
// all but the first in byte order get "~" and 8 hex digits of the input path's SHA-256 after
// the name, which stays the same from run to run and from shard to shard. Folders that cannot
// be read are told in *problems.
std::vector<TreeInput> PlanTree(const std::string& dir, const Options& options, std::vector<std::string>* problems);

// Whether a relative path is in part K (from 1) of N: the first 8 bytes of its SHA-256, big
// endian, modulo N, is K - 1.
bool InShard(const std::string& path, int part, int count);

// The export of options.start_dir (DIR) into options.export_tree (OUTDIR); the exit status:
// 0 when nothing failed (files the viewer refuses are listed and do not count), 2 when a file
// failed or the run could not start, 128 + the signal when one stopped it.
int RunExportTree(const Options& options);

}  // namespace host
