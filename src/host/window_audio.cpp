#if RETROVIEW_HAVE_SDL2
#include "host/window_audio.h"

#include <dlfcn.h>

#include <cstdio>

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
  std::fprintf(stderr, "retroview: no sound device (%s); the speaker stays quiet\n", why);
}

void WindowAudio::Close() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  device_ = 0;
}

void WindowAudio::SetFrequency(uint32_t hz) {
  // Without sound the program runs all the same; its beeps are just not heard.
  if (hz != 0 && !open_tried_) Open();
  hz_.store(hz);
  // A paused device costs nothing while the speaker is quiet, which is nearly always.
  if (device_ != 0) SDL_PauseAudioDevice(device_, hz == 0 ? 1 : 0);
}

void WindowAudio::Callback(void* self, Uint8* stream, int length) {
  auto* audio = static_cast<WindowAudio*>(self);
  FillSquareWave(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(length) / sizeof(int16_t),
                 audio->hz_.load(), audio->rate_, audio->phase_);
}

}  // namespace host

#endif  // RETROVIEW_HAVE_SDL2
