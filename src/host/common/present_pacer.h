#pragma once
// When a host on the real clock looks at the display, presents it, looks for input and sleeps.
// The machine pumps the host from inside the program's polls and hands it the program's waits
// (Host::SleepUntil); the program runs on the same thread, so whatever the host does in a poll
// or before a sleep is time the program does not have. The pacer keeps that work where it
// cannot make the program miss what it waits for: presents at the output's rate, not in the last
// moments of a wait, a display that stays the same looked at less often, and sleeps that end a
// little before the moment asked.
#include <cstdint>

namespace host {

// A host sleeping until a machine moment wakes a little before it and lets the program poll
// the rest of the way: the kernel wakes sleepers late, and the retrace bit, which the program
// waits for, stays up only 64 us, so a sleep that ended after the moment would miss it, and with
// it every retrace after. How early follows how late the host's own sleeps have woken lately
// (about the latest of nine in ten, plus a guard): tens of microseconds on a quiet machine,
// hundreds on a busy or virtual one. The margin is paid for in polling at every wait, 140 times
// a second while an animation waits for its retraces, so it is kept no wider than it must be.
class WakeMargin {
 public:
  static constexpr int64_t kStartNs = 250'000;
  static constexpr int64_t kLeastNs = 50'000;
  static constexpr int64_t kMostNs = 1'000'000;
  static constexpr int64_t kGuardNs = 25'000;
  static constexpr int64_t kLearnFromNs = 2'000'000;

  // How long to really sleep for a wait of remaining_ns: never past the moment, nothing for a
  // short wait.
  int64_t BudgetNs(int64_t remaining_ns) const {
    const int64_t margin = MarginNs();
    return remaining_ns > margin ? remaining_ns - margin : 0;
  }
  // A sleep of slept_ns that ran its course woke late_ns after it was due. Only sleeps of
  // kLearnFromNs or more count: a shorter sleep wakes more punctually, and the waits that need
  // the margin are the long ones, to a retrace most of a frame away.
  void Woke(int64_t slept_ns, int64_t late_ns);
  int64_t MarginNs() const;

  // Sleeps for a wait of remaining_ns that nothing but time can end, and learns from the wake.
  void SleepFor(int64_t remaining_ns);

 private:
  // Moves up nine steps on a later wake and down one on an earlier, so it settles where one
  // wake in ten is later; a lone stall of milliseconds moves it a little only.
  static constexpr int64_t kStepNs = 3'000;
  int64_t late_ns_ = kStartNs - kGuardNs;
};

// What the display shows, as far as pacing goes: two frames with the same fingerprint of the
// visible memory in the same mode look the same. The count of mode sets by then (which the
// pacing leaves aside) tells a recording that its mode ended.
struct DisplayFrame {
  uint64_t fingerprint = 0;
  uint16_t mode = 0xFFFF;
  uint64_t mode_sets = 0;

  bool LooksLike(const DisplayFrame& other) const { return fingerprint == other.fingerprint && mode == other.mode; }
};

// What a look at the display asks of the painter.
enum class PresentKind {
  kNothing,  // the output already shows this frame
  kChanges,  // the frame differs from the one shown: paint what changed
  kWhole,    // the output lost what it showed (resized, exposed, just opened): paint all of it
};

// The pacing of one host's presents, input looks and sleeps, all in host monotonic time.
//
// A painter uses it so: at every poll, if PresentDueAtPoll(now), and before the sleep of a wait
// (after WaitBegins), if PresentDueBeforeSleep(now), it looks: Look(now, frame) says whether to
// present. A frame the output cannot take in time is dropped, not presented late: no present is
// begun in the last PresentRoomNs of the program's wait, and a painter whose presents take
// longer than that reports how long they take (PresentTook), which widens the room. The display
// is looked at again at the next wait with room, or once the wait is over, and what it shows
// then is presented: a dropped frame is never shown out of turn.
class PresentPacer {
 public:
  static constexpr int64_t kSixtyHzNs = 16'666'667;
  // Input is looked at no more often than this from the pump, which the machine calls from
  // every poll of the program; waits look at it at once.
  static constexpr int64_t kInputIntervalNs = 1'000'000;
  // A present is begun only with at least this much time left before the end of the program's
  // wait, which could otherwise pass, with its 64 us retrace, while the output is written.
  static constexpr int64_t kLeastRoomNs = 3'000'000;
  // The longest a wait sleeps, so that what the host waits on without being woken (a stop signal
  // that came just before the sleep, a display connection that does not wake it) is noticed.
  static constexpr int64_t kLongestSleepNs = 200'000'000;
  // After this many looks in a row that found the display unchanged, it is looked at
  // kStillSlowdown times less often: each look reads all of display memory, which a waiting
  // program has let fall out of the caches, and costs more than the rest of its wait.
  static constexpr int kStillLooksBeforeSlowing = 8;
  static constexpr int kStillSlowdown = 4;

  explicit PresentPacer(int64_t present_interval_ns = kSixtyHzNs) : interval_ns_(present_interval_ns) {}

  // The output's own rate, such as the display's refresh.
  void SetPresentIntervalNs(int64_t interval_ns) { interval_ns_ = interval_ns; }

  // Input. True at most once a kInputIntervalNs, and then counted as a look.
  bool InputLookDue(int64_t now_ns);
  void InputLooked(int64_t now_ns) { last_input_ns_ = now_ns; }
  // The person did something, which is likely to change the display soon: the full rate again.
  void InputCame() { still_looks_ = 0; }

  // The program's wait of remaining_ns (machine time, which runs with the host's) begins now.
  void WaitBegins(int64_t now_ns, int64_t remaining_ns);
  // A look is due and the wait, if one runs, leaves room for a present.
  bool PresentDueAtPoll(int64_t now_ns) const;
  // A look falls due during the wait that begins, and the wait is long enough for a present:
  // made before the sleep, the sleep runs through, since a waiting program cannot change the
  // display.
  bool PresentDueBeforeSleep(int64_t now_ns) const;
  // How long to sleep now for the wait: to a little before its end, at most kLongestSleepNs.
  int64_t SleepNs(int64_t now_ns) const;
  // A sleep asked for slept_ns ran its course and woke at woke_ns.
  void SleptTo(int64_t asked_from_ns, int64_t slept_ns, int64_t woke_ns);

  // A look at the display now: what to present of it. Anything but kNothing counts the frame
  // as shown.
  PresentKind Look(int64_t now_ns, DisplayFrame frame);
  // The output lost what it showed: the next look presents it whole.
  void Invalidate() { whole_ = true; }
  // A present took took_ns; presents that take long are begun only where they can end before
  // the program's wait does.
  void PresentTook(int64_t took_ns);
  int64_t PresentRoomNs() const;

 private:
  int64_t NextLookNs() const;

  int64_t interval_ns_;
  int64_t last_look_ns_ = 0;
  int64_t last_input_ns_ = 0;
  int still_looks_ = 0;
  bool whole_ = true;
  DisplayFrame shown_;
  int64_t wait_end_ns_ = 0;
  int64_t present_cost_ns_ = 0;
  WakeMargin wake_margin_;
};

// Waits up to timeout_ns for fd to become readable (or hung up); false on timeout, on a signal
// and on failure.
bool WaitReadable(int fd, int64_t timeout_ns);

// Asks the kernel to wake this process's sleeps on time (timer slack 1 us instead of 50 us).
void RequestPreciseWakeups();

}  // namespace host
