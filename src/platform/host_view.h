#pragma once
// The machine as a host sees it: its time, the display, the keyboard and the mouse it feeds,
// what the speaker and the sound card are doing, the BIOS data a state dump shows, and the files
// the program was started on and has open. The host's every call from the machine hands it this
// view (Host), so that a host reaches nothing else of the machine; tests and benchmarks use the
// whole Machine. A view is one reference: it is passed by value.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bios/data_area.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/machine.h"

namespace platform {

class HostView {
 public:
  // Not explicit: the machine hands itself to its host as this view.
  HostView(Machine& machine) : machine_(machine) {}

  int64_t NowNs() const { return machine_.NowNs(); }
  // The clock the machine runs on, for a host that keeps its own output in step with it.
  const Clock& TimeSource() const { return machine_.clock(); }
  Display Screen() const { return machine_.display(); }

  // A key that finds the buffer full is lost, as on a keyboard typed into too fast (false).
  bool PushKey(uint16_t key) { return machine_.PushKey(key); }
  bool KeyWaiting() const { return machine_.KeyWaiting(); }
  MouseInput Pointer() { return machine_.mouse_input(); }
  // The speaker's tone, 0 when silent; the sound card at work (false without one).
  uint32_t SpeakerHz() const { return machine_.SpeakerHz(); }
  bool SoundCardBusy() const { return machine_.SoundCardBusy(); }

  const BiosDataArea& BiosData() const { return machine_.bda(); }
  // The full DOS path of the start file, "" without one; the host paths of the open files.
  const std::string& StartEntryPath() const { return machine_.StartEntryPath(); }
  std::vector<std::string> OpenFileHostPaths() const { return machine_.OpenFileHostPaths(); }

 private:
  Machine& machine_;
};

}  // namespace platform
