#pragma once
// The headless host: runs a script of keys, waits and pictures against the machine's clock,
// with no window and no terminal. With the virtual clock the same script gives the same files,
// byte for byte.
#include <cstdint>
#include <memory>
#include <functional>
#include <string>

#include "host/outputs/frame_tap.h"
#include "host/common/present_pacer.h"
#include "host/outputs/recording.h"
#include "host/headless/script.h"
#include "platform/host.h"
#include "platform/host_view.h"

namespace host {

class HeadlessHost : public platform::Host {
 public:
  // After the last command the program may run this much more machine time.
  static constexpr int64_t kAfterScriptNs = 10'000'000'000;
  // until-idle: nothing visible changed, no key waiting and the speaker silent for this long.
  static constexpr int64_t kIdleNs = kIdleWindowMs * 1'000'000;

  explicit HeadlessHost(Script script);

  void Pump(platform::HostView machine) override;
  int64_t NextWakeNs(platform::HostView machine) const override;
  int64_t NextPumpNs(platform::HostView machine) const override;
  void SleepUntil(platform::HostView machine, int64_t until_ns) override;
  void SoundSamples(int64_t start_ns, int64_t period_ns, std::span<const uint8_t> samples) override {
    if (recording_) recording_->SoundSamples(start_ns, period_ns, samples);
  }
  void SoundCut(int64_t at_ns) override {
    if (recording_) recording_->SoundCut(at_ns);
  }

  // The program has ended on its own: the commands left that read the screen (shot, text,
  // state) run on it as the program left it, the others are skipped, and a recording still
  // running gets its last picture.
  void FinishAfterProgram(platform::HostView machine);

  // 2 when a picture or dump could not be written (the run then ends with it), else 0.
  int OutputFailureStatus() const { return output_failure_status_; }

 private:
  int64_t CommandWakeNs(platform::HostView machine) const;
  int64_t TimeLimitNs() const { return script_.max_ms > 0 ? script_.max_ms * 1'000'000 : platform::kNever; }
  const ScriptCommand* Current() const;
  void RunCommands(platform::HostView machine, int64_t now);
  void StartCommand(const ScriptCommand& command, platform::HostView machine, int64_t now);
  bool CommandDone(const ScriptCommand& command, platform::HostView machine, int64_t now);
  bool UntilModeDone(const ScriptCommand& command, platform::HostView machine, int64_t now);
  static bool BusyNow(platform::HostView machine);
  bool UntilIdleDone(const ScriptCommand& command, platform::HostView machine, int64_t now);
  bool UntilViewDone(const ScriptCommand& command, platform::HostView machine, int64_t now);
  bool IdleSeen(platform::HostView machine, int64_t now);
  void AfterScript(int64_t now);
  void FollowRetraces(platform::HostView machine, int64_t now);
  void RecordPicture(platform::HostView machine, int64_t retrace_ns, int64_t now);

  // Shot, text, state, record, record off. False when an output file failed.
  bool RunOutputCommand(const ScriptCommand& command, platform::HostView machine);
  using PictureWrite = std::function<bool(const platform::IndexedImage&, std::string*)>;
  bool WriteFrame(platform::HostView machine, std::string* error, const PictureWrite& write);
  void OutputFailed(const ScriptCommand& command, const std::string& reason);
  // A recording already running is stopped first.
  bool StartRecording(const ScriptCommand& command, platform::HostView machine, std::string* error);
  bool StopRecording(platform::HostView machine, std::string* error);
  // The file an export was started on showed nothing to write: the reason, and status 2.
  void ExportRefused(const std::string& file, const std::string& reason);
  [[noreturn]] void Stop(int64_t now, int status);

  Script script_;
  size_t next_ = 0;         // the command being run
  bool started_ = false;    // its start has been done
  int64_t until_ns_ = 0;    // wait: its end; until-: its deadline
  int64_t idle_since_ns_ = 0;
  uint64_t idle_fingerprint_ = 0;
  uint64_t mode_sets_at_start_ = 0;  // until-mode: the adapter's count of mode sets when it began
  bool script_ended_ = false;
  int64_t script_end_ns_ = 0;
  int64_t last_pump_ns_ = 0;
  bool retrace_passed_ = false;  // a vertical retrace started since the previous pump
  int64_t pending_picture_ns_ = -1;  // a retrace whose picture is still to be taken; -1: none
  int64_t picture_due_ns_ = 0;       // when the frame after it starts to be scanned out

  FrameTap tap_;
  std::unique_ptr<Recording> recording_;  // null while none runs
  ScriptCommand record_command_;  // the record command now running, for messages

  bool stopped_ = false;
  int64_t stop_ns_ = 0;
  int stop_status_ = 0;
  int output_failure_status_ = 0;
  WakeMargin wake_margin_;  // the real clock's
};

}  // namespace host
