#include "host/window/window_host.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "host/common/stop_signals.h"
#include "host/window/window_events.h"
#include "host/window/window_keys.h"
#include "host/window/window_screenshot.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/host_view.h"

namespace host {

namespace {

constexpr int64_t kTitleNoteNs = 4'000'000'000;
// Presents that take this long have waited for the vertical blank.
constexpr int64_t kBlockingPresentNs = 4'000'000;
constexpr int kBlockingPresentsBeforeNoVsync = 3;

// An OpenGL renderer that is really the CPU (Mesa's llvmpipe under Xvfb, in virtual machines,
// over remote desktops) costs several times what drawing straight into the window's pixels
// does for the same picture, so it is not worth having; nor is SDL's software renderer, which
// clears and stretches the whole window at every present.
bool RendersOnTheProcessor(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return false;
  if (SDL_strcmp(info.name, "software") == 0) return true;
  if (SDL_strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return false;
  constexpr unsigned int kGlRenderer = 0x1F01;
  const auto* name = reinterpret_cast<const char*>(get_string(kGlRenderer));
  if (name == nullptr) return false;
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
    if (SDL_strstr(name, software) != nullptr) return true;
  }
  return false;
}

// Without a graphics device OpenGL can only be Mesa's software rasteriser, and finding that out
// by making a context costs a tenth of a second at start, while the rasteriser and its compiler
// load. A renderer named by SDL's hint is tried all the same.
bool MayHaveGraphicsDevice() {
  const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (asked != nullptr && *asked != '\0') return SDL_strcasecmp(asked, "software") != 0;
  std::error_code error;
  return std::filesystem::exists("/dev/dri", error) || std::filesystem::exists("/dev/nvidia0", error);
}

// Window pixels that the painter can write straight: 32 bits with 8-bit channels.
bool DirectLayout(const SDL_PixelFormat& format, PixelLayout& layout) {
  const auto channel = [](uint32_t mask, uint8_t shift) { return mask == (uint32_t{0xFF} << shift); };
  if (format.BytesPerPixel != 4 || !channel(format.Rmask, format.Rshift) || !channel(format.Gmask, format.Gshift) ||
      !channel(format.Bmask, format.Bshift)) {
    return false;
  }
  layout.red_shift = format.Rshift;
  layout.green_shift = format.Gshift;
  layout.blue_shift = format.Bshift;
  layout.opaque = format.Amask;
  return true;
}

bool FromTheBottom(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  return SDL_GetRendererInfo(renderer, &info) == 0 && info.name != nullptr && SDL_strncmp(info.name, "opengl", 6) == 0;
}

// The window events after which what the window showed may be gone or misplaced.
bool ContentsLost(uint8_t window_event) {
  switch (window_event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
      return true;
    default:
      return false;
  }
}

}  // namespace

WindowHost::~WindowHost() { Close(); }

bool WindowHost::Open(std::string* error) {
  SDL_DisplayMode desktop{};
  int width = 640;
  int height = 480;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
    InitialWindowSize(desktop.w, desktop.h, width, height);
    if (desktop.refresh_rate > 0) pacer_.SetPresentIntervalNs(1'000'000'000 / desktop.refresh_rate);
  }
  // Hidden until the first picture is in it: no empty window shows while the program starts.
  window_ = SDL_CreateWindow("retroview", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (window_ == nullptr) {
    if (error) *error = SDL_GetError();
    return false;
  }
  window_shown_ = false;
  SDL_SetWindowMinimumSize(window_, 320, 240);
  if (MayHaveGraphicsDevice()) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ != nullptr && RendersOnTheProcessor(renderer_)) {
      SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
    }
  }
  on_processor_ = renderer_ == nullptr;
  if (on_processor_) {
    // The window's pixels would otherwise be shown through OpenGL after all.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_GetWindowSurface(window_) == nullptr) {
      if (error) *error = SDL_GetError();
      Close();
      return false;
    }
    painter_.Invalidate();
  } else {
    SDL_RendererInfo info{};
    vsync_on_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  }
  RequestPreciseWakeups();
  event_fd_ = WindowEventFd(window_);
  SDL_StartTextInput();
  pacer_.Invalidate();
  return true;
}

void WindowHost::Close() {
  audio_.Close();
  if (sharp_texture_ != nullptr) SDL_DestroyTexture(sharp_texture_);
  if (picture_texture_ != nullptr) SDL_DestroyTexture(picture_texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  sharp_texture_ = picture_texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  painted_surface_ = nullptr;
  window_shown_ = false;
  event_fd_ = -1;
}

void WindowHost::Pump(platform::HostView machine) {
  if (const int signal_number = TakeStopSignal()) throw platform::HostStop{128 + signal_number};
  audio_.FollowClock(machine.TimeSource());
  audio_.Settle();
  const int64_t now = platform::HostMonotonicNs();
  if (pacer_.InputLookDue(now)) PumpEvents(machine);
  if (close_requested_ && !stop_given_) {
    // Given once: the exit chain that runs afterwards may poll too.
    stop_given_ = true;
    throw platform::HostStop{0};
  }
  if (pacer_.PresentDueAtPoll(now)) PresentIfChanged(machine);
}

int64_t WindowHost::SleepLimitNs(int64_t now_host_ns) const {
  // A stop signal does not end SDL's wait for events either; the pacer's longest sleep bounds
  // how late it is noticed.
  int64_t limit = PresentPacer::kLongestSleepNs;
  if (!title_note_.empty()) limit = std::min(limit, title_note_until_ns_ - now_host_ns);
  return limit;
}

void WindowHost::SleepUntil(platform::HostView machine, int64_t until_ns) {
  int64_t now = platform::HostMonotonicNs();
  // The machine's time runs with the host's; only the distance matters.
  pacer_.WaitBegins(now, until_ns - machine.NowNs());
  // Once the window shows the display as it is, only input (or a title note running out) needs
  // a wake-up.
  if (pacer_.PresentDueBeforeSleep(now)) PresentIfChanged(machine);
  now = platform::HostMonotonicNs();
  const int64_t sleep = std::min(pacer_.SleepNs(now), SleepLimitNs(now));
  if (sleep <= 0 || close_requested_) return;
  if (event_fd_ >= 0) {
    WaitForEvents(machine, sleep);
    return;
  }
  if (sleep < 1'000'000) {
    // Below the millisecond the event wait counts in.
    std::this_thread::sleep_for(std::chrono::nanoseconds(sleep));
    pacer_.SleptTo(now, sleep, platform::HostMonotonicNs());
    return;
  }
  const int sleep_ms = static_cast<int>(sleep / 1'000'000);
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, sleep_ms) != 0) {
    HandleEvent(machine, event);
    PumpEvents(machine);
    pacer_.InputLooked(platform::HostMonotonicNs());
  } else {
    pacer_.SleptTo(now, int64_t{sleep_ms} * 1'000'000, platform::HostMonotonicNs());
  }
}

void WindowHost::WaitForEvents(platform::HostView machine, int64_t sleep_ns) {
  // Events that Xlib read from the connection while it waited for the answer to a request
  // would not wake the wait; they can be there only after the host has talked to the display
  // since it last took the events. SDL's own queue is looked at every time.
  if (display_talked_) {
    SDL_PumpEvents();
    display_talked_ = false;
  }
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_FALSE) {
    const int64_t from = platform::HostMonotonicNs();
    if (!WaitReadable(event_fd_, sleep_ns)) {
      pacer_.SleptTo(from, sleep_ns, platform::HostMonotonicNs());
      pacer_.InputLooked(platform::HostMonotonicNs());
      return;
    }
  }
  PumpEvents(machine);
  pacer_.InputLooked(platform::HostMonotonicNs());
}

std::string WindowHost::Title() const {
  if (!title_note_.empty()) return "retroview - " + title_note_;
  return shown_path_.empty() ? "retroview" : "retroview - " + shown_path_;
}

std::string WindowHost::TitleBar() const { return window_ != nullptr ? SDL_GetWindowTitle(window_) : ""; }

// A picture is opened, read and closed and stays on the screen until a key; an animation stays
// open while it plays; an alert about a file sets the text mode after the close. So the name
// goes at the first text mode after the file's close: the alert's, or the list's. Whether a mode
// is text is its kind, which the display tells of the mode it is in: the present that follows
// looks.
void WindowHost::FileOpened(std::string_view path) {
  shown_path_ = std::string(path);
  shown_closed_ = false;
  mode_set_after_close_ = false;
  title_stale_ = true;
}

void WindowHost::FileClosed(std::string_view path) {
  if (!shown_path_.empty() && path == shown_path_) shown_closed_ = true;
}

void WindowHost::ModeSet(uint8_t) {
  if (shown_closed_) mode_set_after_close_ = true;
}

void WindowHost::ForgetShownAtText(const platform::Display& display) {
  if (!mode_set_after_close_) return;
  mode_set_after_close_ = false;
  if (display.Kind() != platform::ModeKind::Text) return;
  shown_path_.clear();
  shown_closed_ = false;
  title_stale_ = true;
}

void WindowHost::PumpEvents(platform::HostView machine) {
  SDL_Event event;
  display_talked_ = false;
  while (SDL_PollEvent(&event) != 0) HandleEvent(machine, event);
}

void WindowHost::HandleEvent(platform::HostView machine, const SDL_Event& event) {
  pacer_.InputCame();
  switch (event.type) {
    case SDL_QUIT:
      close_requested_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) close_requested_ = true;
      if (ContentsLost(event.window.event)) pacer_.Invalidate();
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      // The textures' contents (or the textures) are gone; they are made again on the next draw.
      if (sharp_texture_ != nullptr) SDL_DestroyTexture(sharp_texture_);
      if (picture_texture_ != nullptr) SDL_DestroyTexture(picture_texture_);
      sharp_texture_ = picture_texture_ = nullptr;
      pacer_.Invalidate();
      break;
    case SDL_KEYDOWN:
      HandleKeyDown(machine, event);
      break;
    case SDL_TEXTINPUT:
      if (TextInputTypes(static_cast<uint16_t>(SDL_GetModState()))) {
        for (uint16_t key : BiosKeysForText(event.text.text)) machine.PushKey(key);
      }
      break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
      HandleMouse(machine, event);
      break;
    default:
      break;
  }
}

void WindowHost::HandleKeyDown(platform::HostView machine, const SDL_Event& event) {
  const SDL_Keycode sym = event.key.keysym.sym;
  const auto mod = static_cast<uint16_t>(event.key.keysym.mod);
  switch (WindowCommandFor(sym, mod)) {
    case WindowCommand::ToggleFullScreen:
      if (!event.key.repeat) ToggleFullScreen();
      return;
    case WindowCommand::Screenshot:
      if (!event.key.repeat) SaveScreenshot(machine);
      return;
    case WindowCommand::None:
      break;
  }
  // Held keys repeat, as the keyboard's typematic repeat does; what the buffer cannot take is lost.
  if (auto key = BiosKeyForKeyDown(sym, mod)) machine.PushKey(*key);
}

void WindowHost::ToggleFullScreen() {
  if (window_ == nullptr) return;
  display_talked_ = true;
  pacer_.Invalidate();
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
    SDL_GetWindowSize(window_, &windowed_width_, &windowed_height_);
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  SDL_SetWindowFullscreen(window_, 0);
  // Without a window manager nothing makes the window full screen, yet SDL takes it for the
  // desktop's size, and keeps that size when it comes back: the picture would be drawn for a
  // window larger than the real one, its lower right cut off. The size it had is asked for
  // again, which puts SDL's idea of it right (and, with a window manager, is what it restores).
  if (windowed_width_ > 0 && windowed_height_ > 0) SDL_SetWindowSize(window_, windowed_width_, windowed_height_);
}

// The window's pointer is the machine's mouse, in every mode: what the program makes of it is
// the program's business (the file list takes clicks and the wheel, and forgets what came while
// it was not running, so a stray click during an animation does nothing later).
void WindowHost::HandleMouse(platform::HostView machine, const SDL_Event& event) {
  platform::MouseInput mouse = machine.Pointer();
  switch (event.type) {
    case SDL_MOUSEMOTION:
      MovePointer(mouse, event.motion.x, event.motion.y);
      return;
    case SDL_MOUSEWHEEL: {
      // The wheel reaches the program as the wheel-aware mouse drivers hand it on, a count of
      // notches of its own, not as keys (which would end a picture's or an animation's wait)
      // nor as motion (which is the hand's, and would move the pointer). SDL counts a turn away
      // from the user as positive, the drivers one towards the user.
      int notches = event.wheel.y;
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      mouse.TurnWheel(-notches);
      return;
    }
    default:
      break;
  }
  platform::MouseInput::Button button;
  switch (event.button.button) {
    case SDL_BUTTON_LEFT: button = platform::MouseInput::Button::Left; break;
    case SDL_BUTTON_RIGHT: button = platform::MouseInput::Button::Right; break;
    case SDL_BUTTON_MIDDLE: button = platform::MouseInput::Button::Middle; break;
    default: return;
  }
  const bool on_screen = MovePointer(mouse, event.button.x, event.button.y);
  if (event.type == SDL_MOUSEBUTTONUP) {
    mouse.Release(button);
  } else if (on_screen) {
    // A press beside the picture, in the window's border, is not on the machine's screen.
    mouse.Press(button);
  }
}

bool WindowHost::MovePointer(platform::MouseInput& mouse, int window_x, int window_y) {
  if (window_ == nullptr || placement_.width <= 0 || placement_.height <= 0) return false;
  // Window coordinates to the drawn pixels, which differ on high-density screens.
  int window_w = 1, window_h = 1, output_w = 1, output_h = 1;
  SDL_GetWindowSize(window_, &window_w, &window_h);
  OutputSize(output_w, output_h);
  const int output_x = static_cast<int>(int64_t{window_x} * output_w / std::max(window_w, 1));
  const int output_y = static_cast<int>(int64_t{window_y} * output_h / std::max(window_h, 1));
  int x = 0, y = 0;
  const bool on_screen = PicturePointAt(placement_, output_x, output_y, x, y);
  mouse.MoveTo(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(placement_.width),
               static_cast<uint32_t>(placement_.height));
  return on_screen;
}

void WindowHost::PresentIfChanged(platform::HostView machine) {
  const int64_t now = platform::HostMonotonicNs();
  if (!title_note_.empty() && now >= title_note_until_ns_) SetTitleNote("", now);
  ForgetShownAtText(machine.Screen());
  if (title_stale_ && window_ != nullptr) {
    title_stale_ = false;
    SDL_SetWindowTitle(window_, Title().c_str());
    display_talked_ = true;
  }
  if (window_ == nullptr || (!on_processor_ && renderer_ == nullptr)) return;
  look_now_ns_ = now;
  std::string error;
  // A display that cannot be rendered ends the run with its reason, as a fault of the program's
  // does: the window would show nothing more.
  if (!tap_.Hand(machine.Screen(), machine.NowNs(), {this}, &error)) throw std::runtime_error(error);
}

bool WindowHost::Wants(const DisplayFrame& look, int64_t) {
  present_ = pacer_.Look(look_now_ns_, look);
  return present_ != PresentKind::kNothing;
}

bool WindowHost::Take(const Frame& frame, std::string*) {
  if (present_ == PresentKind::kWhole) painter_.Invalidate();
  display_talked_ = true;
  picture_ = frame.Rgb();
  if (picture_ == nullptr) return false;
  ShowAtFirstPicture();
  if (on_processor_) {
    PaintOnProcessor();
  } else if (UploadPicture()) {
    Draw();
  }
  picture_ = nullptr;
  return true;
}

void WindowHost::ShowAtFirstPicture() {
  if (window_shown_) return;
  window_shown_ = true;
  SDL_ShowWindow(window_);
}

void WindowHost::OutputSize(int& width, int& height) {
  width = height = 0;
  if (renderer_ != nullptr) {
    SDL_GetRendererOutputSize(renderer_, &width, &height);
  } else if (window_ != nullptr) {
#if SDL_VERSION_ATLEAST(2, 26, 0)
    SDL_GetWindowSizeInPixels(window_, &width, &height);
#else
    SDL_GetWindowSize(window_, &width, &height);
#endif
  }
}

// Where the window system did not make the window full screen as SDL asked (a bare X server,
// with no window manager to do it), SDL takes it to have the screen's size all the same: the
// picture is drawn for the size it really has, else its lower right would be cut off.
void WindowHost::ShownSize(int& width, int& height) {
  if (window_ == nullptr || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) == 0) return;
  int real_w = 0, real_h = 0;
  display_talked_ = true;
  if (!WindowSystemSize(window_, real_w, real_h)) return;
  width = std::min(width, real_w);
  height = std::min(height, real_h);
}

void WindowHost::PaintOnProcessor() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  if (surface != painted_surface_) {
    painter_.Invalidate();
    painted_surface_ = surface;
  }
  int shown_w = surface->w, shown_h = surface->h;
  ShownSize(shown_w, shown_h);
  placement_ = PlacePicture(shown_w, shown_h, picture_->width, picture_->height);
  drawn_size_ = {shown_w, shown_h};
  PixelTarget target;
  target.width = shown_w;
  target.height = shown_h;
  const bool direct = DirectLayout(*surface->format, target.layout);
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  if (direct) {
    target.pixels = static_cast<uint8_t*>(surface->pixels);
    target.pitch = surface->pitch;
  } else {
    // Painted in 32-bit 8-8-8 beside the window, and converted band by band.
    staging_.resize(static_cast<size_t>(target.width) * target.height);
    target.pixels = reinterpret_cast<uint8_t*>(staging_.data());
    target.pitch = target.width * 4;
  }
  std::vector<SDL_Rect> rects;
  for (const PaintedRect& r : painter_.Paint(*picture_, placement_, target)) {
    if (!direct) {
      const uint8_t* from = target.pixels + static_cast<size_t>(r.y) * target.pitch + static_cast<size_t>(r.x) * 4;
      auto* to = static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(r.y) * surface->pitch +
                 static_cast<size_t>(r.x) * surface->format->BytesPerPixel;
      SDL_ConvertPixels(r.width, r.height, SDL_PIXELFORMAT_RGB888, from, target.pitch, surface->format->format, to,
                        surface->pitch);
    }
    rects.push_back(SDL_Rect{r.x, r.y, r.width, r.height});
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (rects.empty()) return;
  if (SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size())) != 0) {
    // The surface went away under the picture (a resize): all of it again at the next present.
    pacer_.Invalidate();
  }
}

bool WindowHost::UploadPicture() {
  if (picture_->width <= 0 || picture_->height <= 0) return false;
  int texture_w = 0, texture_h = 0;
  if (picture_texture_ != nullptr) SDL_QueryTexture(picture_texture_, nullptr, nullptr, &texture_w, &texture_h);
  if (picture_texture_ == nullptr || texture_w != picture_->width || texture_h != picture_->height) {
    if (picture_texture_ != nullptr) SDL_DestroyTexture(picture_texture_);
    picture_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                         picture_->width, picture_->height);
    if (picture_texture_ == nullptr) return false;
    SDL_SetTextureScaleMode(picture_texture_, SDL_ScaleModeNearest);
  }
  return SDL_UpdateTexture(picture_texture_, nullptr, picture_->rgb.data(), picture_->width * 3) == 0;
}

void WindowHost::Draw() {
  int output_w = 0, output_h = 0;
  SDL_GetRendererOutputSize(renderer_, &output_w, &output_h);
  int shown_w = output_w, shown_h = output_h;
  ShownSize(shown_w, shown_h);
  placement_ = PlacePicture(shown_w, shown_h, picture_->width, picture_->height);
  drawn_size_ = {shown_w, shown_h};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  // OpenGL counts rows from the bottom of the window, and SDL's OpenGL renderers from the bottom
  // of the size SDL takes the window to have: of an output larger than the window, the window
  // shows the bottom left.
  const int shown_top = FromTheBottom(renderer_) ? output_h - shown_h : 0;
  const SDL_Rect target{placement_.x, shown_top + placement_.y, placement_.width, placement_.height};
  SDL_Texture* source = picture_texture_;
  if (!placement_.whole_pixels && SDL_RenderTargetSupported(renderer_)) {
    // Sharp scaling: enlarge by whole factors without smoothing, then smooth the small last
    // step, so dots stay crisp and rows stay even.
    const int sharp_w = picture_->width * placement_.prescale_x;
    const int sharp_h = picture_->height * placement_.prescale_y;
    if (sharp_texture_ == nullptr || sharp_w != sharp_width_ || sharp_h != sharp_height_) {
      if (sharp_texture_ != nullptr) SDL_DestroyTexture(sharp_texture_);
      sharp_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, sharp_w, sharp_h);
      sharp_width_ = sharp_w;
      sharp_height_ = sharp_h;
      if (sharp_texture_ != nullptr) SDL_SetTextureScaleMode(sharp_texture_, SDL_ScaleModeLinear);
    }
    if (sharp_texture_ != nullptr && SDL_SetRenderTarget(renderer_, sharp_texture_) == 0) {
      SDL_RenderCopy(renderer_, picture_texture_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      source = sharp_texture_;
    }
  }
  SDL_RenderCopy(renderer_, source, nullptr, &target);
  PresentFrame();
}

void WindowHost::PresentFrame() {
  const int64_t start = platform::HostMonotonicNs();
  SDL_RenderPresent(renderer_);
  if (!vsync_on_) return;
  // A present that waits for the host's vertical blank holds up the program, which runs on this
  // thread and may be waiting for the machine's own 64 us retrace at that moment; missed
  // retraces slow an animation down. Where presents keep blocking, tearing is the lesser harm.
  slow_presents_ = platform::HostMonotonicNs() - start > kBlockingPresentNs ? slow_presents_ + 1 : 0;
  if (slow_presents_ >= kBlockingPresentsBeforeNoVsync) {
    SDL_RenderSetVSync(renderer_, 0);
    vsync_on_ = false;
  }
}

void WindowHost::SaveScreenshot(platform::HostView machine) {
  const int64_t now = platform::HostMonotonicNs();
  std::error_code cwd_error;
  const std::filesystem::path directory = std::filesystem::current_path(cwd_error);
  if (cwd_error) {
    SetTitleNote("screenshot not saved: " + cwd_error.message(), now);
    return;
  }
  std::string name;
  FrameOnce save([&](const Frame& frame, std::string* error) {
    const platform::IndexedImage* shot = frame.Indexed();
    return shot != nullptr && SaveNumberedScreenshot(*shot, directory, &name, error);
  });
  std::string error;
  if (tap_.Hand(machine.Screen(), machine.NowNs(), {&save}, &error)) {
    SetTitleNote("saved " + name, now);
  } else {
    SetTitleNote("screenshot not saved: " + error, now);
  }
}

void WindowHost::SetTitleNote(const std::string& note, int64_t now_ns) {
  title_note_ = note;
  title_note_until_ns_ = now_ns + kTitleNoteNs;
  if (window_ != nullptr) SDL_SetWindowTitle(window_, Title().c_str());
  display_talked_ = true;
}

}  // namespace host
