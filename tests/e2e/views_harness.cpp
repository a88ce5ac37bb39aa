/*
 * Turns a test's script and settings into one in-process viewer run, then reads its output files
 * back as values a test can compare. Run writes the script and trace paths into the output folder,
 * and the ReadRecording, ReadState and ReadTextDump helpers look in that same folder, so they are
 * called after Run with the bare names the script used. Status, captured standard error, trace and
 * end-of-program counters travel in the RunResult instead.
 */
#include "e2e/views_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "host/headless/headless_host.h"
#include "host/cli/options.h"
#include "host/cli/run.h"
#include "host/headless/script.h"
#include "platform/resident/voice_driver_resident.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime_state.h"
#include "viewer/viewer.h"
#include "voice/voice_driver.h"

namespace views {

std::string ReadText(const fs::path& path) { return testing_support::ReadFileText(path); }

// ---- runs ----

fs::path ViewerSession::AddFileFrom(const std::string& relative, const fs::path& source) const {
  return AddFile(relative, testing_support::ReadFileBytes(source));
}

namespace {

// Replaces every '@', wherever it stands, and there is no escape for a literal one. With the
// output folder /tmp/o, "shot @/a.png" becomes "shot /tmp/o/a.png".
std::string WithOutputFolder(const std::string& script, const fs::path& out) {
  std::string result;
  for (const char c : script) {
    if (c == '@') {
      result += out.string();
    } else {
      result += c;
    }
  }
  return result;
}

}  // namespace

// The same road as `retroview --host headless`: options made into a machine, the script read
// in full, the viewer run on the headless host, the report line repeated on standard error.
// Done here rather than through RunHeadlessWith so the program's heap can be looked at when
// the program has ended.
RunResult ViewerSession::Run(const std::string& script, const RunSettings& settings) const {
  const fs::path script_path = out_ / "script.txt";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // LoadScript opens the file.
  std::ofstream(script_path, std::ios::binary | std::ios::trunc) << WithOutputFolder(script, out_);
  const fs::path trace_path = out_ / "trace.jsonl";

  host::Options options;
  options.host = host::HostKind::Headless;
  options.display = settings.display;
  options.heap_kb = settings.heap_kb;
  options.loops = settings.loops;
  options.speed = settings.speed;
  options.sound = settings.sound;
  options.start_dir = (drive_ / settings.start).string();
  if (!settings.start.empty()) options.root = drive_.string();
  options.script = script_path.string();
  options.trace = trace_path.string();

  RunResult result;
  platform::MachineConfig config;
  std::string error;
  // Capture starts before the options are checked, so setup errors land in result.errors too.
  // GetCapturedStderr below must end it on every path; an early return between them would leave it
  // running for the next test.
  testing::internal::CaptureStderr();
  host::Script parsed;
  if (!host::MakeMachineConfig(options, host::HostKind::Headless, config, &error) ||
      !host::LoadScript(options.script, parsed, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    result.status = 2;
  } else {
    host::HeadlessHost headless(std::move(parsed));
    std::string report;
    // The machine is reachable only inside this callback, so whatever a test wants from it is
    // copied into result here.
    result.status = host::RunWithHost(config, headless, viewer::Main, &report, [&](platform::Machine& machine) {
      headless.FinishAfterProgram(machine);
      result.heap_blocks_after = machine.runtime().heap().LiveBlocks();
      // Without a resident driver the three voice call fields keep their zero or empty defaults.
      if (const platform::ResidentVoiceDriver* driver = machine.voice_driver()) {
        result.voice_calls = driver->Calls();
        result.voice_call_count = driver->CallCount();
        result.voice_kept_bytes = driver->KeptBytes();
      }
      result.voice_status_after = voice::Voice.VoiceStatus;
    });
    if (!report.empty()) std::fprintf(stderr, "%s\n", report.c_str());
    // A failed output turns a 0 into a failure but never hides the program's own non-zero status.
    if (result.status == 0 && headless.OutputFailureStatus() != 0) result.status = headless.OutputFailureStatus();
  }
  result.errors = testing::internal::GetCapturedStderr();
  result.trace = testing_support::ReadTrace(trace_path);
  return result;
}

std::vector<RecordEntry> ViewerSession::ReadRecording(const std::string& dir) const {
  std::vector<RecordEntry> entries;
  std::ifstream index(out_ / dir / "index.tsv");
  for (std::string line; std::getline(index, line);) {
    // Each entry is a file name, a tab and a time in milliseconds; lines without a tab are
    // skipped, and a missing index gives an empty list.
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    RecordEntry entry;
    entry.name = line.substr(0, tab);
    entry.ms = std::stod(line.substr(tab + 1));
    entry.picture = ReadPng(out_ / dir / entry.name);
    entries.push_back(std::move(entry));
  }
  return entries;
}

Json ViewerSession::ReadState(const std::string& name) const {
  Json state;
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; the caller
  // goes on after a failed parse.
  EXPECT_TRUE(ParseJson(ReadText(out_ / name), state)) << name;
  return state;
}

std::vector<std::string> ViewerSession::ReadTextDump(const std::string& name) const {
  std::vector<std::string> rows;
  std::stringstream text(ReadText(out_ / name));
  for (std::string line; std::getline(text, line);) rows.push_back(line);
  return rows;
}

}  // namespace views
