#include "host/tree/export_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <locale.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "host/outputs/export.h"
#include "host/common/file_suffix.h"
#include "host/outputs/gif_recording.h"
#include "host/headless/script.h"
#include "host/tree/tree_manifest.h"
#include "host/tree/tree_progress.h"
#include "host/tree/tree_worker.h"
#include "platform/sha256.h"

namespace host {

namespace {

namespace fs = std::filesystem;

constexpr int kStatusFailed = 2;

constexpr std::string_view kPictureEndings[] = {".pcx", ".p6",  ".p13", ".p14", ".p16", ".p18",
                                                ".p19", ".p40", ".p41", ".p42", ".p43"};

bool IsPictureName(std::string_view name) {
  for (std::string_view ending : kPictureEndings) {
    if (EndsWithIgnoringCase(name, ending)) return true;
  }
  return false;
}

// The export's own answer: an animation is what it records as one.
bool ExportsAsAnimation(const std::string& name, const Options& options) {
  Options probe = options;
  probe.aspect = false;
  probe.start_dir = name;
  probe.export_path = "/nonexistent/probe.gif";
  Script script;
  std::string ignored;
  if (!MakeExportScript(probe, script, &ignored)) return false;
  return std::any_of(script.commands.begin(), script.commands.end(),
                     [](const ScriptCommand& command) { return command.op == ScriptOp::Record; });
}

// A name as a case-blind file system compares it: every letter in small case, by Unicode's
// simple mapping (C.UTF-8's), where the name is UTF-8; other bytes as they are.
std::string CaseFolded(std::string_view name) {
  static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  std::string folded;
  for (size_t i = 0; i < name.size();) {
    const auto byte = [&](size_t at) { return static_cast<uint8_t>(name[at]); };
    const uint8_t lead = byte(i);
    const size_t length = lead < 0x80            ? 1
                          : (lead & 0xE0) == 0xC0 ? 2
                          : (lead & 0xF0) == 0xE0 ? 3
                          : (lead & 0xF8) == 0xF0 ? 4
                                                  : 0;
    bool whole = length != 0 && i + length <= name.size();
    for (size_t k = 1; whole && k < length; ++k) whole = (byte(i + k) & 0xC0) == 0x80;
    if (!whole || length == 1 || utf8 == static_cast<locale_t>(0)) {
      folded += static_cast<char>(lead < 0x80 ? std::tolower(lead) : lead);
      ++i;
      continue;
    }
    uint32_t code = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) code = code << 6 | (byte(i + k) & 0x3F);
    const auto lower = static_cast<uint32_t>(::towlower_l(static_cast<wint_t>(code), utf8));
    // Written back as UTF-8 in as many bytes as the small letter needs.
    if (lower < 0x80) {
      folded += static_cast<char>(lower);
    } else if (lower < 0x800) {
      folded += {static_cast<char>(0xC0 | lower >> 6), static_cast<char>(0x80 | (lower & 0x3F))};
    } else if (lower < 0x10000) {
      folded += {static_cast<char>(0xE0 | lower >> 12), static_cast<char>(0x80 | (lower >> 6 & 0x3F)),
                 static_cast<char>(0x80 | (lower & 0x3F))};
    } else {
      folded += {static_cast<char>(0xF0 | lower >> 18), static_cast<char>(0x80 | (lower >> 12 & 0x3F)),
                 static_cast<char>(0x80 | (lower >> 6 & 0x3F)), static_cast<char>(0x80 | (lower & 0x3F))};
    }
    i += length;
  }
  return folded;
}

std::string ClashSuffix(const std::string& path) {
  const std::string hex = platform::Sha256Hex({reinterpret_cast<const uint8_t*>(path.data()), path.size()});
  return "~" + hex.substr(0, 8);
}

struct Found {
  std::string path;  // relative
  bool animation = false;
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  bool regular = true;
};

void Walk(const fs::path& root, const std::string& relative, const Options& options, std::vector<Found>& found,
          std::vector<std::string>* problems) {
  std::error_code ec;
  fs::directory_iterator it(relative.empty() ? root : root / relative, ec);
  if (ec) {
    problems->push_back("cannot read the folder '" + (root / relative).string() + "': " + ec.message());
    return;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::string path = relative.empty() ? name : relative + "/" + name;
    struct stat link {};
    if (::lstat(it->path().c_str(), &link) != 0) {
      problems->push_back("cannot look at '" + it->path().string() + "': " + std::strerror(errno));
      continue;
    }
    if (S_ISDIR(link.st_mode)) {
      Walk(root, path, options, found, problems);
      continue;
    }
    const bool animation = ExportsAsAnimation(name, options);
    if (!animation && !IsPictureName(name)) continue;
    struct stat target {};
    const bool followed = ::stat(it->path().c_str(), &target) == 0;
    if (followed && S_ISDIR(target.st_mode)) continue;  // a link to a folder is not followed
    Found file;
    file.path = path;
    file.animation = animation;
    file.regular = followed && S_ISREG(target.st_mode);
    const struct stat& st = followed ? target : link;
    file.size = static_cast<uint64_t>(st.st_size);
    file.mtime_ns = int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
    found.push_back(std::move(file));
  }
  if (ec) problems->push_back("cannot read the folder '" + (root / relative).string() + "': " + ec.message());
}

// The output names of one folder's entries: sub-folders and files, in byte order, each taking
// its names unless one is taken already, letter case aside.
struct Entry {
  std::string name;  // the input's own
  bool folder = false;
  std::string path;          // relative, for the suffix
  std::string stem, ending;  // a file's output name: stem + ending
  bool sound = false;        // a .wav may come beside it
  std::string out;           // the name given
};

// stem + tail, the stem cut short (at a whole UTF-8 character) where the whole would pass the
// longest name a folder takes: a suffix or a longer ending must not make a name too long.
std::string FitName(const std::string& stem, const std::string& tail) {
  constexpr size_t kNameMax = 255;
  if (stem.size() + tail.size() <= kNameMax || tail.size() >= kNameMax) return stem + tail;
  size_t keep = kNameMax - tail.size();
  while (keep > 0 && (static_cast<uint8_t>(stem[keep]) & 0xC0) == 0x80) --keep;
  return stem.substr(0, keep) + tail;
}

void NameEntries(std::vector<Entry>& entries) {
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  std::set<std::string> taken;
  for (Entry& entry : entries) {
    const auto names = [&](const std::string& suffix) {
      std::vector<std::string> out;
      if (entry.folder) {
        out.push_back(FitName(entry.name, suffix));
      } else {
        out.push_back(FitName(entry.stem, suffix + entry.ending));
        if (entry.sound) out.push_back(GifSoundPath(out.front()));
      }
      return out;
    };
    std::vector<std::string> chosen = names("");
    if (std::any_of(chosen.begin(), chosen.end(), [&](const std::string& n) { return taken.count(CaseFolded(n)); })) {
      chosen = names(ClashSuffix(entry.path));
    }
    for (const std::string& n : chosen) taken.insert(CaseFolded(n));
    entry.out = chosen.front();
  }
}

std::string Stem(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

int CpuCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
}

volatile std::sig_atomic_t g_stop_signal = 0;
void OnStopSignal(int signal_number) { g_stop_signal = signal_number; }

// The run's own handling of the stop signals, put back as it was at its end: a signal lets the
// files under way end in order (each worker has the headless host's own handling) and starts
// no more.
class TreeSignals {
 public:
  TreeSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &old_[i]);
  }
  ~TreeSignals() {
    for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &old_[i], nullptr);
  }
  TreeSignals(const TreeSignals&) = delete;
  TreeSignals& operator=(const TreeSignals&) = delete;
  static void Restore() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (int signal_number : kSignals) ::sigaction(signal_number, &action, nullptr);
  }

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction old_[3]{};
};

struct Worker {
  pid_t pid = -1;
  int fd = -1;
  size_t input = 0;
  std::string text;
};

bool StartWorker(const std::vector<TreeInput>& inputs, size_t index, const std::string& dir, int out_fd,
                 const Options& options, Worker& worker) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return false;
  }
  if (pid == 0) {
    ::close(pipe_fds[0]);
    TreeSignals::Restore();
    const std::string text = EncodeTreeResult(ExportTreeFile(inputs[index], dir, out_fd, options));
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(pipe_fds[1], text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ::_exit(1);
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  worker = Worker{pid, pipe_fds[0], index, {}};
  return true;
}

std::string SignalText(int signal_number) {
  const char* name = ::strsignal(signal_number);  // "Unknown signal N" for one it does not know
  return "the worker ended with signal " + std::to_string(signal_number) + (name ? std::string(" (") + name + ")" : "");
}

// The worker's result once its pipe has ended.
TreeResult FinishWorker(Worker& worker, const TreeInput& input, const std::string& dir) {
  ::close(worker.fd);
  int wait_status = 0;
  while (::waitpid(worker.pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  TreeResult result;
  if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0 && DecodeTreeResult(worker.text, result)) return result;
  // A stop signal that came before the worker's export took it over.
  if (WIFSIGNALED(wait_status) && g_stop_signal != 0) {
    result.status = TreeStatus::Stopped;
    return result;
  }
  result.status = TreeStatus::Failed;
  result.reason = WIFSIGNALED(wait_status) ? SignalText(WTERMSIG(wait_status))
                                           : "the worker ended with status " + std::to_string(WEXITSTATUS(wait_status));
  result.manifest_line = PlainManifestLine(input, dir, result.status, result.reason);
  return result;
}

// Done by an earlier run: its line says exported, the input is the size it was, and every
// output it names is there as it was made, no older than the input.
bool AlreadyDone(const TreeInput& input, const std::map<std::string, ManifestEntry>& done, int out_fd) {
  const auto found = done.find(input.path);
  if (found == done.end() || found->second.status != "exported" || found->second.size != input.size) return false;
  const ManifestEntry& entry = found->second;
  if (entry.outputs.empty() || entry.outputs.front().path != input.output) return false;
  for (const ManifestOutput& output : entry.outputs) {
    struct stat st {};
    if (::fstatat(out_fd, output.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
    const int64_t mtime_ns = int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
    if (static_cast<uint64_t>(st.st_size) != output.size || mtime_ns < input.mtime_ns) return false;
  }
  return true;
}

// The folder of OUTDIR at a relative path, opened without making it or following a link; -1
// when it is not there.
int OpenExistingFolder(int out_fd, const std::string& folder) {
  int fd = ::openat(out_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  size_t start = 0;
  while (fd >= 0 && start < folder.size()) {
    size_t slash = folder.find('/', start);
    if (slash == std::string::npos) slash = folder.size();
    const int next =
        ::openat(fd, folder.substr(start, slash - start).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(fd);
    fd = next;
    start = slash + 1;
  }
  return fd;
}

// A run killed outright (SIGKILL, a power cut) can leave the hidden new file of an output that
// was being written (".NAME.retroview-XXXXXXXX", platform/output_file.cpp): those of the files
// this run does are taken away before it starts. Another shard's are not its to touch.
void RemoveLeftNewFiles(int out_fd, const std::vector<TreeInput>& inputs, const std::vector<size_t>& todo) {
  constexpr std::string_view kMark = ".retroview-";
  constexpr size_t kLetters = 8;
  constexpr size_t kCutName = 255 - 1 - kMark.size() - kLetters;
  std::map<std::string, std::set<std::string>> folders;
  folders[""].insert(kManifestName);
  for (size_t index : todo) {
    const std::string& output = inputs[index].output;
    const std::string name = BaseName(output);
    folders[Folder(output)].insert(name);
    if (inputs[index].animation) folders[Folder(output)].insert(GifSoundPath(name));
  }
  for (const auto& [folder, names] : folders) {
    const int fd = OpenExistingFolder(out_fd, folder);
    if (fd < 0) continue;
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
      ::close(fd);
      continue;
    }
    std::vector<std::string> left;
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (name.size() < 1 + kMark.size() + kLetters || name[0] != '.') continue;
      const size_t mark = name.size() - kLetters - kMark.size();
      if (name.substr(mark, kMark.size()) != kMark) continue;
      const std::string_view target = name.substr(1, mark - 1);
      // A name too long to fit whole is cut to kCutName letters.
      const auto made_for = [&](const std::string& n) {
        return n == target || (target.size() == kCutName && n.compare(0, kCutName, target) == 0);
      };
      if (std::any_of(names.begin(), names.end(), made_for)) {
        left.emplace_back(name);
      }
    }
    for (const std::string& name : left) ::unlinkat(::dirfd(listing), name.c_str(), 0);
    ::closedir(listing);
  }
}

bool Overlap(const fs::path& a, const fs::path& b) {
  const auto inside = [](const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
      if (o->empty()) continue;
      if (i == inner.end() || *i != *o) return false;
    }
    return true;
  };
  return inside(a, b) || inside(b, a);
}

// OUTDIR made where it is missing, and opened; it may not be DIR, lie inside it or hold it.
int OpenOutdir(const Options& options, const fs::path& dir, std::string* error) {
  std::error_code ec;
  const fs::path wanted = fs::weakly_canonical(fs::absolute(options.export_tree, ec), ec);
  if (!ec && Overlap(wanted, dir)) {
    *error = "--export-tree: the folder '" + wanted.string() + "' and the folder '" + dir.string() +
             "' lie one inside the other: nothing under DIR is ever written";
    return -1;
  }
  fs::create_directories(options.export_tree, ec);
  const int fd = ::open(options.export_tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *error = "--export-tree: cannot open the folder '" + options.export_tree +
             "': " + (ec ? ec.message() : std::string(std::strerror(errno)));
    return -1;
  }
  const fs::path out = fs::canonical(options.export_tree, ec);
  if (ec || Overlap(out, dir)) {
    *error = ec ? "--export-tree: '" + options.export_tree + "': " + ec.message()
                : "--export-tree: the folder '" + out.string() + "' and the folder '" + dir.string() +
                      "' lie one inside the other: nothing under DIR is ever written";
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool InShard(const std::string& path, int part, int count) {
  if (count <= 1) return true;
  platform::Sha256 digest;
  digest.Update({reinterpret_cast<const uint8_t*>(path.data()), path.size()});
  const std::array<uint8_t, 32> sum = digest.Finish();
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | sum[static_cast<size_t>(i)];
  return value % static_cast<uint64_t>(count) == static_cast<uint64_t>(part - 1);
}

std::vector<TreeInput> PlanTree(const std::string& dir, const Options& options, std::vector<std::string>* problems) {
  std::vector<Found> found;
  Walk(dir, "", options, found, problems);
  // Every folder that holds an input, by the folder it lies in.
  std::map<std::string, std::vector<Entry>> folders;
  std::set<std::string> seen_folders;
  for (const Found& file : found) {
    Entry entry;
    entry.name = BaseName(file.path);
    entry.path = file.path;
    entry.stem = Stem(entry.name);
    entry.ending = file.animation ? ".gif" : ".png";
    entry.sound = file.animation;
    folders[Folder(file.path)].push_back(entry);
    for (std::string folder = Folder(file.path); !folder.empty(); folder = Folder(folder)) {
      if (!seen_folders.insert(folder).second) break;
      Entry sub;
      sub.name = BaseName(folder);
      sub.folder = true;
      sub.path = folder;
      folders[Folder(folder)].push_back(sub);
    }
  }
  std::map<std::string, std::string> out_names;  // relative input path -> output name
  for (auto& [folder, entries] : folders) {
    NameEntries(entries);
    for (const Entry& entry : entries) out_names[entry.path] = entry.out;
  }
  const auto out_path = [&](const std::string& path) {
    std::string out = out_names[path];
    for (std::string folder = Folder(path); !folder.empty(); folder = Folder(folder)) {
      out = out_names[folder] + "/" + out;
    }
    return out;
  };
  std::vector<TreeInput> inputs;
  for (const Found& file : found) {
    inputs.push_back({file.path, out_path(file.path), file.animation, file.size, file.mtime_ns, file.regular});
  }
  std::sort(inputs.begin(), inputs.end(), [](const TreeInput& a, const TreeInput& b) { return a.path < b.path; });
  return inputs;
}

int RunExportTree(const Options& options) {
  std::string error;
  std::error_code ec;
  const fs::path dir = fs::canonical(options.start_dir, ec);
  if (ec || !fs::is_directory(dir)) {
    std::fprintf(stderr, "retroview: --export-tree: '%s' is not a folder%s%s\n", options.start_dir.c_str(),
                 ec ? ": " : "", ec ? ec.message().c_str() : "");
    return kStatusFailed;
  }
  const int out_fd = OpenOutdir(options, dir, &error);
  if (out_fd < 0) {
    std::fprintf(stderr, "retroview: %s\n", error.c_str());
    return kStatusFailed;
  }
  // The workers run in their output folders: a root given relative to here is made absolute.
  Options run = options;
  if (!run.root.empty()) run.root = fs::absolute(run.root, ec).string();
  std::vector<std::string> problems;
  std::vector<TreeInput> inputs = PlanTree(dir.string(), run, &problems);
  std::erase_if(inputs,
                [&](const TreeInput& input) { return !InShard(input.path, options.shard, options.shard_count); });
  // The largest first, so that the last to end is a short one.
  std::stable_sort(inputs.begin(), inputs.end(),
                   [](const TreeInput& a, const TreeInput& b) { return a.size > b.size; });

  TreeProgress progress(options.verbose);
  for (const std::string& problem : problems) progress.Problem(problem);
  const std::map<std::string, ManifestEntry> done =
      options.force ? std::map<std::string, ManifestEntry>{} : ReadManifest(out_fd);
  std::vector<size_t> todo;
  uint64_t total_bytes = 0;
  for (size_t i = 0; i < inputs.size(); ++i) total_bytes += inputs[i].size;
  progress.Begin(inputs.size(), total_bytes);
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (AlreadyDone(inputs[i], done, out_fd)) {
      progress.Skipped(inputs[i].path, inputs[i].size);
    } else {
      todo.push_back(i);
    }
  }
  RemoveLeftNewFiles(out_fd, inputs, todo);
  const int jobs = options.jobs > 0 ? options.jobs : CpuCount();
  const TreeSignals signals;
  g_stop_signal = 0;
  std::vector<Worker> running;
  size_t next = 0;
  bool forwarded = false;
  bool manifest_failed = false;
  const auto settle = [&](const TreeInput& input, const TreeResult& result) {
    if (!result.manifest_line.empty() && !AppendManifestLine(out_fd, result.manifest_line, &error) &&
        !manifest_failed) {
      manifest_failed = true;
      progress.Problem("cannot write the manifest: " + error);
    }
    progress.Finished(input.path, input.size, result);
  };
  while (next < todo.size() || !running.empty()) {
    while (g_stop_signal == 0 && next < todo.size() && static_cast<int>(running.size()) < jobs) {
      const TreeInput& input = inputs[todo[next]];
      ++next;
      if (!input.regular) {
        TreeResult result;
        result.status = TreeStatus::Refused;
        result.reason = "not a regular file the viewer can read";
        result.manifest_line = PlainManifestLine(input, dir.string(), result.status, result.reason);
        settle(input, result);
        continue;
      }
      Worker worker;
      if (!StartWorker(inputs, todo[next - 1], dir.string(), out_fd, run, worker)) {
        TreeResult result;
        result.status = TreeStatus::Failed;
        result.reason = std::string("cannot start a worker: ") + std::strerror(errno);
        settle(input, result);
        continue;
      }
      progress.Started(input.path);
      running.push_back(std::move(worker));
    }
    if (g_stop_signal != 0 && !forwarded) {
      // A signal sent to this process alone (kill PID) stops the workers as well; Ctrl+C has
      // reached them already (a second would end them at once), and they end in order.
      forwarded = true;
      next = todo.size();
      if (g_stop_signal != SIGINT) {
        for (const Worker& worker : running) ::kill(worker.pid, SIGTERM);
      }
    }
    if (running.empty()) break;
    std::vector<pollfd> polls;
    for (const Worker& worker : running) polls.push_back({worker.fd, POLLIN, 0});
    const int ready = ::poll(polls.data(), polls.size(), 200);
    progress.Tick();
    if (ready <= 0) continue;
    for (size_t i = running.size(); i-- > 0;) {
      if (polls[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(running[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        running[i].text.append(buffer, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      const TreeInput& input = inputs[running[i].input];
      const TreeResult result = FinishWorker(running[i], input, dir.string());
      running.erase(running.begin() + static_cast<ptrdiff_t>(i));
      if (result.status == TreeStatus::Stopped) continue;
      settle(input, result);
    }
  }
  const bool stopped = g_stop_signal != 0;
  // A run that ended in order leaves one line a path; one stopped leaves what it appended.
  // Lines of files of this part that are no longer there go; the other parts' lines stay.
  std::set<std::string> planned;
  for (const TreeInput& input : inputs) planned.insert(input.path);
  const auto keep = [&](const std::string& path) {
    return planned.count(path) != 0 || !InShard(path, options.shard, options.shard_count);
  };
  if (!stopped && !CompactManifest(out_fd, keep, &error)) progress.Problem("cannot write the manifest: " + error);
  ::close(out_fd);
  progress.End(stopped);
  if (stopped) return 128 + g_stop_signal;
  return progress.Failures() > 0 || manifest_failed || !problems.empty() ? kStatusFailed : 0;
}

}  // namespace host
