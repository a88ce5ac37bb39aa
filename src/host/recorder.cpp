#include "host/recorder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>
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

// The screen when it has one colour index at every dot, as a mode set leaves it.
std::optional<platform::IndexedImage> BlankScreen(FrameTap& tap, platform::Machine& machine) {
  std::optional<platform::IndexedImage> blank;
  FrameOnce look([&blank](const Frame& frame, std::string*) {
    const platform::IndexedImage* image = frame.Indexed();
    if (image == nullptr) return false;
    const size_t dots =
        static_cast<size_t>(std::max(image->width, 0)) * static_cast<size_t>(std::max(image->height, 0));
    if (dots == 0 || image->index.size() < dots) return true;
    const auto first = image->index.begin();
    if (std::all_of(first, first + static_cast<ptrdiff_t>(dots), [&](uint8_t index) { return index == *first; })) {
      blank = *image;
    }
    return true;
  });
  std::string ignored;
  tap.Hand(machine.display(), machine.NowNs(), {&look}, &ignored);
  return blank;
}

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
  const int fd = ::openat(dir_fd, Recorder::kIndexName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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
  if (!std::binary_search(names.begin(), names.end(), std::string(Recorder::kIndexName)) ||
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
  std::vector<std::string> expected = {Recorder::kIndexName};
  for (int number = 1; number <= pictures; ++number) expected.push_back(PictureName(number));
  for (const std::string& name : names) {
    const bool own = name == Recorder::kSoundName || name == Recorder::kIndexName || IsListed(name, pictures);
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
                        [](const std::string& name) { return name != Recorder::kIndexName; });
  return true;
}

}  // namespace

bool IsGifName(std::string_view path) { return EndsWithIgnoringCase(path, ".gif"); }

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

bool Recorder::Start(FrameTap& tap, platform::Machine& machine, const std::string& dir, std::string* error,
                     bool export_pass) {
  if (Active() && !Stop(tap, machine, error)) return false;
  CloseDirectory();
  if (IsGifName(dir)) return StartGif(tap, machine, dir, error, export_pass);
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

bool Recorder::AtRetrace(FrameTap& tap, platform::Machine& machine, int64_t at_ns, std::string* error) {
  if (!Active()) return true;
  if (gif_ != nullptr) return tap.Hand(machine.display(), at_ns, {this}, error);
  return PictureIfChanged(tap, machine, at_ns, error);
}

bool Recorder::Stop(FrameTap& tap, platform::Machine& machine, std::string* error) {
  if (gif_ != nullptr) return StopGif(tap, machine, error);
  if (!Active()) return true;
  const bool written = PictureIfChanged(tap, machine, machine.NowNs(), error) && ListWritten(true, error);
  if (!written) ListWritten(true, error);  // the queue is emptied before its directory closes
  std::string close_error;
  const bool closed = index_.Close(&close_error);
  if (written && !closed) *error = std::string(kIndexName) + ": " + close_error;
  const bool sound_written = written && closed && WriteSound(machine.NowNs(), error);
  sound_.Begin(machine.NowNs());
  CloseDirectory();
  return written && closed && sound_written;
}

// The file is opened only when the recording stops, so that a run that fails leaves no file;
// a name it could not take then (a FIFO, a link, an input of the run) is refused now. The WAV's
// is looked at when the recording stops, as there may be no sound to write.
bool Recorder::StartGif(FrameTap& tap, platform::Machine& machine, const std::string& path, std::string* error,
                        bool export_pass) {
  if (std::string reason = platform::ReplaceRefusal(path); !reason.empty()) {
    *error = std::move(reason);
    return false;
  }
  gif_ = std::make_unique<GifAnimation>();
  gif_path_ = path;
  gif_mode_sets_ = machine.display().ModeSets();
  gif_end_ns_.reset();
  last_fingerprint_.reset();
  export_pass_ = export_pass;
  blank_.reset();
  blank_at_ns_.reset();
  if (export_pass) blank_ = BlankScreen(tap, machine);
  if (blank_) blank_fingerprint_ = FrameTap::LookAt(machine.display()).fingerprint;
  sound_.Begin(machine.NowNs());
  return true;
}

// An export's pass shows the blank screen until the animation first draws: that time is the
// first picture's.
bool Recorder::BeforeFirstDrawing(uint64_t fingerprint, int64_t at_ns) {
  if (!blank_ || !gif_->Empty() || fingerprint != blank_fingerprint_) return false;
  if (!blank_at_ns_) blank_at_ns_ = at_ns;
  return true;
}

// A GIF recording takes a frame that differs from its last picture, while the video mode it
// began in lasts: the retrace that finds another mode set ends it.
bool Recorder::Wants(const DisplayFrame& look, int64_t at_ns) {
  if (gif_ == nullptr) return last_fingerprint_ != look.fingerprint;
  if (gif_end_ns_) return false;
  if (look.mode_sets != gif_mode_sets_) {
    gif_end_ns_ = at_ns;
    return false;
  }
  return last_fingerprint_ != look.fingerprint && !BeforeFirstDrawing(look.fingerprint, at_ns);
}

bool Recorder::Take(const Frame& frame, std::string* error) {
  const platform::IndexedImage* image = frame.Indexed();
  if (image == nullptr) return false;
  const int64_t at_ns = frame.AtNs();
  if (gif_ != nullptr) {
    if (!gif_->Add(*image, gif_->Empty() ? blank_at_ns_.value_or(at_ns) : at_ns, error)) return false;
  } else {
    // Encoded and written on a worker; its line goes into index.tsv once it and every picture
    // before it are written.
    ++pictures_;
    times_.push_back(Milliseconds(at_ns));
    queue_->Add(dir_fd_, PictureName(pictures_), platform::IndexedImage(*image));
  }
  last_fingerprint_ = frame.Look().fingerprint;
  return true;
}

bool Recorder::StopGif(FrameTap& tap, platform::Machine& machine, std::string* error) {
  const int64_t now = machine.NowNs();
  bool ok = true;
  if (!gif_end_ns_) {
    ok = tap.Hand(machine.display(), now, {this}, error);
    gif_end_ns_ = now;
  }
  // An animation that never drew: the blank screen it showed is all there is.
  if (ok && gif_->Empty() && blank_ && blank_at_ns_) ok = gif_->Add(*blank_, *blank_at_ns_, error);
  std::vector<uint8_t> bytes;
  if (ok && gif_->Empty()) {
    *error = "nothing was shown in the video mode the recording began in";
    ok = false;
  }
  if (ok && !gif_->Finish(*gif_end_ns_, &bytes, error)) ok = false;
  platform::OutputFile wav;
  platform::OutputFile gif;
  const int64_t sound_end = GifSoundEndNs();
  if (ok) ok = OpenGifSound(sound_end, wav, error);
  const bool with_sound = wav.IsOpen();
  if (ok) ok = gif.Open(gif_path_, platform::OutputName::Replace, error);
  if (ok) {
    gif.Write(bytes);
    ok = gif.Finish(error);
  }
  if (ok && with_sound) ok = WriteGifSound(sound_end, wav, error);
  // Both are whole on the disk before either takes the place of a file: a WAV that cannot be
  // written leaves the GIF of that name as it was too.
  if (ok) ok = gif.Commit(error);
  if (ok && with_sound && !wav.Commit(error)) {
    *error = GifSoundPath(gif_path_) + ": " + *error;
    ok = false;
  }
  gif_.reset();
  sound_.Begin(now);
  return ok;
}

// An export's pass keeps each sound to its end, where that lies after the GIF's.
int64_t Recorder::GifSoundEndNs() const {
  return export_pass_ ? std::max(*gif_end_ns_, sound_.EndNs()) : *gif_end_ns_;
}

// A GIF holds no sound: what the card played goes into FILE.wav beside it, from the start of the
// recording to the end of the GIF, so that the two last as long. Sound after that belongs to
// another video mode, as the pictures do; only an export's pass keeps its sounds on to their
// end. As with a directory's sound.wav, a recording in which nothing was heard (by then)
// writes no WAV, and leaves a file of that name alone. The WAV is opened before the GIF is
// written, so that a name the WAV may not take (a symbolic link), or a sound too long for a
// WAV, is refused with nothing written.
bool Recorder::OpenGifSound(int64_t end_ns, platform::OutputFile& wav, std::string* error) {
  if (!export_pass_) sound_.Cut(end_ns);
  if (!sound_.Heard()) return true;
  const std::string path = GifSoundPath(gif_path_);
  std::string failure;
  if (!WavHolds(sound_.SampleCount(end_ns), &failure)) {
    *error = path + ": " + failure;
    return false;
  }
  if (wav.Open(path, platform::OutputName::Replace, &failure)) return true;
  *error = path + ": " + failure;
  return false;
}

bool Recorder::WriteGifSound(int64_t end_ns, platform::OutputFile& wav, std::string* error) {
  std::string failure;
  const auto write = [&wav](std::span<const uint8_t> bytes) { return wav.Write(bytes); };
  if (WriteWavPieces(sound_, end_ns, write) && wav.Finish(&failure)) return true;
  *error = GifSoundPath(gif_path_) + ": " + (failure.empty() ? wav.FailureText() : failure);
  return false;
}

bool Recorder::PictureIfChanged(FrameTap& tap, platform::Machine& machine, int64_t at_ns, std::string* error) {
  return tap.Hand(machine.display(), at_ns, {this}, error) && ListWritten(false, error);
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
