// Input status register 1 (3DAh; 3BAh on the monochrome adapter): bit 3 is up during the
// vertical retrace, bit 0 whenever the display is not drawing pixels. Both come from the
// machine's clock and the scan-line timing of the current mode, counted from the last mode set.
#include "platform/devices/port_bus.h"
#include "platform/devices/video_state.h"

namespace platform {

namespace {

struct ScanTiming {
  int64_t dot_clock_hz;
  int dots_per_line;
  int shown_dots;
  int lines_per_frame;
  int shown_lines;
  int retrace_start_line;  // counted from the first shown line
  int retrace_lines;
};

// VGA figures are those the BIOS programs (retrace start from CRTC 10h and the overflow, end
// from CRTC 11h). The 6845 of the CGA and MDA holds vertical sync for 16 lines. The EGA class
// uses the CGA timing in every mode: its 200-line modes run at exactly that rate and its
// 350-line modes at about the same 60 Hz, whose retrace length was not known.
ScanTiming TimingTable(TimingKind kind) {
  switch (kind) {
    case TimingKind::Vga400Text: return {28'322'000, 900, 720, 449, 400, 412, 2};
    case TimingKind::Vga400: return {25'175'000, 800, 640, 449, 400, 412, 2};
    case TimingKind::Vga350: return {25'175'000, 800, 640, 449, 350, 387, 2};
    case TimingKind::Vga480: return {25'175'000, 800, 640, 525, 480, 490, 2};
    // The VESA monitor timings: vertical sync starts 1 line (800 x 600) and 3 lines (1024 x
    // 768) after the front porch's first line, and lasts 4 and 6 lines.
    case TimingKind::Svga600: return {40'000'000, 1056, 800, 628, 600, 601, 4};
    case TimingKind::Svga768: return {65'000'000, 1344, 1024, 806, 768, 771, 6};
    case TimingKind::Cga: return {14'318'182, 912, 640, 262, 200, 224, 16};
    case TimingKind::Mda: return {16'257'000, 882, 720, 370, 350, 350, 16};
  }
  return {25'175'000, 800, 640, 449, 400, 412, 2};
}

TimingKind KindFor(const VideoState& state) {
  switch (state.display) {
    case DisplayClass::Ega:
    case DisplayClass::Cga: return TimingKind::Cga;
    case DisplayClass::Mono: return TimingKind::Mda;
    default: return state.info->vga_timing;
  }
}

// Nanoseconds for a number of dots, from picoseconds so that a frame of lines adds up exactly.
int64_t DotsToNs(int64_t dots, int64_t clock_hz) {
  return (dots * 1'000'000'000'000LL / clock_hz + 500) / 1000;
}

int64_t PhaseNs(const VideoState& state, const RetraceTiming& t, int64_t now_ns) {
  int64_t since = now_ns - state.mode_set_ns;
  if (since < 0) since = 0;
  return since % t.period_ns;
}

uint8_t ReadStatus(Machine& machine, VideoState& state) {
  const int64_t now = machine.NowNs();
  state.attr.expect_data = false;
  // Time only moves on, so the bit last read holds until its next edge. The retrace lies below
  // the shown lines in every timing, so the display is blank all through it.
  if (now >= state.retrace_bit_until_ns) {
    state.in_retrace = InRetraceAt(state, now);
    state.retrace_bit_until_ns = NextRetraceChangeNs(state, now);
  }
  uint8_t value = 0;
  if (state.in_retrace) value |= 0x09;
  if (!state.in_retrace && BlankingAt(state, now)) value |= 0x01;
  // The answer about bit 3 cannot change before its next edge: a program polling for the
  // retrace may sleep (real clock) or jump (virtual clock) until then. Seeing the end of a
  // retrace a little late does no harm, a whole frame of drawing follows; seeing its start
  // late would miss it.
  if (state.in_retrace) {
    machine.IdleUntilPast(state.retrace_bit_until_ns);
  } else {
    machine.IdleUntil(state.retrace_bit_until_ns);
  }
  return value;
}

}  // namespace

RetraceTiming TimingFor(const VideoState& state) {
  const ScanTiming s = TimingTable(KindFor(state));
  RetraceTiming t{};
  t.line_ns = DotsToNs(s.dots_per_line, s.dot_clock_hz);
  t.period_ns = DotsToNs(int64_t{s.dots_per_line} * s.lines_per_frame, s.dot_clock_hz);
  t.retrace_start_ns = DotsToNs(int64_t{s.dots_per_line} * s.retrace_start_line, s.dot_clock_hz);
  t.retrace_ns = DotsToNs(int64_t{s.dots_per_line} * s.retrace_lines, s.dot_clock_hz);
  t.visible_lines = s.shown_lines;
  t.visible_in_line_ns = DotsToNs(s.shown_dots, s.dot_clock_hz);
  return t;
}

bool InRetraceAt(const VideoState& state, int64_t now_ns) {
  const RetraceTiming& t = CurrentTiming(state);
  const int64_t phase = PhaseNs(state, t, now_ns);
  return phase >= t.retrace_start_ns && phase < t.retrace_start_ns + t.retrace_ns;
}

bool BlankingAt(const VideoState& state, int64_t now_ns) {
  const RetraceTiming& t = CurrentTiming(state);
  const int64_t phase = PhaseNs(state, t, now_ns);
  const int64_t line = phase / t.line_ns;
  if (line >= t.visible_lines) return true;
  return phase - line * t.line_ns >= t.visible_in_line_ns;
}

int64_t NextRetraceChangeNs(const VideoState& state, int64_t now_ns) {
  const RetraceTiming& t = CurrentTiming(state);
  if (now_ns < state.mode_set_ns) return state.mode_set_ns + t.retrace_start_ns;
  const int64_t phase = PhaseNs(state, t, now_ns);
  const int64_t frame_start = now_ns - phase;
  const int64_t retrace_end = t.retrace_start_ns + t.retrace_ns;
  if (phase < t.retrace_start_ns) return frame_start + t.retrace_start_ns;
  if (phase < retrace_end) return frame_start + retrace_end;
  return frame_start + t.period_ns + t.retrace_start_ns;
}

int64_t NextRetraceStartAfterNs(const VideoState& state, int64_t now_ns) {
  const RetraceTiming& t = CurrentTiming(state);
  if (now_ns < state.mode_set_ns) return state.mode_set_ns + t.retrace_start_ns;
  const int64_t phase = PhaseNs(state, t, now_ns);
  const int64_t frame_start = now_ns - phase;
  if (phase < t.retrace_start_ns) return frame_start + t.retrace_start_ns;
  return frame_start + t.period_ns + t.retrace_start_ns;
}

void InstallInputStatusPort(Ports& ports, Machine& machine, VideoState& state, uint16_t port) {
  ports.Install(
      port, [&machine, &state] { return ReadStatus(machine, state); }, nullptr);
}

}  // namespace platform
