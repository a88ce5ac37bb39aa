/*
 * Gives tests temporary folders, a machine on a virtual clock, a child process without root
 * rights, and access to test files. StartMachine completes config_, takes down whatever ran
 * before, then builds the machine, attaches host_ and opens the scope last. TearDown releases the
 * scope before the machine it was made from. The corpus functions start from CorpusDir, and the
 * file writers go through WriteFileBytes, which makes missing parent folders.
 */
#include "support/machine_fixture.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/bios.h"

namespace testing_support {

TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("retroview-test-" + std::to_string(rd()) + std::to_string(attempt));
    // False means the name already exists, so another is tried; a real error throws.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests make files read-only; give the owner write access back so everything can go.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // A folder regains its access here before the increment descends into it. Errors go to ec,
    // since a destructor must not throw.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
  const auto full = path_ / relative;
  WriteFileBytes(full, bytes);
  return full;
}

std::filesystem::path TempDir::MakeDir(const std::string& relative) const {
  const auto full = path_ / relative;
  std::filesystem::create_directories(full);
  return full;
}

void MachineTest::StartMachine(platform::DisplayClass display, uint32_t heap_kb) {
  config_.clock = platform::ClockKind::Virtual;
  config_.display = display;
  config_.heap_kb = heap_kb;
  // Only empty folders are filled in, so a test's own choice survives, also when it starts a
  // machine again.
  if (config_.root.empty()) config_.root = root_.path().string();
  if (config_.start_dir.empty()) config_.start_dir = config_.root;
  scope_.reset();
  host_.Attach(nullptr);
  machine_.reset();
  // Closed only after the old machine is gone, because that machine wrote its trace through this
  // descriptor.
  if (trace_fd_ >= 0) ::close(trace_fd_);
  trace_fd_ = -1;
  // The tests read the trace while the machine runs, which a trace file does not allow (it takes
  // its name when it closes): the machine writes it through a descriptor of the file instead.
  platform::MachineConfig config = config_;
  if (!config.trace_path.empty() && !config.trace_path.starts_with("/dev/")) {
    trace_fd_ = ::open(config.trace_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Only the copy is redirected: config_.trace_path keeps the file's name for reading. If the
    // open failed, the machine gets that name itself.
    if (trace_fd_ >= 0) config.trace_path = "/dev/fd/" + std::to_string(trace_fd_);
  }
  machine_ = std::make_unique<platform::Machine>(config, &host_);
  host_.Attach(machine_.get());
  scope_ = std::make_unique<platform::MachineScope>(*machine_);
}

void MachineTest::TearDown() {
  host_.Attach(nullptr);
  scope_.reset();
  machine_.reset();
  if (trace_fd_ >= 0) ::close(trace_fd_);
  trace_fd_ = -1;
}

void SetVideoMode(uint8_t mode) {
  platform::Registers regs;
  // AH stays 0, the BIOS function that sets a mode: mode 0x13 gives AX 0x0013.
  regs.ax = mode;
  platform::Int10(regs);
}

// Returns the low seven bits of the body's result, so 130 comes back as 2. That keeps 255 free to
// report that root rights could not be dropped; this, a failed fork and a child killed by a signal
// all give -1.
int RunUnprivileged(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    // Groups go first, as after setuid the process may no longer change them.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(255);
    }
    ::_exit(body() & 0x7F);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
  return WEXITSTATUS(status);
}

std::filesystem::path CorpusDir() {
  // A variable set to nothing counts as unset.
  if (const char* env = std::getenv("RETROVIEW_CORPUS"); env != nullptr && *env != '\0') return env;
  return RETROVIEW_CORPUS_DIR;
}

std::filesystem::path SharedDir() { return CorpusDir().parent_path(); }

std::string CorpusMissing() {
  std::error_code ec;
  if (std::filesystem::is_directory(CorpusDir(), ec)) return "";
  return "no corpus of third-party files at " + CorpusDir().string() +
         ": skipped; set RETROVIEW_CORPUS to the folder that holds fli/, flc/ and pcx/ to run it";
}

std::map<std::string, std::vector<std::string>> CorpusFrameHashes() {
  std::ifstream in(CorpusDir() / "fli" / "FRAMES.sha256");
  std::map<std::string, std::vector<std::string>> out;
  std::string file, hash;
  size_t k = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    // Frames count from 1; a 0 would wrap around in k - 1.
    if (!(fields >> file >> k >> hash) || k == 0) continue;
    auto& list = out[file];
    // Lines may come in any order: frame 3 first makes three entries, the first two empty until
    // their own lines arrive.
    if (list.size() < k) list.resize(k);
    list[k - 1] = hash;
  }
  return out;
}

std::filesystem::path ProgramPath() {
  if (const char* env = std::getenv("RETROVIEW_BIN"); env != nullptr && *env != '\0') {
    return std::filesystem::path(env) / "retroview";
  }
  return std::filesystem::path(RETROVIEW_BIN_DIR) / "retroview";
}

// A file that cannot be opened reads as empty.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace testing_support
