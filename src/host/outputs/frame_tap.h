#pragma once
// The one place where a host looks at the display for its outputs: the window, the terminal,
// recordings, shots and exports. Each look asks the display once whether it changed (its
// fingerprint, which the adapter keeps a copy of the shown memory for), the picture is rendered
// once for each new look however many outputs take it (as palette indices, RGB expanded from
// those where an output needs both) and kept while the display shows the same, and a picture
// that cannot be rendered fails here, once, for every output that wanted it. An output draws or
// writes only what it is handed.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>

#include "host/common/present_pacer.h"
#include "platform/display.h"
#include "platform/render/image.h"

namespace host {

class FrameTap;

// What the display shows at one look, with the machine time its outputs list it at. Its
// pictures are made when an output first asks for one, and only then; they are valid while the
// tap hands the frame on.
class Frame {
 public:
  // The look's identity: two frames with the same look the same.
  const DisplayFrame& Look() const { return look_; }
  int64_t AtNs() const { return at_ns_; }
  platform::ModeKind Kind() const { return kind_; }
  // In a text mode, the screen's cells (character, attribute) from the top left.
  std::span<const uint8_t> TextCells() const { return text_cells_; }
  // The picture on the mode's own grid; null when the display cannot be rendered (the output
  // then fails, and the tap names the reason).
  const platform::IndexedImage* Indexed() const;
  const platform::RgbImage* Rgb() const;

 private:
  friend class FrameTap;
  Frame(FrameTap& tap, DisplayFrame look, int64_t at_ns, platform::ModeKind kind, std::span<const uint8_t> text_cells)
      : tap_(tap), look_(look), at_ns_(at_ns), kind_(kind), text_cells_(text_cells) {}

  FrameTap& tap_;
  DisplayFrame look_;
  int64_t at_ns_;
  platform::ModeKind kind_;
  std::span<const uint8_t> text_cells_;
};

// An output the tap feeds.
class FrameOutput {
 public:
  virtual ~FrameOutput() = default;
  // Whether the output takes what the display shows now (its look and mode sets are known;
  // nothing is rendered yet): an output that has this frame already, or draws nothing now,
  // says no.
  virtual bool Wants(const DisplayFrame& look, int64_t at_ns) = 0;
  // The frame to draw or write; false with the reason when it could not be.
  virtual bool Take(const Frame& frame, std::string* error) = 0;
};

// An output for one frame, whatever it shows: a shot, an exported picture, a screenshot.
class FrameOnce final : public FrameOutput {
 public:
  using Write = std::function<bool(const Frame&, std::string*)>;
  explicit FrameOnce(Write write) : write_(std::move(write)) {}
  bool Wants(const DisplayFrame&, int64_t) override { return true; }
  bool Take(const Frame& frame, std::string* error) override { return write_(frame, error); }

 private:
  Write write_;
};

class FrameTap {
 public:
  // Looks at the display now, at machine time at_ns, and hands the frame to each of outputs that
  // wants it, in order. False when an output failed: *error says why (the display's own reason
  // when it could not be rendered); the outputs after it still get the frame.
  bool Hand(const platform::Display& display, int64_t at_ns, std::initializer_list<FrameOutput*> outputs,
            std::string* error);
  bool Hand(const platform::Display& display, int64_t at_ns, std::span<FrameOutput* const> outputs, std::string* error);

  // What the display shows now, for a host that only needs to know whether it changed: the one
  // question every look of a host asks the display.
  static DisplayFrame LookAt(const platform::Display& display);

 private:
  friend class Frame;
  const platform::IndexedImage* Indexed();
  const platform::RgbImage* Rgb();

  const platform::Display* display_ = nullptr;  // while a frame is handed on
  DisplayFrame look_;
  // The kept pictures and the looks they show: a look like the one rendered last is not
  // rendered again.
  platform::IndexedImage indexed_;
  std::optional<DisplayFrame> indexed_look_;
  platform::RgbImage rgb_;
  std::optional<DisplayFrame> rgb_look_;
  std::string failure_;  // why the last render failed, "" when it did not
};

// The RGB picture of an indexed one: each dot the colour of its index.
void ExpandToRgb(const platform::IndexedImage& indexed, platform::RgbImage& out);

}  // namespace host
