#include "host/outputs/export.h"

#include <sys/stat.h>

#include "host/common/file_suffix.h"
#include "host/outputs/flc_size.h"

namespace host {

namespace {

ScriptCommand Command(ScriptOp op, const std::string& path = {}) {
  ScriptCommand command;
  command.op = op;
  command.path = path;
  return command;
}

ScriptCommand Key(uint16_t key, uint32_t times = 1) {
  ScriptCommand command = Command(ScriptOp::Key);
  command.key = key;
  command.repeat = times;
  return command;
}

ScriptCommand UntilIdle(int64_t ms) {
  ScriptCommand command = Command(ScriptOp::UntilIdle);
  command.ms = ms;
  return command;
}

constexpr uint16_t kEsc = 0x011B;

// An FLC plays under an .FLC or .CEL name, and an FLI there too; an .FLI name is always an
// animation.
bool IsAnimation(const std::string& path) {
  if (EndsWithIgnoringCase(path, ".fli")) return true;
  if (!EndsWithIgnoringCase(path, ".flc") && !EndsWithIgnoringCase(path, ".cel")) return false;
  const unsigned magic = ReadAnimationMagic(path);
  return magic == kFliMagic || magic == kFlcMagic;
}

// The output may not be the file it is made from: it is replaced before that is read to its end.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace

bool MakeExportScript(const Options& options, Script& script, std::string* error) {
  const std::string& out = options.export_path;
  const bool gif = EndsWithIgnoringCase(out, ".gif");
  if (!gif && !EndsWithIgnoringCase(out, ".png")) {
    *error = "--export: '" + out + "' does not end in .gif or .png";
    return false;
  }
  const bool animation = IsAnimation(options.start_dir);
  int flc_width = 0, flc_height = 0;
  const bool flc = animation && ReadFlcSize(options.start_dir, flc_width, flc_height);
  // Asked first: either name would otherwise be sent back for the other.
  if (options.aspect && animation) {
    const std::string dots = flc ? std::to_string(flc_width) + " x " + std::to_string(flc_height) : "320 x 200";
    *error = "--aspect is for pictures: an animation is written as a GIF of its own " + dots +
             " dots; leave --aspect out and name it OUT.gif";
    return false;
  }
  if (animation && !gif) {
    *error = "--export: an animation is written as a GIF: name it OUT.gif";
    return false;
  }
  if (options.aspect && gif) {
    *error = "--aspect: a 4:3 picture is smoothed into more than 256 colours: write it as OUT.png";
    return false;
  }
  if (SameFile(out, options.start_dir)) {
    *error = "--export: '" + out + "' is the file it would be made from";
    return false;
  }
  script = Script{};
  script.name = "export";
  script.keep_unfinished_recording = false;
  script.exported_file = options.start_dir;
  // An animation's pass may take a long while (a Speed of 65535 is a quarter of an hour a
  // frame), and the sounds it started may play on after it: past the limit the export stops
  // rather than write on, and the waits below never end it before then.
  const int64_t max_ms = options.max_duration_ms.value_or(kDefaultMaxDurationMs);
  script.max_ms = max_ms;
  script.over_time_message = "retroview: cannot export '" + options.start_dir + "': it would run for more than " +
                             DurationText(max_ms) + " of machine time (--max-duration sets how long it may)";
  std::vector<ScriptCommand>& commands = script.commands;
  commands.push_back(Command(ScriptOp::UntilView, options.start_dir));
  if (animation) {
    ScriptCommand record = Command(ScriptOp::Record, out);
    record.export_pass = true;
    // An FLC is written at its own size: the middle of the screen it is centred on, or the
    // part the screen holds of a larger one.
    if (flc) {
      record.area_width = flc_width;
      record.area_height = flc_height;
    }
    commands.push_back(record);
    commands.push_back(Command(ScriptOp::UntilRecordingEnds));
    // Back at the list: a run-time error of a broken file has ended the program before this.
    commands.push_back(UntilIdle(max_ms));
    commands.push_back(Command(ScriptOp::RecordOff));
    commands.push_back(Key(kEsc));
  } else {
    commands.push_back(UntilIdle(max_ms));
    ScriptCommand picture = Command(ScriptOp::ExportPicture, out);
    picture.aspect = options.aspect;
    commands.push_back(picture);
    // One key ends the view, the next leaves the list.
    commands.push_back(Key(kEsc, 2));
  }
  return true;
}

bool MakeExport(const Options& options, ExportRun& run, std::string* error) {
  if (options.start_dir.empty()) {
    *error = "--export needs the FILE to export";
    return false;
  }
  if (!MakeExportScript(options, run.script, error)) return false;
  run.options = options;
  // One pass: frame 1 through the ring frame, which the GIF's own loop stands for.
  run.options.loops = 1;
  run.options.host = HostKind::Headless;
  return true;
}

}  // namespace host
