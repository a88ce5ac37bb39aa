#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

// The descriptor a /dev/stdout, /dev/stderr or /dev/fd/N name stands for; -1 for other names.
int InheritedDescriptor(std::string_view path) {
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  constexpr std::string_view kFdDir = "/dev/fd/";
  if (!path.starts_with(kFdDir)) return -1;
  path.remove_prefix(kFdDir.size());
  int fd = -1;
  const auto [end, ec] = std::from_chars(path.data(), path.data() + path.size(), fd);
  // The whole rest of the name must be a number: "/dev/fd/3" gives 3, while "/dev/fd/3x" gives -1
  // and is opened as an ordinary path.
  if (ec != std::errc() || end != path.data() + path.size() || path.empty()) return -1;
  return fd;
}

// errno is left as error_number, for callers that look at it (EEXIST for a name taken).
bool Refused(int error_number, const std::string& reason, std::string* error) {
  if (error != nullptr) *error = reason;
  errno = error_number;
  return false;
}

bool Refused(int error_number, std::string* error) {
  return Refused(error_number, OutputErrorText(error_number), error);
}

// ---- the files the run reads ----

struct InputFile {
  dev_t device;
  ino_t inode;
  std::string name;
};

std::mutex g_inputs_mutex;
std::vector<InputFile> g_inputs;
int g_input_scopes = 0;

// The input that info is, by device and inode; nullptr for none.
const InputFile* InputOf(const struct stat& info) {
  for (const InputFile& input : g_inputs) {
    if (input.device == info.st_dev && input.inode == info.st_ino) return &input;
  }
  return nullptr;
}

// The reason an output may not be the file info describes; empty when it may.
std::string InputRefusal(const struct stat& info) {
  const std::lock_guard lock(g_inputs_mutex);
  const InputFile* input = InputOf(info);
  if (input == nullptr) return {};
  return "it is the same file as '" + input->name + "', which this run reads, and an output never replaces an input";
}

// ---- failures made for tests ----

std::atomic<int> g_writes{0};
std::atomic<int> g_fail_write_at{0};
std::atomic<int> g_fail_write_errno{0};

// The nth write from the start of the process; the failure the test asked for at it, or 0.
int InjectedFailure() {
  const int n = ++g_writes;
  const int at = g_fail_write_at.load();
  return at != 0 && n == at ? g_fail_write_errno.load() : 0;
}

// ---- names ----

const char* KindName(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string KindRefusal(mode_t mode) {
  return std::string("it is ") + KindName(mode) + ", and an output only ever replaces a regular file";
}

constexpr std::string_view kTemporaryMark = ".retroview-";
constexpr size_t kRandomLetters = 8;
constexpr size_t kNameMax = 255;

// A hidden name beside the target that says whose it is: ".NAME.retroview-XXXXXXXX", NAME cut
// short where the whole would pass the longest name a directory takes.
std::string TemporaryName(const std::string& target) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  uint8_t random[kRandomLetters] = {};
  if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    static std::atomic<uint64_t> counter{0};
    uint64_t seed = (static_cast<uint64_t>(::getpid()) << 32) ^ ++counter ^ static_cast<uint64_t>(::time(nullptr));
    for (uint8_t& letter : random) letter = static_cast<uint8_t>(seed >>= 5);
  }
  const size_t room = kNameMax - 1 - kTemporaryMark.size() - kRandomLetters;
  std::string name = "." + target.substr(0, room);
  name += kTemporaryMark;
  for (uint8_t letter : random) name += kLetters[letter % (sizeof kLetters - 1)];
  return name;
}

// The new file takes the permissions of the one it replaces, so that a private file does not
// become readable by others, and its owner where the process may give it.
void KeepOwnerAndMode(int fd, const struct stat& old) {
  mode_t mode = old.st_mode & 0777;
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    // The group's bits mean nothing for a group the file could not keep.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      mode &= ~static_cast<mode_t>(S_IRWXG);
    }
  }
  ::fchmod(fd, mode);
}

}  // namespace

std::string OutputErrorText(int error_number) { return std::strerror(error_number); }

void NoteInputFile(int fd, const std::string& name) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
  const std::lock_guard lock(g_inputs_mutex);
  if (InputOf(info) == nullptr) g_inputs.push_back({info.st_dev, info.st_ino, name});
}

InputFilesScope::InputFilesScope() {
  const std::lock_guard lock(g_inputs_mutex);
  ++g_input_scopes;
}

InputFilesScope::~InputFilesScope() {
  const std::lock_guard lock(g_inputs_mutex);
  if (--g_input_scopes == 0) g_inputs.clear();
}

void FailOutputWriteForTesting(int nth, int error_number) {
  g_fail_write_errno.store(error_number);
  g_fail_write_at.store(nth == 0 ? 0 : g_writes.load() + nth);
}

int OutputWritesForTesting() { return g_writes.load(); }

OutputFile::~OutputFile() { Discard(); }

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      errno_(std::exchange(other.errno_, 0)),
      dir_fd_(std::exchange(other.dir_fd_, -1)),
      name_(std::move(other.name_)),
      temporary_(std::exchange(other.temporary_, {})),
      how_(other.how_),
      finished_(std::exchange(other.finished_, false)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    Discard();
    fd_ = std::exchange(other.fd_, -1);
    errno_ = std::exchange(other.errno_, 0);
    dir_fd_ = std::exchange(other.dir_fd_, -1);
    name_ = std::move(other.name_);
    temporary_ = std::exchange(other.temporary_, {});
    how_ = other.how_;
    finished_ = std::exchange(other.finished_, false);
  }
  return *this;
}

void OutputFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlinkat(dir_fd_, temporary_.c_str(), 0);
  if (dir_fd_ >= 0) ::close(dir_fd_);
  fd_ = -1;
  dir_fd_ = -1;
  errno_ = 0;
  temporary_.clear();
  finished_ = false;
}

bool OutputFile::Open(const std::string& path, OutputName how, std::string* error) {
  Discard();
  const int inherited = how == OutputName::Replace ? InheritedDescriptor(path) : -1;
  if (inherited >= 0) {
    fd_ = ::fcntl(inherited, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) return Refused(errno, error);
    struct stat info {};
    const std::string reason = ::fstat(fd_, &info) == 0 ? InputRefusal(info) : std::string();
    if (reason.empty()) return true;
    Discard();
    return Refused(EINVAL, reason, error);
  }
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return Refused(EISDIR, KindRefusal(S_IFDIR), error);
  const int dir_fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return Refused(errno, error);
  const bool opened = OpenIn(dir_fd, name, how, error);
  const int error_number = errno;
  ::close(dir_fd);
  errno = error_number;
  return opened;
}

bool OutputFile::OpenIn(int dir_fd, const std::string& name, OutputName how, std::string* error) {
  Discard();
  dir_fd_ = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  if (dir_fd_ < 0) return Refused(errno, error);
  name_ = name;
  how_ = how;
  if (!OpenTemporary(error)) {
    const int error_number = errno;
    Discard();
    errno = error_number;
    return false;
  }
  return true;
}

// The target is looked at first, so that what may not be replaced is refused before anything
// is made; the new file is made under a name no other file has.
bool OutputFile::OpenTemporary(std::string* error) {
  struct stat old {};
  const bool exists = ::fstatat(dir_fd_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return Refused(errno, error);
  if (exists) {
    if (how_ == OutputName::New) return Refused(EEXIST, error);
    if (const std::string reason = ReplaceRefusal(dir_fd_, name_); !reason.empty()) {
      return Refused(S_ISLNK(old.st_mode) ? ELOOP : EINVAL, reason, error);
    }
    // A file the user may not write is not replaced either, as it would not be written.
    if (::faccessat(dir_fd_, name_.c_str(), W_OK, AT_EACCESS) != 0) return Refused(errno, error);
  }
  constexpr int kTries = 100;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    temporary_ = TemporaryName(name_);
    do {
      fd_ = ::openat(dir_fd_, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ >= 0) break;
    const int error_number = errno;
    temporary_.clear();
    if (error_number != EEXIST) return Refused(error_number, error);
  }
  if (fd_ < 0) return Refused(EEXIST, error);
  if (exists) KeepOwnerAndMode(fd_, old);
  return true;
}

std::string ReplaceRefusal(int dir_fd, const std::string& name) {
  struct stat info {};
  if (::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return {};
  if (S_ISLNK(info.st_mode)) return "it is a symbolic link, and an output is never written through one";
  if (!S_ISREG(info.st_mode)) return KindRefusal(info.st_mode);
  return InputRefusal(info);
}

std::string ReplaceRefusal(const std::string& path) {
  if (InheritedDescriptor(path) >= 0) return {};
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int dir_fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return {};
  std::string reason = ReplaceRefusal(dir_fd, slash == std::string::npos ? path : path.substr(slash + 1));
  ::close(dir_fd);
  return reason;
}

bool OutputFile::Write(std::span<const uint8_t> data) {
  if (fd_ < 0 && errno_ == 0) errno_ = EBADF;
  if (errno_ != 0) return false;
  if (const int injected = InjectedFailure()) {
    errno_ = injected;
    return false;
  }
  while (!data.empty()) {
    const ssize_t written = ::write(fd_, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      errno_ = written < 0 ? errno : EIO;
      return false;
    }
    data = data.subspan(static_cast<size_t>(written));
  }
  return true;
}

bool OutputFile::Write(std::string_view data) {
  return Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
}

std::string OutputFile::FailureText() const { return errno_ == 0 ? std::string() : OutputErrorText(errno_); }

bool OutputFile::Finish(std::string* error) {
  int failure = errno_;
  if (fd_ >= 0) {
    // Only a file that takes another's place must be on the disk before it does: a crash
    // then leaves the old file or the whole new one, never an empty one.
    struct stat target {};
    if (failure == 0 && !temporary_.empty() && how_ == OutputName::Replace &&
        ::fstatat(dir_fd_, name_.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0 && ::fsync(fd_) != 0) {
      failure = errno;
    }
    // Linux closes the descriptor even when close reports a failure; it is never retried.
    if (::close(fd_) != 0 && failure == 0 && errno != EINTR) failure = errno;
    fd_ = -1;
  } else if (failure == 0 && !finished_) {
    failure = EBADF;
  }
  errno_ = 0;
  if (failure != 0) {
    Discard();
    if (error != nullptr) *error = OutputErrorText(failure);
    return false;
  }
  finished_ = true;
  return true;
}

bool OutputFile::PutInPlace() {
  if (how_ == OutputName::Replace) return ::renameat(dir_fd_, temporary_.c_str(), dir_fd_, name_.c_str()) == 0;
#ifdef __EMSCRIPTEN__
  // A browser's file system has neither the exchange-free rename nor hard links, and its module
  // is the one program writing there: a name found free stays free until it is taken.
  struct stat taken {};
  if (::fstatat(dir_fd_, name_.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::renameat(dir_fd_, temporary_.c_str(), dir_fd_, name_.c_str()) == 0;
#else
  if (::renameat2(dir_fd_, temporary_.c_str(), dir_fd_, name_.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // A file system without the exchange-free rename: a link fails as well when the name is taken.
  if (::linkat(dir_fd_, temporary_.c_str(), dir_fd_, name_.c_str(), 0) != 0) return false;
  ::unlinkat(dir_fd_, temporary_.c_str(), 0);
  return true;
#endif
}

bool OutputFile::Commit(std::string* error) {
  if (!finished_) {
    Discard();
    return Refused(EBADF, error);
  }
  if (temporary_.empty()) {
    Discard();
    return true;
  }
  // An input opened after the output was (a trace, opened as the run starts) is caught here.
  struct stat target {};
  if (how_ == OutputName::Replace && ::fstatat(dir_fd_, name_.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0) {
    if (const std::string reason = InputRefusal(target); !reason.empty()) {
      Discard();
      return Refused(EINVAL, reason, error);
    }
  }
  if (!PutInPlace()) {
    const int error_number = errno;
    Discard();
    return Refused(error_number, error);
  }
  temporary_.clear();
  Discard();
  return true;
}

bool OutputFile::Close(std::string* error) { return Finish(error) && Commit(error); }

namespace {

template <typename Data>
bool WriteWholeFile(const std::string& path, Data data, OutputName how, std::string* error) {
  OutputFile file;
  if (!file.Open(path, how, error)) return false;
  file.Write(data);
  return file.Close(error);
}

}  // namespace

bool WriteOutputFile(const std::string& path, std::string_view data, OutputName how, std::string* error) {
  return WriteWholeFile(path, data, how, error);
}

bool WriteOutputFile(const std::string& path, std::span<const uint8_t> data, OutputName how, std::string* error) {
  return WriteWholeFile(path, data, how, error);
}

}  // namespace platform
