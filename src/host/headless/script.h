#pragma once
// Headless scripts: what the person does, one command a line, read and checked in full before
// the program starts.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class ScriptOp {
  Key, Wait, UntilMode, UntilIdle, Shot, Text, State, Record, RecordOff,
  // Made by --export, never read from a script file: until the file chosen at the start is
  // shown in a graphics mode (else the run ends with the reason), until a GIF recording's mode
  // has ended, and the picture written as the export asks.
  UntilView, UntilRecordingEnds, ExportPicture
};

struct ScriptCommand {
  ScriptOp op = ScriptOp::Wait;
  int line = 0;          // from 1, for messages
  uint16_t key = 0;      // Key: scan code and ASCII code
  uint32_t repeat = 1;   // Key: how many presses
  int64_t ms = 0;        // Wait: how long; UntilMode, UntilIdle: the time allowed
  uint16_t mode = 0;     // UntilMode: a BIOS mode, or a VESA mode from 100h
  std::string path;      // Shot, Text, State, Record: a host path, relative to the working directory
  bool aspect = false;   // ExportPicture: as a PC monitor showed it, 4:3
  bool export_pass = false;  // Record (made by --export): one pass of an animation (GifRecording::Start)
  int area_width = 0;    // Record into a GIF: only the middle of each picture (0: all of it)
  int area_height = 0;
};

struct Script {
  std::string name = "script";  // the file as the user named it, for messages
  std::vector<ScriptCommand> commands;
  // A recording still running when the program ends is written, with its last picture; an
  // export writes only one that its commands finished.
  bool keep_unfinished_recording = true;
  // An export's: the file it shows or plays, which its messages name. "" for a script file.
  std::string exported_file;
  // An export's limit on machine time, counted from the machine's start (0: none). A run that
  // reaches it says over_time_message on standard error and ends with status 2, writing
  // nothing.
  int64_t max_ms = 0;
  std::string over_time_message;
};

inline constexpr int64_t kDefaultUntilMs = 10'000;
inline constexpr int64_t kMaxScriptMs = 86'400'000;  // a day of machine time
inline constexpr uint32_t kMaxKeyRepeat = 10'000;
// until-idle: nothing visible changed, no key waiting and the speaker silent for this long. A
// shorter time allowed could never be met.
inline constexpr int64_t kIdleWindowMs = 200;
// A script is a person's keys and waits: far below these. They keep a wrong file (a device, a
// picture given by mistake) from being read without end.
inline constexpr size_t kMaxScriptBytes = size_t{16} << 20;
inline constexpr size_t kMaxScriptLineBytes = 8192;  // a path of PATH_MAX bytes and its command

// Parses script text. On the first bad line returns false with "NAME:LINE: reason" in *error,
// as compilers name a place in a file. A UTF-8 byte-order mark at the start is skipped; a NUL
// byte and a line longer than kMaxScriptLineBytes are errors.
bool ParseScript(std::string_view text, Script& out, std::string* error, const std::string& name = "script");
// Reads and parses a script file: only a regular file of at most kMaxScriptBytes (a device or
// a FIFO is refused at once, without waiting for a writer). One that cannot be read is reported
// as "cannot read the script 'PATH': reason".
bool LoadScript(const std::string& path, Script& out, std::string* error);

// A key of the script: a name (Up, Enter, F1, ...), one printable character typed on a US
// keyboard, or 0xSSAA. False for anything else.
bool KeyFromName(std::string_view name, uint16_t& key);
// The BIOS key word for a printable ASCII character on a US keyboard (scan code and ASCII).
bool KeyForCharacter(char c, uint16_t& key);

}  // namespace host
