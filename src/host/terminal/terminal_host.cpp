#include "host/terminal/terminal_host.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "host/common/stop_signals.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/host_view.h"

namespace host {

namespace {

// Text modes are told by their kind, not their number: the monochrome adapter's list runs in 07h.
bool InTextMode(const platform::Display& display) { return display.Kind() == platform::ModeKind::Text; }

constexpr int64_t kPictureTimeShare = 4;
// Erasing paints the current background (the terminals that show images all erase so).
constexpr const char* kClearToBlack = "\x1b[0;40m\x1b[2J";

int64_t ProcessCpuNs() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

TerminalHost::TerminalHost(int in_fd, int out_fd, ColourDepth depth, GraphicsProtocol protocol)
    : in_fd_(in_fd), out_fd_(out_fd), depth_(depth), session_(in_fd, out_fd), graphics_(protocol, depth) {}

TerminalHost::~TerminalHost() { Stop(); }

bool TerminalHost::Start(std::string* error) {
  if (!session_.Enter(error)) return false;
  CleanUpOnRestore();
  InstallStopSignals();
  RequestPreciseWakeups();
  TakeSize();
  return true;
}

void TerminalHost::ChooseGraphics(std::optional<GraphicsProtocol> forced, const TerminalEnvironment& environment) {
  const EnvironmentVerdict verdict = JudgeEnvironment(environment);
  const bool pixels_wanted = !forced || *forced != GraphicsProtocol::Symbols;
  TerminalReplies replies;
  if (verdict.ask && session_.Active() && (!forced || (pixels_wanted && !cell_.Known()))) {
    replies = QueryTerminal(in_fd_, out_fd_, !forced);
    // The device attributes come last: without them the other answers may still be on their way.
    if (!replies.answered) decoder_.ExpectAnswersUntil(platform::HostMonotonicNs() + kLateAnswersNs);
    // Keys typed while the terminal was asked are kept.
    decoder_.Feed(replies.other, platform::HostMonotonicNs(), keys_);
    asked_cell_ = replies.cell;
    if (!cell_.Known()) TakeCell(told_cell_);
  }
  graphics_.SetProtocol(forced ? *forced : ChooseProtocol(verdict, replies));
  CleanUpOnRestore();
  pacer_.Invalidate();
}

// Kitty keeps images apart from the text, also across the switch back from the alternate
// screen. Sixel images are text cells and go with the screen; sixel scrolling is never changed
// (the picture stays above the bottom row instead), so it is as it was.
void TerminalHost::CleanUpOnRestore() {
  if (graphics_.Protocol() == GraphicsProtocol::Kitty) session_.AlsoOnRestore(kKittyDeleteImages);
}

void TerminalHost::Stop() {
  if (!session_.Active()) return;
  session_.Restore();
  RemoveStopSignals();
}

void TerminalHost::Pump(platform::HostView machine) {
  if (const int signal_number = TakeStopSignal()) throw platform::HostStop{128 + signal_number};
  const int64_t now = platform::HostMonotonicNs();
  if (pacer_.InputLookDue(now)) {
    if (WaitReadable(in_fd_, 0)) ReadInput(machine, now);
    Expire(machine, now);
  }
  if (pacer_.PresentDueAtPoll(now)) RedrawIfChanged(machine, now);
}

void TerminalHost::SleepUntil(platform::HostView machine, int64_t until_ns) {
  int64_t now = platform::HostMonotonicNs();
  // The machine's time runs with the host's; only the distance matters.
  pacer_.WaitBegins(now, until_ns - machine.NowNs());
  // Once the terminal shows the screen as it is, only input, a signal or the end of an escape
  // sequence need a wake-up.
  if (pacer_.PresentDueBeforeSleep(now)) RedrawIfChanged(machine, now);
  now = platform::HostMonotonicNs();
  int64_t sleep = pacer_.SleepNs(now);
  if (auto deadline = decoder_.DeadlineNs()) sleep = std::min(sleep, *deadline - now);
  if (sleep > 0) {
    if (WaitReadable(in_fd_, sleep)) {
      now = platform::HostMonotonicNs();
      pacer_.InputLooked(now);
      ReadInput(machine, now);
    } else {
      const int64_t woke = platform::HostMonotonicNs();
      pacer_.SleptTo(now, sleep, woke);
      // Nothing came during the sleep: the next pump need not look again at once.
      pacer_.InputLooked(woke);
    }
  }
  Expire(machine, platform::HostMonotonicNs());
}

void TerminalHost::ReadInput(platform::HostView machine, int64_t now_host_ns) {
  pacer_.InputCame();
  char buffer[256];
  const ssize_t n = ::read(in_fd_, buffer, sizeof buffer);
  if (n > 0) decoder_.Feed(std::string_view(buffer, static_cast<size_t>(n)), now_host_ns, keys_);
  PushKeys(machine);
}

void TerminalHost::Expire(platform::HostView machine, int64_t now_host_ns) {
  decoder_.Expire(now_host_ns, keys_);
  PushKeys(machine);
}

void TerminalHost::PushKeys(platform::HostView machine) {
  TakeNewSize();
  // Keys typed at a list that cannot be seen would act blind (an Enter plays a file): they are
  // dropped until the terminal is large enough to show it.
  const bool blind = InTextMode(machine.Screen()) && !FitsTextScreen(cols_, rows_);
  // A key that does not fit the BIOS buffer is lost, as on the PC.
  if (!blind) {
    for (uint16_t key : keys_) machine.PushKey(key);
  }
  keys_.clear();
}

void TerminalHost::TakeNewSize() {
  if (TakeResize()) TakeSize();
}

void TerminalHost::TakeSize() {
  TerminalSize(out_fd_, cols_, rows_, told_cell_);
  TakeCell(told_cell_);
  pacer_.Invalidate();
}

// A cell size out of bounds is no terminal's (a 2000 x 2000-dot cell, or a window of 24000 x
// 15000 dots): images made on its word would be of hundreds of millions of dots, which chafa
// and GLib cannot make. Such a terminal is drawn in symbols, which need no cell size.
void TerminalHost::TakeCell(CellSize told) {
  cell_ = {};
  cell_refused_ = false;
  for (const CellSize answer : {told, asked_cell_}) {
    if (!answer.Known()) continue;
    if (CellInBounds(answer)) {
      cell_ = answer;
      cell_refused_ = false;
      return;
    }
    cell_refused_ = true;
  }
}

void TerminalHost::RedrawIfChanged(platform::HostView machine, int64_t now_host_ns) {
  TakeNewSize();
  look_now_ns_ = now_host_ns;
  std::string error;
  // A display that cannot be rendered ends the run with its reason: the terminal would show
  // nothing more.
  if (!tap_.Hand(machine.Screen(), machine.NowNs(), {this}, &error)) throw std::runtime_error(error);
}

bool TerminalHost::Wants(const DisplayFrame& look, int64_t) {
  present_ = pacer_.Look(look_now_ns_, look);
  return present_ != PresentKind::kNothing;
}

bool TerminalHost::Take(const Frame& frame, std::string*) {
  const int64_t began = platform::HostMonotonicNs();
  const int64_t began_cpu = ProcessCpuNs();
  const bool text_mode = frame.Kind() == platform::ModeKind::Text;
  std::string output;
  if (graphics_.DrawsPixels() && !cell_refused_ && !text_mode) {
    if (!PaintPixels(frame, output)) return false;
  } else {
    if (present_ == PresentKind::kWhole || image_shown_) painter_.Invalidate();
    if (image_shown_ && graphics_.Protocol() == GraphicsProtocol::Kitty) output += kKittyDeleteImages;
    image_shown_ = false;
    if (!BuildFrame(frame)) return false;
    output += painter_.Paint(frame_, depth_);
  }
  if (!output.empty()) WriteAll(out_fd_, output);
  pacer_.PresentTook(platform::HostMonotonicNs() - began);
  // A graphics picture takes milliseconds of processor time to make (a sixel picture of
  // 1280 x 960 tens of them): presents are spaced so that they take at most a quarter of it, and
  // the frames between are dropped, so that an animation leaves the program and the keys their
  // time.
  const int64_t cost = ProcessCpuNs() - began_cpu;
  pacer_.SetPresentIntervalNs(!text_mode ? std::max(PresentPacer::kSixtyHzNs, cost * kPictureTimeShare)
                                         : PresentPacer::kSixtyHzNs);
  return true;
}

bool TerminalHost::PaintPixels(const Frame& frame, std::string& output) {
  // The screen is cleared under a new image only when the image may not cover what was there:
  // the first image, a new size, text before it. It is cleared to black, as a monitor shows
  // around the picture, not to the terminal's own background, which may be white.
  const platform::RgbImage* picture = frame.Rgb();
  if (picture == nullptr) return false;
  if (present_ == PresentKind::kWhole || !image_shown_) output += kClearToBlack;
  output += graphics_.PaintPixels(*picture, cols_, rows_, cell_);
  image_shown_ = true;
  // The text screen's painter no longer knows what the terminal shows.
  painter_.Invalidate();
  return true;
}

bool TerminalHost::BuildFrame(const Frame& frame) {
  frame_.Reset(cols_, rows_);
  if (frame.Kind() == platform::ModeKind::Text) {
    if (FitsTextScreen(cols_, rows_)) {
      DrawTextScreen(frame.TextCells().data(), frame_);
    } else {
      DrawMessage(TooSmallMessage(cols_, rows_), frame_);
    }
    return true;
  }
  const platform::RgbImage* picture = frame.Rgb();
  if (picture == nullptr) return false;
  graphics_.DrawSymbols(*picture, cell_, frame_);
  return true;
}

}  // namespace host
