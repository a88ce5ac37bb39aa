#pragma once
// The terminal host: the machine's display drawn in a text terminal, keys read from it, on the
// real clock.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/outputs/frame_tap.h"
#include "host/common/present_pacer.h"
#include "host/terminal/terminal_detect.h"
#include "host/terminal/terminal_graphics.h"
#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_screen.h"
#include "host/terminal/terminal_session.h"
#include "platform/host.h"
#include "platform/host_view.h"
#include "platform/render/image.h"

namespace host {

class TerminalHost final : public platform::Host, private FrameOutput {
 public:
  TerminalHost(int in_fd, int out_fd, ColourDepth depth, GraphicsProtocol protocol = GraphicsProtocol::Symbols);
  ~TerminalHost() override;

  // Raw mode, alternate screen, signal handlers. False with a reason when in_fd is no terminal.
  bool Start(std::string* error);
  // After Start: the protocol for graphics modes, forced or found from the environment and,
  // where it leaves it open, from the terminal's replies; the cell size in pixels is asked for
  // too where the terminal's size does not carry it.
  void ChooseGraphics(std::optional<GraphicsProtocol> forced, const TerminalEnvironment& environment);
  GraphicsProtocol Graphics() const { return graphics_.Protocol(); }
  CellSize Cell() const { return cell_; }

  // Puts the terminal back; safe to call again.
  void Stop();

  void Pump(platform::HostView machine) override;
  int64_t NextWakeNs(platform::HostView) const override { return platform::kNever; }
  void SleepUntil(platform::HostView machine, int64_t until_ns) override;
  bool WakesOnInput() const override { return true; }

 private:
  void ReadInput(platform::HostView machine, int64_t now_host_ns);
  void Expire(platform::HostView machine, int64_t now_host_ns);
  void PushKeys(platform::HostView machine);
  void CleanUpOnRestore();
  void TakeNewSize();
  void TakeSize();
  void TakeCell(CellSize told);
  void RedrawIfChanged(platform::HostView machine, int64_t now_host_ns);
  // The terminal is the tap's output: it redraws what the pacer lets through.
  bool Wants(const DisplayFrame& look, int64_t at_ns) override;
  bool Take(const Frame& frame, std::string* error) override;
  bool BuildFrame(const Frame& frame);
  bool PaintPixels(const Frame& frame, std::string& output);

  int in_fd_;
  int out_fd_;
  ColourDepth depth_;
  TerminalSession session_;
  TerminalKeyDecoder decoder_;
  TerminalPainter painter_;
  GraphicsPainter graphics_;
  // An image protocol's picture is on the screen, which the text screen's painter knows nothing
  // of: it is cleared away before text is painted again.
  bool image_shown_ = false;
  CellSize cell_;        // within bounds, or unknown
  CellSize told_cell_;   // what the terminal's size in pixels gives
  CellSize asked_cell_;  // what the terminal answered to CSI 16 t
  bool cell_refused_ = false;  // the terminal's answers were out of bounds: symbols only
  TermFrame frame_;
  FrameTap tap_;
  PresentKind present_ = PresentKind::kNothing;  // what the pacer let through at this look
  int64_t look_now_ns_ = 0;
  std::vector<uint16_t> keys_;
  int cols_ = 80;
  int rows_ = 25;
  // Redraws at most about 60 times a second.
  PresentPacer pacer_{PresentPacer::kSixtyHzNs};
};

}  // namespace host
