#include "host/terminal_host.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/clock.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/video_adapter.h"
#include "platform/machine.h"

namespace host {

namespace {

// Input is looked at no more often than this from the pump, which the machine calls from every
// poll of the program; waits look at it at once through SleepUntil.
constexpr int64_t kInputIntervalNs = 1'000'000;
// Redraws at most about 60 times a second.
constexpr int64_t kRedrawIntervalNs = 16'666'667;
// After this many looks that found the display unchanged, it is looked at kStillSlowdown
// times less often.
constexpr int kStillChecksBeforeSlowing = 8;
constexpr int kStillSlowdown = 4;
// A redraw is begun only with this much time left before the end of the program's wait.
constexpr int64_t kRedrawRoomNs = 3'000'000;
// The longest an idle wait sleeps, so that a signal that came just before the sleep began is
// still acted on soon.
constexpr int64_t kLongestSleepNs = 200'000'000;
constexpr uint8_t kTextMode = 0x03;

int64_t NowHostNs() { return platform::HostMonotonicNs(); }

}  // namespace

TerminalHost::TerminalHost(int in_fd, int out_fd, ColourDepth depth)
    : in_fd_(in_fd), out_fd_(out_fd), depth_(depth), session_(in_fd, out_fd) {}

TerminalHost::~TerminalHost() { Stop(); }

bool TerminalHost::Start(std::string* error) {
  if (!session_.Enter(error)) return false;
  InstallTerminalSignals();
  RequestPreciseWakeups();
  TerminalSize(out_fd_, cols_, rows_);
  painter_.Invalidate();
  force_redraw_ = true;
  return true;
}

void TerminalHost::Stop() {
  if (!session_.Active()) return;
  session_.Restore();
  RemoveTerminalSignals();
}

void TerminalHost::Pump(platform::Machine& machine) {
  if (const int signal_number = TakeStopSignal()) throw platform::HostStop{128 + signal_number};
  const int64_t now = NowHostNs();
  if (now - last_input_ns_ >= kInputIntervalNs) {
    last_input_ns_ = now;
    if (WaitReadable(in_fd_, 0)) ReadInput(machine, now);
    Expire(machine, now);
  }
  // Not in the last moments of a wait: the program might miss what it waits for (a retrace is
  // up for 64 us) while the screen is written. It is written at the next wait with room, or
  // here once that wait is over.
  const bool wait_ends_soon = now < wait_end_ns_ && wait_end_ns_ - now < kRedrawRoomNs;
  if (RedrawDue(now) && !wait_ends_soon) RedrawIfChanged(machine, now);
}

bool TerminalHost::RedrawDue(int64_t now_host_ns) const { return now_host_ns >= NextDrawCheckNs(); }

int64_t TerminalHost::NextDrawCheckNs() const {
  // A display that has stayed the same for a while is looked at less often: each look reads
  // all of display memory, which a waiting program has let fall out of the caches, and costs
  // more than the rest of its wait. Input (or a mode set) brings the full rate back at once.
  const int64_t interval =
      still_checks_ >= kStillChecksBeforeSlowing ? kRedrawIntervalNs * kStillSlowdown : kRedrawIntervalNs;
  return last_draw_check_ns_ + interval;
}

void TerminalHost::SleepUntil(platform::Machine& machine, int64_t until_ns) {
  int64_t now = NowHostNs();
  // The machine's time runs with the host's; only the distance matters. kNever stays kNever.
  const int64_t remaining = until_ns - machine.NowNs();
  wait_end_ns_ = remaining >= platform::kNever - now ? platform::kNever : now + remaining;
  // A redraw that falls due during the wait is made before it, so the sleep runs through: a
  // waiting program cannot change the screen, and once the terminal shows it as it is, only
  // input, a signal or the end of an escape sequence need a wake-up.
  const bool due_before_end = wait_end_ns_ > NextDrawCheckNs();
  if (remaining > kRedrawRoomNs && (RedrawDue(now) || due_before_end)) RedrawIfChanged(machine, now);
  now = NowHostNs();
  int64_t sleep = wake_margin_.BudgetNs(wait_end_ns_ == platform::kNever ? platform::kNever : wait_end_ns_ - now);
  sleep = std::min(sleep, kLongestSleepNs);
  if (auto deadline = decoder_.DeadlineNs()) sleep = std::min(sleep, *deadline - now);
  if (sleep > 0) {
    if (WaitReadable(in_fd_, sleep)) {
      now = NowHostNs();
      last_input_ns_ = now;
      ReadInput(machine, now);
    } else {
      const int64_t woke = NowHostNs();
      wake_margin_.Woke(sleep, woke - (now + sleep));
      // Nothing came during the sleep: the next pump need not look again at once.
      last_input_ns_ = woke;
    }
  }
  Expire(machine, NowHostNs());
}

void TerminalHost::ReadInput(platform::Machine& machine, int64_t now_host_ns) {
  // What the person types is likely to change the display soon.
  still_checks_ = 0;
  char buffer[256];
  const ssize_t n = ::read(in_fd_, buffer, sizeof buffer);
  if (n > 0) decoder_.Feed(std::string_view(buffer, static_cast<size_t>(n)), now_host_ns, keys_);
  PushKeys(machine);
}

void TerminalHost::Expire(platform::Machine& machine, int64_t now_host_ns) {
  decoder_.Expire(now_host_ns, keys_);
  PushKeys(machine);
}

void TerminalHost::PushKeys(platform::Machine& machine) {
  // A key that does not fit the BIOS buffer is lost, as on the PC.
  for (uint16_t key : keys_) machine.keyboard().Push(key);
  keys_.clear();
}

void TerminalHost::RedrawIfChanged(platform::Machine& machine, int64_t now_host_ns) {
  last_draw_check_ns_ = now_host_ns;
  if (TakeResize()) {
    TerminalSize(out_fd_, cols_, rows_);
    painter_.Invalidate();
    force_redraw_ = true;
  }
  const platform::VideoAdapter& video = machine.video();
  if (video.Mode() != shown_mode_) still_checks_ = 0;
  const uint64_t fingerprint = video.VisibleFingerprint();
  if (!force_redraw_ && fingerprint == shown_fingerprint_ && video.Mode() == shown_mode_) {
    if (still_checks_ < kStillChecksBeforeSlowing) ++still_checks_;
    return;
  }
  still_checks_ = 0;
  shown_fingerprint_ = fingerprint;
  shown_mode_ = video.Mode();
  force_redraw_ = false;
  BuildFrame(machine);
  const std::string output = painter_.Paint(frame_, depth_);
  if (!output.empty()) WriteAll(out_fd_, output);
}

void TerminalHost::BuildFrame(platform::Machine& machine) {
  frame_.Reset(cols_, rows_);
  platform::VideoAdapter& video = machine.video();
  if (video.Mode() == kTextMode) {
    if (FitsTextScreen(cols_, rows_)) {
      DrawTextScreen(video.CgaMemory(), frame_);
    } else {
      DrawMessage(TooSmallMessage(cols_, rows_), frame_);
    }
    return;
  }
  video.Render(picture_);
  DrawHalfBlocks(picture_, frame_);
}

}  // namespace host
