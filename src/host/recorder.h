#pragma once
// Recording of the headless host: a numbered PNG at the start of every vertical retrace at which
// something visible changed since the last picture, each listed with its machine time in
// index.tsv. With sound on, the sound card's samples go into sound.wav beside them when the
// recording stops, if anything was heard.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/sound_track.h"
#include "platform/machine.h"
#include "host/picture_queue.h"
#include "platform/output_file.h"

namespace host {

class Recorder {
 public:
  Recorder() = default;
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Starts a recording into dir (made if missing); a recording already running is stopped
  // first. Pictures are numbered from 000001 and index.tsv starts afresh. dir must be empty or
  // hold only an earlier recording (index.tsv and NNNNNN.png files), which is removed; a
  // directory holding anything else is refused, so no file of the user's is lost.
  bool Start(platform::Machine& machine, const std::string& dir, std::string* error);
  bool Active() const { return index_.IsOpen(); }
  // A retrace started at at_ns: a picture when anything visible changed since the last one.
  bool AtRetrace(platform::Machine& machine, int64_t at_ns, std::string* error);
  // Stops, with a last picture of now when anything changed since the last one.
  bool Stop(platform::Machine& machine, std::string* error);

  static constexpr const char* kIndexName = "index.tsv";
  static constexpr const char* kSoundName = "sound.wav";

  // The sound card's output, while a recording runs.
  void SoundSamples(int64_t start_ns, int64_t period_ns, std::span<const uint8_t> samples);
  void SoundCut(int64_t at_ns);

 private:
  bool OpenDirectory(const std::string& dir, std::string* error);
  bool PictureIfChanged(platform::Machine& machine, int64_t at_ns, std::string* error);
  // Lists the pictures written so far in index.tsv; with wait, every one queued.
  bool ListWritten(bool wait, std::string* error);
  void CloseDirectory();
  bool WriteSound(int64_t end_ns, std::string* error);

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
};

// True for the names a recording writes: index.tsv, sound.wav and six digits with ".png".
bool IsRecordingFileName(std::string_view name);

}  // namespace host
