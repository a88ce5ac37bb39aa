#include "host/outputs/gif_recording.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "host/common/file_suffix.h"
#include "host/outputs/wav_writer.h"

namespace host {

namespace {

// The screen when it has one colour index at every dot, as a mode set leaves it.
std::optional<platform::IndexedImage> BlankScreen(FrameTap& tap, platform::HostView machine) {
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
  tap.Hand(machine.Screen(), machine.NowNs(), {&look}, &ignored);
  return blank;
}

}  // namespace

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

// The file is opened only when the recording stops, so that a run that fails leaves no file;
// a name it could not take then (a FIFO, a link, an input of the run) is refused now. The WAV's
// is looked at when the recording stops, as there may be no sound to write.
std::unique_ptr<GifRecording> GifRecording::Start(FrameTap& tap, platform::HostView machine, const std::string& path,
                                                  bool export_pass, GifArea area, std::string* error) {
  if (std::string reason = platform::ReplaceRefusal(path); !reason.empty()) {
    *error = std::move(reason);
    return nullptr;
  }
  std::unique_ptr<GifRecording> recording(new GifRecording(machine.NowNs(), path));
  recording->area_ = area;
  recording->export_pass_ = export_pass;
  recording->FollowModeSet(tap, machine);
  return recording;
}

void GifRecording::FollowModeSet(FrameTap& tap, platform::HostView machine) {
  mode_sets_ = machine.Screen().ModeSets();
  blank_.reset();
  blank_at_ns_.reset();
  if (export_pass_) blank_ = BlankScreen(tap, machine);
  if (blank_) blank_fingerprint_ = FrameTap::LookAt(machine.Screen()).fingerprint;
}

// Mode sets before the recording's first retrace leave nothing behind in the mode it began in:
// it holds the graphics mode shown now (an .FLI name with an FLC inside is tried as an FLI in
// mode 13h first, then played in its own mode, all between two retraces). Back in a text mode,
// the animation has ended (or was refused), and so has the recording.
void GifRecording::BeforeRetrace(FrameTap& tap, platform::HostView machine) {
  const platform::Display display = machine.Screen();
  if (!retrace_seen_ && display.ModeSets() != mode_sets_ && display.Kind() != platform::ModeKind::Text) {
    FollowModeSet(tap, machine);
  }
  retrace_seen_ = true;
}

platform::IndexedImage GifRecording::InArea(const platform::IndexedImage& image) const {
  if (area_.width <= 0 || area_.height <= 0) return image;
  return MiddleOf(image, area_.width, area_.height);
}

// An export's pass shows the blank screen until the animation first draws: that time is the
// first picture's.
bool GifRecording::BeforeFirstDrawing(uint64_t fingerprint, int64_t at_ns) {
  if (!blank_ || !gif_.Empty() || fingerprint != blank_fingerprint_) return false;
  if (!blank_at_ns_) blank_at_ns_ = at_ns;
  return true;
}

// A frame that differs from the last picture is taken while the video mode the recording began
// in lasts: the retrace that finds another mode set ends it.
bool GifRecording::Wants(const DisplayFrame& look, int64_t at_ns) {
  if (end_ns_) return false;
  if (look.mode_sets != mode_sets_) {
    end_ns_ = at_ns;
    return false;
  }
  return last_fingerprint_ != look.fingerprint && !BeforeFirstDrawing(look.fingerprint, at_ns);
}

bool GifRecording::Take(const Frame& frame, std::string* error) {
  const platform::IndexedImage* image = frame.Indexed();
  if (image == nullptr) return false;
  const int64_t at_ns = frame.AtNs();
  if (!gif_.Add(InArea(*image), gif_.Empty() ? blank_at_ns_.value_or(at_ns) : at_ns, error)) return false;
  last_fingerprint_ = frame.Look().fingerprint;
  return true;
}

bool GifRecording::Stop(FrameTap& tap, platform::HostView machine, std::string* error) {
  const int64_t now = machine.NowNs();
  bool ok = true;
  if (!end_ns_) {
    ok = tap.Hand(machine.Screen(), now, {this}, error);
    end_ns_ = now;
  }
  // An animation that never drew: the blank screen it showed is all there is.
  if (ok && gif_.Empty() && blank_ && blank_at_ns_) ok = gif_.Add(InArea(*blank_), *blank_at_ns_, error);
  std::vector<uint8_t> bytes;
  if (ok && gif_.Empty()) {
    *error = "nothing was shown in the video mode the recording began in";
    ok = false;
  }
  if (ok && !gif_.Finish(*end_ns_, &bytes, error)) ok = false;
  platform::OutputFile wav;
  platform::OutputFile gif;
  const int64_t sound_end = SoundEndNs();
  if (ok) ok = OpenSound(sound_end, wav, error);
  const bool with_sound = wav.IsOpen();
  if (ok) ok = gif.Open(path_, platform::OutputName::Replace, error);
  if (ok) {
    gif.Write(bytes);
    ok = gif.Finish(error);
  }
  if (ok && with_sound) ok = WriteSound(sound_end, wav, error);
  // Both are whole on the disk before either takes the place of a file: a WAV that cannot be
  // written leaves the GIF of that name as it was too.
  if (ok) ok = gif.Commit(error);
  if (ok && with_sound && !wav.Commit(error)) {
    *error = GifSoundPath(path_) + ": " + *error;
    ok = false;
  }
  return ok;
}

// An export's pass keeps each sound to its end, where that lies after the GIF's.
int64_t GifRecording::SoundEndNs() const {
  return export_pass_ ? std::max(*end_ns_, sound_.EndNs()) : *end_ns_;
}

// A GIF holds no sound: what the card played goes into FILE.wav beside it, from the start of the
// recording to the end of the GIF, so that the two last as long. Sound after that belongs to
// another video mode, as the pictures do; only an export's pass keeps its sounds on to their
// end. As with a directory's sound.wav, a recording in which nothing was heard (by then)
// writes no WAV, and leaves a file of that name alone. The WAV is opened before the GIF is
// written, so that a name the WAV may not take (a symbolic link), or a sound too long for a
// WAV, is refused with nothing written.
bool GifRecording::OpenSound(int64_t end_ns, platform::OutputFile& wav, std::string* error) {
  if (!export_pass_) sound_.Cut(end_ns);
  if (!sound_.Heard()) return true;
  const std::string path = GifSoundPath(path_);
  std::string failure;
  if (!WavHolds(sound_.SampleCount(end_ns), &failure)) {
    *error = path + ": " + failure;
    return false;
  }
  if (wav.Open(path, platform::OutputName::Replace, &failure)) return true;
  *error = path + ": " + failure;
  return false;
}

bool GifRecording::WriteSound(int64_t end_ns, platform::OutputFile& wav, std::string* error) {
  std::string failure;
  const auto write = [&wav](std::span<const uint8_t> bytes) { return wav.Write(bytes); };
  if (WriteWavPieces(sound_, end_ns, write) && wav.Finish(&failure)) return true;
  *error = GifSoundPath(path_) + ": " + (failure.empty() ? wav.FailureText() : failure);
  return false;
}

}  // namespace host
