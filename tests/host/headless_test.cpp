#include "host/headless/headless_host.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/run.h"
#include "platform/bios.h"
#include "platform/devices/speaker.h"
#include "platform/port_io.h"
#include "platform/runtime.h"
#include "platform/video_memory.h"
#include "support/machine_fixture.h"
#include "support/png_read.h"
#include "support/run_result.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

// ---- small programs, written as the viewer's modules talk to the machine ----

uint16_t ReadKey() {
  platform::Registers regs;
  regs.set_ah(0x00);
  platform::Int16(regs);
  return regs.ax;
}

void WaitRetraceStart() {
  while ((platform::PortIn(0x3DA) & 0x08) != 0) {
  }
  while ((platform::PortIn(0x3DA) & 0x08) == 0) {
  }
}

void WriteText(int row, const char* text, uint8_t attr) {
  uint8_t* cells = platform::DisplayMemoryB800() + row * 160;
  for (size_t i = 0; text[i] != 0; ++i) {
    cells[2 * i] = static_cast<uint8_t>(text[i]);
    cells[2 * i + 1] = attr;
  }
}

// A picture in mode 13h until a key, then a text screen until Esc.
void PictureThenTextProgram() {
  testing_support::SetVideoMode(0x13);
  uint8_t* page = platform::DisplayMemoryA000();
  for (int i = 0; i < 64000; ++i) page[i] = static_cast<uint8_t>(i % 251);
  ReadKey();
  testing_support::SetVideoMode(0x03);
  WriteText(0, "HELLO \x01", 0x1E);
  while (ReadKey() != 0x011B) {
  }
}

// Ten frames, each drawn right after the start of a retrace, then a key wait.
void AnimationProgram() {
  testing_support::SetVideoMode(0x13);
  uint8_t* page = platform::DisplayMemoryA000();
  for (int frame = 0; frame < 10; ++frame) {
    WaitRetraceStart();
    std::memset(page, frame + 1, 64000);
  }
  while (ReadKey() != 0x011B) {
  }
}

void WaitForKeysProgram() {
  for (;;) ReadKey();
}

void BusyProgram() {
  for (;;) platform::PortIn(0x40);
}

// Something on the screen changes at every frame.
void FlickerProgram() {
  for (uint8_t n = 0;; ++n) {
    WaitRetraceStart();
    platform::DisplayMemoryB800()[0] = n;
  }
}

// An error beep of 500 ms, then the message that explains it.
void BeepThenMessageProgram() {
  platform::TheMachine().speaker().On(880);
  platform::TheMachine().DelayMs(500);
  platform::TheMachine().speaker().Off();
  WriteText(0, "BAD PICTURE", 0x4F);
  while (ReadKey() != 0x011B) {
  }
}

// A key starts mode 13h; the next leaves it for mode 03h and at once starts it again.
void ModeThereAndBackProgram() {
  ReadKey();
  testing_support::SetVideoMode(0x13);
  ReadKey();
  testing_support::SetVideoMode(0x03);
  testing_support::SetVideoMode(0x13);
  while (ReadKey() != 0x011B) {
  }
}

// A text screen that changes at each of 40 frames, then a key wait until Esc.
void FlickerThenWaitProgram() {
  for (uint8_t n = 0; n < 40; ++n) {
    WaitRetraceStart();
    platform::DisplayMemoryB800()[0] = n;
  }
  while (ReadKey() != 0x011B) {
  }
}

// Frames as AnimationProgram draws them; after the first, a link to a file outside takes the
// name the third picture of the recording will have.
std::string g_link_at;
std::string g_link_to;
void AnimationWithALinkPutInProgram() {
  testing_support::SetVideoMode(0x13);
  uint8_t* page = platform::DisplayMemoryA000();
  for (int frame = 0; frame < 10; ++frame) {
    WaitRetraceStart();
    std::memset(page, frame + 1, 64000);
    if (frame == 0) ::symlink(g_link_to.c_str(), g_link_at.c_str());
  }
  while (ReadKey() != 0x011B) {
  }
}

// Frames as AnimationProgram draws them, and a stop signal to the process after the fifth.
void AnimationStoppedBySignalProgram() {
  testing_support::SetVideoMode(0x13);
  uint8_t* page = platform::DisplayMemoryA000();
  for (int frame = 0; frame < 10; ++frame) {
    WaitRetraceStart();
    std::memset(page, frame + 1, 64000);
    if (frame == 5) ::raise(SIGTERM);
  }
  while (ReadKey() != 0x011B) {
  }
}

void QuickProgram() {}

void FailingProgram() { platform::RunError(100); }

bool g_ran = false;
void NoteRunProgram() { g_ran = true; }

// ---- running them ----

using testing_support::RunResult;

class HeadlessRun : public ::testing::Test {
 protected:
  std::string Path(const std::string& relative) const { return (dir_.path() / relative).string(); }

  RunResult RunScript(const std::string& script, void (*program)(), const std::string& name = "script.txt",
                      const std::string& trace = "") {
    std::ofstream(Path(name), std::ios::binary) << script;
    host::Options options;
    options.host = host::HostKind::Headless;
    options.start_dir = dir_.path().string();
    options.script = Path(name);
    options.trace = trace;
    return testing_support::RunKeepingErrors([&] { return host::RunHeadlessWith(options, program); });
  }

  std::string ReadText(const std::string& relative) const { return testing_support::ReadFileText(Path(relative)); }

  TempDir dir_;
};

void ExpectPng(const std::vector<uint8_t>& png, int width, int height) {
  const testing_support::Picture picture = testing_support::DecodePng(png);
  ASSERT_FALSE(picture.Empty()) << "a PNG libpng reads";
  EXPECT_EQ(picture.width, width);
  EXPECT_EQ(picture.height, height);
}

TEST_F(HeadlessRun, ScriptDrivesTheProgramAndWritesWhatTheScreenShows) {
  const std::string script = "until-mode 13\n"
                             "shot " + Path("a.png") + "\n"
                             "state " + Path("a.json") + "\n"
                             "text " + Path("a.txt") + "\n"
                             "key Space\n"
                             "until-mode 3\n"
                             "until-idle\n"
                             "shot " + Path("b.png") + "\n"
                             "text " + Path("b.txt") + "\n"
                             "state " + Path("b.json") + "\n"
                             "key Esc\n";
  const RunResult run = RunScript(script, PictureThenTextProgram);
  EXPECT_EQ(run.status, 0) << run.errors;

  ExpectPng(ReadFileBytes(Path("a.png")), 320, 200);
  ExpectPng(ReadFileBytes(Path("b.png")), 720, 400);
  EXPECT_EQ(ReadText("a.txt"), "mode 13h\n");

  const std::string state = ReadText("a.json");
  EXPECT_NE(state.find("\"mode\": 19,"), std::string::npos) << state;
  EXPECT_NE(state.find("\"display\": \"vga\","), std::string::npos);
  EXPECT_NE(state.find("\"dac\": [[0,0,0],[0,0,42],"), std::string::npos);
  EXPECT_NE(state.find("\"palette\": [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,0],"), std::string::npos) << state;
  EXPECT_NE(state.find("\"cursor\": [1,1],"), std::string::npos);
  EXPECT_TRUE(std::regex_search(state, std::regex("\"memory_sha256\": \"[0-9a-f]{64}\"\n\\}\n$"))) << state;

  const std::string text = ReadText("b.txt");
  std::vector<std::string> lines;
  std::stringstream split(text);
  for (std::string line; std::getline(split, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 50u);
  EXPECT_EQ(lines[0], "HELLO \u263A" + std::string(73, ' '));
  EXPECT_EQ(lines[1], std::string(80, ' '));
  std::string attributes;
  for (int i = 0; i < 80; ++i) attributes += i < 7 ? "1E" : "07";
  EXPECT_EQ(lines[25], attributes);
  EXPECT_NE(ReadText("b.json").find("\"mode\": 3,"), std::string::npos);
}

TEST_F(HeadlessRun, SameScriptGivesTheSameFilesByteForByte) {
  for (const char* run_dir : {"one", "two"}) {
    dir_.MakeDir(run_dir);
    const std::string base = Path(run_dir) + "/";
    const std::string script = "record " + base + "rec\n"
                               "until-idle\n"
                               "record off\n"
                               "shot " + base + "last.png\n"
                               "state " + base + "last.json\n"
                               "key Esc\n";
    const RunResult run = RunScript(script, AnimationProgram);
    ASSERT_EQ(run.status, 0) << run.errors;
  }
  std::vector<std::string> files = {"last.png", "last.json", "rec/index.tsv"};
  const std::string index = ReadText("one/rec/index.tsv");
  std::stringstream lines(index);
  int count = 0;
  double previous_ms = -1;
  for (std::string line; std::getline(lines, line);) {
    ++count;
    char name[16];
    std::snprintf(name, sizeof name, "%06d.png", count);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, std::regex("(\\d{6}\\.png)\t(\\d+\\.\\d{3})"))) << line;
    EXPECT_EQ(match[1].str(), name);
    const double ms = std::stod(match[2].str());
    EXPECT_GT(ms, previous_ms);
    previous_ms = ms;
    files.push_back(std::string("rec/") + name);
    ExpectPng(ReadFileBytes(Path(std::string("one/rec/") + name)), 320, 200);
  }
  // The text screen at the start, the blank mode 13h page, then one picture per drawn frame.
  EXPECT_GE(count, 10);
  EXPECT_LE(count, 12);
  for (const std::string& file : files) {
    EXPECT_EQ(ReadFileBytes(Path("one/" + file)), ReadFileBytes(Path("two/" + file))) << file;
  }
}

TEST_F(HeadlessRun, EndsOfARunAndTheirStatus) {
  struct Case {
    const char* name;
    std::string script;
    void (*program)();
    int status;
    std::string error;
  };
  const Case cases[] = {
      {"until-mode runs out", "wait 10\nuntil-mode 13 500\nshot " + Path("never.png") + "\n", WaitForKeysProgram, 3,
       "script.txt:2: until-mode 13h: the mode is still 03h after 500 ms"},
      {"until-idle runs out", "until-idle 300\n", FlickerProgram, 3,
       "script.txt:1: until-idle: the program was still busy after 300 ms"},
      {"script ran out, program busy", "wait 100\n", BusyProgram, 124,
       "the program was still running 10000 ms after the script ended"},
      {"script ran out, program waiting for a key", "key Enter\n", WaitForKeysProgram, 124,
       "the program was still running 10000 ms after the script ended"},
      {"a picture that cannot be written", "shot " + Path("no/such/dir/x.png") + "\n", WaitForKeysProgram, 2,
       "script.txt:1: cannot write '" + Path("no/such/dir/x.png") + "'"},
      {"a run-time error is repeated on stderr", "wait 10\n", FailingProgram, 100, "Runtime error 100 at "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = RunScript(c.script, c.program);
    EXPECT_EQ(run.status, c.status) << run.errors;
    EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
  }
  EXPECT_FALSE(fs::exists(Path("never.png")));
}

// The waits of a script match what a person sees: the screen after a beep is the message, and
// a mode that lasted no time was still set.
TEST_F(HeadlessRun, WaitsMeetWhatAPersonSees) {
  RunResult run = RunScript("until-idle\ntext " + Path("t.txt") + "\nkey Esc\n", BeepThenMessageProgram);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(ReadText("t.txt").substr(0, 11), "BAD PICTURE");

  run = RunScript("key Enter\nuntil-mode 13\nkey Space\nuntil-mode 3 500\nkey Esc\n", ModeThereAndBackProgram);
  EXPECT_EQ(run.status, 0) << run.errors;
}

TEST_F(HeadlessRun, AfterTheProgramEndsOnlyScreenReadingCommandsRun) {
  const std::string script = "key Esc\n"
                             "wait 50\n"
                             "until-mode 13\n"
                             "text " + Path("t.txt") + "\n"
                             "record " + Path("rec") + "\n"
                             "state " + Path("s.json") + "\n"
                             "shot " + Path("s.png") + "\n";
  const RunResult run = RunScript(script, QuickProgram);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(ReadText("t.txt").size(), 25u * 81 + 25u * 161);
  EXPECT_TRUE(fs::exists(Path("s.json")));
  ExpectPng(ReadFileBytes(Path("s.png")), 720, 400);
  EXPECT_FALSE(fs::exists(Path("rec")));
}

TEST_F(HeadlessRun, BadScriptStopsTheRunBeforeTheProgramStarts) {
  g_ran = false;
  const RunResult run = RunScript("wait 5\nkey Enter\nshout x.png\n", NoteRunProgram);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.errors.find("script.txt:3: unknown command 'shout'"), std::string::npos) << run.errors;
  EXPECT_FALSE(g_ran);

  host::Options options;
  options.start_dir = dir_.path().string();
  options.script = Path("missing.txt");
  testing::internal::CaptureStderr();
  EXPECT_EQ(host::RunHeadlessWith(options, NoteRunProgram), 2);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("retroview: cannot read the script"), std::string::npos);
  EXPECT_FALSE(g_ran);
}

TEST_F(HeadlessRun, TraceFileThatCannotBeMadeIsRefused) {
  host::Options options;
  options.start_dir = dir_.path().string();
  options.trace = Path("no/such/dir/trace.jsonl");
  g_ran = false;
  testing::internal::CaptureStderr();
  EXPECT_EQ(host::RunHeadlessWith(options, NoteRunProgram), 2);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot write the trace file"), std::string::npos);
  EXPECT_FALSE(g_ran);
}

// Every output of a script is refused where a link stands in its place, and a recording never
// goes into a directory that holds anything but an earlier recording: the files there stay.
TEST_F(HeadlessRun, OutputsNeverFollowLinksNorOverwriteOtherFiles) {
  const std::vector<uint8_t> mine = {'m', 'i', 'n', 'e'};
  const fs::path victim = dir_.Write("listed.pcx", mine);
  fs::create_symlink(victim, Path("link"));
  fs::create_symlink(dir_.MakeDir("elsewhere"), Path("dir-link"));
  dir_.Write("busy/notes.txt", mine);
  struct Case {
    std::string command;
    std::string error;
  };
  const Case cases[] = {
      {"shot " + Path("link"), "symbolic link"},
      {"text " + Path("link"), "symbolic link"},
      {"state " + Path("link"), "symbolic link"},
      {"record " + Path("link"), "symbolic link"},
      {"record " + Path("dir-link"), "symbolic link"},
      {"record " + Path("busy"), "other files than an earlier recording ('notes.txt')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const RunResult run = RunScript("wait 10\n" + c.command + "\nkey Esc\n", WaitForKeysProgram);
    EXPECT_EQ(run.status, 2) << run.errors;
    EXPECT_NE(run.errors.find("script.txt:2: cannot write"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
  }
  EXPECT_EQ(ReadFileBytes(victim), mine);
  EXPECT_EQ(ReadFileBytes(Path("busy/notes.txt")), mine);
  EXPECT_TRUE(fs::is_empty(Path("elsewhere")));
  EXPECT_FALSE(fs::exists(Path("busy/index.tsv")));
}

// A directory holding only an earlier recording is taken over: the pictures of the old one go,
// the new one starts at 000001.
TEST_F(HeadlessRun, RecordingReplacesAnEarlierRecording) {
  std::string index;
  for (int number = 1; number <= 99; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "%06d.png", number);
    dir_.Write(std::string("rec/") + name, {'o', 'l', 'd'});
    index += std::string(name) + "\t" + std::to_string(number * 20) + ".000\n";
  }
  dir_.Write("rec/index.tsv", std::vector<uint8_t>(index.begin(), index.end()));
  dir_.Write("rec/sound.wav", {'o', 'l', 'd'});
  const RunResult run = RunScript("record " + Path("rec") + "\nwait 100\nrecord off\nkey Space\nkey Esc\n",
                                  PictureThenTextProgram);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_FALSE(fs::exists(Path("rec/000099.png")));
  EXPECT_FALSE(fs::exists(Path("rec/sound.wav")));
  ExpectPng(ReadFileBytes(Path("rec/000001.png")), 320, 200);
  EXPECT_EQ(ReadText("rec/index.tsv").substr(0, 11), "000001.png\t");
}

// Pictures are written on workers, but each under the name it was given and only as a new
// file: a link put at a later picture's name while the recording runs stops the run, and the
// index lists the pictures before it, in order.
TEST_F(HeadlessRun, RecordingNeverWritesThroughALinkPutInWhileItRuns) {
  const std::vector<uint8_t> mine = {'m', 'i', 'n', 'e'};
  g_link_to = dir_.Write("listed.pcx", mine).string();
  g_link_at = Path("rec/000003.png");
  const RunResult run = RunScript("record " + Path("rec") + "\nwait 1000\nrecord off\nkey Esc\n",
                                  AnimationWithALinkPutInProgram);
  EXPECT_EQ(run.status, 2) << run.errors;
  EXPECT_NE(run.errors.find(Path("rec/000003.png") + ": File exists"), std::string::npos) << run.errors;
  EXPECT_EQ(ReadFileBytes(g_link_to), mine);
  std::stringstream index(ReadText("rec/index.tsv"));
  std::vector<std::string> listed;
  for (std::string line; std::getline(index, line);) listed.push_back(line.substr(0, 10));
  EXPECT_EQ(listed, (std::vector<std::string>{"000001.png", "000002.png"}));
  // The pictures queued after the refused one were written on, but are not left behind.
  std::vector<std::string> pictures;
  for (const auto& entry : fs::directory_iterator(Path("rec"))) {
    if (entry.path().extension() == ".png") pictures.push_back(entry.path().filename().string());
  }
  std::sort(pictures.begin(), pictures.end());
  EXPECT_EQ(pictures, (std::vector<std::string>{"000001.png", "000002.png", "000003.png"}));
}

// However the run ends, the pictures still on the workers are waited for: the index lists
// every picture in the directory, in order, and nothing else. Run a few times, as which
// pictures are still being written when the run ends differs from run to run.
TEST_F(HeadlessRun, EveryWayARunEndsListsEveryPictureWritten) {
  struct Case {
    std::string script;
    int status;
  };
  const std::string record = "record " + Path("rec") + "\n";
  const Case cases[] = {
      {record + "until-idle 300\n", 3},
      {record, 124},
      {record + "wait 400\nkey Esc\n", 0},
      {record + "wait 300\nrecord off\nuntil-idle 200\n", 3},
  };
  for (const Case& c : cases) {
    for (int run_number = 0; run_number < 4; ++run_number) {
      SCOPED_TRACE(c.script + " run " + std::to_string(run_number));
      const RunResult run = RunScript(c.script, FlickerThenWaitProgram);
      EXPECT_EQ(run.status, c.status) << run.errors;
      std::stringstream index(ReadText("rec/index.tsv"));
      std::vector<std::string> listed;
      for (std::string line; std::getline(index, line);) listed.push_back(line.substr(0, 10));
      std::vector<std::string> expected;
      for (const auto& entry : fs::directory_iterator(Path("rec"))) {
        if (entry.path().extension() == ".png") expected.push_back(entry.path().filename().string());
      }
      std::sort(expected.begin(), expected.end());
      EXPECT_GE(expected.size(), 20u);
      EXPECT_EQ(listed, expected);
      char last[16];
      std::snprintf(last, sizeof last, "%06zu.png", expected.size());
      EXPECT_EQ(expected.back(), last);  // numbered from 1 with no gap
    }
  }
}

// A stop signal ends the run in order, with status 128 + the signal: a recording into a folder
// keeps the pictures it finished, each listed, and no part of one; a GIF recording writes
// nothing, and the file of its name stays as it was; the trace, whole to the stop, is kept.
TEST_F(HeadlessRun, AStopSignalKeepsWhatWasFinishedAndNoPartOfAFile) {
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  dir_.Write("old.gif", old);
  for (const std::string& target : {Path("rec"), Path("old.gif")}) {
    SCOPED_TRACE(target);
    fs::remove(Path("trace.jsonl"));
    const RunResult run = RunScript("record " + target + "\nwait 1000\nrecord off\nkey Esc\n",
                                    AnimationStoppedBySignalProgram, "script.txt", Path("trace.jsonl"));
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.errors;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) names.push_back(entry.path().filename().string());
    for (const std::string& name : names) EXPECT_NE(name[0], '.') << name;
    const std::string trace = ReadText("trace.jsonl");
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), '\n');
  }
  EXPECT_EQ(ReadFileBytes(Path("old.gif")), old);
  std::stringstream index(ReadText("rec/index.tsv"));
  std::vector<std::string> listed;
  for (std::string line; std::getline(index, line);) listed.push_back(line.substr(0, 10));
  std::vector<std::string> present;
  for (const auto& entry : fs::directory_iterator(Path("rec"))) {
    if (entry.path().filename() != "index.tsv") present.push_back(entry.path().filename().string());
  }
  std::sort(present.begin(), present.end());
  EXPECT_GE(listed.size(), 5u);
  EXPECT_EQ(listed, present);
}

// A trace that cannot be written to the end fails the run, and a reader that has gone is such
// a failure, not a death by SIGPIPE.
TEST_F(HeadlessRun, TraceWriteFailuresEndWithStatusTwo) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ::close(pipe_fds[0]);
  auto* previous = std::signal(SIGPIPE, SIG_IGN);
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  const std::string full_name = "/dev/fd/" + std::to_string(full);
  struct Case {
    std::string trace;
    std::string error;
  };
  const Case cases[] = {
      {full_name, "cannot write the trace file '" + full_name + "': " + std::string(std::strerror(ENOSPC))},
      {"/dev/fd/" + std::to_string(pipe_fds[1]), std::strerror(EPIPE)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    const RunResult run = RunScript("wait 10\nkey Space\nkey Esc\n", PictureThenTextProgram, "script.txt", c.trace);
    EXPECT_EQ(run.status, 2) << run.errors;
    EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
  }
  std::signal(SIGPIPE, previous);
  ::close(pipe_fds[1]);
  ::close(full);
}

// A mode set wakes the host: an until-mode waiting for it is met at the set, even when the
// program waits for a key right after it, and the key that follows comes at once.
TEST_F(HeadlessRun, UntilModeIsMetAtTheModeSetBeforeAKeyWait) {
  platform::MachineConfig config;
  config.root = config.start_dir = dir_.path().string();
  host::Script script;
  std::string error;
  ASSERT_TRUE(host::ParseScript("until-mode 13 60000\nkey Esc\nwait 20000\n", script, &error)) << error;
  host::HeadlessHost headless(std::move(script));
  platform::Machine machine(config, &headless);
  platform::MachineScope scope(machine);
  machine.DelayMs(500);
  testing_support::SetVideoMode(0x13);
  EXPECT_EQ(ReadKey(), 0x011B);
  EXPECT_LT(machine.NowNs(), 501'000'000);
}

// A key-wait costs nothing on the virtual clock: the host tells the machine when it next acts.
TEST_F(HeadlessRun, WaitingProgramJumpsToTheScriptsNextMoment) {
  platform::MachineConfig config;
  config.root = config.start_dir = dir_.path().string();
  host::Script script;
  std::string error;
  ASSERT_TRUE(host::ParseScript("wait 3000\nkey Esc\nwait 20000\n", script, &error)) << error;
  host::HeadlessHost headless(std::move(script));
  platform::Machine machine(config, &headless);
  platform::MachineScope scope(machine);
  EXPECT_EQ(ReadKey(), 0x011B);
  EXPECT_EQ(machine.NowNs() / 1'000'000, 3000);
  EXPECT_LT(machine.PollCount(), 10u);
  testing::internal::CaptureStderr();
  try {
    ReadKey();
    ADD_FAILURE() << "the host should have stopped the program";
  } catch (const platform::HostStop& stop) {
    EXPECT_EQ(stop.status, 124);
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(machine.NowNs() / 1'000'000, 3000 + 20000 + 10000);
}

}  // namespace

namespace {

int RunCommandLine(std::vector<std::string> args, std::string* out, std::string* err) {
  args.insert(args.begin(), "retroview");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The command line ignores SIGPIPE for the process; the tests after this one see it as it was.
  struct sigaction sigpipe {};
  ::sigaction(SIGPIPE, nullptr, &sigpipe);
  const int status = host::RunCommandLine(static_cast<int>(argv.size()), argv.data());
  ::sigaction(SIGPIPE, &sigpipe, nullptr);
  *out = testing::internal::GetCapturedStdout();
  *err = testing::internal::GetCapturedStderr();
  return status;
}

TEST(CommandLine, StatusAndMessagesOfEachWayOut) {
  TempDir dir;
  const std::string script = (dir.path() / "s.txt").string();
  std::ofstream(script) << "until-idle\nkey Esc\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out_part;
    std::string err_part;
  };
  const Case cases[] = {
      {{"--help"}, 0, "man retroview", ""},
      {{"--version"}, 0, "retroview " RETROVIEW_VERSION, ""},
      {{"--bogus"}, 2, "", "retroview: unknown option '--bogus'; try 'retroview --help'\n"},
      {{"--host", "headless", (dir.path() / "none").string()}, 2, "", "does not exist"},
      {{"--host", "headless", "--root", (dir.path() / "none").string()}, 2, "", "does not exist"},
      {{"--script", script, dir.path().string()}, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::string out;
    std::string err;
    EXPECT_EQ(RunCommandLine(c.args, &out, &err), c.status) << err;
    EXPECT_NE(out.find(c.out_part), std::string::npos) << out;
    EXPECT_NE(err.find(c.err_part), std::string::npos) << err;
  }
}

}  // namespace
