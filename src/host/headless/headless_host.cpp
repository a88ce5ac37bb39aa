#include "host/headless/headless_host.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "host/outputs/export_picture.h"
#include "host/outputs/gif_recording.h"
#include "host/outputs/png_writer.h"
#include "host/cli/refusal.h"
#include "host/headless/screen_dump.h"
#include "host/common/stop_signals.h"
#include "platform/display.h"

namespace host {

namespace {

constexpr int64_t kMsNs = 1'000'000;
constexpr int kStatusUntilFailed = 3;
constexpr int kStatusScriptRanOut = 124;
constexpr int kStatusOutputFailed = 2;

int64_t AddClamped(int64_t a, int64_t b) { return a > platform::kNever - b ? platform::kNever : a + b; }

bool ReadsTheScreen(ScriptOp op) { return op == ScriptOp::Shot || op == ScriptOp::Text || op == ScriptOp::State; }

}  // namespace

HeadlessHost::HeadlessHost(Script script) : script_(std::move(script)) {}

const ScriptCommand* HeadlessHost::Current() const {
  return next_ < script_.commands.size() ? &script_.commands[next_] : nullptr;
}

void HeadlessHost::Pump(platform::HostView machine) {
  const int64_t now = machine.NowNs();
  // A stop asked for by a signal ends the run as a failed command does: what the outputs had
  // finished stays, and nothing half made takes a name.
  if (const int signal_number = TakeStopSignal(); signal_number != 0 && !stopped_) Stop(now, 128 + signal_number);
  if (stopped_) {
    // The exit chain runs after a stop; one that hangs is stopped again after the same grace.
    if (now >= AddClamped(stop_ns_, kAfterScriptNs)) throw platform::HostStop{stop_status_};
    return;
  }
  if (now >= TimeLimitNs()) {
    std::fprintf(stderr, "%s\n", script_.over_time_message.c_str());
    Stop(now, kStatusOutputFailed);
  }
  FollowRetraces(machine, now);
  RunCommands(machine, now);
}

// Idleness is judged at the start of each vertical retrace. A recording takes the picture of
// each retrace once the frame that follows it begins to be scanned out: the program draws
// during the retrace (a frame's drawing starts at its rising edge), and what it drew there is
// what the display shows from that frame on, so the picture is listed at that retrace.
void HeadlessHost::FollowRetraces(platform::HostView machine, int64_t now) {
  const int64_t retrace = machine.Screen().NextRetraceStartNs(last_pump_ns_);
  retrace_passed_ = retrace <= now;
  last_pump_ns_ = now;
  if (!recording_) {
    pending_picture_ns_ = -1;
    return;
  }
  // A retrace whose picture is still due when the next one starts is written first.
  if (pending_picture_ns_ >= 0 && (now >= picture_due_ns_ || retrace_passed_)) {
    const int64_t at = pending_picture_ns_;
    pending_picture_ns_ = -1;
    RecordPicture(machine, at, now);
  }
  if (!retrace_passed_) return;
  pending_picture_ns_ = retrace;
  picture_due_ns_ = machine.Screen().FrameAfterRetraceNs(retrace);
  if (now >= picture_due_ns_) {
    pending_picture_ns_ = -1;
    RecordPicture(machine, retrace, now);
  }
}

void HeadlessHost::RecordPicture(platform::HostView machine, int64_t retrace_ns, int64_t now) {
  std::string error;
  if (!recording_->AtRetrace(tap_, machine, retrace_ns, &error)) {
    OutputFailed(record_command_, error);
    Stop(now, kStatusOutputFailed);
  }
}

void HeadlessHost::RunCommands(platform::HostView machine, int64_t now) {
  while (const ScriptCommand* command = Current()) {
    if (!started_) StartCommand(*command, machine, now);
    if (!CommandDone(*command, machine, now)) return;
    ++next_;
    started_ = false;
  }
  AfterScript(now);
}

void HeadlessHost::StartCommand(const ScriptCommand& command, platform::HostView machine, int64_t now) {
  started_ = true;
  until_ns_ = AddClamped(now, command.ms * kMsNs);
  idle_since_ns_ = now;
  if (command.op == ScriptOp::UntilIdle || command.op == ScriptOp::UntilView) {
    idle_fingerprint_ = FrameTap::LookAt(machine.Screen()).fingerprint;
  }
  mode_sets_at_start_ = machine.Screen().ModeSets();
}

bool HeadlessHost::CommandDone(const ScriptCommand& command, platform::HostView machine, int64_t now) {
  switch (command.op) {
    case ScriptOp::Key:
      // A full buffer loses the rest, as a keyboard does when typed into too fast.
      for (uint32_t i = 0; i < command.repeat; ++i) machine.PushKey(command.key);
      return true;
    case ScriptOp::Wait:
      return now >= until_ns_;
    case ScriptOp::UntilMode:
      return UntilModeDone(command, machine, now);
    case ScriptOp::UntilIdle:
      return UntilIdleDone(command, machine, now);
    case ScriptOp::UntilView:
      return UntilViewDone(command, machine, now);
    case ScriptOp::UntilRecordingEnds:
      return !recording_ || recording_->Ended();
    default:
      if (!RunOutputCommand(command, machine)) Stop(now, kStatusOutputFailed);
      return true;
  }
}

// A mode set since the wait began meets it even when another followed at once: a key that stops
// an animation and starts it again passes through mode 03h in no machine time at all.
bool HeadlessHost::UntilModeDone(const ScriptCommand& command, platform::HostView machine, int64_t now) {
  const platform::Display display = machine.Screen();
  const uint16_t mode = display.Mode();
  if (mode == command.mode || display.LastModeSet(command.mode) > mode_sets_at_start_) return true;
  if (now < until_ns_) return false;
  std::fprintf(stderr, "retroview: %s:%d: until-mode %sh: the mode is still %sh after %lld ms\n", script_.name.c_str(),
               command.line, ModeHex(command.mode).c_str(), ModeHex(mode).c_str(), static_cast<long long>(command.ms));
  Stop(now, kStatusUntilFailed);
}

// A key waiting, or a sounding speaker: an error beep comes before the alert that explains it.
// Or a sound card at work: an animation may show the same picture while its sound plays on.
bool HeadlessHost::BusyNow(platform::HostView machine) {
  return machine.KeyWaiting() || machine.SpeakerHz() != 0 || machine.SoundCardBusy();
}

bool HeadlessHost::IdleSeen(platform::HostView machine, int64_t now) {
  if (BusyNow(machine)) idle_since_ns_ = now;
  if (retrace_passed_ || now >= idle_since_ns_ + kIdleNs) {
    const uint64_t fingerprint = FrameTap::LookAt(machine.Screen()).fingerprint;
    if (fingerprint != idle_fingerprint_) {
      idle_fingerprint_ = fingerprint;
      idle_since_ns_ = now;
    }
  }
  return now - idle_since_ns_ >= kIdleNs;
}

// The view has begun once a graphics mode is set. A program that instead settles in a text
// mode has refused the file: an alert in place of the list says why, or the list alone, for a
// file it passes over.
bool HeadlessHost::UntilViewDone(const ScriptCommand& command, platform::HostView machine, int64_t now) {
  const platform::Display display = machine.Screen();
  if (display.Kind() != platform::ModeKind::Text) return true;
  if (!IdleSeen(machine, now)) return false;
  ExportRefused(command.path, ViewRefusal(machine, command.path));
  Stop(now, kStatusOutputFailed);
}

bool HeadlessHost::UntilIdleDone(const ScriptCommand& command, platform::HostView machine, int64_t now) {
  if (IdleSeen(machine, now)) return true;
  if (now < until_ns_) return false;
  std::fprintf(stderr, "retroview: %s:%d: until-idle: the program was still busy after %lld ms\n", script_.name.c_str(),
               command.line, static_cast<long long>(command.ms));
  Stop(now, kStatusUntilFailed);
}

void HeadlessHost::AfterScript(int64_t now) {
  if (!script_ended_) {
    script_ended_ = true;
    script_end_ns_ = now;
  }
  if (now < AddClamped(script_end_ns_, kAfterScriptNs)) return;
  std::fprintf(stderr, "retroview: the program was still running %lld ms after the script ended; stopped it\n",
               static_cast<long long>(kAfterScriptNs / kMsNs));
  Stop(now, kStatusScriptRanOut);
}

bool HeadlessHost::RunOutputCommand(const ScriptCommand& command, platform::HostView machine) {
  std::string error;
  bool ok = true;
  switch (command.op) {
    case ScriptOp::Shot:
      ok = WriteFrame(machine, &error, [&](const platform::IndexedImage& image, std::string* failure) {
        return WritePng(command.path, image, failure);
      });
      break;
    case ScriptOp::Text:
      ok = WriteTextFile(command.path, TextDump(machine), &error);
      break;
    case ScriptOp::State:
      ok = WriteTextFile(command.path, StateJson(machine), &error);
      break;
    case ScriptOp::Record:
      record_command_ = command;
      ok = StartRecording(command, machine, &error);
      break;
    case ScriptOp::RecordOff:
      ok = StopRecording(machine, &error);
      break;
    case ScriptOp::ExportPicture:
      // A picture the viewer drew and then took back with an alert leaves the text screen.
      if (machine.Screen().Kind() == platform::ModeKind::Text) {
        ExportRefused(script_.exported_file, ViewRefusal(machine, script_.exported_file));
        return false;
      }
      ok = WriteFrame(machine, &error, [&](const platform::IndexedImage& image, std::string* failure) {
        return WriteExportPicture(image, command.path, command.aspect, failure);
      });
      break;
    default:
      break;
  }
  if (!ok) OutputFailed(command.op == ScriptOp::RecordOff ? record_command_ : command, error);
  return ok;
}

bool HeadlessHost::StartRecording(const ScriptCommand& command, platform::HostView machine, std::string* error) {
  if (!StopRecording(machine, error)) return false;
  const GifArea area{command.area_width, command.area_height};
  recording_ = host::StartRecording(tap_, machine, command.path, command.export_pass, area, error);
  return recording_ != nullptr;
}

bool HeadlessHost::StopRecording(platform::HostView machine, std::string* error) {
  if (!recording_) return true;
  const bool stopped = recording_->Stop(tap_, machine, error);
  recording_.reset();
  return stopped;
}

// A shot or an exported picture: what the display shows now, whatever it is.
bool HeadlessHost::WriteFrame(platform::HostView machine, std::string* error, const PictureWrite& write) {
  FrameOnce once([&write](const Frame& frame, std::string* failure) {
    const platform::IndexedImage* image = frame.Indexed();
    return image != nullptr && write(*image, failure);
  });
  return tap_.Hand(machine.Screen(), machine.NowNs(), {&once}, error);
}

void HeadlessHost::OutputFailed(const ScriptCommand& command, const std::string& reason) {
  output_failure_status_ = kStatusOutputFailed;
  if (script_.exported_file.empty()) {
    std::fprintf(stderr, "retroview: %s:%d: cannot write '%s': %s\n", script_.name.c_str(), command.line,
                 command.path.c_str(), reason.c_str());
    return;
  }
  // An animation the player passed over leaves its recording empty: the file is the cause.
  if (command.op == ScriptOp::Record) {
    if (const std::string refusal = AnimationRefusal(script_.exported_file); !refusal.empty()) {
      std::fprintf(stderr, "retroview: cannot export '%s': %s\n", script_.exported_file.c_str(), refusal.c_str());
      return;
    }
  }
  std::fprintf(stderr, "retroview: cannot write '%s': %s\n", command.path.c_str(), reason.c_str());
}

void HeadlessHost::ExportRefused(const std::string& file, const std::string& reason) {
  output_failure_status_ = kStatusOutputFailed;
  std::fprintf(stderr, "retroview: cannot export '%s': %s\n", file.c_str(), reason.c_str());
}

void HeadlessHost::Stop(int64_t now, int status) {
  stopped_ = true;
  stop_ns_ = now;
  stop_status_ = status;
  throw platform::HostStop{status};
}

int64_t HeadlessHost::NextWakeNs(platform::HostView machine) const {
  return stopped_ ? CommandWakeNs(machine) : std::min(CommandWakeNs(machine), TimeLimitNs());
}

int64_t HeadlessHost::CommandWakeNs(platform::HostView machine) const {
  const int64_t now = machine.NowNs();
  if (stopped_) return AddClamped(stop_ns_, kAfterScriptNs);
  int64_t wake = platform::kNever;
  if (recording_) {
    wake = machine.Screen().NextRetraceStartNs(now);
    if (pending_picture_ns_ >= 0) wake = std::min(wake, std::max(now, picture_due_ns_));
  }
  const ScriptCommand* command = Current();
  if (command == nullptr) return std::min(wake, script_ended_ ? AddClamped(script_end_ns_, kAfterScriptNs) : now);
  if (!started_) return now;
  switch (command->op) {
    case ScriptOp::Wait:
    case ScriptOp::UntilMode:
      return std::min(wake, until_ns_);
    case ScriptOp::UntilIdle:
      return std::min({wake, until_ns_, AddClamped(idle_since_ns_, kIdleNs)});
    case ScriptOp::UntilView:
      return std::min(wake, AddClamped(idle_since_ns_, kIdleNs));
    case ScriptOp::UntilRecordingEnds:
      return wake;
    default:
      return now;
  }
}

// Between its wake-ups the pump only notes the time, with two exceptions while it waits for
// the program to go idle: while the program is busy (BusyNow) every pump starts the idle time
// again, and the start of every retrace has it look at the display. Mode sets, the keyboard
// and the speaker wake it through the machine.
int64_t HeadlessHost::NextPumpNs(platform::HostView machine) const {
  const int64_t wake = NextWakeNs(machine);
  const ScriptCommand* command = Current();
  if (stopped_ || command == nullptr || (command->op != ScriptOp::UntilIdle && command->op != ScriptOp::UntilView)) {
    return wake;
  }
  const int64_t now = machine.NowNs();
  if (BusyNow(machine)) return now;
  return std::min(wake, machine.Screen().NextRetraceStartNs(now));
}

// Nothing but time ends the headless host's sleeps; like the other hosts', they end a little
// before the moment, which the program then polls its way to.
void HeadlessHost::SleepUntil(platform::HostView machine, int64_t until_ns) {
  wake_margin_.SleepFor(std::min(until_ns, NextWakeNs(machine)) - machine.NowNs());
}

void HeadlessHost::FinishAfterProgram(platform::HostView machine) {
  std::string error;
  if (stopped_) {
    // The run already has its status; a failure here is told but does not change it.
    if (recording_ && !recording_->Abandon(&error)) OutputFailed(record_command_, error);
    recording_.reset();
    return;
  }
  if (!script_.keep_unfinished_recording && recording_ && recording_->Discard()) recording_.reset();
  if (!StopRecording(machine, &error)) {
    OutputFailed(record_command_, error);
    return;
  }
  for (; next_ < script_.commands.size(); ++next_) {
    const ScriptCommand& command = script_.commands[next_];
    if (ReadsTheScreen(command.op) && !RunOutputCommand(command, machine)) return;
  }
}

}  // namespace host
