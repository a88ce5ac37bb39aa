#pragma once
// The one narrow interface through which a host (headless, window, terminal) meets the machine.
// The machine calls it from inside the polls of the program: the host feeds input, runs its
// script, presents the display and plays the speaker. Nothing else in the platform knows which
// host runs.
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>


namespace platform {

class HostView;  // platform/host_view.h: what a host sees of the machine

inline constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

class Host {
 public:
  virtual ~Host() = default;

  // Called from every poll of a time-dependent source or of the keyboard, after the clock has
  // moved. The host may push keys, write pictures, or end the run by throwing HostStop.
  virtual void Pump(HostView machine) = 0;

  // The earliest machine time (ns) at which the host will act on its own (a scripted key, the
  // end of a wait, a deadline). A virtual-clock poll that cannot see a change before a known
  // moment jumps no further than this. kNever when the host only reacts to real input. The
  // machine keeps the answer in its schedule beside its events and asks again only after a
  // pump or a Machine::WakeHost: a host whose wake-up moves between its pumps calls WakeHost.
  virtual int64_t NextWakeNs(HostView machine) const = 0;

  // Asked after every pump: the earliest machine time at which a pump could do anything. Polls
  // before it do not pump the host, so a program's busy loop does not pay for the host's
  // checks. It must cover everything the pump looks at other than what the machine reports by
  // waking the host itself (a mode set, a key put in or taken out of the buffer, the speaker);
  // the default, now, pumps at every poll.
  virtual int64_t NextPumpNs(HostView machine) const;

  // Real clock only: nothing can change before until_ns (or before input arrives). The host
  // sleeps at most until then, waking early for its own input.
  virtual void SleepUntil(HostView machine, int64_t until_ns) = 0;

  // Real clock only: true when SleepUntil wakes by itself for the host's input, signals and
  // duties, so that a poll that only input can answer (kNever) may be handed over unbounded
  // instead of in short slices. False for hosts that would sleep the whole span blindly.
  virtual bool WakesOnInput() const { return false; }

  // The speaker was switched on (hz > 0) or off (hz == 0).
  virtual void SpeakerChanged(uint32_t hz) { (void)hz; }

  // The sound card plays 8-bit unsigned samples, the first at start_ns, one each period_ns.
  // They are handed on when the card starts to read them, which is at or before their time.
  virtual void SoundSamples(int64_t start_ns, int64_t period_ns, std::span<const uint8_t> samples) {
    (void)start_ns, (void)period_ns, (void)samples;
  }
  // The card's output stops at at_ns: samples handed on for later times are not played.
  virtual void SoundCut(int64_t at_ns) { (void)at_ns; }

  // What a host that says what is shown learns of the program, as it happens: a file opened to
  // be read (its path as the program named it), the close of an open file, and each mode set
  // the program asked the video BIOS for (mode: the mode in effect after it).
  virtual void FileOpened(std::string_view path) { (void)path; }
  virtual void FileClosed(std::string_view path) { (void)path; }
  virtual void ModeSet(uint8_t mode) { (void)mode; }
};

// Thrown from Host::Pump to end the program from outside: the runner runs the exit chain and
// ends with this status (0 for a closed window, 124 for a script that ran out, 3 for a failed
// until- command).
struct HostStop {
  int status;
};

}  // namespace platform
