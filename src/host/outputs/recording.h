#pragma once
// A recording of the headless host: an output of the frame tap that takes a picture at each
// vertical retrace at which something visible changed since its last one, and keeps what the
// sound card played meanwhile. A directory gets numbered PNGs (PngRecording), a FILE.gif one
// animated GIF (GifRecording).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/outputs/frame_tap.h"
#include "host/outputs/sound_track.h"
#include "platform/host_view.h"

namespace host {

class Recording : public FrameOutput {
 public:
  // A retrace started at at_ns: the tap hands the recording what the display shows.
  bool AtRetrace(FrameTap& tap, platform::HostView machine, int64_t at_ns, std::string* error) {
    if (Ended()) return true;
    BeforeRetrace(tap, machine);
    return tap.Hand(machine.Screen(), at_ns, {this}, error) && AfterRetrace(error);
  }
  // The recording takes no more pictures (a GIF whose video mode has ended).
  virtual bool Ended() const { return false; }
  // Stops, with a last picture of now when anything changed since the last one, and writes what
  // is left to write. The recording has ended either way.
  virtual bool Stop(FrameTap& tap, platform::HostView machine, std::string* error) = 0;
  // A run that was stopped ends its recording where it is: what is written stays, but no last
  // picture is taken and no sound file or GIF is written.
  virtual bool Abandon(std::string* error) = 0;
  // A recording whose run failed leaves nothing when it is made whole only as it stops (a GIF):
  // it is dropped, and true; false for one that keeps what it wrote.
  virtual bool Discard() { return false; }

  // The sound card's output, while the recording runs.
  void SoundSamples(int64_t start_ns, int64_t period_ns, std::span<const uint8_t> samples) {
    sound_.Add(start_ns, period_ns, samples);
  }
  void SoundCut(int64_t at_ns) { sound_.Cut(at_ns); }

 protected:
  explicit Recording(int64_t start_ns) { sound_.Begin(start_ns); }
  // What comes before each retrace's look, and what follows it whether or not it took a picture.
  virtual void BeforeRetrace(FrameTap&, platform::HostView) {}
  virtual bool AfterRetrace(std::string*) { return true; }

  SoundTrack sound_;
};

// Starts the recording that path names: a GIF for a name ending in .gif (in any case), else a
// directory of PNGs (PngRecording::Start, GifRecording::Start). Null with the reason when it
// cannot start.
struct GifArea;
std::unique_ptr<Recording> StartRecording(FrameTap& tap, platform::HostView machine, const std::string& path,
                                          bool export_pass, const GifArea& area, std::string* error);

}  // namespace host
