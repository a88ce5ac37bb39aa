#include "host/recorder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "host/file_suffix.h"
#include "host/png_writer.h"
#include "host/wav_writer.h"
#include "platform/display.h"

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

// The files of an earlier recording in the directory, to be removed; false with the reason when
// it holds anything else (another file, a link, a directory).
bool EarlierRecording(int dir_fd, std::vector<std::string>& files, std::string* error) {
  const int list_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = list_fd < 0 ? nullptr : ::fdopendir(list_fd);
  if (dir == nullptr) {
    *error = ErrnoText();
    if (list_fd >= 0) ::close(list_fd);
    return false;
  }
  bool only_recording = true;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (IsRecordingFileName(name) && ::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode)) {
      files.push_back(name);
      continue;
    }
    *error = "the directory holds other files than an earlier recording ('" + name +
             "'); record into an empty or new directory";
    only_recording = false;
    break;
  }
  ::closedir(dir);
  return only_recording;
}

}  // namespace

bool IsGifName(std::string_view path) { return EndsWithIgnoringCase(path, ".gif"); }

// The width x height dots in the middle of a picture, cut to it, with its palette.
platform::IndexedImage MiddleOf(const platform::IndexedImage& picture, int width, int height) {
  width = std::min(width, picture.width);
  height = std::min(height, picture.height);
  const int left = (picture.width - width) / 2, top = (picture.height - height) / 2;
  platform::IndexedImage out;
  out.Resize(width, height);
  out.palette = picture.palette;
  out.colours = picture.colours;
  for (int y = 0; y < height; ++y) {
    const auto from = picture.index.begin() + static_cast<ptrdiff_t>(size_t(top + y) * picture.width + left);
    std::copy(from, from + width, out.index.begin() + static_cast<ptrdiff_t>(size_t(y) * width));
  }
  return out;
}

std::string GifSoundPath(std::string_view gif_path) {
  std::string path(gif_path.substr(0, gif_path.size() - 4));
  const std::string_view suffix = gif_path.substr(gif_path.size() - 4);
  constexpr std::string_view kWav = ".wav";
  for (size_t i = 0; i < kWav.size(); ++i) {
    const bool upper = std::isupper(static_cast<unsigned char>(suffix[i])) != 0;
    path += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(kWav[i]))) : kWav[i];
  }
  return path;
}

bool IsRecordingFileName(std::string_view name) {
  if (name == Recorder::kIndexName || name == Recorder::kSoundName) return true;
  if (name.size() != 10 || !name.ends_with(".png")) return false;
  for (size_t i = 0; i < 6; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

// A run that ends in a fault gets here with its recording still running; the index still
// lists every picture that made it to the disk.
Recorder::~Recorder() {
  std::string ignored;
  Abandon(&ignored);
  queue_.reset();
  CloseDirectory();
}

// Pictures still on the workers are waited for, as the pictures written would otherwise be
// missing from the index.
bool Recorder::Abandon(std::string* error) {
  gif_.reset();
  if (!index_.IsOpen()) return true;
  const bool listed = ListWritten(true, error);
  std::string close_error;
  const bool closed = index_.Close(&close_error);
  if (listed && !closed) *error = std::string(kIndexName) + ": " + close_error;
  CloseDirectory();
  return listed && closed;
}

void Recorder::CloseDirectory() {
  if (dir_fd_ >= 0) ::close(dir_fd_);
  dir_fd_ = -1;
}

// A directory named by the user holding other files is refused rather than emptied. One that
// holds only an earlier recording is taken over: a script run again, or recording twice into
// the same directory, replaces its own pictures, and nothing else is ever removed.
bool Recorder::OpenDirectory(const std::string& dir, std::string* error) {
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
    struct stat info {};
    const bool link = errno == ELOOP || (::lstat(dir.c_str(), &info) == 0 && S_ISLNK(info.st_mode));
    *error = link ? "it is a symbolic link, and a recording is never written through one" : ErrnoText();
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

bool Recorder::Start(platform::Machine& machine, const std::string& dir, std::string* error) {
  if (Active() && !Stop(machine, error)) return false;
  CloseDirectory();
  if (IsGifName(dir)) return StartGif(machine, dir);
  if (!OpenDirectory(dir, error)) {
    CloseDirectory();
    return false;
  }
  std::string open_error;
  if (!index_.OpenIn(dir_fd_, kIndexName, platform::OutputName::New, &open_error)) {
    *error = std::string(kIndexName) + ": " + open_error;
    CloseDirectory();
    return false;
  }
  dir_ = dir;
  pictures_ = 0;
  times_.clear();
  listed_ = 0;
  last_fingerprint_.reset();
  sound_.Begin(machine.NowNs());
  if (!queue_) queue_ = std::make_unique<PictureQueue>();
  return true;
}

void Recorder::SoundSamples(int64_t start_ns, int64_t period_ns, std::span<const uint8_t> samples) {
  if (Active()) sound_.Add(start_ns, period_ns, samples);
}

void Recorder::SoundCut(int64_t at_ns) {
  if (Active()) sound_.Cut(at_ns);
}

bool Recorder::WriteSound(int64_t end_ns, std::string* error) {
  // A recording in which nothing was heard gets no sound file: it would hold only silence.
  if (!sound_.Heard()) return true;
  const std::vector<uint8_t> wav = WavBytes(sound_.RateHz(), sound_.Render(end_ns));
  platform::OutputFile file;
  std::string failure;
  if (!file.OpenIn(dir_fd_, kSoundName, platform::OutputName::New, &failure) || !file.Write(wav) ||
      !file.Close(&failure)) {
    *error = std::string(kSoundName) + ": " + (failure.empty() ? file.FailureText() : failure);
    return false;
  }
  return true;
}

bool Recorder::AtRetrace(platform::Machine& machine, int64_t at_ns, std::string* error) {
  if (gif_ != nullptr) return GifAtRetrace(machine, at_ns, error);
  return !Active() || PictureIfChanged(machine, at_ns, error);
}

bool Recorder::Stop(platform::Machine& machine, std::string* error) {
  if (gif_ != nullptr) return StopGif(machine, error);
  if (!Active()) return true;
  const bool written = PictureIfChanged(machine, machine.NowNs(), error) && ListWritten(true, error);
  if (!written) ListWritten(true, error);  // the queue is emptied before its directory closes
  std::string close_error;
  const bool closed = index_.Close(&close_error);
  if (written && !closed) *error = std::string(kIndexName) + ": " + close_error;
  const bool sound_written = written && closed && WriteSound(machine.NowNs(), error);
  sound_.Begin(machine.NowNs());
  CloseDirectory();
  return written && closed && sound_written;
}

// The file is opened only when the recording stops, so that a run that fails leaves no file.
bool Recorder::StartGif(platform::Machine& machine, const std::string& path) {
  gif_ = std::make_unique<GifAnimation>();
  gif_path_ = path;
  gif_mode_sets_ = machine.display().ModeSets();
  gif_end_ns_.reset();
  last_fingerprint_.reset();
  sound_.Begin(machine.NowNs());
  return true;
}

bool Recorder::GifAtRetrace(platform::Machine& machine, int64_t at_ns, std::string* error) {
  if (gif_end_ns_) return true;
  // Mode sets before the first picture leave nothing behind in the mode the recording began
  // in: it holds the mode shown now (an .FLI name with an FLC inside is tried as an FLI in mode
  // 13h first, then played in its own mode, all between two retraces).
  if (gif_->Empty()) gif_mode_sets_ = machine.display().ModeSets();
  if (machine.display().ModeSets() != gif_mode_sets_) {
    gif_end_ns_ = at_ns;
    return true;
  }
  return GifPictureIfChanged(machine, at_ns, error);
}

bool Recorder::StopGif(platform::Machine& machine, std::string* error) {
  const int64_t now = machine.NowNs();
  bool ok = true;
  if (!gif_end_ns_) {
    if (machine.display().ModeSets() == gif_mode_sets_) {
      ok = GifPictureIfChanged(machine, now, error);
    }
    gif_end_ns_ = now;
  }
  std::vector<uint8_t> bytes;
  if (ok && gif_->Empty()) {
    *error = "nothing was shown in the video mode the recording began in";
    ok = false;
  }
  if (ok && !gif_->Finish(*gif_end_ns_, &bytes, error)) ok = false;
  platform::OutputFile wav;
  if (ok) ok = OpenGifSound(*gif_end_ns_, wav, error);
  if (ok) ok = platform::WriteOutputFile(gif_path_, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                         platform::OutputName::Replace, error);
  if (ok && wav.IsOpen()) ok = WriteGifSound(*gif_end_ns_, wav, error);
  gif_.reset();
  sound_.Begin(now);
  return ok;
}

// A GIF holds no sound: what the card played goes into FILE.wav beside it, from the start of the
// recording to the end of the GIF, so that the two last as long. Sound after that belongs to
// another video mode, as the pictures do. As with a directory's sound.wav, a recording in which
// nothing was heard (by then) writes no WAV, and leaves a file of that name alone. The WAV is
// opened before the GIF is written, so that a name the WAV may not take (a symbolic link) is
// refused with nothing written.
bool Recorder::OpenGifSound(int64_t end_ns, platform::OutputFile& wav, std::string* error) {
  sound_.Cut(end_ns);
  if (!sound_.Heard()) return true;
  const std::string path = GifSoundPath(gif_path_);
  std::string failure;
  if (wav.Open(path, platform::OutputName::Replace, &failure)) return true;
  *error = path + ": " + failure;
  return false;
}

bool Recorder::WriteGifSound(int64_t end_ns, platform::OutputFile& wav, std::string* error) {
  std::string failure;
  if (wav.Write(WavBytes(sound_.RateHz(), sound_.Render(end_ns))) && wav.Close(&failure)) return true;
  *error = GifSoundPath(gif_path_) + ": " + (failure.empty() ? wav.FailureText() : failure);
  return false;
}

bool Recorder::GifPictureIfChanged(platform::Machine& machine, int64_t at_ns, std::string* error) {
  const platform::Display display = machine.display();
  const uint64_t fingerprint = display.VisibleFingerprint();
  if (last_fingerprint_ == fingerprint) return true;
  platform::IndexedImage image;
  try {
    display.RenderIndexed(image);
  } catch (const std::runtime_error& failure) {
    *error = failure.what();
    return false;
  }
  if (area_width_ > 0 && area_height_ > 0) image = MiddleOf(image, area_width_, area_height_);
  if (!gif_->Add(image, at_ns, error)) return false;
  last_fingerprint_ = fingerprint;
  return true;
}

// The picture is rendered here, as the machine shows it now, and encoded and written on a
// worker; its line goes into index.tsv once it and every picture before it are written.
bool Recorder::PictureIfChanged(platform::Machine& machine, int64_t at_ns, std::string* error) {
  const platform::Display display = machine.display();
  const uint64_t fingerprint = display.VisibleFingerprint();
  if (last_fingerprint_ == fingerprint) return ListWritten(false, error);
  platform::IndexedImage image;
  try {
    display.RenderIndexed(image);
  } catch (const std::runtime_error& failure) {
    *error = failure.what();
    return false;
  }
  ++pictures_;
  last_fingerprint_ = fingerprint;
  times_.push_back(Milliseconds(at_ns));
  queue_->Add(dir_fd_, PictureName(pictures_), std::move(image));
  return ListWritten(false, error);
}

bool Recorder::ListWritten(bool wait, std::string* error) {
  written_.clear();
  std::string failure;
  const bool ok = queue_->TakeWritten(wait, &written_, &failure);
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
