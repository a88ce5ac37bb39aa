#include "host/cli/run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "host/cli/ending.h"
#include "host/outputs/export.h"
#include "host/tree/export_tree.h"
#include "host/headless/headless_host.h"
#include "host/common/present_pacer.h"
#include "host/cli/refusal.h"
#include "host/common/stop_signals.h"
#include "host/outputs/thumbnail.h"
#include "platform/output_file.h"
#include "platform/runtime.h"
#include "viewer/viewer.h"

namespace host {

namespace {

constexpr int kStatusUsage = 2;
constexpr int kStatusFault = 1;

void PrintError(const std::string& message) { std::fprintf(stderr, "retroview: %s\n", message.c_str()); }

// 0, or 2 with a message when the text could not all be written (a full disk, a closed
// descriptor, a pipe nobody reads).
int PrintToStandardOutput(const std::string& text) {
  errno = 0;
  const bool written = std::fputs(text.c_str(), stdout) >= 0;
  if (std::fflush(stdout) == 0 && written && std::ferror(stdout) == 0) return 0;
  PrintError(std::string("cannot write to standard output: ") + std::strerror(errno != 0 ? errno : EIO));
  std::clearerr(stdout);
  return kStatusUsage;
}

void AddLine(std::string* report, const std::string& line) {
  if (report == nullptr || line.empty()) return;
  if (!report->empty()) *report += '\n';
  *report += line;
}

// The file the run starts with is one it reads, from the start: an output made before the
// program opens it (a trace, a shot at the first mode set) may not be it either.
void NoteStartFile(const platform::MachineConfig& config) {
  if (config.start_file.empty()) return;
  const int fd = ::open((config.start_dir + "/" + config.start_file).c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return;
  platform::NoteInputFile(fd, config.start_dir + "/" + config.start_file);
  ::close(fd);
}

HostKind ResolveHost(HostKind asked) {
  if (asked != HostKind::Auto) return asked;
  return WindowAvailable() ? HostKind::Window : HostKind::Terminal;
}

int RunOn(HostKind kind, Options options) {
  const bool window_named = options.host == HostKind::Window;
  options.host = kind;
  switch (kind) {
    case HostKind::Headless:
      return RunHeadless(options);
    case HostKind::Window: {
      std::string no_window;
      const int status = RunWindow(options, &no_window);
      if (status != kNoWindow) return status;
      if (window_named) {
        PrintError("cannot open a window: " + no_window);
        return kStatusFault;
      }
      options.host = HostKind::Terminal;
      return RunTerminal(options);
    }
    default:
      return RunTerminal(options);
  }
}

}  // namespace

int RunWithHost(const platform::MachineConfig& config, platform::Host& host, void (*main_routine)(),
                std::string* report, const AfterRun& after_run) {
  const platform::InputFilesScope inputs;
  NoteStartFile(config);
  std::unique_ptr<platform::Machine> machine;
  try {
    machine = std::make_unique<platform::Machine>(config, &host);
  } catch (const std::exception& failure) {
    PrintError(failure.what());
    return kStatusUsage;
  }
  if (!config.trace_path.empty() && !machine->trace().IsOpen()) {
    PrintError("cannot write the trace file '" + config.trace_path + "': " + machine->trace().OpenError());
    return kStatusUsage;
  }
  platform::MachineScope scope(*machine);
  int status = platform::RunProgram(*machine, main_routine, report);
  if (after_run) after_run(*machine);
  std::string trace_error;
  if (!machine->trace().Close(&trace_error)) {
    PrintError("cannot write the trace file '" + config.trace_path + "': " + trace_error);
    if (status == 0) status = kStatusUsage;
  }
  return status;
}

int RunViewer(const platform::MachineConfig& config, platform::Host& host, std::string* report,
              const AfterRun& after_run) {
  std::string ending;
  std::vector<std::string> open_files;
  const int status = RunWithHost(config, host, viewer::Main, report, [&](platform::Machine& machine) {
    ending = EndingLine(viewer::LastEnding(), machine, config.heap_kb);
    open_files = machine.OpenFileHostPaths();
    if (after_run) after_run(machine);
  });
  // The program's own run-time error report stays as it is; the host's line after it names
  // the file it stopped in and what is wrong with that file.
  if (report != nullptr && !report->empty() && ending.empty()) ending = HaltLine(status, open_files);
  AddLine(report, ending);
  return status;
}

int RunHeadlessWith(const Options& options, void (*main_routine)()) {
  const platform::InputFilesScope inputs;  // the script is one
  platform::MachineConfig config;
  std::string error;
  if (!MakeMachineConfig(options, HostKind::Headless, config, &error)) {
    PrintError(error);
    return kStatusUsage;
  }
  // The script is read and checked in full before the program starts.
  Script script;
  if (!options.script.empty() && !LoadScript(options.script, script, &error)) {
    PrintError(error);
    return kStatusUsage;
  }
  return RunHeadlessScript(options, std::move(script), main_routine);
}

int RunHeadlessScript(const Options& options, Script script, void (*main_routine)(), const AfterRun& after_run) {
  if (main_routine == nullptr) main_routine = viewer::Main;
  platform::MachineConfig config;
  std::string error;
  if (!MakeMachineConfig(options, HostKind::Headless, config, &error)) {
    PrintError(error);
    return kStatusUsage;
  }
  // On the real clock the host sleeps to the moments the program waits for; the kernel's
  // default timer slack (50 us) would make it late for a 64 us retrace.
  if (config.clock == platform::ClockKind::Real) RequestPreciseWakeups();
  HeadlessHost headless(std::move(script));
  // On either clock a stop signal ends the run in order; a second one ends it at once.
  const struct StopSignals {
    StopSignals() { InstallStopSignals(); }
    ~StopSignals() { RemoveStopSignals(); }
  } stop_signals;
  std::string report;
  int status = 0;
  try {
    const AfterRun finish = [&headless, &after_run](platform::Machine& machine) {
      headless.FinishAfterProgram(machine);
      if (after_run) after_run(machine);
    };
    status = main_routine == viewer::Main ? RunViewer(config, headless, &report, finish)
                                          : RunWithHost(config, headless, main_routine, &report, finish);
  } catch (const std::exception& failure) {
    // Not an end of the program (those come back as a status) but a fault of the machine or
    // the host, such as a missing font; the exit chain has run.
    PrintError(failure.what());
    return kStatusFault;
  }
  if (!report.empty()) std::fprintf(stderr, "%s\n", report.c_str());
  if (status == 0 && headless.OutputFailureStatus() != 0) status = headless.OutputFailureStatus();
  return status;
}

int RunHeadless(const Options& options) { return RunHeadlessWith(options, viewer::Main); }

int RunExport(const Options& options, const AfterRun& after_run) {
  ExportRun run;
  std::string error;
  if (!MakeExport(options, run, &error)) {
    PrintError(error);
    return kStatusUsage;
  }
  return RunHeadlessScript(run.options, std::move(run.script), nullptr, after_run);
}

int RunCommandLine(int argc, char** argv) {
  // A reader that has gone (a closed pipe) makes a write fail with EPIPE, which is reported
  // as any other write failure, instead of ending the process with no word.
  std::signal(SIGPIPE, SIG_IGN);
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, options, &error)) {
    PrintError(error + "; try 'retroview --help'");
    return kStatusUsage;
  }
  if (options.help) return PrintToStandardOutput(HelpText());
  if (options.version) return PrintToStandardOutput(VersionText());
  if (!options.export_path.empty()) return RunExport(options);
  if (!options.export_tree.empty()) return RunExportTree(options);
  if (options.thumbnail_size > 0) return RunThumbnail(options);
  const HostKind kind = ResolveHost(options.host);
  // Bad directories are told before any host takes over the screen.
  platform::MachineConfig config;
  if (!MakeMachineConfig(options, kind, config, &error)) {
    PrintError(error);
    return kStatusUsage;
  }
  return RunOn(kind, options);
}

}  // namespace host
