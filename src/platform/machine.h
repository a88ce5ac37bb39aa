#pragma once
// The emulated PC: the devices, the BIOS data area, the DOS drive and the run time, on one
// clock, shown by one host. The program reaches it through the free functions of the platform
// headers (bios.h, dos.h, port_io.h, runtime.h, video_memory.h), which act on TheMachine().
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/bios/data_area.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "platform/output_file.h"
#include "platform/trace.h"

namespace platform {

// The adapter class of --display: decides mode support, the colour path and what the BIOS
// answers to the detection calls.
enum class DisplayClass { Vga, Ega, Cga, Mcga, Pga, Mono };

std::string_view DisplayClassName(DisplayClass display);
bool ParseDisplayClass(std::string_view name, DisplayClass& out);

struct MachineConfig {
  ClockKind clock = ClockKind::Virtual;
  DisplayClass display = DisplayClass::Vga;
  uint32_t heap_kb = 512;
  std::string root;       // host directory that is drive C:
  std::string start_dir;  // host directory that is the current directory at start (inside root)
  // Host name of a file in start_dir that the directory list highlights and chooses at once
  // ("" for none): the host's "retroview FILE". The drive refuses to mount when it does not
  // list that file.
  std::string start_file;
  std::string trace_path; // empty: no trace
  // The program's environment block, "NAME=value" strings in order, as DOS hands a program the
  // environment it is started with.
  std::vector<std::string> environment;
  bool sound = false;     // a sound card, and the resident voice driver loaded at power-on
  // An export's machine: a sound the program stops plays on to its end, so that the pass's WAV
  // holds every sound the pass started. The program is told it has stopped as usual and never
  // hears from it again; an endless repeat in it ends with the pass it is in.
  bool sound_plays_to_its_end = false;
};

// The machine's hardware (devices/devices.h); the parts named here are those the rest of the
// machine reaches through it.
struct Devices;
class Ports;
class VideoAdapter;
class Display;
class Pit;
class Keyboard;
class Mouse;
class Speaker;
// The software that starts with it.
class DosDrive;
class Runtime;
class SoundCard;
class ResidentVoiceDriver;
struct ClockWait;

// The host's side of the machine's mouse: where the host's pointer is, its buttons and wheel.
class MouseInput {
 public:
  enum class Button : uint8_t { Left, Right, Middle };

  explicit MouseInput(Mouse& mouse) : mouse_(mouse) {}
  // The pointer at (x, y) of the screen seen as a grid of width x height; past the grid is its
  // edge.
  void MoveTo(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
  void Press(Button button);
  void Release(Button button);
  // Positive notches turn the wheel towards the user, as the wheel-aware drivers count them.
  void TurnWheel(int32_t notches);

 private:
  Mouse& mouse_;
};

class Machine {
 public:
  // Powers the machine on (PowerOn). host may be null (tests that never poll). Throws
  // std::runtime_error when the drive cannot be mounted.
  Machine(const MachineConfig& config, Host* host);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& Config() const { return config_; }
  Clock& clock() { return clock_; }
  const Clock& clock() const { return clock_; }
  Trace& trace() { return trace_; }
  Host* host() { return host_; }
  void SetHost(Host* host) {
    host_ = host;
    WakeHost();
  }

  Devices& devices() { return *devices_; }
  Ports& ports();
  VideoAdapter& video();
  const VideoAdapter& video() const;
  // What a host reads of the display (platform/display.h).
  Display display() const;
  Pit& pit();
  Keyboard& keyboard();
  const Keyboard& keyboard() const;
  Mouse& mouse();
  MouseInput mouse_input() { return MouseInput(mouse()); }
  Speaker& speaker();
  const Speaker& speaker() const;
  // Null without sound.
  SoundCard* sound_card();
  const SoundCard* sound_card() const;
  ResidentVoiceDriver* voice_driver() { return voice_driver_.get(); }
  DosDrive& dos() { return *dos_; }
  // The full DOS path of the start file (MachineConfig::start_file), "" without one.
  const std::string& StartEntryPath() const;
  // The host paths of the files the program has open, by handle: after a run-time error on the
  // animation path, the one file whose read failed, for the host's word on it.
  std::vector<std::string> OpenFileHostPaths() const;
  Runtime& runtime() { return *runtime_; }
  BiosDataArea& bda() { return bda_; }
  const BiosDataArea& bda() const { return bda_; }

  // What a host does with the machine's keyboard and hears of its sound, without the devices.
  // A key that finds the buffer full is lost, as on a keyboard typed into too fast (false).
  bool PushKey(uint16_t key);
  bool KeyWaiting() const;
  // The speaker's tone, 0 when silent.
  uint32_t SpeakerHz() const;
  // The sound card at work; false without one.
  bool SoundCardBusy() const;

  int64_t NowNs() const { return clock_.NowNs(); }
  void Emit(std::string_view event, std::initializer_list<TraceField> fields = {}) {
    if (previewing_) {
      preview_spoiled_ = true;  // a preview leaves no trace; one that would is not used
      return;
    }
    trace_.Emit(NowNs(), event, fields);
  }

  // Machine-time events: the action runs once, at the first poll or idle wait that finds the
  // clock at or past when_ns, before the host is pumped. Events due together run in time order,
  // those of one time in the order they were set; an action may set or cancel events. An idle
  // wait never jumps past the next event, so on the virtual clock it is met at its own time
  // unless a poll step passes over it.
  //
  // The same queue holds the host's own wake-up (Host::NextWakeNs) as an entry without an
  // action, so that a wait asks one schedule what comes next. The entry is asked of the host
  // again only after it is pumped or woken (WakeHost), and it stays in the queue when its time
  // has come, until the pump it is there for; unlike an event, a wait may step past it (a host
  // that wakes "now" cannot stall the program).
  using EventId = uint64_t;
  EventId At(int64_t when_ns, std::function<void()> action);
  // Nothing happens for an event that has run or was cancelled.
  void Cancel(EventId id);
  // The time of the next event, kNever when none is set.
  int64_t NextEventNs() const {
    const auto event = FirstEvent();
    return event == events_.end() ? kNever : event->when_ns;
  }

  // A poll of a time-dependent source (PIT latch, tick count, status port) whose answer may
  // change at any moment: the virtual clock moves on by one poll step; the real clock sleeps a
  // little when the program polls in a tight loop. Then the host is pumped.
  void Poll() {
    // The busy loops of a program poll tens of thousands of times a frame: on the virtual
    // clock a poll with no event due and nothing for the host to do is one step of time.
    if (clock_.IsVirtual() && clock_.NowNs() < quiet_until_ns_ - kPollStepNs) {
      ++poll_count_;
      clock_.AdvanceBy(kPollStepNs);
      return;
    }
    PollAndPump();
  }

  // A poll whose answer cannot change before when_ns (kNever: only input can change it). The
  // virtual clock jumps there, or to the host's next wake if that comes first; the real clock
  // sleeps a bounded while. Then the host is pumped. The caller polls again afterwards.
  void IdleUntil(int64_t when_ns);

  // The same for an answer that, once changed at when_ns, stays so for a long while (the end
  // of a retrace, after which the display draws for 14 ms). On the real clock the first such
  // poll before a change returns at once, and the later ones may sleep until a little after
  // when_ns instead of before it, which spares the polling up to the moment; the virtual clock
  // does just what IdleUntil does.
  void IdleUntilPast(int64_t when_ns);

  // The millisecond delay of the toolkit: time passes, the host is pumped meanwhile.
  void DelayMs(uint32_t ms);

  // Runs the events that are due and lets the host act, without moving time (unless the host
  // said it has nothing to do before a later moment, Host::NextPumpNs).
  void PumpHost();
  // Something the host may react to has changed (a mode set, the keyboard buffer, the
  // speaker): the next poll pumps it whatever it said.
  void WakeHost() {
    host_pump_ns_ = quiet_until_ns_ = 0;
    host_woken_ = true;
    ForgetHostWake();
  }

  // How many polls (Poll and IdleUntil) the program has made; the key service tells a key-wait
  // loop from a lone key test by it.
  uint64_t PollCount() const { return poll_count_; }

  // The program's busy wait on a clock reading of its own (platform/clock_wait.h), asked before
  // each of its readings: on the virtual clock, when nothing can happen before the reading that
  // ends the wait, the clock and the poll count move on by exactly the polls of the readings
  // before it, which are not made. Nothing happens on the real clock or when any condition
  // fails. clock_wait.cpp says why the readings skipped could not have ended the wait.
  void ForeseeClockWait(const ClockWait& wait);
  // Verify mode: every reading that would be skipped is made for real instead and compared
  // with its preview, and the reading that ends the wait is previewed again from there; any
  // difference ends the process with a report. So does a host's wake-up kept in the schedule
  // that differs from what the host tells when asked again. On when the environment sets
  // RETROVIEW_VERIFY_FORESIGHT (to anything but 0).
  void SetVerifyForesight(bool on) { verify_foresight_ = on; }
  struct ForesightCounts {
    uint64_t waits = 0;              // calls that moved over readings
    uint64_t readings_skipped = 0;   // (verify mode: made for real and compared)
    uint64_t readings_verified = 0;  // readings compared in verify mode
  };
  const ForesightCounts& Foresight() const { return foresight_; }
  // While the program is in such a wait it runs only its reading and its end test, which
  // change nothing of the display. A number for the stretch of it now running, changed by
  // every machine-time event that runs in it; 0 outside a wait. Two looks at the display that
  // get the same number other than 0 see the same display.
  uint64_t QuietDisplayStretch() const { return in_clock_wait_ ? clock_wait_stretch_ : 0; }
  void BeginClockWait() {
    in_clock_wait_ = true;
    ++clock_wait_stretch_;
  }
  void EndClockWait() { in_clock_wait_ = false; }

  // Virtual clock: how far one Poll() moves time (64 PIT input clocks, about 53.6 us).
  //
  // Polls are skipped in bulk only where the program's results cannot tell. Time may jump
  // where no poll in between could have had a different answer (IdleUntil: the status port
  // before its next edge, an empty key buffer before the host's next key). A timer read gives
  // a new answer at every read: the latched count moves by 64 clocks a poll, and the player's
  // fine-clock reading, five polls or 320 clocks, steps on by at least one unit of 256 clocks
  // each time. Which of those readings ends a wait is the program's own comparison, so the
  // machine skips them only when the program hands it the wait whole (ForeseeClockWait) and
  // previews of the program's own reading show which one ends it; other such loops are made
  // cheap poll by poll instead (Poll's quiet path, the host pumped only when it has something
  // to do, the BIOS tick count brought up to date only when an interrupt has come).
  static constexpr int64_t kPollStepNs = 53'638;

 private:
  struct Event {
    int64_t when_ns;
    EventId id;  // kHostWakeId for the host's own wake-up
    std::function<void()> action;
  };
  // Events are numbered from 1.
  static constexpr EventId kHostWakeId = 0;

  // The first machine event of the schedule, past the host's wake-up when that comes first
  // (the schedule holds at most one).
  std::vector<Event>::const_iterator FirstEvent() const {
    auto first = events_.begin();
    if (first != events_.end() && first->id == kHostWakeId) ++first;
    return first;
  }
  void Schedule(Event event);
  // The host's next wake-up from the schedule, asked of the host when it is not there; kNever
  // without a host.
  int64_t HostWakeNs();
  // The earliest entry of the schedule: an event or the host's wake-up.
  int64_t NextScheduledNs();
  // The host's wake-up as the schedule holds it; kNever when it holds none.
  int64_t KeptHostWakeNs() const;
  // What the host said of its wake-up no longer holds (it was pumped or woken).
  void ForgetHostWake() {
    if (!host_wake_scheduled_) return;
    host_wake_scheduled_ = false;
    std::erase_if(events_, [](const Event& event) { return event.id == kHostWakeId; });
  }
  void CheckHostWake();

  // The files this machine's program reads belong to its run, and to no later one: they are
  // forgotten with the machine, so that the inode of a file since deleted is never taken for an
  // input of another run (a trace or picture of a later machine in the same process).
  InputFilesScope inputs_;

  // The one place where the machine comes up: its devices, then the BIOS start, then the
  // software that is there before the program runs.
  void PowerOn();
  void RunDueEvents();
  void PollAndPump();
  // A reading of the program's clock run with what it can change (the clock, the poll count,
  // the BIOS data area, the timer) set aside and put back afterwards, as if on a copy of the
  // machine, starting at at_ns. Spoiled when it would have pumped the host, run an event or
  // traced anything: those cannot be put back, so they are not done.
  struct Preview {
    uint32_t reading = 0;
    int64_t ns = 0;      // how long it took
    uint64_t polls = 0;  // and how many polls
    bool spoiled = false;
  };
  Preview PreviewReading(uint32_t (*read)(), int64_t at_ns);
  void VerifyForesight(const ClockWait& wait, int64_t skip, bool ends_after, int64_t reading_ns, uint64_t reading_polls,
                       std::span<const std::pair<int64_t, uint32_t>> foreseen);
  // Until then neither an event nor the host has anything to do.
  void UpdateQuiet() { quiet_until_ns_ = std::min(NextEventNs(), host_ != nullptr ? host_pump_ns_ : kNever); }

  MachineConfig config_;
  Clock clock_;
  Trace trace_;
  Host* host_;
  BiosDataArea bda_{};
  std::unique_ptr<Devices> devices_;
  std::unique_ptr<DosDrive> dos_;
  std::unique_ptr<ResidentVoiceDriver> voice_driver_;
  std::unique_ptr<Runtime> runtime_;
  uint64_t poll_count_ = 0;
  int64_t host_pump_ns_ = 0;  // the host has nothing to do before this
  bool host_woken_ = false;   // woken since it was last pumped
  bool host_acted_ = false;   // its last pump changed what the program sees
  int64_t quiet_until_ns_ = 0;
  int tight_polls_ = 0;
  int64_t last_poll_host_ns_ = 0;
  int64_t past_change_ns_ = -1;  // the change the last IdleUntilPast was about
  std::vector<Event> events_;  // by time, then by id
  bool host_wake_scheduled_ = false;  // the host's wake-up is in events_
  EventId next_event_id_ = 1;
  bool previewing_ = false;
  bool preview_spoiled_ = false;
  bool verify_foresight_ = false;
  ForesightCounts foresight_;
  bool in_clock_wait_ = false;
  uint64_t clock_wait_stretch_ = 0;
};

namespace detail {
extern Machine* current_machine;
}

// The machine the program runs on. Only valid inside a MachineScope. Every call of the program
// into the platform starts here.
inline Machine& TheMachine() {
  assert(detail::current_machine != nullptr && "no machine is running");
  return *detail::current_machine;
}
inline bool HaveMachine() { return detail::current_machine != nullptr; }

class MachineScope {
 public:
  explicit MachineScope(Machine& machine);
  ~MachineScope();
  MachineScope(const MachineScope&) = delete;
  MachineScope& operator=(const MachineScope&) = delete;

 private:
  Machine* previous_;
};

}  // namespace platform
