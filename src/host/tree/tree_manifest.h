#pragma once
// OUTDIR/manifest.jsonl of --export-tree: one JSON object a line, one line an input, e.g.
//   {"path":"GAMES/INTRO.FLI","status":"exported","size":52311,"sha256":"…","kind":"FLI",
//    "width":320,"height":200,"frames":40,"duration_ms":2860,
//    "outputs":[{"path":"GAMES/INTRO.gif","size":81234,"sha256":"…"},
//               {"path":"GAMES/INTRO.wav","size":40044,"sha256":"…"}]}
//   {"path":"PICS/ROSE.PCX","status":"exported",…,"kind":"PCX","version":5,"bits":8,"planes":1,
//    "width":320,"height":200,"mode":"13h","outputs":[…]}
//   {"path":"PICS/BAD.PCX","status":"refused","reason":"…",…,"outputs":[]}
// status is exported, refused (the viewer shows nothing of the file, reason says why) or failed
// (the output could not be made). Every line is written whole with one write, to the end of
// the file, with the folder locked, so that a run stopped at any moment leaves whole lines,
// and runs of several shards into one OUTDIR add theirs beside each other. A later run's line
// for a path stands for the earlier ones; a run that ends in order leaves one line per path.
//
// Paths are the bytes of the names; bytes that are not UTF-8 are written as \u00XX, which the
// reader here takes back to the byte (a character of U+0080 to U+00FF is written as itself).
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct ManifestOutput {
  std::string path;
  uint64_t size = 0;
  std::string sha256;
};

// What a line says of the fields a later run looks at; the rest of it is kept as it is.
struct ManifestEntry {
  std::string path;
  std::string status;
  uint64_t size = 0;
  std::vector<ManifestOutput> outputs;
  std::string line;  // the whole line, without its newline
};

// text as a JSON string, quotes included.
std::string JsonString(std::string_view text);

// One line of the manifest read back; false for one that is not a whole object with a path.
bool ParseManifestLine(std::string_view line, ManifestEntry& out);

// The last line of every path in the manifest of the folder open as dir_fd (none when there
// is no manifest); lines that are not whole are passed over.
std::map<std::string, ManifestEntry> ReadManifest(int dir_fd);

// Adds one line (without its newline) to the manifest of dir_fd; false with a reason.
bool AppendManifestLine(int dir_fd, const std::string& line, std::string* error);

// Rewrites the manifest with the last line of each path that keep takes, in byte order of the
// paths, and puts it in place of the old one at once.
bool CompactManifest(int dir_fd, const std::function<bool(const std::string&)>& keep, std::string* error);

inline constexpr const char* kManifestName = "manifest.jsonl";

}  // namespace host
