#pragma once
// A recording into a FILE.gif: one animated GIF of the pictures a directory's recording would
// take, at the same retraces, each shown until the next. It holds the pictures of the video mode
// it began in: a mode set ends it, at the retrace during which the mode was set (an animation
// that ends sets the text mode right after drawing its ring frame, which brings back frame 1,
// the GIF's own loop). The file is written when the recording stops, whole, in place of any
// file of that name; with sound heard, FILE.wav beside it holds the sound card's samples as a
// directory's sound.wav would.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/outputs/gif_writer.h"
#include "host/outputs/recording.h"
#include "platform/output_file.h"

namespace host {

// The part of each picture a GIF recording holds: width x height dots in its middle (as the
// screen holds them), where an animation smaller than its screen lies. 0 x 0: the whole picture.
struct GifArea {
  int width = 0;
  int height = 0;
};

class GifRecording final : public Recording {
 public:
  // An export's pass (a GIF recording started right after the animation's mode was set) keeps
  // only what the animation drew: the screen the mode set left, shown while the animation's
  // first frames are sound frames, is not a picture of it, and the first picture drawn is
  // shown from the start instead. (A first picture of one colour that sets no palette looks
  // just like that screen and is taken for it.) Its WAV holds every sound the pass started to
  // its end, on a machine whose sounds play to their end (MachineConfig), not cut where the GIF
  // ends.
  static std::unique_ptr<GifRecording> Start(FrameTap& tap, platform::HostView machine, const std::string& path,
                                             bool export_pass, GifArea area, std::string* error);

  bool Wants(const DisplayFrame& look, int64_t at_ns) override;
  bool Take(const Frame& frame, std::string* error) override;
  bool Ended() const override { return end_ns_.has_value(); }
  bool Stop(FrameTap& tap, platform::HostView machine, std::string* error) override;
  bool Abandon(std::string*) override { return true; }
  bool Discard() override { return true; }

 private:
  GifRecording(int64_t start_ns, std::string path) : Recording(start_ns), path_(std::move(path)) {}
  void BeforeRetrace(FrameTap& tap, platform::HostView machine) override;
  void FollowModeSet(FrameTap& tap, platform::HostView machine);
  // The part of a picture the recording holds (GifArea).
  platform::IndexedImage InArea(const platform::IndexedImage& image) const;
  bool BeforeFirstDrawing(uint64_t fingerprint, int64_t at_ns);
  int64_t SoundEndNs() const;
  bool OpenSound(int64_t end_ns, platform::OutputFile& wav, std::string* error);
  bool WriteSound(int64_t end_ns, platform::OutputFile& wav, std::string* error);

  GifAnimation gif_;
  std::string path_;
  GifArea area_;
  bool retrace_seen_ = false;      // the recording has seen a retrace in its mode
  uint64_t mode_sets_ = 0;          // the adapter's count of mode sets when it began
  std::optional<int64_t> end_ns_;  // the retrace at which its mode ended
  std::optional<uint64_t> last_fingerprint_;  // none before the first picture
  bool export_pass_ = false;
  // An export's pass: the screen the mode set left, one colour at every dot, until the
  // animation draws; the retrace at which it was first seen.
  std::optional<platform::IndexedImage> blank_;
  uint64_t blank_fingerprint_ = 0;
  std::optional<int64_t> blank_at_ns_;
};

// True for a recording name that asks for a GIF: it ends in ".gif", in any case.
bool IsGifName(std::string_view path);
// The width x height dots in the middle of a picture (all of it where it is smaller), with its
// palette: where an FLC's own picture lies on the screen it is centred on.
platform::IndexedImage MiddleOf(const platform::IndexedImage& picture, int width, int height);

// The WAV beside a GIF recording: its name with ".wav" for ".gif", in the same case letter by
// letter.
std::string GifSoundPath(std::string_view gif_path);

}  // namespace host
