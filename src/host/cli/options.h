#pragma once
// The command line of retroview.
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/machine.h"

namespace host {

enum class HostKind { Auto, Window, Terminal, Headless };

// --terminal-graphics: how the terminal host draws graphics modes; Auto asks the terminal.
enum class TerminalGraphics { Auto, Kitty, Iterm, Sixel, Symbols };

// --max-duration: by default a day, at least a second, at most a year of machine time.
inline constexpr int64_t kDefaultMaxDurationMs = int64_t{24} * 3'600'000;
inline constexpr int64_t kMinMaxDurationMs = 1'000;
inline constexpr int64_t kMaxMaxDurationMs = int64_t{8760} * 3'600'000;

// A span of machine time as a person says it: "24 hours", "90 minutes", "1 second".
std::string DurationText(int64_t ms);

struct Options {
  HostKind host = HostKind::Auto;
  platform::DisplayClass display = platform::DisplayClass::Vga;
  std::string root;                         // --root: the host directory that is drive C:
  // DIR or FILE: the start directory (default: the current one), or a file in it to choose at
  // once (see start_file.h)
  std::string start_dir;
  std::optional<platform::ClockKind> clock; // --clock; default virtual headless, real otherwise
  uint32_t heap_kb = 512;
  int16_t loops = -1;                       // --loops: passes of every animation; -1 without end
  int16_t speed = -1;                       // --speed: delay in place of the file's; -1 the file's
  std::optional<bool> sound;                // --sound; default on, but off in the terminal
  TerminalGraphics terminal_graphics = TerminalGraphics::Auto;
  std::string script;                       // --script (headless)
  std::string trace;                        // --trace
  std::string export_path;                  // --export OUT: write what FILE shows, then end
  bool aspect = false;                      // --aspect: an exported picture at 4:3
  // --max-duration: the machine time an export may run, its pass and the sounds it started
  std::optional<int64_t> max_duration_ms;
  // --export-tree OUTDIR DIR: every file under DIR the viewer plays or shows, exported into
  // OUTDIR (see export_tree.h)
  std::string export_tree;
  int jobs = 0;                             // --jobs: workers at once; 0 the processors there are
  int shard = 0;                            // --shard K/N: this run's part K (from 1) of N; 0 all
  int shard_count = 0;
  bool force = false;                       // --force: redo what an earlier run finished
  bool verbose = false;                     // --verbose: a line for every file
  // --thumbnail SIZE INPUT OUTPUT.png (see thumbnail.h)
  int thumbnail_size = 0;
  std::string thumbnail_output;
  bool help = false;
  bool version = false;
};

// Parses argv. On a bad option returns false with a message in *error (exit status 2).
bool ParseOptions(int argc, char** argv, Options& out, std::string* error);
std::string HelpText();
std::string VersionText();

// The machine set-up the options ask for: root and start directory resolved to absolute host
// paths (root defaults to the start directory), clock and sound by host kind.
bool MakeMachineConfig(const Options& options, HostKind resolved_host, platform::MachineConfig& out,
                       std::string* error);

}  // namespace host
