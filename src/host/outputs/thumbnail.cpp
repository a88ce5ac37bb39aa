#include "host/outputs/thumbnail.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "host/outputs/export.h"
#include "host/outputs/export_picture.h"
#include "host/outputs/flc_size.h"
#include "host/outputs/frame_tap.h"
#include "host/outputs/gif_recording.h"
#include "host/outputs/png_writer.h"
#include "host/cli/refusal.h"
#include "host/cli/run.h"
#include "host/headless/script.h"
#include "platform/display.h"
#include "platform/host.h"
#include "platform/output_file.h"
#include "viewer/viewer.h"

namespace host {

namespace {

constexpr int kStatusRefused = 2;
constexpr int64_t kMsNs = 1'000'000;
// How long an animation is searched for a frame that shows something, and how long the whole
// run may take of machine time before the picture shown by then is taken.
constexpr int64_t kSearchNs = 10'000 * kMsNs;
constexpr int64_t kLimitNs = 30'000 * kMsNs;
// After the stop the program's exit chain may run this long.
constexpr int64_t kGraceNs = 10'000 * kMsNs;
constexpr int64_t kIdleNs = kIdleWindowMs * kMsNs;

int64_t AddClamped(int64_t a, int64_t b) { return a > platform::kNever - b ? platform::kNever : a + b; }

bool ShowsSomething(const platform::IndexedImage& image) {
  std::array<bool, 256> lit{};
  for (int i = 0; i < 256; ++i)
    lit[static_cast<size_t>(i)] = !(image.palette[static_cast<size_t>(i)] == platform::Rgb{});
  return std::any_of(image.index.begin(), image.index.end(), [&](uint8_t index) { return lit[index]; });
}

class ThumbnailHost : public platform::Host {
 public:
  explicit ThumbnailHost(bool animation) : animation_(animation) {}

  void Pump(platform::HostView machine) override {
    const int64_t now = machine.NowNs();
    if (stopped_) {
      if (now >= AddClamped(stop_ns_, kGraceNs)) throw platform::HostStop{0};
      return;
    }
    const platform::Display display = machine.Screen();
    const int64_t retrace = display.NextRetraceStartNs(last_pump_ns_);
    const bool retrace_passed = retrace <= now;
    last_pump_ns_ = now;
    if (display.Kind() == platform::ModeKind::Text) {
      // Back at the list after a view, or never out of it: the view is over.
      if (seen_graphics_ || now >= kLimitNs) Stop(now);
      return;
    }
    if (!seen_graphics_) {
      seen_graphics_ = true;
      graphics_since_ns_ = now;
    }
    const uint64_t fingerprint = FrameTap::LookAt(display).fingerprint;
    if (fingerprint != fingerprint_ || machine.KeyWaiting() || machine.SpeakerHz() != 0) {
      fingerprint_ = fingerprint;
      changed_ns_ = now;
    }
    if (animation_) {
      if (!retrace_passed) return;
      platform::IndexedImage image = Rendered(machine);
      const bool shows = ShowsSomething(image);
      if (shows || !picture_) picture_ = std::move(image);
      if (shows || now - graphics_since_ns_ >= kSearchNs) Stop(now);
      return;
    }
    if (now - changed_ns_ >= kIdleNs || now >= kLimitNs) {
      picture_ = Rendered(machine);
      Stop(now);
    }
  }

  int64_t NextWakeNs(platform::HostView machine) const override {
    if (stopped_) return AddClamped(stop_ns_, kGraceNs);
    int64_t wake = kLimitNs;
    if (seen_graphics_) {
      wake = std::min(
          wake, animation_ ? machine.Screen().NextRetraceStartNs(machine.NowNs()) : AddClamped(changed_ns_, kIdleNs));
    }
    return wake;
  }

  int64_t NextPumpNs(platform::HostView machine) const override {
    const int64_t wake = NextWakeNs(machine);
    if (stopped_ || !seen_graphics_) return wake;
    return std::min(wake, machine.Screen().NextRetraceStartNs(machine.NowNs()));
  }

  void SleepUntil(platform::HostView, int64_t) override {}

  const std::optional<platform::IndexedImage>& Picture() const { return picture_; }

 private:
  // What the display shows now, through the frame tap; a display that cannot be rendered ends
  // the run with its reason.
  platform::IndexedImage Rendered(platform::HostView machine) {
    platform::IndexedImage picture;
    FrameOnce take([&picture](const Frame& frame, std::string*) {
      const platform::IndexedImage* image = frame.Indexed();
      if (image != nullptr) picture = *image;
      return image != nullptr;
    });
    std::string error;
    if (!tap_.Hand(machine.Screen(), machine.NowNs(), {&take}, &error)) throw std::runtime_error(error);
    return picture;
  }

  [[noreturn]] void Stop(int64_t now) {
    stopped_ = true;
    stop_ns_ = now;
    throw platform::HostStop{0};
  }

  bool animation_;
  bool stopped_ = false;
  int64_t stop_ns_ = 0;
  int64_t last_pump_ns_ = 0;
  bool seen_graphics_ = false;
  int64_t graphics_since_ns_ = 0;
  uint64_t fingerprint_ = 0;
  int64_t changed_ns_ = 0;
  std::optional<platform::IndexedImage> picture_;
  FrameTap tap_;
};

// The viewer's answer, as the export has it: an animation is what an export records.
bool IsAnimation(const Options& options) {
  Options probe = options;
  probe.export_path = "/nonexistent/probe.gif";
  Script script;
  std::string ignored;
  if (!MakeExportScript(probe, script, &ignored)) return false;
  return std::any_of(script.commands.begin(), script.commands.end(),
                     [](const ScriptCommand& command) { return command.op == ScriptOp::Record; });
}

}  // namespace

platform::RgbImage ThumbnailOf(const platform::IndexedImage& picture, int size) {
  int aspect_width = 0, aspect_height = 0;
  AspectSize(picture.width, aspect_width, aspect_height);
  const double scale =
      std::min({1.0, static_cast<double>(size) / aspect_width, static_cast<double>(size) / aspect_height});
  const int width = std::clamp(static_cast<int>(std::lround(aspect_width * scale)), 1, size);
  const int height = std::clamp(static_cast<int>(std::lround(aspect_height * scale)), 1, size);
  platform::RgbImage out;
  out.Resize(width, height);
  if (picture.width <= 0 || picture.height <= 0) return out;
  // Each dot is the mean of the source dots its box covers (at least the one under its centre).
  for (int y = 0; y < height; ++y) {
    const int top = y * picture.height / height;
    const int bottom = std::max(top + 1, (y + 1) * picture.height / height);
    for (int x = 0; x < width; ++x) {
      const int left = x * picture.width / width;
      const int right = std::max(left + 1, (x + 1) * picture.width / width);
      uint32_t sum[3] = {0, 0, 0};
      for (int sy = top; sy < bottom; ++sy) {
        const uint8_t* row = picture.index.data() + static_cast<size_t>(sy) * picture.width;
        for (int sx = left; sx < right; ++sx) {
          const platform::Rgb colour = picture.palette[row[sx]];
          sum[0] += colour.r;
          sum[1] += colour.g;
          sum[2] += colour.b;
        }
      }
      const uint32_t count = static_cast<uint32_t>((bottom - top) * (right - left));
      uint8_t* to = &out.rgb[(static_cast<size_t>(y) * width + x) * 3];
      for (int c = 0; c < 3; ++c) to[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
    }
  }
  return out;
}

int RunThumbnail(const Options& options) {
  // One pass of an animation, which the program finds in its environment.
  Options animation_options = options;
  animation_options.loops = 1;
  platform::MachineConfig config;
  std::string error;
  if (!MakeMachineConfig(animation_options, HostKind::Headless, config, &error)) {
    std::fprintf(stderr, "retroview: %s\n", error.c_str());
    return kStatusRefused;
  }
  if (config.start_file.empty()) {
    std::fprintf(stderr, "retroview: --thumbnail: '%s' is a folder, not a file\n", options.start_dir.c_str());
    return kStatusRefused;
  }
  // Nobody hears a thumbnail; its sound would only take time.
  config.sound = false;
  config.clock = platform::ClockKind::Virtual;
  ThumbnailHost host(IsAnimation(options));
  std::string report;
  int written = kStatusRefused;
  try {
    RunViewer(config, host, &report, [&](platform::Machine& machine) {
      if (!host.Picture()) {
        std::fprintf(stderr, "retroview: cannot make a thumbnail of '%s': %s\n", options.start_dir.c_str(),
                     ViewRefusal(machine, options.start_dir).c_str());
        return;
      }
      // An FLC's thumbnail is of its own picture, as its export is, not of the screen around it.
      int flc_width = 0, flc_height = 0;
      const platform::IndexedImage picture = ReadFlcSize(options.start_dir, flc_width, flc_height)
                                                 ? MiddleOf(*host.Picture(), flc_width, flc_height)
                                                 : *host.Picture();
      // Written while the run's inputs are known, so that the input itself is never written.
      std::vector<uint8_t> png;
      if (!EncodeRgbPng(ThumbnailOf(picture, options.thumbnail_size), &png, &error) ||
          !platform::WriteOutputFile(options.thumbnail_output, {reinterpret_cast<const char*>(png.data()), png.size()},
                                     platform::OutputName::Replace, &error)) {
        std::fprintf(stderr, "retroview: cannot write '%s': %s\n", options.thumbnail_output.c_str(), error.c_str());
        return;
      }
      written = 0;
    });
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "retroview: %s\n", failure.what());
    return 1;
  }
  if (written != 0 && !report.empty()) std::fprintf(stderr, "%s\n", report.c_str());
  return written;
}

}  // namespace host
