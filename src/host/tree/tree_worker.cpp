#include "host/tree/tree_worker.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "host/outputs/export.h"
#include "host/outputs/flc_size.h"
#include "host/cli/run.h"
#include "host/outputs/gif_recording.h"
#include "host/tree/tree_manifest.h"
#include "platform/display.h"
#include "platform/output_file.h"
#include "platform/sha256.h"

namespace host {

namespace {

constexpr size_t kHeaderBytes = 128;
constexpr size_t kMessageLimit = 16 * 1024;

uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }

struct FileFacts {
  bool read = false;
  std::string error;
  uint64_t size = 0;
  std::string sha256;
  std::vector<uint8_t> header;  // the first kHeaderBytes, or fewer in a shorter file
};

// Size, digest and header of a regular file read through fd.
FileFacts ReadFacts(int fd) {
  FileFacts facts;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    facts.error = "not a regular file";
    return facts;
  }
  platform::Sha256 digest;
  std::vector<uint8_t> buffer(64 * 1024);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      facts.error = std::strerror(errno);
      return facts;
    }
    if (n == 0) break;
    const size_t got = static_cast<size_t>(n);
    if (facts.header.size() < kHeaderBytes) {
      const size_t take = std::min(got, kHeaderBytes - facts.header.size());
      facts.header.insert(facts.header.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(take));
    }
    digest.Update({buffer.data(), got});
    facts.size += got;
  }
  const std::array<uint8_t, 32> sum = digest.Finish();
  facts.sha256 = platform::DigestHex(sum);
  facts.read = true;
  return facts;
}

FileFacts ReadFactsAt(int dir_fd, const std::string& name, bool follow) {
  const int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    FileFacts facts;
    facts.error = std::strerror(errno);
    return facts;
  }
  FileFacts facts = ReadFacts(fd);
  ::close(fd);
  return facts;
}

std::string Field(const char* name, uint64_t value) {
  return ",\"" + std::string(name) + "\":" + std::to_string(value);
}
std::string Field(const char* name, const std::string& value) {
  return ",\"" + std::string(name) + "\":" + JsonString(value);
}

// What the header says the file is: an FLI or FLC animation, a PCX picture of some layout.
std::string KindFields(const std::vector<uint8_t>& h) {
  if (h.size() >= 16 && (Le16(h.data() + 4) == kFliMagic || Le16(h.data() + 4) == kFlcMagic)) {
    return Field("kind", std::string(Le16(h.data() + 4) == kFliMagic ? "FLI" : "FLC")) + Field("width", Le16(&h[8])) +
           Field("height", Le16(&h[10])) + Field("frames", Le16(&h[6]));
  }
  if (h.size() >= 68 && h[0] == 0x0A) {
    const int width = static_cast<int>(Le16(&h[8])) - static_cast<int>(Le16(&h[4])) + 1;
    const int height = static_cast<int>(Le16(&h[10])) - static_cast<int>(Le16(&h[6])) + 1;
    return Field("kind", std::string("PCX")) + Field("version", h[1]) + Field("bits", h[3]) + Field("planes", h[65]) +
           Field("width", static_cast<uint64_t>(std::max(width, 0))) +
           Field("height", static_cast<uint64_t>(std::max(height, 0)));
  }
  return Field("kind", std::string("unknown"));
}

// Frames and their delays in a GIF this program wrote, read within its bytes a window at a
// time, so that a long animation's GIF is not held whole a second time.
struct GifTiming {
  uint64_t frames = 0;
  uint64_t duration_ms = 0;
};

class FileWindow {
 public:
  FileWindow(int fd, uint64_t size) : fd_(fd), size_(size) {}
  uint64_t Size() const { return size_; }
  // The byte at a position below Size(); 0 where the file could not be read.
  uint8_t At(uint64_t at) {
    if (at < start_ || at >= start_ + window_.size()) {
      start_ = at;
      window_.resize(static_cast<size_t>(std::min<uint64_t>(kWindow, size_ - at)));
      const ssize_t n = ::pread(fd_, window_.data(), window_.size(), static_cast<off_t>(at));
      if (n != static_cast<ssize_t>(window_.size())) std::fill(window_.begin(), window_.end(), 0);
    }
    return window_[static_cast<size_t>(at - start_)];
  }

 private:
  static constexpr uint64_t kWindow = 64 * 1024;
  int fd_;
  uint64_t size_;
  uint64_t start_ = 0;
  std::vector<uint8_t> window_;
};

std::optional<GifTiming> ReadGifTiming(FileWindow& gif) {
  GifTiming timing;
  uint64_t at = 13;
  if (gif.Size() < at || gif.At(0) != 'G' || gif.At(1) != 'I' || gif.At(2) != 'F') return std::nullopt;
  const auto table_bytes = [](uint8_t packed) { return (packed & 0x80) ? uint64_t{3} << ((packed & 7) + 1) : 0; };
  at += table_bytes(gif.At(10));
  const auto skip_blocks = [&]() {
    while (at < gif.Size() && gif.At(at) != 0) at += uint64_t{gif.At(at)} + 1;
    ++at;
    return at <= gif.Size();
  };
  while (at < gif.Size()) {
    const uint8_t kind = gif.At(at++);
    if (kind == 0x3B) return timing;
    if (kind == 0x21) {
      if (at + 6 <= gif.Size() && gif.At(at) == 0xF9 && gif.At(at + 1) == 4) {
        timing.duration_ms += (uint64_t{gif.At(at + 3)} | uint64_t{gif.At(at + 4)} << 8) * 10;
      }
      ++at;
      if (!skip_blocks()) return std::nullopt;
    } else if (kind == 0x2C) {
      if (at + 10 > gif.Size()) return std::nullopt;
      at += 9 + table_bytes(gif.At(at + 8)) + 1;
      ++timing.frames;
      if (!skip_blocks()) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (ssize_t n; text.size() < kMessageLimit && (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

// The folder of a relative output path, made where it is missing, never through a link: each
// name is made and opened in the one before it.
int OpenOutputFolder(int out_fd, const std::string& output, std::string* error) {
  int fd = ::dup(out_fd);
  size_t start = 0;
  for (size_t slash; fd >= 0 && (slash = output.find('/', start)) != std::string::npos; start = slash + 1) {
    const std::string name = output.substr(start, slash - start);
    if (::mkdirat(fd, name.c_str(), 0777) != 0 && errno != EEXIST) {
      *error = "cannot make the folder '" + output.substr(0, slash) + "': " + std::strerror(errno);
      ::close(fd);
      return -1;
    }
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      *error =
          "cannot open the folder '" + output.substr(0, slash) + "': " +
          (errno == ELOOP || errno == ENOTDIR ? std::string("it is not a folder (a link?)") : std::strerror(errno));
    }
    ::close(fd);
    fd = next;
  }
  return fd;
}

// The mode the picture was shown in: the graphics mode set last before the program ended.
std::string LastGraphicsMode(const platform::Machine& machine) {
  const platform::Display display = machine.display();
  int best = -1;
  uint64_t best_set = 0;
  for (int mode = 4; mode < 0x80; ++mode) {
    if (mode == 7) continue;
    const uint64_t set = display.LastModeSet(static_cast<uint8_t>(mode));
    if (set > best_set) {
      best_set = set;
      best = mode;
    }
  }
  if (best < 0) return {};
  char text[16];
  std::snprintf(text, sizeof text, "%02Xh", static_cast<unsigned>(best));
  return text;
}

// The reason of a refusal or failure from what the export said on its standard error: its
// "cannot export" line for the file, else every line it wrote.
std::string ReasonOf(const std::string& messages, const std::string& file) {
  const std::string prefix = "retroview: ";
  const std::string export_line = "cannot export '" + file + "': ";
  std::string all;
  size_t start = 0;
  while (start < messages.size()) {
    size_t end = messages.find('\n', start);
    if (end == std::string::npos) end = messages.size();
    std::string line = messages.substr(start, end - start);
    start = end + 1;
    if (line.rfind(prefix, 0) == 0) line.erase(0, prefix.size());
    if (line.empty()) continue;
    if (line.rfind(export_line, 0) == 0) return line.substr(export_line.size());
    // The drive's own answer for a name it does not list: "'FILE' is a link that leads ...".
    if (line.rfind("'" + file + "' ", 0) == 0) return line.substr(file.size() + 3);
    all += (all.empty() ? "" : "; ") + line;
  }
  return all;
}

TreeStatus Classify(int status, const std::string& messages, bool main_output) {
  if (status == 0 && main_output) return TreeStatus::Exported;
  if (status > 128 && (status - 128 == SIGINT || status - 128 == SIGTERM || status - 128 == SIGHUP)) {
    return TreeStatus::Stopped;
  }
  // The viewer showed nothing of the file, or stopped in it with a run-time error.
  if (messages.find("cannot export '") != std::string::npos || messages.find("run-time error") != std::string::npos ||
      messages.find(", so it cannot be shown\n") != std::string::npos) {
    return TreeStatus::Refused;
  }
  return TreeStatus::Failed;
}

std::string OutputName(const std::string& output) { return output.substr(output.rfind('/') + 1); }
std::string OutputFolder(const std::string& output) {
  const size_t slash = output.rfind('/');
  return slash == std::string::npos ? std::string() : output.substr(0, slash + 1);
}

std::string LineHead(const TreeInput& input, TreeStatus status, const std::string& reason) {
  std::string line = "{\"path\":" + JsonString(input.path) + ",\"status\":" + JsonString(TreeStatusName(status));
  if (status != TreeStatus::Exported) line += Field("reason", reason);
  return line;
}

}  // namespace

const char* TreeStatusName(TreeStatus status) {
  switch (status) {
    case TreeStatus::Exported:
      return "exported";
    case TreeStatus::Refused:
      return "refused";
    case TreeStatus::Stopped:
      return "stopped";
    default:
      return "failed";
  }
}

std::string PlainManifestLine(const TreeInput& input, const std::string& dir, TreeStatus status,
                              const std::string& reason) {
  std::string line = LineHead(input, status, reason);
  const FileFacts facts = input.regular ? ReadFactsAt(AT_FDCWD, dir + "/" + input.path, true) : FileFacts{};
  line += Field("size", facts.read ? facts.size : input.size);
  if (facts.read) line += Field("sha256", facts.sha256) + KindFields(facts.header);
  return line + ",\"outputs\":[]}";
}

TreeResult ExportTreeFile(const TreeInput& input, const std::string& dir, int out_fd, const Options& options) {
  TreeResult result;
  // What the export says goes to a file in memory, read back for the reason.
  const int messages_fd = ::memfd_create("messages", MFD_CLOEXEC);
  if (messages_fd >= 0) ::dup2(messages_fd, STDERR_FILENO);
  const std::string file = dir + "/" + input.path;
  const FileFacts facts = ReadFactsAt(AT_FDCWD, file, true);
  std::string error;
  const int folder = OpenOutputFolder(out_fd, input.output, &error);
  if (folder < 0 || ::fchdir(folder) != 0) {
    result.status = TreeStatus::Failed;
    result.reason = error.empty() ? std::string("cannot enter the output folder: ") + std::strerror(errno) : error;
    result.manifest_line = PlainManifestLine(input, dir, result.status, result.reason);
    return result;
  }
  const std::string name = OutputName(input.output);
  const std::string sound = GifSoundPath(name);
  // A WAV of an earlier export is not this export's: it goes once this export has ended well
  // without putting one of its own in its place (a new file renamed over it), and stays as it
  // was when this export fails, as every output does.
  struct stat earlier {};
  const bool earlier_sound = input.animation && ::fstatat(folder, sound.c_str(), &earlier, AT_SYMLINK_NOFOLLOW) == 0 &&
                             S_ISREG(earlier.st_mode);
  Options one = options;
  one.export_tree.clear();
  one.start_dir = file;
  one.export_path = name;
  // --aspect is for the pictures: an animation is a GIF of its own grid.
  one.aspect = options.aspect && !input.animation;
  std::string mode;
  const int status = RunExport(one, [&mode](platform::Machine& machine) { mode = LastGraphicsMode(machine); });
  const std::string messages = messages_fd >= 0 ? ReadAll(messages_fd) : std::string();
  struct stat now {};
  if (status == 0 && earlier_sound && ::fstatat(folder, sound.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      now.st_dev == earlier.st_dev && now.st_ino == earlier.st_ino) {
    ::unlinkat(folder, sound.c_str(), 0);
  }

  std::vector<std::string> names = {name};
  if (input.animation) names.push_back(sound);
  std::string outputs;
  std::string timing;
  bool main_output = false;
  for (const std::string& output : names) {
    if (status != 0) break;
    const FileFacts made = ReadFactsAt(folder, output, false);
    if (!made.read) continue;
    main_output = main_output || output == name;
    const std::string path = OutputFolder(input.output) + output;
    outputs += std::string(outputs.empty() ? "" : ",") + "{\"path\":" + JsonString(path) + Field("size", made.size) +
               Field("sha256", made.sha256) + "}";
    result.outputs_text += (result.outputs_text.empty() ? "" : ", ") + path;
    if (input.animation && output == name) {
      const int fd = ::openat(folder, output.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0) {
        FileWindow gif(fd, made.size);
        if (const std::optional<GifTiming> read = ReadGifTiming(gif)) timing = Field("duration_ms", read->duration_ms);
        ::close(fd);
      }
    }
  }
  ::close(folder);
  result.status = Classify(status, messages, main_output);
  if (result.status != TreeStatus::Exported) {
    result.reason = ReasonOf(messages, file);
    if (result.reason.empty()) result.reason = "the export ended with status " + std::to_string(status);
    // Named from DIR, so that the line is the same wherever DIR lies (another machine, a shard).
    const std::string prefix = dir + "/";
    for (size_t at; (at = result.reason.find(prefix)) != std::string::npos;) result.reason.erase(at, prefix.size());
  }
  if (result.status == TreeStatus::Stopped) return result;
  std::string line = LineHead(input, result.status, result.reason);
  line += Field("size", facts.read ? facts.size : input.size);
  if (facts.read) line += Field("sha256", facts.sha256) + KindFields(facts.header);
  if (!mode.empty() && result.status == TreeStatus::Exported) line += Field("mode", mode);
  line += timing;
  result.manifest_line = line + ",\"outputs\":[" + (result.status == TreeStatus::Exported ? outputs : "") + "]}";
  if (result.status != TreeStatus::Exported) result.outputs_text.clear();
  return result;
}

// One field a line: status, reason, outputs, manifest line; no field holds a newline but the
// reason, whose newlines the encoding turns into blanks.
std::string EncodeTreeResult(const TreeResult& result) {
  std::string reason = result.reason;
  for (char& c : reason) {
    if (c == '\n') c = ' ';
  }
  return std::to_string(static_cast<int>(result.status)) + "\n" + reason + "\n" + result.outputs_text + "\n" +
         result.manifest_line + "\n";
}

bool DecodeTreeResult(const std::string& text, TreeResult& out) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t end; fields.size() < 4 && (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    fields.push_back(text.substr(start, end - start));
  }
  if (fields.size() != 4 || start != text.size()) return false;
  if (fields[0].size() != 1 || fields[0][0] < '0' || fields[0][0] > '3') return false;
  out.status = static_cast<TreeStatus>(fields[0][0] - '0');
  out.reason = fields[1];
  out.outputs_text = fields[2];
  out.manifest_line = fields[3];
  return true;
}

}  // namespace host
