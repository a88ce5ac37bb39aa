#pragma once
// The window host: the machine's display in an SDL2 window, scaled to a 4:3 screen; keys and
// the mouse from the window; the speaker through SDL audio; on the real clock.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/outputs/frame_tap.h"
#include "host/common/present_pacer.h"
#include "host/window/window_audio.h"
#include "host/common/picture_placement.h"
#include "host/window/window_painter.h"
#include "platform/host.h"
#include "platform/host_view.h"
#include "platform/render/image.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
union SDL_Event;

namespace platform {
class Display;
class MouseInput;
}

namespace host {

class WindowHost final : public platform::Host, private FrameOutput {
 public:
  WindowHost() = default;
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // The window (SDL's video must be initialised), hidden until its first picture, and a
  // renderer where a graphics processor draws; audio is opened at the first tone. False with
  // SDL's reason when no window can be made.
  bool Open(std::string* error);
  void Close();

  void Pump(platform::HostView machine) override;
  int64_t NextWakeNs(platform::HostView) const override { return platform::kNever; }
  void SleepUntil(platform::HostView machine, int64_t until_ns) override;
  bool WakesOnInput() const override { return true; }
  void SpeakerChanged(uint32_t hz) override { audio_.SetFrequency(hz); }
  void SoundSamples(int64_t start_ns, int64_t period_ns, std::span<const uint8_t> samples) override {
    audio_.AddCardSamples(start_ns, period_ns, samples);
  }
  void SoundCut(int64_t at_ns) override { audio_.CutCardSamples(at_ns); }
  // The file the program opens to show is named in the title bar until the list is back.
  void FileOpened(std::string_view path) override;
  void FileClosed(std::string_view path) override;
  void ModeSet(uint8_t mode) override;

  // What the title bar says now: "retroview", with what is shown or a passing note.
  std::string Title() const;
  // The window itself, for a look at what it shows.
  SDL_Window* Window() const { return window_; }
  // What the window's title bar shows: Title() as of the last present.
  std::string TitleBar() const;
  // The size in pixels that the last present drew the picture for.
  std::pair<int, int> DrawnSize() const { return drawn_size_; }
  // Presents the display now if anything visible changed or the window needs it.
  void PresentIfChanged(platform::HostView machine);
  // Saves what the display shows as the next numbered PNG in the current directory.
  void SaveScreenshot(platform::HostView machine);
  void HandleEvent(platform::HostView machine, const SDL_Event& event);

 private:
  // The window is the tap's output: it presents what the pacer lets through.
  bool Wants(const DisplayFrame& look, int64_t at_ns) override;
  bool Take(const Frame& frame, std::string* error) override;
  void PumpEvents(platform::HostView machine);
  void HandleKeyDown(platform::HostView machine, const SDL_Event& event);
  void ToggleFullScreen();
  void HandleMouse(platform::HostView machine, const SDL_Event& event);
  // The mouse to where the window's pointer is (at the picture's edge from beside it); true
  // when the pointer is on the picture.
  bool MovePointer(platform::MouseInput& mouse, int window_x, int window_y);
  bool UploadPicture();
  void Draw();
  void PresentFrame();
  void WaitForEvents(platform::HostView machine, int64_t sleep_ns);
  void PaintOnProcessor();
  void ShowAtFirstPicture();
  void OutputSize(int& width, int& height);
  void ShownSize(int& width, int& height);
  int64_t SleepLimitNs(int64_t now_host_ns) const;
  void SetTitleNote(const std::string& note, int64_t now_ns);
  void ForgetShownAtText(const platform::Display& display);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_texture_ = nullptr;
  SDL_Texture* sharp_texture_ = nullptr;  // the whole-factor enlargement for fractional scaling
  int sharp_width_ = 0;
  int sharp_height_ = 0;
  bool on_processor_ = false;  // no renderer: the painter draws into the window's own pixels
  WindowPainter painter_;
  SDL_Surface* painted_surface_ = nullptr;
  std::vector<uint32_t> staging_;  // for window pixels of another layout than 32-bit 8-8-8
  bool window_shown_ = false;
  std::pair<int, int> drawn_size_{0, 0};
  int windowed_width_ = 0;  // the size before full screen
  int windowed_height_ = 0;
  bool vsync_on_ = false;
  int slow_presents_ = 0;
  WindowAudio audio_;
  FrameTap tap_;
  PresentKind present_ = PresentKind::kNothing;  // what the pacer let through at this look
  int64_t look_now_ns_ = 0;
  const platform::RgbImage* picture_ = nullptr;  // the frame being presented
  Placement placement_;
  bool close_requested_ = false;
  bool stop_given_ = false;
  // Presents at the display's refresh rate, once it is known.
  PresentPacer pacer_{PresentPacer::kSixtyHzNs};
  int event_fd_ = -1;  // the display connection, waited on directly where SDL tells it
  bool display_talked_ = true;  // requests went to the display since the events were last taken
  std::string title_note_;
  int64_t title_note_until_ns_ = 0;
  std::string shown_path_;      // the DOS path of the file shown, "" in the list
  bool shown_closed_ = false;   // the program has closed it: the next text mode is the list's
  bool mode_set_after_close_ = false;  // a mode was set since: text or not, the next present sees
  bool title_stale_ = false;    // the title bar is to be set at the next present
};

}  // namespace host
