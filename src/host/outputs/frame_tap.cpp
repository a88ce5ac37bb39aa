#include "host/outputs/frame_tap.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace host {

const platform::IndexedImage* Frame::Indexed() const { return tap_.Indexed(); }
const platform::RgbImage* Frame::Rgb() const { return tap_.Rgb(); }

DisplayFrame FrameTap::LookAt(const platform::Display& display) {
  return {display.VisibleFingerprint(), display.Mode(), display.ModeSets()};
}

bool FrameTap::Hand(const platform::Display& display, int64_t at_ns, std::initializer_list<FrameOutput*> outputs,
                    std::string* error) {
  return Hand(display, at_ns, std::span<FrameOutput* const>(outputs.begin(), outputs.size()), error);
}

bool FrameTap::Hand(const platform::Display& display, int64_t at_ns, std::span<FrameOutput* const> outputs,
                    std::string* error) {
  look_ = LookAt(display);
  display_ = &display;
  failure_.clear();
  const platform::ModeKind kind = display.Kind();
  const Frame frame(*this, look_, at_ns, kind,
                    kind == platform::ModeKind::Text ? display.TextCells() : std::span<const uint8_t>());
  bool ok = true;
  for (FrameOutput* output : outputs) {
    if (output == nullptr || !output->Wants(look_, at_ns)) continue;
    std::string output_error;
    if (output->Take(frame, &output_error)) continue;
    if (ok) *error = failure_.empty() ? output_error : failure_;
    ok = false;
  }
  display_ = nullptr;
  return ok;
}

// A picture that failed is asked for afresh by the next output of the same look too, which
// then fails the same way: the display's reason stays what it was.
const platform::IndexedImage* FrameTap::Indexed() {
  if (indexed_look_ && indexed_look_->LooksLike(look_)) return &indexed_;
  indexed_look_.reset();
  try {
    display_->RenderIndexed(indexed_);
  } catch (const std::runtime_error& failure) {
    failure_ = failure.what();
    return nullptr;
  }
  indexed_look_ = look_;
  return &indexed_;
}

// RGB is expanded from the indexed picture where an output of the look has made it. A look that
// only RGB outputs take (the window's, the terminal's) is rendered to RGB at once instead: the
// adapter does that in one pass, where indexed and expanded take two, and the window of a text
// screen would pay half as much again for every picture.
const platform::RgbImage* FrameTap::Rgb() {
  if (rgb_look_ && rgb_look_->LooksLike(look_)) return &rgb_;
  rgb_look_.reset();
  if (indexed_look_ && indexed_look_->LooksLike(look_)) {
    ExpandToRgb(indexed_, rgb_);
  } else {
    try {
      display_->Render(rgb_);
    } catch (const std::runtime_error& failure) {
      failure_ = failure.what();
      return nullptr;
    }
  }
  rgb_look_ = look_;
  return &rgb_;
}

// Each dot is one 4-byte store of its colour from a table (the fourth byte is overwritten by
// the next dot), the last dot on its own.
void ExpandToRgb(const platform::IndexedImage& indexed, platform::RgbImage& out) {
  const size_t dots = static_cast<size_t>(std::max(indexed.width, 0)) * static_cast<size_t>(std::max(indexed.height, 0));
  if (out.width != indexed.width || out.height != indexed.height || out.rgb.size() != dots * 3) {
    out.Resize(indexed.width, indexed.height);
  }
  if (dots == 0 || indexed.index.size() < dots) return;
  uint32_t packed[256];
  for (size_t i = 0; i < 256; ++i) {
    const platform::Rgb colour = indexed.palette[i];
    const uint8_t bytes[4] = {colour.r, colour.g, colour.b, 0};
    std::memcpy(&packed[i], bytes, 4);
  }
  uint8_t* to = out.rgb.data();
  const uint8_t* from = indexed.index.data();
  for (size_t i = 0; i + 1 < dots; ++i, to += 3) std::memcpy(to, &packed[from[i]], 4);
  std::memcpy(to, &packed[from[dots - 1]], 3);
}

}  // namespace host
