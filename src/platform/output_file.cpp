/*
 * Opens an output, writes it through the one descriptor that open gave, and carries the first
 * failure to the close. OutputFile pairs fd_ with errno_: a failed write sets errno_, later writes
 * then do nothing, and Close reports the failure and resets both. The order is open, write, close;
 * opening again drops whatever was held.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

namespace platform {

namespace {

int OpenFlags(OutputName how) {
  // O_NOFOLLOW fails with ELOOP when the last part of the path is a symbolic link; links among the
  // directories before it are still followed.
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
  return how == OutputName::New ? flags | O_EXCL : flags | O_TRUNC;
}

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

// errno is left as the failure, for callers that look at it (EEXIST for a name taken).
bool Refused(int error_number, int dir_fd, const std::string& name, std::string* error) {
  struct stat info {};
  const struct Restore {
    int number;
    ~Restore() { errno = number; }
  } restore{error_number};
  // ELOOP can also come from the directories, so the name itself is looked at. The call may change
  // errno, which Restore puts back on return.
  if (error_number == ELOOP && ::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(info.st_mode)) {
    if (error != nullptr) *error = "it is a symbolic link, and an output is never written through one";
    return false;
  }
  if (error != nullptr) *error = OutputErrorText(error_number);
  return false;
}

}  // namespace

std::string OutputErrorText(int error_number) { return std::strerror(error_number); }

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

// The kept failure moves with the descriptor, and the source is left closed so that only one
// object closes it.
OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), errno_(std::exchange(other.errno_, 0)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    errno_ = std::exchange(other.errno_, 0);
  }
  return *this;
}

void OutputFile::Forget() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  errno_ = 0;
}

bool OutputFile::Open(const std::string& path, OutputName how, std::string* error) {
  Forget();
  const int inherited = how == OutputName::Replace ? InheritedDescriptor(path) : -1;
  if (inherited >= 0) {
    // Holding a duplicate lets Close leave the process's own descriptor open.
    fd_ = ::fcntl(inherited, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) return Refused(errno, AT_FDCWD, path, error);
    return true;
  }
  return OpenIn(AT_FDCWD, path, how, error);
}

bool OutputFile::OpenIn(int dir_fd, const std::string& name, OutputName how, std::string* error) {
  Forget();
  do {
    fd_ = ::openat(dir_fd, name.c_str(), OpenFlags(how), 0666);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) return Refused(errno, dir_fd, name, error);
  return true;
}

bool OutputFile::Write(std::span<const uint8_t> data) {
  if (fd_ < 0 && errno_ == 0) errno_ = EBADF;
  if (errno_ != 0) return false;
  while (!data.empty()) {
    const ssize_t written = ::write(fd_, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    // A count of zero for non-empty data could repeat forever, so it is kept as EIO.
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

bool OutputFile::Close(std::string* error) {
  int failure = errno_;
  if (fd_ >= 0) {
    // Linux closes the descriptor even when close reports a failure; it is never retried.
    if (::close(fd_) != 0 && failure == 0 && errno != EINTR) failure = errno;
  } else if (failure == 0) {
    failure = EBADF;
  }
  fd_ = -1;
  errno_ = 0;
  if (failure != 0 && error != nullptr) *error = OutputErrorText(failure);
  return failure == 0;
}

bool WriteOutputFile(const std::string& path, std::string_view data, OutputName how, std::string* error) {
  OutputFile file;
  if (!file.Open(path, how, error)) return false;
  // The result can be dropped: a failed write stays in errno_, and Close returns it.
  file.Write(data);
  return file.Close(error);
}

}  // namespace platform
