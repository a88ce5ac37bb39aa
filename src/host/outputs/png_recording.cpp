#include "host/outputs/png_recording.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <vector>

#include "host/outputs/png_writer.h"
#include "host/outputs/wav_writer.h"

namespace host {

namespace {

std::string PictureName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "%06d.png", number);
  return name;
}

// Machine milliseconds with three decimals.
std::string Milliseconds(int64_t ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64 ".%03" PRId64, ns / 1'000'000, ns / 1000 % 1000);
  return text;
}

std::string ErrnoText() { return std::strerror(errno); }

constexpr const char* kStartAfresh = "; record into an empty or new directory";
// An index of more is not one a recording wrote (a line a picture: over a million pictures).
constexpr off_t kMaxIndexBytes = 32 << 20;

// The names in the directory, but "." and "..".
bool DirectoryNames(int dir_fd, std::vector<std::string>& names, std::string* error) {
  const int list_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = list_fd < 0 ? nullptr : ::fdopendir(list_fd);
  if (dir == nullptr) {
    *error = ErrnoText();
    if (list_fd >= 0) ::close(list_fd);
    return false;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return true;
}

bool ReadIndex(int dir_fd, std::string& text) {
  const int fd = ::openat(dir_fd, PngRecording::kIndexName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxIndexBytes;
  if (ok) text.resize(static_cast<size_t>(info.st_size));
  size_t length = 0;
  while (ok && length < text.size()) {
    const ssize_t got = ::read(fd, text.data() + length, text.size() - length);
    if (got < 0 && errno == EINTR) continue;
    ok = got > 0;
    if (ok) length += static_cast<size_t>(got);
  }
  ::close(fd);
  return ok;
}

bool IsMilliseconds(std::string_view text) {
  const size_t point = text.find('.');
  if (point == 0 || point == std::string_view::npos || text.size() - point != 4) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i != point && (text[i] < '0' || text[i] > '9')) return false;
  }
  return true;
}

// The number of pictures an index as a recording writes it lists (000001.png, 000002.png, ...
// in order, each with its time); -1 for any other text.
int ListedPictures(std::string_view index) {
  int count = 0;
  while (!index.empty()) {
    const size_t end = index.find('\n');
    if (end == std::string_view::npos) return -1;
    const std::string_view line = index.substr(0, end);
    index.remove_prefix(end + 1);
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos || line.substr(0, tab) != PictureName(count + 1) ||
        !IsMilliseconds(line.substr(tab + 1))) {
      return -1;
    }
    ++count;
  }
  return count;
}

// Whether name is one of the pictures 000001.png to the count'th.
bool IsListed(std::string_view name, int count) {
  int number = 0;
  if (name.size() < 10 || !name.ends_with(".png")) return false;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size() - 4, number);
  return ec == std::errc() && end == name.data() + name.size() - 4 && number >= 1 && number <= count &&
         name == PictureName(number);
}

// The files of an earlier recording in the directory, to be removed; false with the reason when
// the directory holds anything else. An earlier recording is known by its index alone: an
// index.tsv that lists its pictures as a recording does, exactly the pictures it lists beside
// it, and the sound.wav a recording with sound has. Files named like a recording's are no proof
// (a person's own 000001.png is not one), and none of them may be a file the run reads.
bool EarlierRecording(int dir_fd, std::vector<std::string>& files, std::string* error) {
  std::vector<std::string> names;
  if (!DirectoryNames(dir_fd, names, error)) return false;
  if (names.empty()) return true;
  std::sort(names.begin(), names.end());
  std::string index;
  if (!std::binary_search(names.begin(), names.end(), std::string(PngRecording::kIndexName)) ||
      !ReadIndex(dir_fd, index)) {
    *error = "the directory holds other files than an earlier recording ('" + names.front() +
             "'), and no index.tsv of one" + kStartAfresh;
    return false;
  }
  const int pictures = ListedPictures(index);
  if (pictures < 0) {
    *error = std::string("the directory's index.tsv is not that of an earlier recording") + kStartAfresh;
    return false;
  }
  std::vector<std::string> expected = {PngRecording::kIndexName};
  for (int number = 1; number <= pictures; ++number) expected.push_back(PictureName(number));
  for (const std::string& name : names) {
    const bool own = name == PngRecording::kSoundName || name == PngRecording::kIndexName || IsListed(name, pictures);
    struct stat info {};
    if (!own || ::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
      *error = "the directory holds other files than an earlier recording ('" + name + "')" + kStartAfresh;
      return false;
    }
    if (const std::string reason = platform::ReplaceRefusal(dir_fd, name); !reason.empty()) {
      *error = name + ": " + reason;
      return false;
    }
  }
  for (const std::string& name : expected) {
    if (!std::binary_search(names.begin(), names.end(), name)) {
      *error = "the directory's index.tsv lists " + name + ", which is not there" + kStartAfresh;
      return false;
    }
  }
  // The index goes last, so that a removal cut short never leaves a directory that looks empty
  // or like a smaller recording: what is left is refused.
  files = names;
  std::stable_partition(files.begin(), files.end(),
                        [](const std::string& name) { return name != PngRecording::kIndexName; });
  return true;
}

}  // namespace

std::unique_ptr<PngRecording> PngRecording::Start(platform::HostView machine, const std::string& dir,
                                                  std::string* error) {
  std::unique_ptr<PngRecording> recording(new PngRecording(machine.NowNs()));
  if (!recording->OpenDirectory(dir, error)) return nullptr;
  std::string open_error;
  if (!recording->index_.OpenIn(recording->dir_fd_, kIndexName, platform::OutputName::New, &open_error)) {
    *error = std::string(kIndexName) + ": " + open_error;
    return nullptr;
  }
  recording->dir_ = dir;
  return recording;
}

PngRecording::~PngRecording() {
  std::string ignored;
  Abandon(&ignored);
  CloseDirectory();
}

// Pictures still on the workers are waited for, as the pictures written would otherwise be
// missing from the index.
bool PngRecording::Abandon(std::string* error) {
  if (!index_.IsOpen()) return true;
  const bool listed = ListWritten(true, error);
  std::string close_error;
  const bool closed = index_.Close(&close_error);
  if (listed && !closed) *error = std::string(kIndexName) + ": " + close_error;
  CloseDirectory();
  return listed && closed;
}

void PngRecording::CloseDirectory() {
  if (dir_fd_ >= 0) ::close(dir_fd_);
  dir_fd_ = -1;
}

// A directory named by the user holding other files is refused rather than emptied. One that
// holds only an earlier recording is taken over: a script run again, or recording twice into
// the same directory, replaces its own pictures, and nothing else is ever removed.
bool PngRecording::OpenDirectory(const std::string& dir, std::string* error) {
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(dir).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  if (ec) {
    *error = ec.message();
    return false;
  }
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    *error = ErrnoText();
    return false;
  }
  dir_fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir_fd_ < 0) {
    const int open_errno = errno;
    struct stat info {};
    const bool link = open_errno == ELOOP || (::lstat(dir.c_str(), &info) == 0 && S_ISLNK(info.st_mode));
    // A FIFO, a device or a file of that name: refused at once, saying what it is.
    const std::string kind = open_errno == ENOTDIR ? platform::KindOfPath(dir) : "";
    if (link) {
      *error = "it is a symbolic link, and a recording is never written through one";
    } else if (!kind.empty()) {
      *error = "it is " + kind + ", and a recording of pictures goes into a directory";
    } else {
      *error = std::strerror(open_errno);
    }
    return false;
  }
  std::vector<std::string> earlier;
  if (!EarlierRecording(dir_fd_, earlier, error)) return false;
  for (const std::string& name : earlier) {
    if (::unlinkat(dir_fd_, name.c_str(), 0) != 0 && errno != ENOENT) {
      *error = name + ": " + ErrnoText();
      return false;
    }
  }
  return true;
}

bool PngRecording::WriteSound(int64_t end_ns, std::string* error) {
  // A recording in which nothing was heard gets no sound file: it would hold only silence.
  if (!sound_.Heard()) return true;
  std::string too_long;
  if (!WavHolds(sound_.SampleCount(end_ns), &too_long)) {
    *error = std::string(kSoundName) + ": " + too_long;
    return false;
  }
  platform::OutputFile file;
  std::string failure;
  const auto write = [&file](std::span<const uint8_t> bytes) { return file.Write(bytes); };
  if (!file.OpenIn(dir_fd_, kSoundName, platform::OutputName::New, &failure) ||
      !WriteWavPieces(sound_, end_ns, write) || !file.Close(&failure)) {
    *error = std::string(kSoundName) + ": " + (failure.empty() ? file.FailureText() : failure);
    return false;
  }
  return true;
}

bool PngRecording::Stop(FrameTap& tap, platform::HostView machine, std::string* error) {
  if (!index_.IsOpen()) return true;
  const bool written = tap.Hand(machine.Screen(), machine.NowNs(), {this}, error) && ListWritten(true, error);
  if (!written) ListWritten(true, error);  // the queue is emptied before its directory closes
  std::string close_error;
  const bool closed = index_.Close(&close_error);
  if (written && !closed) *error = std::string(kIndexName) + ": " + close_error;
  const bool sound_written = written && closed && WriteSound(machine.NowNs(), error);
  CloseDirectory();
  return written && closed && sound_written;
}

bool PngRecording::Wants(const DisplayFrame& look, int64_t) { return last_fingerprint_ != look.fingerprint; }

// The picture is encoded and written on a worker; its line goes into index.tsv once it and
// every picture before it are written.
bool PngRecording::Take(const Frame& frame, std::string*) {
  const platform::IndexedImage* image = frame.Indexed();
  if (image == nullptr) return false;
  ++pictures_;
  last_fingerprint_ = frame.Look().fingerprint;
  times_.push_back(Milliseconds(frame.AtNs()));
  queue_.Add(dir_fd_, PictureName(pictures_), platform::IndexedImage(*image));
  return true;
}

bool PngRecording::ListWritten(bool wait, std::string* error) {
  written_.clear();
  std::string failure;
  const bool ok = queue_.TakeWritten(wait, &written_, &failure);
  for (const std::string& name : written_) {
    if (!index_.Write(name + "\t" + times_[listed_++] + "\n")) {
      *error = std::string(kIndexName) + ": " + index_.FailureText();
      return false;
    }
  }
  if (!ok) *error = (std::filesystem::path(dir_) / failure).string();
  return ok;
}

}  // namespace host
