/*
 * Turns the command line into an Options value, and that value into the set-up of the emulated
 * machine. ParseOptions splits the arguments and hands each option's text to ApplyValue, whose
 * small parsers write their result only once the whole text has passed. The Check functions then
 * run in a fixed order, refuse options that do not fit together and settle the headless host for
 * the runs that need it. MakeMachineConfig comes later, when the caller knows the host: it touches
 * the file system, resolves the paths and fills in the defaults that depend on that host. Failures
 * come back as false with a sentence in *error; nothing here prints or exits.
 */
#include "host/cli/options.h"

#include <gif_lib.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/cli/start_file.h"
#include "viewer/viewer.h"

namespace host {

namespace {

namespace fs = std::filesystem;

constexpr int kMaxShards = 1'000'000;

// A DOS machine has at most 640 KiB of conventional memory; the heap cannot be larger.
constexpr uint32_t kMaxHeapKb = 640;

struct HostName {
  HostKind kind;
  std::string_view name;
};

// Auto has no name here, so "--host auto" is refused: Auto stays the mark of a host that was not
// given, which the checks further down rely on.
constexpr HostName kHostNames[] = {
    {HostKind::Window, "window"}, {HostKind::Terminal, "terminal"}, {HostKind::Headless, "headless"}};

// The comparison is exact, so the caller passes the name in lower case. On an unknown name out
// keeps its old value.
bool ParseHost(std::string_view name, HostKind& out) {
  for (const HostName& entry : kHostNames) {
    if (entry.name == name) {
      out = entry.kind;
      return true;
    }
  }
  return false;
}

bool ParseTerminalGraphics(std::string_view name, TerminalGraphics& out) {
  struct Entry {
    TerminalGraphics kind;
    std::string_view name;
  };
  constexpr Entry kNames[] = {{TerminalGraphics::Auto, "auto"},   {TerminalGraphics::Kitty, "kitty"},
                              {TerminalGraphics::Iterm, "iterm"}, {TerminalGraphics::Sixel, "sixel"},
                              {TerminalGraphics::Symbols, "symbols"}};
  for (const Entry& entry : kNames) {
    if (entry.name == name) {
      out = entry.kind;
      return true;
    }
  }
  return false;
}

bool ParseClock(std::string_view name, platform::ClockKind& out) {
  if (name == "real") {
    out = platform::ClockKind::Real;
  } else if (name == "virtual") {
    out = platform::ClockKind::Virtual;
  } else {
    return false;
  }
  return true;
}

bool ParseSwitch(std::string_view name, bool& out) {
  if (name != "on" && name != "off") return false;
  out = name == "on";
  return true;
}

// The end test refuses trailing text: "512k" stops at the k. A minus sign is no part of an
// unsigned number for from_chars, and a number too large for 32 bits comes back as an error, so
// neither can wrap into the range. 0 is accepted.
bool ParseHeapKb(std::string_view text, uint32_t& out) {
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > kMaxHeapKb) return false;
  out = value;
  return true;
}

// --loops and --speed: what the player's 16-bit loop limit and speed take.
constexpr int kMaxAnimationValue = 32767;

// Read as an int and narrowed only after the range test: 40000 is refused here, where a plain cast
// to 16 bits would give -25536. Negative numbers must stay out because -1 in Options means that
// the option was not given.
bool ParseAnimationValue(std::string_view text, int16_t& out) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > kMaxAnimationValue) return false;
  out = static_cast<int16_t>(value);
  return true;
}

// A number of seconds, or of seconds, minutes or hours with s, m or h after it ("90m", "36h").
bool ParseDuration(std::string_view text, int64_t& out_ms) {
  // A bare number counts seconds. "90m" gives the unit 60,000 and leaves "90", so 5,400,000 ms; a
  // lone "m" leaves an empty text, which from_chars refuses. The suffix is matched in lower case
  // only, so the caller passes the lowered text.
  int64_t unit_ms = 1000;
  if (!text.empty() && (text.back() == 's' || text.back() == 'm' || text.back() == 'h')) {
    unit_ms = text.back() == 'h' ? 3'600'000 : text.back() == 'm' ? 60'000 : 1000;
    text.remove_suffix(1);
  }
  int64_t count = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (ec != std::errc() || end != text.data() + text.size() || count <= 0) return false;
  // Dividing the limit instead of multiplying the count keeps the product below from overflowing.
  // For hours the limit is 31,536,000,000 / 3,600,000 = 8760, so "8760h" passes and "8761h" does
  // not.
  if (count > kMaxMaxDurationMs / unit_ms) return false;
  const int64_t ms = count * unit_ms;
  if (ms < kMinMaxDurationMs) return false;
  out_ms = ms;
  return true;
}

// Both limits are repeated in the messages of ApplyValue, which have to change with them.
constexpr int kMaxJobs = 1024;
constexpr int kMaxThumbnailSize = 4096;

// A whole number from 1 to max.
bool ParseCount(std::string_view text, int max, int& out) {
  // Zero is refused, which lets a 0 in jobs, shard and thumbnail_size stand for an option that was
  // not given. Empty text, a leading plus sign or space and trailing characters fail as well.
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > max) return false;
  out = value;
  return true;
}

// K/N with 1 <= K <= N.
bool ParseShard(std::string_view text, int& part, int& count) {
  // Only the first slash splits: "2/8" gives 2 and 8, while "1/2/3" leaves "2/3" for the second
  // number and fails there.
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos) return false;
  int k = 0, n = 0;
  if (!ParseCount(text.substr(0, slash), kMaxShards, k) || !ParseCount(text.substr(slash + 1), kMaxShards, n) ||
      k > n) {
    return false;
  }
  // Written together at the end, so a refused shard never leaves one half of the pair set.
  part = k;
  count = n;
  return true;
}

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  // The cast to unsigned char is needed: tolower is undefined for the negative values a plain char
  // can hold for bytes above 127.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return lower;
}

// Applies one option that takes a value. False with *error set when the value is bad.
bool ApplyValue(std::string_view option, std::string_view value, Options& out, std::string* error) {
  // Sets the message and returns false, so that a branch can refuse its value in one return
  // statement.
  const auto bad = [&](std::string_view expected) {
    *error = std::string(option) + ": '" + std::string(value) + "' is not " + std::string(expected);
    return false;
  };
  // A name is a name in any case: --display VGA is what the adapter is called.
  const std::string name = LowerCase(value);
  if (option == "--host") {
    if (!ParseHost(name, out.host)) return bad("one of window, terminal, headless");
  } else if (option == "--display") {
    if (!platform::ParseDisplayClass(name, out.display)) return bad("one of vga, ega, cga, mcga, pga, mono");
  } else if (option == "--clock") {
    // Read into a local first because the field is an optional: it stays empty unless a valid
    // clock was given, and MakeMachineConfig takes empty to mean the host's default. The sound
    // switch and the longest duration work the same way.
    platform::ClockKind clock;
    if (!ParseClock(name, clock)) return bad("one of real, virtual");
    out.clock = clock;
  } else if (option == "--sound") {
    bool sound = false;
    if (!ParseSwitch(name, sound)) return bad("one of on, off");
    out.sound = sound;
  } else if (option == "--terminal-graphics") {
    if (!ParseTerminalGraphics(name, out.terminal_graphics)) return bad("one of auto, kitty, iterm, sixel, symbols");
  } else if (option == "--heap-kb") {
    if (!ParseHeapKb(value, out.heap_kb)) return bad("a number of KiB from 0 to 640");
  } else if (option == "--loops") {
    if (!ParseAnimationValue(value, out.loops)) return bad("a number of passes from 0 to 32767");
  } else if (option == "--speed") {
    if (!ParseAnimationValue(value, out.speed)) return bad("a number of delay steps from 0 to 32767");
  } else if (option == "--root") {
    // Paths are taken from value, not from the lowered name, since case matters in the host's file
    // names.
    out.root = value;
  } else if (option == "--script") {
    out.script = value;
  } else if (option == "--trace") {
    out.trace = value;
  } else if (option == "--export") {
    out.export_path = value;
  } else if (option == "--export-tree") {
    out.export_tree = value;
  } else if (option == "--jobs") {
    if (!ParseCount(value, kMaxJobs, out.jobs)) return bad("a number of workers from 1 to 1024");
  } else if (option == "--shard") {
    if (!ParseShard(value, out.shard, out.shard_count)) return bad("K/N, part K of N, with 1 <= K <= N");
  } else if (option == "--thumbnail") {
    if (!ParseCount(value, kMaxThumbnailSize, out.thumbnail_size)) return bad("a size in pixels from 1 to 4096");
  } else if (option == "--max-duration") {
    int64_t ms = 0;
    // The lowered text is passed, so "36H" is read like "36h".
    if (!ParseDuration(name, ms)) {
      return bad("a duration from 1s to 8760h (seconds, or a number with s, m or h after it)");
    }
    out.max_duration_ms = ms;
  }
  return true;
}

// Has to list the same options as ApplyValue. One missing here is reported as unknown before
// ApplyValue sees it; one listed here without a branch there would be accepted and do nothing.
bool TakesValue(std::string_view option) {
  for (std::string_view name : {"--host", "--display", "--root", "--clock", "--sound", "--heap-kb", "--loops",
                                "--speed", "--script", "--trace", "--export", "--terminal-graphics",
                                "--max-duration", "--export-tree", "--jobs", "--shard", "--thumbnail"}) {
    if (option == name) return true;
  }
  return false;
}

bool SetStartDir(std::string_view dir, Options& out, std::string* error) {
  // A start_dir that is not empty is the sign that a name was already given. That is also why an
  // empty name is refused below: stored, it would look like no name at all.
  if (!out.start_dir.empty()) {
    *error = "only one directory or file may be given ('" + out.start_dir + "' and '" + std::string(dir) + "')";
    return false;
  }
  if (dir.empty()) {
    *error = "the directory name is empty";
    return false;
  }
  out.start_dir = dir;
  return true;
}

// Why a path cannot be used, in the words of its real cause, so that a link loop or an
// over-long name is not reported as a missing file.
std::string PathProblem(const std::error_code& ec) {
  // The codes are compared with std::errc conditions, which match by meaning, so codes of the
  // system category from std::filesystem and of the generic category from errno both work.
  if (ec == std::errc::too_many_symbolic_link_levels) return "too many levels of symbolic links (a loop of links)";
  if (ec == std::errc::filename_too_long) return "the name is too long";
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) return "permission denied";
  std::string message = ec.message();
  // The system's text follows a colon in the middle of a sentence, so its first letter is lowered:
  // "Input/output error" becomes "input/output error".
  if (!message.empty()) message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
  return message;
}

// An existing directory, made absolute with every link resolved.
bool ResolveDirectory(const std::string& path, const char* what, fs::path& out, std::string* error) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // A missing name may show as an error code or as a status that says not found, and both count.
  // not_a_directory arises when an earlier element of the path is a plain file, as in
  // "notes.txt/pics"; nothing can exist below that either.
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory || (!ec && !fs::exists(status))) {
    *error = std::string(what) + " '" + path + "' does not exist";
    return false;
  }
  if (ec) {
    *error = std::string(what) + " '" + path + "': " + PathProblem(ec);
    return false;
  }
  if (!fs::is_directory(status)) {
    *error = std::string(what) + " '" + path + "' is not a directory";
    return false;
  }
  // Resolving the links matters to IsInside, which compares paths element by element and knows
  // nothing of links or "..".
  out = fs::canonical(path, ec);
  if (ec) {
    *error = std::string(what) + " '" + path + "': " + PathProblem(ec);
    return false;
  }
  return true;
}

// The start directory is listed at once: one that may not be read is told now, in plain words,
// rather than as an empty list.
bool CheckReadable(const fs::path& dir, std::string* error) {
  // Reading a directory's names needs the read permission, and reaching the files in it needs the
  // search permission, so both are asked for.
  if (::access(dir.c_str(), R_OK | X_OK) == 0) return true;
  *error = "directory '" + dir.string() + "': " + PathProblem(std::error_code(errno, std::generic_category()));
  return false;
}

// Whole elements are compared, not characters: /data/games2 is not inside /data/games, though its
// text begins the same. A directory counts as inside itself, which the default root depends on.
// Both paths must already be canonical.
bool IsInside(const fs::path& dir, const fs::path& root) {
  auto d = dir.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++d) {
    if (r->empty()) continue;  // the empty last element of a root written with a trailing slash
    if (d == dir.end() || *d != *r) return false;
  }
  return true;
}

// An export runs on the headless host with a script of its own.
bool CheckExport(Options& out, std::string* error) {
  if (out.export_path.empty()) {
    // With --export-tree the duration and the aspect are let through here, and CheckExportTree
    // does the rest.
    if (!out.export_tree.empty()) return true;
    if (out.max_duration_ms) {
      *error = "--max-duration works only with --export";
      return false;
    }
    if (!out.aspect) return true;
    *error = "--aspect works only with --export";
    return false;
  }
  if (!out.script.empty()) {
    *error = "--export and --script do not go together";
    return false;
  }
  if (out.host != HostKind::Auto && out.host != HostKind::Headless) {
    *error = "--export runs without a window or terminal: it does not go with --host " +
             std::string(out.host == HostKind::Window ? "window" : "terminal");
    return false;
  }
  // Auto becomes Headless here, so the caller has no host left to choose.
  out.host = HostKind::Headless;
  return true;
}

// --export-tree runs on the headless host, a file at a time; its own options go only with it.
bool CheckExportTree(Options& out, std::string* error) {
  if (out.export_tree.empty()) {
    // Each pair holds whether the option was given and its name; the first one given is the one
    // reported. The zero tests work because ParseCount accepts no 0 for --jobs or --shard.
    for (const auto& [given, name] : {std::pair{out.jobs != 0, "--jobs"}, std::pair{out.shard != 0, "--shard"},
                                      std::pair{out.force, "--force"}, std::pair{out.verbose, "--verbose"}}) {
      if (given) {
        *error = std::string(name) + " works only with --export-tree";
        return false;
      }
    }
    return true;
  }
  // At most one of the two can be set at this point, since CheckExport has already refused
  // --export together with --script. The message can therefore tell which it is from the script
  // alone.
  if (!out.export_path.empty() || !out.script.empty()) {
    *error = std::string("--export-tree and ") + (out.script.empty() ? "--export" : "--script") + " do not go together";
    return false;
  }
  if (out.host != HostKind::Auto && out.host != HostKind::Headless) {
    *error = "--export-tree runs without a window or terminal: it does not go with --host " +
             std::string(out.host == HostKind::Window ? "window" : "terminal");
    return false;
  }
  // The name given without an option is the tree to read, and it has no default here: the current
  // directory is not exported unless it is named, as ".".
  if (out.start_dir.empty()) {
    *error = "--export-tree needs the DIR to export";
    return false;
  }
  // One trace file would be written by every file's run at once.
  if (!out.trace.empty()) {
    *error = "--trace is for one run: it does not go with --export-tree";
    return false;
  }
  out.host = HostKind::Headless;
  return true;
}

bool CheckThumbnail(Options& out, std::string* error) {
  // 0 means that --thumbnail was not given, as its smallest size is 1.
  if (out.thumbnail_size == 0) return true;
  if (!out.export_path.empty() || !out.export_tree.empty() || !out.script.empty()) {
    *error = "--thumbnail goes with no --export, --export-tree or --script";
    return false;
  }
  if (out.start_dir.empty() || out.thumbnail_output.empty()) {
    *error = "--thumbnail needs SIZE, the INPUT file and the OUTPUT.png";
    return false;
  }
  out.host = HostKind::Headless;
  return true;
}

}  // namespace

// Starts from fresh defaults, so nothing of an earlier parse remains. After a failure out holds
// whatever was read up to the bad argument and is not to be used. A null error is allowed; the
// message is then dropped.
bool ParseOptions(int argc, char** argv, Options& out, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  out = Options{};
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone "-" and an empty argument count as names, and so does everything after "--", which is
    // how a directory called "-old" can be given. The size test also guards the look at the first
    // character.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      // A thumbnail's second name is where it goes.
      if (out.thumbnail_size > 0 && !out.start_dir.empty() && out.thumbnail_output.empty() && !arg.empty()) {
        // Reached only when --thumbnail and the input came earlier. In "--thumbnail 128 a.pcx
        // a.png" the size is taken as the option's value, a.pcx becomes start_dir and a.png lands
        // here; a third name goes on to SetStartDir and is refused.
        out.thumbnail_output = arg;
        continue;
      }
      if (!SetStartDir(arg, out, error)) return false;
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      // Parsing goes on after --help and --version, so a bad argument later on the line still
      // makes the parse fail.
      out.help = true;
      continue;
    }
    if (arg == "--version" || arg == "-V") {
      out.version = true;
      continue;
    }
    if (arg == "--aspect") {
      out.aspect = true;
      continue;
    }
    if (arg == "--force" || arg == "--verbose") {
      (arg == "--force" ? out.force : out.verbose) = true;
      continue;
    }
    const size_t equals = arg.find('=');
    // Without "=" the position is npos and substr returns the whole argument. The flags above are
    // compared whole, so "--force=1" gets this far and is refused as unknown.
    const std::string_view option = arg.substr(0, equals);
    if (!TakesValue(option)) {
      *error = "unknown option '" + std::string(arg) + "'";
      return false;
    }
    std::string_view value;
    if (equals != std::string_view::npos) {
      // Only the first "=" splits: "--root=/a=b" gives the value "/a=b".
      value = arg.substr(equals + 1);
    } else if (i + 1 < argc) {
      // Advancing i keeps the value from being read again as a name. It is taken as it stands,
      // even when it begins with a dash.
      value = argv[++i];
    } else {
      *error = std::string(option) + " needs a value";
      return false;
    }
    // Catches "--root=" as well as an empty next argument. Later code can thus take an empty
    // string in Options to mean that the option was not given.
    if (value.empty()) {
      *error = std::string(option) + " needs a value";
      return false;
    }
    // An option given twice overwrites its field, so the last value counts.
    if (!ApplyValue(option, value, out, error)) return false;
  }
  // A script is what the headless host runs, so asking for one asks for that host; with another
  // host named it is a mistake worth saying.
  if (!out.script.empty()) {
    if (out.host == HostKind::Auto) out.host = HostKind::Headless;
    if (out.host != HostKind::Headless) {
      *error = "--script works only with --host headless";
      return false;
    }
  }
  // The order matters: CheckExport must come first, because the message in CheckExportTree builds
  // on what it has refused. The first failure ends the chain and its message is the one returned.
  return CheckExport(out, error) && CheckExportTree(out, error) && CheckThumbnail(out, error);
}

// The names, ranges and defaults in this text are written by hand. A change to the tables and
// limits above or to the defaults in Options has to be repeated here.
std::string HelpText() {
  return "Usage: retroview [options] [DIR | FILE]\n"
         "Browse DIR (default: the current directory) on an emulated DOS PC: FLI\n"
         "animations play, PCX pictures show, and no file of it is ever changed.\n"
         "With FILE, start in its directory and play or show it at once.\n"
         "\n"
         "  --host window|terminal|headless\n"
         "                      where the PC is shown (default: window when a display is\n"
         "                      available, else terminal)\n"
         "  --display vga|ega|cga|mcga|pga|mono\n"
         "                      the display adapter (default: vga)\n"
         "  --terminal-graphics auto|kitty|iterm|sixel|symbols\n"
         "                      how the terminal draws pictures: real pixels by the\n"
         "                      kitty, iTerm2 or sixel protocol, or block symbols\n"
         "                      (default: auto, what the terminal is found to take)\n"
         "  --root DIR          the host directory that is drive C: (default: DIR)\n"
         "  --clock real|virtual\n"
         "                      the machine's clock (default: virtual with headless,\n"
         "                      real otherwise)\n"
         "  --sound on|off      the machine's sound card and resident voice driver\n"
         "                      (default: on, but off in the terminal, which plays none)\n"
         "  --heap-kb N         size of the DOS heap in KiB, 0 to 640 (default: 512)\n"
         "  --loops N           play every animation N times, then back to the list\n"
         "                      (0 to 32767; default and 0: until a key)\n"
         "  --speed N           N steps of about 14 ms between frames in place of the\n"
         "                      file's speed (0 to 32767; 0: every retrace)\n"
         "  --script FILE       headless: the keys, waits and pictures to run\n"
         "  --trace FILE        write the machine's events to FILE as JSON lines\n"
         "  --export OUT        no window: show or play FILE once and write it to OUT:\n"
         "                      an animation to OUT.gif, a picture to OUT.png or OUT.gif\n"
         "  --aspect            --export: the picture at 4:3 as a PC monitor showed it\n"
         "  --max-duration T    --export: the longest machine time the export may run,\n"
         "                      in seconds or with s, m or h (default: 24h); a longer\n"
         "                      pass stops with a message and writes nothing\n"
         "  --export-tree OUTDIR DIR\n"
         "                      export every file under DIR the viewer plays or shows\n"
         "                      to the same path under OUTDIR (.gif, .wav, .png), with\n"
         "                      OUTDIR/manifest.jsonl; a run again skips what is done\n"
         "  --jobs N            --export-tree: files at once (default: the processors)\n"
         "  --shard K/N         --export-tree: only part K of N of the files\n"
         "  --force             --export-tree: redo files an earlier run exported\n"
         "  --verbose           --export-tree: a line for every file\n"
         "  --thumbnail SIZE INPUT OUTPUT.png\n"
         "                      write a picture of INPUT at most SIZE pixels each way\n"
         "  -h, --help          show this help\n"
         "  -V, --version       show the version and the libraries it was built with\n"
         "\n"
         "Options take their value as the next argument or after '=' (--host=headless);\n"
         "the names of hosts, displays and clocks in any case (--display VGA).\n"
         "Keys, picture names, script commands and exit statuses: man retroview\n";
}

// The versions come from macros, so they tell what the program was compiled against, not which
// shared library is loaded at run time.
std::string VersionText() {
  std::string text = "retroview " RETROVIEW_VERSION "\n";
  std::vector<std::string> libraries;
#ifdef RETROVIEW_SDL2_VERSION
  // The window host's SDL2, which the program loads only to show a window.
  libraries.push_back("SDL2 " RETROVIEW_SDL2_VERSION " (for the window)");
#endif
#ifdef RETROVIEW_CHAFA_VERSION
  // The terminal host's chafa, loaded only to draw pictures in a terminal.
  libraries.push_back("chafa " RETROVIEW_CHAFA_VERSION " (for the terminal)");
#endif
  libraries.push_back("giflib " + std::to_string(GIFLIB_MAJOR) + "." + std::to_string(GIFLIB_MINOR) + "." +
                      std::to_string(GIFLIB_RELEASE));
  libraries.push_back("libdeflate " LIBDEFLATE_VERSION_STRING);
  libraries.push_back("zlib " ZLIB_VERSION);
  text += "built with";
  for (size_t i = 0; i < libraries.size(); ++i) text += (i == 0 ? " " : ", ") + libraries[i];
  text += "\n";
  return text;
}

// Picks the largest unit that divides the span evenly, so nothing is rounded: 5,400,000 ms is no
// whole number of hours and reads "90 minutes", and 1,500 ms reads "1500 milliseconds". There is
// no unit above the hour, so a day is "24 hours".
std::string DurationText(int64_t ms) {
  const auto count = [](int64_t n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
  };
  if (ms % 3'600'000 == 0) return count(ms / 3'600'000, "hour");
  if (ms % 60'000 == 0) return count(ms / 60'000, "minute");
  if (ms % 1000 == 0) return count(ms / 1000, "second");
  return count(ms, "millisecond");
}

// resolved_host must be the host that will really run, not Auto: the defaults for clock and sound
// are chosen by it. Until the paths have passed their checks out is left alone.
bool MakeMachineConfig(const Options& options, HostKind resolved_host, platform::MachineConfig& out,
                       std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  std::error_code ec;
  fs::path start;
  std::string start_file;
  if (!options.start_dir.empty() && NamesAFile(options.start_dir)) {
    const fs::path given(options.start_dir);
    start_file = given.filename().string();
    // A bare file name has no parent path, and an empty one could not be resolved, so "." stands
    // in. "pics/a.pcx" gives the directory "pics" and the file "a.pcx".
    const std::string holder = given.has_parent_path() ? given.parent_path().string() : std::string(".");
    if (!ResolveDirectory(holder, "directory", start, error)) return false;
  } else if (options.start_dir.empty()) {
    start = fs::canonical(fs::current_path(ec), ec);
    if (ec) {
      *error = "the current directory cannot be read: " + ec.message();
      return false;
    }
  } else if (!ResolveDirectory(options.start_dir, "directory", start, error)) {
    // A name that is nowhere may have meant a file as well as a directory.
    struct stat st {};
    // lstat does not follow a final link, so a link whose target is gone still counts as a name
    // that is there and keeps the message of ResolveDirectory. Only a name that is truly absent
    // gets the wider wording.
    if (::lstat(options.start_dir.c_str(), &st) != 0 && errno == ENOENT) {
      *error = "'" + options.start_dir + "' does not exist: there is no file or directory of that name";
    }
    return false;
  }
  if (!CheckReadable(start, error)) return false;
  // Without --root the start directory itself is drive C:, and it needs no test for being inside.
  fs::path root = start;
  if (!options.root.empty()) {
    if (!ResolveDirectory(options.root, "root directory", root, error)) return false;
    // Both sides have had their links resolved, so a start directory reached through a link is
    // judged by where it really lies.
    if (!IsInside(start, root)) {
      *error = "the directory '" + start.string() + "' is not inside the root '" + root.string() + "'";
      return false;
    }
  }
  out = platform::MachineConfig{};
  // A clock given on the command line wins over the host's default, even with the headless host.
  out.clock = options.clock.value_or(resolved_host == HostKind::Headless ? platform::ClockKind::Virtual
                                                                         : platform::ClockKind::Real);
  // The terminal has no audio: a card there would play to nobody unless asked for.
  out.sound = options.sound.value_or(resolved_host != HostKind::Terminal);
  out.sound_plays_to_its_end = !options.export_path.empty();
  out.display = options.display;
  out.heap_kb = options.heap_kb;
  out.root = root.string();
  out.start_dir = start.string();
  out.start_file = start_file;
  std::string dos_path;
  // Has to come after root, start_dir and start_file are filled in, as it is given the
  // configuration itself. The DOS path it yields is not used here; the call is made so that a
  // failure ends the set-up with a message.
  if (!start_file.empty() && !FindDriveEntry(out, dos_path, error)) return false;
  out.trace_path = options.trace;
  // The program is started with them as DOS starts a program, in its environment (viewer.h).
  const auto set = [&out](const char* name, int16_t value) {
    // The default of -1 leaves the variable out altogether, while an explicit 0 is passed on as
    // "=0", so the two remain distinct.
    if (value >= 0) out.environment.push_back(std::string(name) + "=" + std::to_string(value));
  };
  set(viewer::kLoopsVariable, options.loops);
  set(viewer::kSpeedVariable, options.speed);
  return true;
}

}  // namespace host
