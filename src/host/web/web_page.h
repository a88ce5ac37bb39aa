#pragma once
// The page around the module: its clock, its timers, its canvas, its input, its audio and its
// downloads, as the canvas host uses them. The other side is index.html, which fills
// Module.rv (the canvas, the queue of input events, the audio context) before the program runs.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/common/picture_placement.h"

namespace host {

// The page's monotonic clock (performance.now()), in nanoseconds.
int64_t PageNowNs();

// Hands control to the browser for ms milliseconds (0: only long enough for it to run what is
// queued and paint), returning early when input arrives. True when input woke it.
bool PageWait(double ms);

enum class PageEventKind : int { None = 0, Key = 1, MouseMove = 2, MouseDown = 3, MouseUp = 4, Wheel = 5 };

struct PageEvent {
  PageEventKind kind = PageEventKind::None;
  int x = 0;  // the pointer in device pixels of the screen area
  int y = 0;
  int button = 0;  // 0 left, 1 middle, 2 right, as MouseEvent.button counts
  int wheel = 0;   // notches, towards the user positive
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  std::string key;  // KeyboardEvent.key
};

// The oldest input event the page has queued; false when there is none.
bool PageTakeEvent(PageEvent& event);

// The screen area's size in device pixels.
void PageAreaSize(int& width, int& height);

// The picture (width x height, 4 bytes a dot) into the canvas, shown at placement within the
// screen area.
void PagePresent(std::span<const uint8_t> rgba, int width, int height, const Placement& placement);

// The page has asked the program to end (another folder opened, the page left).
bool PageStopAsked();

// The browser's audio, where the page has been clicked: a square tone (0 Hz: silent) and 8-bit
// unsigned samples of the sound card, the first at page time start_ns.
bool PageAudioOn();
void PageTone(uint32_t hz);
void PageSamples(int64_t start_ns, int64_t period_ns, std::span<const uint8_t> samples);
void PageSoundCut(int64_t at_ns);

// A file offered for download under name.
void PageDownload(std::string_view name, std::span<const uint8_t> bytes);
// A line for the page's status bar: what is shown, or a passing note.
void PageStatus(std::string_view text);

}  // namespace host
