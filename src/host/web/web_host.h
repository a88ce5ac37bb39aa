#pragma once
// The canvas host: the machine's display in a page's canvas at 4:3, keys and the mouse from the
// page, sound through Web Audio once the page has been clicked.
//
// Time in the page: the machine runs on its virtual clock, held to the page's real time at every
// yield. The browser's clock steps by 100 us and its timers fire late, while a retrace lasts
// 64 us, so on the real clock a page would miss retraces and drop frames. On the virtual clock
// every answer the program gets between two yields is the virtual clock's, exactly as in the
// headless host; at each yield (every frame, and at most 30 ms of machine time apart) the host
// waits until the page's clock has caught up with the machine's, so the machine never runs
// ahead of real time. When it has fallen behind (a busy page, a tab in the background) or a key
// has come, the two clocks are synchronised afresh instead of the machine racing to catch up.
#include <cstdint>
#include <string>
#include <vector>

#include "host/common/picture_placement.h"
#include "host/web/web_page.h"
#include "platform/host.h"
#include "platform/host_view.h"
#include "platform/render/image.h"

namespace platform {
class MouseInput;
}

namespace host {

class WebHost final : public platform::Host {
 public:
  // The longest stretch of machine time between two yields.
  static constexpr int64_t kLongestRunNs = 30'000'000;
  // Behind the page's clock by more than this, the machine's clock is held to it afresh.
  static constexpr int64_t kResyncBehindNs = 100'000'000;

  void Pump(platform::HostView machine) override;
  int64_t NextWakeNs(platform::HostView machine) const override;
  int64_t NextPumpNs(platform::HostView machine) const override { return NextWakeNs(machine); }
  void SleepUntil(platform::HostView, int64_t) override {}
  void SpeakerChanged(uint32_t hz) override;
  void SoundSamples(int64_t start_ns, int64_t period_ns, std::span<const uint8_t> samples) override;
  void SoundCut(int64_t at_ns) override;
  void FileOpened(std::string_view path) override;
  void FileClosed(std::string_view path) override;

  // The program has ended: the page keeps the screen as the program left it.
  void FinishAfterProgram(platform::HostView machine) { PresentIfChanged(machine); }

 private:
  void Yield(platform::HostView machine, int64_t now_ns);
  void TakeEvents(platform::HostView machine);
  void HandleKey(platform::HostView machine, const PageEvent& event);
  void HandleMouse(platform::HostView machine, const PageEvent& event);
  bool MovePointer(platform::MouseInput& mouse, int x, int y);
  void PresentIfChanged(platform::HostView machine);
  void SaveScreenshot(platform::HostView machine);
  void PlanNextFrame(platform::HostView machine, int64_t now_ns);
  // The page time at which the machine reaches machine_ns, on the present synchronisation.
  int64_t PageTimeOf(int64_t machine_ns) const { return sync_page_ns_ + (machine_ns - sync_machine_ns_); }
  void Resync(int64_t machine_ns, int64_t page_ns);

  bool synced_ = false;
  int64_t sync_machine_ns_ = 0;
  int64_t sync_page_ns_ = 0;
  int64_t machine_now_ns_ = 0;   // as of the last pump, for the sound's times
  int64_t next_frame_ns_ = 0;    // the start of the next frame scanned out: the next yield
  int64_t last_yield_ns_ = 0;
  uint64_t mode_sets_ = 0;
  bool stop_given_ = false;

  platform::RgbImage picture_;
  std::vector<uint8_t> rgba_;
  Placement placement_;
  int area_width_ = 0;
  int area_height_ = 0;
  bool shown_ = false;
  uint64_t shown_fingerprint_ = 0;
  uint8_t shown_mode_ = 0xFF;
  uint32_t tone_hz_ = 0;
  int screenshots_ = 0;

  std::string shown_path_;
  bool shown_closed_ = false;
};

}  // namespace host
