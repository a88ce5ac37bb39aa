#include "host/window/window_audio.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace host {

namespace {

extern "C" void IgnoreAlsaReport(const char*, int, const char*, int, const char*, ...) {}

// ALSA's library, which SDL loads for its ALSA driver, reports everything it cannot find (a
// dozen lines on a machine without a sound card) on standard error, which is the terminal the
// viewer was started from. Its reports are switched off before SDL loads it: SDL's own error
// says what failed, once. The library stays loaded, so that SDL gets it with the handler set.
void QuietenAlsa() {
  static bool done = false;
  if (done) return;
  done = true;
  void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (alsa == nullptr) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler"))) set(IgnoreAlsaReport);
}

}  // namespace

void FillSquareWave(int16_t* out, size_t count, uint32_t hz, int rate, uint32_t& phase) {
  const auto period = static_cast<uint64_t>(rate > 0 ? rate : 0);
  if (hz == 0 || period == 0 || uint64_t{hz} * 2 > period) {
    for (size_t i = 0; i < count; ++i) out[i] = 0;
    return;
  }
  uint64_t at = phase % period;
  for (size_t i = 0; i < count; ++i) {
    out[i] = at * 2 < period ? kSpeakerAmplitude : static_cast<int16_t>(-kSpeakerAmplitude);
    at = (at + hz) % period;
  }
  phase = static_cast<uint32_t>(at);
}

int64_t CardRun::EndNs() const {
  return std::min(cut_ns, start_ns + period_ns * static_cast<int64_t>(samples.size()));
}

void MixCardRuns(int16_t* out, size_t count, int rate, int64_t first_ns, const std::deque<CardRun>& runs) {
  if (rate <= 0) return;
  for (const CardRun& run : runs) {
    if (run.period_ns <= 0) continue;
    const int64_t end = run.EndNs();
    for (size_t k = 0; k < count; ++k) {
      const int64_t at = first_ns + static_cast<int64_t>(k) * 1'000'000'000 / rate;
      if (at < run.start_ns || at >= end) continue;
      const auto index = static_cast<size_t>((at - run.start_ns) / run.period_ns);
      const int sum = out[k] + (int{run.samples[index]} - 128) * kCardScale;
      out[k] = static_cast<int16_t>(std::clamp(sum, int{std::numeric_limits<int16_t>::min()},
                                               int{std::numeric_limits<int16_t>::max()}));
    }
  }
}

int64_t NextCardTime(int64_t cursor_ns, int64_t now_ns) {
  if (cursor_ns < 0 || cursor_ns > now_ns + kCardSlackNs || cursor_ns < now_ns - kCardSlackNs) return now_ns;
  return cursor_ns;
}

bool WindowAudio::Open() {
  if (device_ != 0) return true;
  open_tried_ = true;
  QuietenAlsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    SaySilent(SDL_GetError());
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;  // about 10 ms: a beep starts and stops close to when the program says
  want.callback = &WindowAudio::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    SaySilent(SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  rate_ = have.freq;
  return true;
}

void WindowAudio::SaySilent(const char* why) {
  std::fprintf(stderr, "retroview: no sound device (%s); the speaker and the sound card stay quiet\n", why);
}

void WindowAudio::Close() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  device_ = 0;
  running_ = false;
}

void WindowAudio::SetFrequency(uint32_t hz) {
  // Without sound the program runs all the same; its beeps are just not heard.
  if (hz != 0 && !open_tried_) Open();
  hz_.store(hz);
  // A paused device costs nothing while the speaker is quiet, which is nearly always.
  Run(hz != 0 || CardAhead());
}

void WindowAudio::Run(bool running) {
  if (device_ == 0 || running == running_) return;
  running_ = running;
  SDL_PauseAudioDevice(device_, running ? 0 : 1);
}

void WindowAudio::FollowClock(const platform::Clock& clock) {
  if (!clock.IsVirtual()) clock_.store(&clock);
}

bool WindowAudio::CardAhead() const {
  const platform::Clock* clock = clock_.load();
  return clock != nullptr && card_end_ns_ > clock->NowNs();
}

void WindowAudio::AddCardSamples(int64_t start_ns, int64_t period_ns, std::span<const uint8_t> samples) {
  const platform::Clock* clock = clock_.load();
  if (clock == nullptr || samples.empty()) return;
  if (!open_tried_) Open();
  if (device_ == 0) return;
  CardRun run{start_ns, period_ns, {samples.begin(), samples.end()}};
  card_end_ns_ = std::max(card_end_ns_, run.EndNs());
  {
    const std::lock_guard lock(card_mutex_);
    // Runs that have been played are let go; a second of them is kept for a late callback.
    const int64_t played = clock->NowNs() - 1'000'000'000;
    while (!card_runs_.empty() && card_runs_.front().EndNs() < played) card_runs_.pop_front();
    card_runs_.push_back(std::move(run));
  }
  Run(true);
}

void WindowAudio::CutCardSamples(int64_t at_ns) {
  {
    const std::lock_guard lock(card_mutex_);
    for (CardRun& run : card_runs_) run.cut_ns = std::min(run.cut_ns, at_ns);
  }
  card_end_ns_ = std::min(card_end_ns_, at_ns);
}

void WindowAudio::Settle() {
  if (running_ && hz_.load() == 0 && !CardAhead()) Run(false);
}

void WindowAudio::Callback(void* self, Uint8* stream, int length) {
  auto* audio = static_cast<WindowAudio*>(self);
  auto* out = reinterpret_cast<int16_t*>(stream);
  const size_t count = static_cast<size_t>(length) / sizeof(int16_t);
  FillSquareWave(out, count, audio->hz_.load(), audio->rate_, audio->phase_);
  const platform::Clock* clock = audio->clock_.load();
  if (clock == nullptr || audio->rate_ <= 0) return;
  // This buffer is heard after the one the device holds now: about a buffer from now, which is
  // the card's latency, well under 50 ms.
  const int64_t first = NextCardTime(audio->card_cursor_ns_, clock->NowNs());
  {
    const std::lock_guard lock(audio->card_mutex_);
    MixCardRuns(out, count, audio->rate_, first, audio->card_runs_);
  }
  audio->card_cursor_ns_ = first + static_cast<int64_t>(count) * 1'000'000'000 / audio->rate_;
}

}  // namespace host
