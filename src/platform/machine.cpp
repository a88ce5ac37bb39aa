#include "platform/machine.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/bios/start.h"
#include "platform/devices/devices.h"
#include "platform/host_view.h"
#include "platform/dos/drive.h"
#include "platform/resident/voice_driver_resident.h"
#include "platform/runtime/runtime_state.h"

namespace platform {

namespace {

struct DisplayName {
  DisplayClass display;
  std::string_view name;
};

constexpr DisplayName kDisplayNames[] = {
    {DisplayClass::Vga, "vga"},   {DisplayClass::Ega, "ega"}, {DisplayClass::Cga, "cga"},
    {DisplayClass::Mcga, "mcga"}, {DisplayClass::Pga, "pga"}, {DisplayClass::Mono, "mono"},
};

// Real clock: a program polling in a tight loop gets short sleeps, so a busy wait costs little.
constexpr int kTightPollsBeforeSleep = 16;
constexpr int64_t kTightPollGapNs = 1'000'000;
constexpr int64_t kTightPollSleepNs = 250'000;
// Real clock: the longest a single idle poll sleeps, so input and the host stay lively, unless
// the host wakes on its input by itself.
constexpr int64_t kMaxIdleSleepNs = 10'000'000;
// Real clock: how far past the moment a wait for a lasting change sleeps. Hosts wake up to a
// millisecond before the moment they are given, so this lands them after it.
constexpr int64_t kPastChangeNs = 1'000'000;

}  // namespace

std::string_view DisplayClassName(DisplayClass display) {
  for (const auto& entry : kDisplayNames) {
    if (entry.display == display) return entry.name;
  }
  return "vga";
}

bool ParseDisplayClass(std::string_view name, DisplayClass& out) {
  for (const auto& entry : kDisplayNames) {
    if (entry.name == name) {
      out = entry.display;
      return true;
    }
  }
  return false;
}

Machine::Machine(const MachineConfig& config, Host* host)
    : config_(config), clock_(config.clock), host_(host) {
  const char* verify = std::getenv("RETROVIEW_VERIFY_FORESIGHT");
  verify_foresight_ = verify != nullptr && *verify != '\0' && std::string_view(verify) != "0";
  if (!config_.trace_path.empty()) trace_.Open(config_.trace_path);
  PowerOn();
}

Machine::~Machine() = default;

void Machine::PowerOn() {
  devices_ = std::make_unique<Devices>(*this, config_.sound);
  BiosStart(*this);
  // DOS boots from drive C:.
  dos_ = std::make_unique<DosDrive>(*this);
  // Resident programs, loaded before the program as AUTOEXEC.BAT would load them: the voice
  // driver, when there is a sound card for it. The program's run time comes up last, as the
  // program starts.
  if (devices_->sound_card) voice_driver_ = std::make_unique<ResidentVoiceDriver>(*this, *devices_->sound_card);
  runtime_ = std::make_unique<Runtime>(*this);
}

Ports& Machine::ports() { return devices_->ports; }
VideoAdapter& Machine::video() { return devices_->video; }
const VideoAdapter& Machine::video() const { return devices_->video; }
Pit& Machine::pit() { return devices_->pit; }
Keyboard& Machine::keyboard() { return devices_->keyboard; }
const Keyboard& Machine::keyboard() const { return devices_->keyboard; }
Mouse& Machine::mouse() { return devices_->mouse; }
Speaker& Machine::speaker() { return devices_->speaker; }
const Speaker& Machine::speaker() const { return devices_->speaker; }
const std::string& Machine::StartEntryPath() const { return dos_->StartEntryPath(); }
std::vector<std::string> Machine::OpenFileHostPaths() const { return dos_->OpenFileHostPaths(); }
SoundCard* Machine::sound_card() { return devices_->sound_card.get(); }
const SoundCard* Machine::sound_card() const { return devices_->sound_card.get(); }

namespace {

Mouse::Button DeviceButton(MouseInput::Button button) {
  switch (button) {
    case MouseInput::Button::Left: return Mouse::kLeft;
    case MouseInput::Button::Right: return Mouse::kRight;
    case MouseInput::Button::Middle: return Mouse::kMiddle;
  }
  return Mouse::kLeft;
}

}  // namespace

void MouseInput::MoveTo(uint32_t x, uint32_t y, uint32_t width, uint32_t height) { mouse_.MoveTo(x, y, width, height); }
void MouseInput::Press(Button button) { mouse_.Press(DeviceButton(button)); }
void MouseInput::Release(Button button) { mouse_.Release(DeviceButton(button)); }
void MouseInput::TurnWheel(int32_t notches) { mouse_.TurnWheel(notches); }

bool Machine::PushKey(uint16_t key) { return devices_->keyboard.Push(key); }
bool Machine::KeyWaiting() const { return !devices_->keyboard.Empty(); }
uint32_t Machine::SpeakerHz() const { return devices_->speaker.Frequency(); }
bool Machine::SoundCardBusy() const { return devices_->sound_card != nullptr && devices_->sound_card->Busy(); }

void Machine::Schedule(Event event) {
  const auto later = std::upper_bound(events_.begin(), events_.end(), event.when_ns,
                                      [](int64_t when, const Event& entry) { return when < entry.when_ns; });
  events_.insert(later, std::move(event));
}

Machine::EventId Machine::At(int64_t when_ns, std::function<void()> action) {
  const EventId id = next_event_id_++;
  Schedule(Event{when_ns, id, std::move(action)});
  UpdateQuiet();
  return id;
}

void Machine::Cancel(EventId id) {
  if (id == kHostWakeId) return;
  std::erase_if(events_, [id](const Event& event) { return event.id == id; });
  UpdateQuiet();
}

void Machine::RunDueEvents() {
  for (auto due = FirstEvent(); due != events_.end() && due->when_ns <= NowNs(); due = FirstEvent()) {
    // Taken off first: the action may set or cancel events, this one included.
    std::function<void()> action = std::move(events_[due - events_.cbegin()].action);
    events_.erase(due);
    UpdateQuiet();
    ++clock_wait_stretch_;  // what the action changes is not covered by the wait's promise
    action();
  }
}

int64_t Machine::HostWakeNs() {
  if (host_ == nullptr) return kNever;
  if (!host_wake_scheduled_) {
    Schedule(Event{host_->NextWakeNs(*this), kHostWakeId, {}});
    host_wake_scheduled_ = true;
  } else if (verify_foresight_) {
    CheckHostWake();
  }
  return KeptHostWakeNs();
}

int64_t Machine::KeptHostWakeNs() const {
  const auto kept =
      std::find_if(events_.begin(), events_.end(), [](const Event& event) { return event.id == kHostWakeId; });
  return kept == events_.end() ? kNever : kept->when_ns;
}

// Verify mode: the host's wake-up kept in the schedule is still what the host would say. Two
// answers at or before the next poll step are the same to every user of the schedule.
void Machine::CheckHostWake() {
  const int64_t kept = KeptHostWakeNs();
  const int64_t told = host_->NextWakeNs(*this);
  const int64_t step = NowNs() > kNever - kPollStepNs ? kNever : NowNs() + kPollStepNs;
  if (kept == told || (kept <= step && told <= step)) return;
  std::fprintf(stderr, "retroview: the host's wake-up changed unseen at %lld: kept %lld, now told %lld\n",
               static_cast<long long>(NowNs()), static_cast<long long>(kept), static_cast<long long>(told));
  std::abort();
}

int64_t Machine::NextScheduledNs() {
  HostWakeNs();
  return events_.empty() ? kNever : events_.front().when_ns;
}

int64_t Host::NextPumpNs(HostView machine) const { return machine.NowNs(); }

void Machine::PumpHost() {
  RunDueEvents();
  if (host_ == nullptr || NowNs() < host_pump_ns_) return;
  host_woken_ = false;
  // Forgotten before the pump as well: a pump that ends the run (HostStop) leaves no wake-up
  // behind that its end has made untrue.
  ForgetHostWake();
  host_->Pump(*this);
  // What the pump itself changed (a key typed) is for the program, not a wake of the host.
  host_acted_ = host_woken_;
  host_woken_ = false;
  ForgetHostWake();
  host_pump_ns_ = host_->NextPumpNs(*this);
  UpdateQuiet();
}

void Machine::PollAndPump() {
  ++poll_count_;
  if (previewing_) {
    preview_spoiled_ = true;
    clock_.AdvanceBy(kPollStepNs);
    return;
  }
  if (clock_.IsVirtual()) {
    if (NowNs() <= kNever - kPollStepNs) clock_.AdvanceBy(kPollStepNs);
  } else {
    const int64_t now = HostMonotonicNs();
    tight_polls_ = (now - last_poll_host_ns_ < kTightPollGapNs) ? tight_polls_ + 1 : 0;
    last_poll_host_ns_ = now;
    if (tight_polls_ >= kTightPollsBeforeSleep) {
      tight_polls_ = 0;
      std::this_thread::sleep_for(std::chrono::nanoseconds(kTightPollSleepNs));
    }
  }
  PumpHost();
}

void Machine::IdleUntil(int64_t when_ns) {
  ++poll_count_;
  if (previewing_) {
    preview_spoiled_ = true;
    clock_.AdvanceBy(kPollStepNs);
    return;
  }
  // An action due now may set an event before the moment this wait would reach.
  RunDueEvents();
  const int64_t now = NowNs();
  if (NextEventNs() > now) when_ns = std::min(when_ns, NextEventNs());
  if (clock_.IsVirtual()) {
    // The host's wake-up in the schedule was told before what woke it (a mode set it waits
    // for, a key taken): when it would let the clock jump, the host is pumped first, so that a
    // jump never passes over what it would do now. What that pump did in turn (a key typed) the
    // program gets at its next poll.
    bool acted = false;
    if (host_ != nullptr && host_woken_ && HostWakeNs() > now + kPollStepNs) {
      PumpHost();
      acted = host_acted_;
    }
    const int64_t target_before_step = std::min(acted ? now : when_ns, NextScheduledNs());
    // A poll always lets some time pass, so a host that wakes "now" cannot stall the program;
    // without a host that ever wakes, time stops at kNever instead of overflowing.
    const int64_t least = now > kNever - kPollStepNs ? kNever : now + kPollStepNs;
    const int64_t target = std::max(target_before_step, least);
    // ... but no further than the next event, whose time is always after now here.
    clock_.AdvanceTo(std::min(target, NextEventNs()));
  } else if (when_ns > now) {
    // Every wake-up of an idle program costs tens of microseconds of processor time (more in a
    // virtual machine), so a host that is woken by its input gets the whole wait at once.
    const bool unbounded = host_ != nullptr && host_->WakesOnInput();
    const int64_t until = unbounded ? when_ns : std::min(when_ns, now + kMaxIdleSleepNs);
    if (host_ != nullptr) {
      host_->SleepUntil(*this, until);
    } else {
      std::this_thread::sleep_for(std::chrono::nanoseconds(until - now));
    }
  }
  PumpHost();
}

void Machine::IdleUntilPast(int64_t when_ns) {
  if (clock_.IsVirtual() || when_ns > kNever - kPastChangeNs) return IdleUntil(when_ns);
  if (when_ns != past_change_ns_) {
    // The first poll to see the new answer (the retrace has just begun) gets it at once; the
    // program acts on it now, and only its later polls wait for the change.
    past_change_ns_ = when_ns;
    ++poll_count_;
    PumpHost();
    return;
  }
  IdleUntil(when_ns + kPastChangeNs);
}

void Machine::DelayMs(uint32_t ms) {
  const int64_t end = NowNs() + int64_t{ms} * 1'000'000;
  while (NowNs() < end) IdleUntil(end);
}

namespace detail {
Machine* current_machine = nullptr;
}

MachineScope::MachineScope(Machine& machine) : previous_(detail::current_machine) {
  detail::current_machine = &machine;
}

MachineScope::~MachineScope() { detail::current_machine = previous_; }

}  // namespace platform
