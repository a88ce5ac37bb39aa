#include "flc/flc_player.h"

#include <algorithm>
#include <string>

#include "fli/fine_clock.h"
#include "flc/flc_reader.h"
#include "flc/flc_screen.h"
#include "platform/runtime.h"
#include "screen/screen.h"

namespace flc {

FlcState Flc;

namespace {

constexpr size_t kMaxFileNameLength = 255;
// The fine clock counts 256 PIT input clocks (1193182 Hz) a unit.
constexpr int64_t kPitHz = 1'193'182;

struct Playback {
  platform::FileVar file;
  FlcScreen screen;
  int32_t delay = 0;  // fine-clock units between frames
  uint32_t mark = 0;  // the reading at which the previous wait ended
  int16_t loop_limit = 0;
  int16_t loop_count = 0;
  int32_t pass_count = 0;
  bool stop = false;
};

int32_t DelayUnits(int16_t SpeedOverride) {
  if (SpeedOverride >= 0) return int32_t{SpeedOverride} * fli::FineUnitsPerSpeedStep;
  const int64_t units = (int64_t{Flc.Header.Speed} * kPitHz + 128'000) / 256'000;
  // A delay past what the clock's reading can tell apart (a day has 2^24 ticks) waits as long
  // as the longest the wait can measure.
  return static_cast<int32_t>(std::min<int64_t>(units, 0x7FFFFFFF / 2));
}

void WaitFrameDelay(Playback& play) { play.mark = fli::WaitFineDelay(play.mark, play.delay); }

void Show(Playback& play) { ShowChangedRows(play.screen, Flc.Canvas); }

// A pass that found no frame to show (a file cut before them) still waits a frame delay and a
// retrace and asks the callback, so that a playback without a loop limit can be ended.
void HoldStillPicture(Playback& play) {
  WaitFrameDelay(play);
  screen::WaitRetrace();
  Flc.FrameCallback(play.pass_count, 0, play.loop_count, play.stop);
}

void RunPass(Playback& play) {
  StartPass(play.file);
  play.loop_count = static_cast<int16_t>(play.loop_count + 1);
  ++play.pass_count;
  const int32_t frame_count = Flc.Header.FrameCount;
  int32_t shown = 0;
  for (int32_t j = 0; j < frame_count && !play.stop; ++j) {
    WaitFrameDelay(play);
    if (!ReadPassFrame(play.file, j)) break;
    Show(play);
    ++shown;
    ++Flc.FramesPlayed;
    Flc.FrameCallback(play.pass_count, j, play.loop_count, play.stop);
  }
  if (shown == 0 && !play.stop) HoldStillPicture(play);
  if (play.loop_limit > 0 && play.loop_count >= play.loop_limit) play.stop = true;
}

FlcPlay Refusal(FlcOpen verdict) {
  switch (verdict) {
    case FlcOpen::NotOpened: return FlcPlay::NotOpened;
    case FlcOpen::NotFlc: return FlcPlay::NotFlc;
    case FlcOpen::NotEightBit: return FlcPlay::NotEightBit;
    default: return FlcPlay::NoPicture;
  }
}

void SayClipped() {
  platform::TraceNote("FLC picture of " + std::to_string(Flc.Header.Width) + " x " + std::to_string(Flc.Header.Height) +
                      " shown clipped to 1024 x 768 from its top left");
}

}  // namespace

void InitFlcModule() { Flc = {}; }

FlcPlay PlayFlc(std::string_view FileName, int16_t SpeedOverride, int16_t LoopLimit) {
  Playback play;
  const FlcOpen verdict = OpenFlc(FileName.substr(0, kMaxFileNameLength), play.file);
  if (verdict != FlcOpen::Opened) return Refusal(verdict);
  play.screen = ChooseScreen(Flc.Header.Width, Flc.Header.Height);
  if (!EnterScreen(play.screen)) {
    platform::Close(play.file);
    (void)platform::IoResult();
    return FlcPlay::ModeNotSupported;
  }
  if (play.screen.Clipped) SayClipped();
  fli::InitFineClock();
  play.mark = fli::ReadFineClock();
  Flc.FramesPlayed = 0;
  play.delay = DelayUnits(SpeedOverride);
  play.loop_limit = LoopLimit;

  if (ReadFlcFrame(play.file)) Show(play);
  Flc.FrameCallback(0, 0, 0, play.stop);
  while (!play.stop) RunPass(play);

  platform::Close(play.file);
  platform::CheckIo();
  LeaveScreen();
  Flc.FrameCallback = fli::DefaultFrameCallback;
  return FlcPlay::Played;
}

}  // namespace flc
