#pragma once
// A recording into a directory: a numbered PNG at the start of every vertical retrace at which
// something visible changed since the last picture, each listed with its machine time in
// index.tsv. With sound on, the sound card's samples go into sound.wav beside them when the
// recording stops, if anything was heard.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/outputs/picture_queue.h"
#include "host/outputs/recording.h"
#include "platform/output_file.h"

namespace host {

class PngRecording final : public Recording {
 public:
  // Pictures are numbered from 000001 and index.tsv starts afresh. dir (made if missing) must be
  // empty or hold only an earlier recording, which is removed: an index.tsv listing its
  // pictures, exactly those pictures, and its sound.wav if it has one. A directory holding
  // anything else, or an index that does not match what is there, is refused with nothing
  // changed, so no file of the user's is lost. index.tsv takes its name when the recording
  // stops (or is abandoned), listing every picture written by then; each picture takes its own
  // once it is whole.
  static std::unique_ptr<PngRecording> Start(platform::HostView machine, const std::string& dir, std::string* error);
  // A run that ends in a fault gets here with its recording still running; the index still
  // lists every picture that made it to the disk.
  ~PngRecording() override;

  bool Wants(const DisplayFrame& look, int64_t at_ns) override;
  bool Take(const Frame& frame, std::string* error) override;
  bool Stop(FrameTap& tap, platform::HostView machine, std::string* error) override;
  bool Abandon(std::string* error) override;

  static constexpr const char* kIndexName = "index.tsv";
  static constexpr const char* kSoundName = "sound.wav";

 private:
  explicit PngRecording(int64_t start_ns) : Recording(start_ns) {}
  bool AfterRetrace(std::string* error) override { return ListWritten(false, error); }
  bool OpenDirectory(const std::string& dir, std::string* error);
  // Lists the pictures written so far in index.tsv; with wait, every one queued.
  bool ListWritten(bool wait, std::string* error);
  void CloseDirectory();
  bool WriteSound(int64_t end_ns, std::string* error);

  std::string dir_;
  int dir_fd_ = -1;  // every file of the recording is made in this directory, not by its path
  platform::OutputFile index_;
  int pictures_ = 0;
  std::vector<std::string> times_;  // the machine time of each picture queued, by number from 1
  PictureQueue queue_;
  std::vector<std::string> written_;
  size_t listed_ = 0;  // pictures in index.tsv
  std::optional<uint64_t> last_fingerprint_;  // none before the first picture
};

}  // namespace host
