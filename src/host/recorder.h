#pragma once
// Recording of the headless host: a numbered PNG at the start of every vertical retrace at which
// something visible changed since the last picture, each listed with its machine time in
// index.tsv. With sound on, the sound card's samples go into sound.wav beside them when the
// recording stops, if anything was heard.
//
// A recording into a FILE.gif is one animated GIF instead: the same pictures at the same
// retraces, each shown until the next. It holds the pictures of the video mode it began in: a
// mode set ends it, at the retrace during which the mode was set (an animation that ends sets
// the text mode right after drawing its ring frame, which brings back frame 1, the GIF's own
// loop). The file is written when the recording stops, whole, in place of any file of that name;
// with sound heard, FILE.wav beside it holds the sound card's samples as sound.wav would.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/frame_tap.h"
#include "host/gif_writer.h"
#include "host/sound_track.h"
#include "platform/machine.h"
#include "host/picture_queue.h"
#include "platform/output_file.h"

namespace host {

class Recorder final : public FrameOutput {
 public:
  Recorder() = default;
  ~Recorder() override;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Starts a recording into dir (made if missing); a recording already running is stopped
  // first. Pictures are numbered from 000001 and index.tsv starts afresh. dir must be empty or
  // hold only an earlier recording, which is removed: an index.tsv listing its pictures, exactly
  // those pictures, and its sound.wav if it has one. A directory holding anything else, or an
  // index that does not match what is there, is refused with nothing changed, so no file of the
  // user's is lost. index.tsv takes its name when the recording stops (or is abandoned), listing
  // every picture written by then; each picture takes its own once it is whole.
  // A name ending in .gif (in any case) starts a GIF recording into that file.
  //
  // An export's pass (a GIF recording started right after the animation's mode was set) keeps
  // only what the animation drew: the screen the mode set left, shown while the animation's
  // first frames are sound frames, is not a picture of it, and the first picture drawn is
  // shown from the start instead. (A first picture of one colour that sets no palette looks
  // just like that screen and is taken for it.) Its WAV holds every sound the pass started to its end, on a
  // machine whose sounds play to their end (MachineConfig), not cut where the GIF ends.
  bool Start(FrameTap& tap, platform::Machine& machine, const std::string& dir, std::string* error,
             bool export_pass = false);
  bool Active() const { return index_.IsOpen() || gif_ != nullptr; }
  // A GIF recording whose video mode has ended: it takes no more pictures.
  bool GifEnded() const { return gif_ != nullptr && gif_end_ns_.has_value(); }
  // A GIF recording that stops does not write its file (a run that failed).
  void DiscardGif() { gif_.reset(); }
  // A retrace started at at_ns: a picture when anything visible changed since the last one.
  bool AtRetrace(FrameTap& tap, platform::Machine& machine, int64_t at_ns, std::string* error);
  // Stops, with a last picture of now when anything changed since the last one.
  bool Stop(FrameTap& tap, platform::Machine& machine, std::string* error);
  // A run that was stopped ends its recording where it is: every picture written is listed,
  // but no last picture is taken and no sound file or GIF is written.
  bool Abandon(std::string* error);

  static constexpr const char* kIndexName = "index.tsv";
  static constexpr const char* kSoundName = "sound.wav";

  // The sound card's output, while a recording runs.
  void SoundSamples(int64_t start_ns, int64_t period_ns, std::span<const uint8_t> samples);
  void SoundCut(int64_t at_ns);

  // What the frame tap hands it.
  bool Wants(const DisplayFrame& look, int64_t at_ns) override;
  bool Take(const Frame& frame, std::string* error) override;

 private:
  bool OpenDirectory(const std::string& dir, std::string* error);
  bool PictureIfChanged(FrameTap& tap, platform::Machine& machine, int64_t at_ns, std::string* error);
  // Lists the pictures written so far in index.tsv; with wait, every one queued.
  bool ListWritten(bool wait, std::string* error);
  void CloseDirectory();
  bool WriteSound(int64_t end_ns, std::string* error);
  bool StartGif(FrameTap& tap, platform::Machine& machine, const std::string& path, std::string* error,
                bool export_pass);
  bool BeforeFirstDrawing(uint64_t fingerprint, int64_t at_ns);
  int64_t GifSoundEndNs() const;
  bool StopGif(FrameTap& tap, platform::Machine& machine, std::string* error);
  bool OpenGifSound(int64_t end_ns, platform::OutputFile& wav, std::string* error);
  bool WriteGifSound(int64_t end_ns, platform::OutputFile& wav, std::string* error);

  std::string dir_;
  int dir_fd_ = -1;  // every file of the recording is made in this directory, not by its path
  platform::OutputFile index_;
  int pictures_ = 0;
  std::vector<std::string> times_;  // the machine time of each picture queued, by number from 1
  std::unique_ptr<PictureQueue> queue_;
  std::vector<std::string> written_;
  size_t listed_ = 0;  // pictures in index.tsv
  std::optional<uint64_t> last_fingerprint_;  // none before the first picture
  SoundTrack sound_;

  std::unique_ptr<GifAnimation> gif_;  // a GIF recording
  std::string gif_path_;
  uint64_t gif_mode_sets_ = 0;         // the adapter's count of mode sets when it began
  std::optional<int64_t> gif_end_ns_;  // the retrace at which its mode ended
  bool export_pass_ = false;
  // An export's pass: the screen the mode set left, one colour at every dot, until the
  // animation draws; the retrace at which it was first seen.
  std::optional<platform::IndexedImage> blank_;
  uint64_t blank_fingerprint_ = 0;
  std::optional<int64_t> blank_at_ns_;
};

// True for a recording name that asks for a GIF: it ends in ".gif", in any case.
bool IsGifName(std::string_view path);

// The WAV beside a GIF recording: its name with ".wav" for ".gif", in the same case letter by
// letter.
std::string GifSoundPath(std::string_view gif_path);

}  // namespace host
