#include "host/web/web_host.h"

#include <algorithm>
#include <stdexcept>

#include "host/outputs/png_writer.h"
#include "host/web/web_keys.h"
#include "platform/display.h"
#include "platform/host_view.h"

namespace host {

namespace {

constexpr int64_t kMsNs = 1'000'000;

}  // namespace

void WebHost::Resync(int64_t machine_ns, int64_t page_ns) {
  synced_ = true;
  sync_machine_ns_ = machine_ns;
  sync_page_ns_ = page_ns;
}

// A frame starts to be scanned out after each retrace; what the program drew in the retrace
// shows from then on, so that is the moment to present and to yield (as the headless host's
// recording takes its pictures then).
void WebHost::PlanNextFrame(platform::HostView machine, int64_t now_ns) {
  const platform::Display display = machine.Screen();
  const int64_t retrace = display.NextRetraceStartNs(now_ns);
  next_frame_ns_ = std::min(display.FrameAfterRetraceNs(retrace), now_ns + kLongestRunNs);
  mode_sets_ = display.ModeSets();
}

int64_t WebHost::NextWakeNs(platform::HostView) const { return next_frame_ns_; }

void WebHost::Pump(platform::HostView machine) {
  const int64_t now = machine.NowNs();
  machine_now_ns_ = now;
  if (!synced_) {
    Resync(now, PageNowNs());
    PlanNextFrame(machine, now);
  }
  if (PageStopAsked() && !stop_given_) {
    // Given once: the exit chain that runs afterwards polls too.
    stop_given_ = true;
    throw platform::HostStop{0};
  }
  // A mode set moves the retraces.
  if (machine.Screen().ModeSets() != mode_sets_) PlanNextFrame(machine, now);
  if (now < next_frame_ns_) return;
  PresentIfChanged(machine);
  Yield(machine, now);
  PlanNextFrame(machine, machine.NowNs());
}

void WebHost::Yield(platform::HostView machine, int64_t now_ns) {
  last_yield_ns_ = now_ns;
  int64_t page_now = PageNowNs();
  const int64_t ahead = PageTimeOf(now_ns) - page_now;
  if (ahead < -kResyncBehindNs) Resync(now_ns, page_now);
  const bool woken = PageWait(ahead > 0 ? static_cast<double>(ahead) / kMsNs : 0.0);
  page_now = PageNowNs();
  // Input that came before the machine's moment is taken now; from here the machine's clock
  // runs from the page's present moment, so nothing the key starts lags behind it.
  if (woken) Resync(now_ns, page_now);
  TakeEvents(machine);
}

void WebHost::TakeEvents(platform::HostView machine) {
  PageEvent event;
  while (PageTakeEvent(event)) {
    if (event.kind == PageEventKind::Key) {
      HandleKey(machine, event);
    } else {
      HandleMouse(machine, event);
    }
  }
}

void WebHost::HandleKey(platform::HostView machine, const PageEvent& event) {
  if (PageKeyIsScreenshot(event.key)) {
    SaveScreenshot(machine);
    return;
  }
  // What the buffer cannot take is lost, as on a keyboard typed into too fast.
  if (auto key = BiosKeyForPageKey(event.key, {event.shift, event.ctrl, event.alt})) machine.PushKey(*key);
}

// The page's pointer is the machine's mouse in every mode, as the window's is.
void WebHost::HandleMouse(platform::HostView machine, const PageEvent& event) {
  platform::MouseInput mouse = machine.Pointer();
  switch (event.kind) {
    case PageEventKind::MouseMove:
      MovePointer(mouse, event.x, event.y);
      return;
    case PageEventKind::Wheel:
      mouse.TurnWheel(event.wheel);
      return;
    default:
      break;
  }
  platform::MouseInput::Button button;
  switch (event.button) {
    case 0: button = platform::MouseInput::Button::Left; break;
    case 1: button = platform::MouseInput::Button::Middle; break;
    case 2: button = platform::MouseInput::Button::Right; break;
    default: return;
  }
  const bool on_screen = MovePointer(mouse, event.x, event.y);
  if (event.kind == PageEventKind::MouseUp) {
    mouse.Release(button);
  } else if (on_screen) {
    // A press beside the picture, in the letterbox, is not on the machine's screen.
    mouse.Press(button);
  }
}

bool WebHost::MovePointer(platform::MouseInput& mouse, int x, int y) {
  if (placement_.width <= 0 || placement_.height <= 0) return false;
  int dot_x = 0, dot_y = 0;
  const bool on_screen = PicturePointAt(placement_, x, y, dot_x, dot_y);
  mouse.MoveTo(static_cast<uint32_t>(dot_x), static_cast<uint32_t>(dot_y), static_cast<uint32_t>(placement_.width),
               static_cast<uint32_t>(placement_.height));
  return on_screen;
}

void WebHost::PresentIfChanged(platform::HostView machine) {
  const platform::Display display = machine.Screen();
  int width = 0, height = 0;
  PageAreaSize(width, height);
  const bool resized = width != area_width_ || height != area_height_;
  if (shown_ && !resized && display.VisibleFingerprint() == shown_fingerprint_ && display.Mode() == shown_mode_) return;
  display.Render(picture_);
  area_width_ = width;
  area_height_ = height;
  placement_ = PlacePicture(width, height, picture_.width, picture_.height);
  const size_t dots = static_cast<size_t>(picture_.width) * picture_.height;
  rgba_.resize(dots * 4);
  for (size_t i = 0; i < dots; ++i) {
    rgba_[i * 4] = picture_.rgb[i * 3];
    rgba_[i * 4 + 1] = picture_.rgb[i * 3 + 1];
    rgba_[i * 4 + 2] = picture_.rgb[i * 3 + 2];
    rgba_[i * 4 + 3] = 0xFF;
  }
  PagePresent(rgba_, picture_.width, picture_.height, placement_);
  shown_ = true;
  shown_fingerprint_ = display.VisibleFingerprint();
  shown_mode_ = display.Mode();
  if (shown_closed_ && display.Kind() == platform::ModeKind::Text) {
    shown_path_.clear();
    shown_closed_ = false;
    PageStatus("");
  }
}

void WebHost::SaveScreenshot(platform::HostView machine) {
  platform::IndexedImage shot;
  std::vector<uint8_t> png;
  std::string error;
  try {
    machine.Screen().RenderIndexed(shot);
  } catch (const std::runtime_error& failure) {
    PageStatus(std::string("screenshot not saved: ") + failure.what());
    return;
  }
  if (!EncodePng(shot, &png, &error)) {
    PageStatus("screenshot not saved: nothing to save");
    return;
  }
  char name[32];
  std::snprintf(name, sizeof name, "retroview-%04d.png", ++screenshots_);
  PageDownload(name, png);
  PageStatus(std::string("saved ") + name);
}

void WebHost::SpeakerChanged(uint32_t hz) {
  tone_hz_ = hz;
  if (PageAudioOn()) PageTone(hz);
}

void WebHost::SoundSamples(int64_t start_ns, int64_t period_ns, std::span<const uint8_t> samples) {
  if (PageAudioOn()) PageSamples(PageTimeOf(start_ns), period_ns, samples);
}

void WebHost::SoundCut(int64_t at_ns) {
  if (PageAudioOn()) PageSoundCut(PageTimeOf(at_ns));
}

// The file the program opens is named in the status bar until the list is back, as in the
// window's title bar.
void WebHost::FileOpened(std::string_view path) {
  shown_path_ = std::string(path);
  shown_closed_ = false;
  PageStatus(shown_path_);
}

void WebHost::FileClosed(std::string_view path) {
  if (!shown_path_.empty() && path == shown_path_) shown_closed_ = true;
}

}  // namespace host
