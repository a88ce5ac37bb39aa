#include "fli/fli_player.h"

#include "fli/fine_clock.h"
#include "fli/fli_reader.h"
#include "platform/runtime.h"
#include "screen/screen.h"
#include "voice/voice_buffer.h"
#include "voice/voice_driver.h"

namespace fli {

FliState Fli;

namespace {

constexpr size_t kMaxFileNameLength = 255;
constexpr uint16_t kSoundPlaying = 0xFFFF;

// The state of one playback.
struct Playback {
  platform::FileVar file;
  int32_t delay = 0;   // fine-clock units between frames
  uint32_t mark = 0;   // the reading at which the previous wait ended
  int16_t loop_limit = 0;
  bool sync_sound = false;
  int16_t loop_count = 0;  // the pass counter compared with the loop limit, 16 bits as stored
  int32_t pass_count = 0;
  bool pass_completed = false;
  bool stop = false;
  int32_t loop_start = 0;  // the file position of frame 2
};

void WaitFrameDelay(Playback& play) { play.mark = WaitFineDelay(play.mark, play.delay); }

void ShowNextFrame(Playback& play, int32_t frame_in_pass) {
  WaitFrameDelay(play);
  ReadFliFrame(play.file);
  Fli.FrameCallback(play.pass_count, frame_in_pass, play.loop_count, play.stop);
  if (play.sync_sound && play.pass_completed && voice::Voice.VoiceStatus == 0 && play.loop_count > play.loop_limit) {
    play.stop = true;
  }
  if (Fli.StopAtLastFrame && frame_in_pass == int32_t{Fli.Header.FrameCount} - 2 && play.loop_limit > 0) {
    play.stop = true;
  }
  ++Fli.FramesPlayed;
}

// A file of no frames beyond frame 1 and no loop limit would loop through empty passes for
// ever without a way out. Frame 1 is kept on the screen as a still picture instead, and each
// empty pass waits one frame delay and one retrace and asks the callback, which can end it as
// it ends any animation (the viewer's key stop).
void HoldStillPicture(Playback& play) {
  WaitFrameDelay(play);
  screen::WaitRetrace();
  Fli.FrameCallback(play.pass_count, 0, play.loop_count, play.stop);
}

void RunPass(Playback& play) {
  platform::Seek(play.file, play.loop_start);
  platform::CheckIo();
  play.loop_count = static_cast<int16_t>(play.loop_count + 1);
  ++play.pass_count;
  // The index is 32 bits wide: files of more than 32767 frames play through once per pass
  // like any other instead of running past their end.
  const int32_t frame_count = Fli.Header.FrameCount;
  for (int32_t j = 0; j < frame_count && !play.stop; ++j) ShowNextFrame(play, j);
  if (frame_count == 0 && play.loop_limit <= 0) HoldStillPicture(play);
  if (play.loop_limit > 0 && play.loop_count >= play.loop_limit) play.stop = true;
  play.pass_completed = true;
}

void EndPlayback(Playback& play) {
  platform::Close(play.file);
  platform::CheckIo();
  if (voice::Voice.DriverPresent) voice::StopVoice();
  if (Fli.SoundFrameBuffer != nullptr) {
    Fli.SoundFrameBuffer->Done(true);
    Fli.SoundFrameBuffer = nullptr;
  }
  Fli.StopAtLastFrame = false;
  Fli.FrameCallback = DefaultFrameCallback;
}

}  // namespace

void InitFliModule() { Fli = {}; }

void DefaultFrameCallback(int32_t, int32_t, int32_t, bool& Stop) { Stop = false; }

bool PlayFli(std::string_view FileName, int16_t SpeedOverride, int16_t LoopLimit, bool SyncSound) {
  Fli.SoundFrameBuffer = nullptr;
  Playback play;
  if (!OpenFli(FileName.substr(0, kMaxFileNameLength), play.file)) return false;
  InitFineClock();
  play.mark = ReadFineClock();
  Fli.FramesPlayed = 0;
  const int32_t speed = SpeedOverride >= 0 ? int32_t{SpeedOverride} : int32_t{Fli.Header.Speed};
  play.delay = speed * FineUnitsPerSpeedStep;
  play.loop_limit = LoopLimit;
  if (voice::Voice.DriverPresent && SyncSound) voice::Voice.VoiceStatus = kSoundPlaying;
  play.sync_sound = SyncSound && voice::Voice.DriverPresent && Fli.SoundEnabled;

  ReadFliFrame(play.file);
  play.loop_start = platform::FilePos(play.file);
  platform::CheckIo();
  Fli.FrameCallback(0, 0, 0, play.stop);
  while (!play.stop) RunPass(play);

  platform::TraceCount("frames", "played", Fli.FramesPlayed);
  EndPlayback(play);
  return true;
}

}  // namespace fli
