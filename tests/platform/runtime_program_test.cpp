/*
 * Runs small main routines through RunProgram and checks how each ending is turned into a status,
 * a report, output and trace lines. ExitProc holds the head of a chain of exit procedures; each
 * one puts its predecessor back, and the run's end goes on until none is left. Main routines take
 * no arguments, so they leave their marks in globals that SetUp resets before each test. Output is
 * collected by a sink, while the trace is read back from its file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "platform/runtime/runtime_state.h"
#include "support/machine_fixture.h"

namespace {

using namespace platform;

// Main routines and exit procedures are plain functions, as in the program: they talk to the
// test through these.
std::vector<std::string> g_events;
// Slot N holds what ExitProc contained before procedure N was installed, which is the link to the
// next older procedure.
ExitProcedure g_saved[3] = {};
int g_reinstalls = 0;
// Source line of the RunError call in ErrorMain, compared with the offset in the report.
int g_error_line = 0;

void Note(const std::string& what) { g_events.push_back(what); }

// Restoring the saved procedure passes control to the next older one; the first installed restores
// null, which ends the chain.
template <int N>
void ChainedExit() {
  Note("exit " + std::to_string(N));
  WriteLn("bye " + std::to_string(N));
  ExitProc() = g_saved[N];
}

// The old head must be saved before it is replaced, or the procedure would link to itself.
template <int N>
void InstallExit() {
  g_saved[N] = ExitProc();
  ExitProc() = ChainedExit<N>;
}

void InstallThree() {
  InstallExit<0>();
  InstallExit<1>();
  InstallExit<2>();
}

void OrderlyMain() {
  InstallThree();
  Write("partial ");
  WriteLn("line");
  // Left without a line end, so the first exit procedure's text joins it as "no endbye 2".
  Write("no end");
}
void HaltMain() {
  InstallThree();
  Halt(3);
}
void ErrorMain() {
  InstallThree();
  // Must stay directly above the RunError call, since it records the number of the line that
  // follows.
  g_error_line = __LINE__ + 1;
  RunError(100);
}
void CheckIoMain() {
  // Stands in for a failed file call whose result was never read.
  SetIoResult(2);
  CheckIo();
}
void CheckIoCleanMain() {
  CheckIo();
  Note("went on");
}
void HostStopMain() {
  InstallThree();
  throw HostStop{124};
}
void ForeignMain() {
  InstallThree();
  throw std::logic_error("not a program end");
}
void BadFreeMain() {
  // A stack variable, so its address cannot have come from the heap.
  int not_heap = 0;
  FreeMem(&not_heap, sizeof not_heap);
}

// Puts the older procedure back before throwing; the other way round the link would be lost and
// the rest of the chain skipped.
void ThrowingExit() {
  Note("throwing");
  ExitProc() = g_saved[2];
  throw std::runtime_error("exit procedure failed");
}
// The link is restored before Halt, because nothing after Halt runs.
void HaltingExit() {
  Note("halting");
  ExitProc() = g_saved[1];
  Halt(7);
}
// Builds the chain from the oldest end: ChainedExit<0>, then HaltingExit, then ThrowingExit. They
// run in the reverse order, after the run-time error 200.
void MisbehavingExitsMain() {
  InstallExit<0>();
  g_saved[1] = ExitProc();
  ExitProc() = HaltingExit;
  g_saved[2] = ExitProc();
  ExitProc() = ThrowingExit;
  RunError(200);
}

// Never lets ExitProc become null, so the run's end has to stop the chain by itself.
void SelfReinstallingExit() {
  ++g_reinstalls;
  ExitProc() = SelfReinstallingExit;
}
void EndlessChainMain() { ExitProc() = SelfReinstallingExit; }

class RuntimeProgramTest : public testing_support::MachineTest {
 protected:
  // The globals outlive a test, so they are cleared here. The trace path must be in the
  // configuration before StartMachine.
  void SetUp() override {
    g_events.clear();
    std::fill(std::begin(g_saved), std::end(g_saved), nullptr);
    g_reinstalls = 0;
    config().trace_path = (trace_dir_.path() / "trace.jsonl").string();
    StartMachine();
    SetStandardOutput([this](std::string_view text) { output_ += text; });
  }
  // The trace events of the run's end, in order, without their time.
  std::vector<std::string> EndTrace() {
    // Each line is cut at its "ev" field, which drops the time in front of it and makes lines
    // comparable; lines without that field are skipped.
    std::ifstream in(trace_dir_.path() / "trace.jsonl");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      const size_t ev = line.find("\"ev\":");
      if (ev != std::string::npos) lines.push_back(line.substr(ev));
    }
    return lines;
  }

  std::string output_;
  testing_support::TempDir trace_dir_;
};

TEST_F(RuntimeProgramTest, OrderlyEndRunsTheExitChainNewestFirst) {
  // A leftover text, so the empty report below proves that RunProgram cleared it.
  std::string report = "stale";
  EXPECT_EQ(RunProgram(machine(), OrderlyMain, &report), 0);
  EXPECT_EQ(g_events, (std::vector<std::string>{"exit 2", "exit 1", "exit 0"}));
  EXPECT_EQ(report, "");
  // WriteLn ends a line with CR LF. The trace holds one event per finished line, without the line
  // end, however many Write calls made it up.
  EXPECT_EQ(output_, "partial line\r\nno endbye 2\r\nbye 1\r\nbye 0\r\n");
  EXPECT_EQ(ExitProc(), nullptr);
  const std::vector<std::string> expected = {
      R"("ev":"stdout","text":"partial line"})", R"("ev":"stdout","text":"no endbye 2"})",
      R"("ev":"stdout","text":"bye 1"})",        R"("ev":"stdout","text":"bye 0"})",
      R"("ev":"exit","status":0})",
  };
  EXPECT_EQ(EndTrace(), expected);
}

TEST_F(RuntimeProgramTest, HaltEndsWithItsCodeAndNoReport) {
  std::string report = "stale";
  EXPECT_EQ(RunProgram(machine(), HaltMain, &report), 3);
  EXPECT_EQ(g_events.size(), 3u);
  EXPECT_EQ(report, "");
  EXPECT_EQ(EndTrace().back(), R"("ev":"exit","status":3})");
}

TEST_F(RuntimeProgramTest, RunErrorReportsAfterTheExitChain) {
  std::string report;
  EXPECT_EQ(RunProgram(machine(), ErrorMain, &report), 100);
  EXPECT_EQ(g_events.size(), 3u);
  // Four hex digits, a colon and four more; the second group is captured as the offset.
  const std::regex form(R"(Runtime error 100 at [0-9A-F]{4}:([0-9A-F]{4})\.)");
  std::smatch place;
  ASSERT_TRUE(std::regex_match(report, place, form)) << report;
  // The offset is the source line of the failing call.
  EXPECT_EQ(std::stoi(place[1].str(), nullptr, 16), g_error_line);
  // The report also goes to standard output, after the last exit procedure's text.
  EXPECT_EQ(output_, "bye 2\r\nbye 1\r\nbye 0\r\n" + report + "\r\n");
  const std::vector<std::string> trace = EndTrace();
  ASSERT_GE(trace.size(), 3u);
  // The run ends in a fixed order: the report as output, the halt event with code and report, then
  // the exit status.
  EXPECT_EQ(trace[trace.size() - 3], R"("ev":"stdout","text":")" + report + "\"}");
  EXPECT_EQ(trace[trace.size() - 2], R"("ev":"halt","code":100,"report":")" + report + "\"}");
  EXPECT_EQ(trace.back(), R"("ev":"exit","status":100})");
}

TEST_F(RuntimeProgramTest, TheSamePlaceGivesTheSameReport) {
  const std::source_location here = std::source_location::current();
  EXPECT_EQ(RunErrorReport(RunErrorAt(2, here)), RunErrorReport(RunErrorAt(2, here)));
  const ProgramEnd end = RunErrorAt(2, here);
  EXPECT_EQ(end.offset, here.line());
  // Short values are padded with zeros: code 5 to three decimal digits, offset C3h to four hex
  // digits.
  EXPECT_EQ(RunErrorReport(ProgramEnd{5, true, 0x1A2B, 0x00C3}), "Runtime error 005 at 1A2B:00C3.");
}

TEST_F(RuntimeProgramTest, CheckIoTurnsAPendingResultIntoARunTimeError) {
  std::string report;
  EXPECT_EQ(RunProgram(machine(), CheckIoMain, &report), 2);
  // rfind with position 0 matches only at the start, so this tests the prefix and leaves the place
  // open.
  EXPECT_EQ(report.rfind("Runtime error 002 at ", 0), 0u) << report;
  EXPECT_EQ(IoResult(), 0);
  // The same machine runs a second program. CheckIo took the pending result in the first run, so
  // this one passes it and goes on.
  EXPECT_EQ(RunProgram(machine(), CheckIoCleanMain, &report), 0);
  EXPECT_EQ(g_events, (std::vector<std::string>{"went on"}));
}

TEST_F(RuntimeProgramTest, HostStopEndsWithTheHostsStatusAfterTheChain) {
  // The report argument may be left out.
  EXPECT_EQ(RunProgram(machine(), HostStopMain), 124);
  EXPECT_EQ(g_events.size(), 3u);
  EXPECT_EQ(EndTrace().back(), R"("ev":"exit","status":124})");
}

TEST_F(RuntimeProgramTest, OtherExceptionsGoOnUpAfterTheChainHasRun) {
  EXPECT_THROW(RunProgram(machine(), ForeignMain), std::logic_error);
  EXPECT_EQ(g_events.size(), 3u);
}

TEST_F(RuntimeProgramTest, NothingThrownInAnExitProcedureEscapes) {
  std::string report = "stale";
  // The throwing procedure runs first, then the halting one, whose Halt(7) replaces the
  // run-time error as the ending, then the last one still runs.
  EXPECT_EQ(RunProgram(machine(), MisbehavingExitsMain, &report), 7);
  EXPECT_EQ(g_events, (std::vector<std::string>{"throwing", "halting", "exit 0"}));
  // Halt carries no report, so the one for error 200 does not appear either.
  EXPECT_EQ(report, "");
}

TEST_F(RuntimeProgramTest, AnExitProcedureThatKeepsReinstallingItselfCannotHangTheEnd) {
  EXPECT_EQ(RunProgram(machine(), EndlessChainMain), 0);
  // More than one call shows that a reinstalled procedure is run again; that the test returns at
  // all shows the limit. ExitProc is null afterwards.
  EXPECT_GT(g_reinstalls, 1);
  EXPECT_EQ(ExitProc(), nullptr);
}

TEST_F(RuntimeProgramTest, FreeingAPointerTheHeapNeverGaveIsARunTimeError) {
  std::string report;
  EXPECT_EQ(RunProgram(machine(), BadFreeMain, &report), 204);
  EXPECT_EQ(report.rfind("Runtime error 204 at ", 0), 0u) << report;
}

TEST_F(RuntimeProgramTest, WithoutASinkOutputReachesOnlyTheTrace) {
  // Replaces the sink set in SetUp, so output_ stays empty while the trace still gets both lines,
  // the empty one included.
  SetStandardOutput(nullptr);
  WriteLn("quiet");
  WriteLn();
  EXPECT_EQ(output_, "");
  const std::vector<std::string> trace = EndTrace();
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace[trace.size() - 2], R"("ev":"stdout","text":"quiet"})");
  EXPECT_EQ(trace.back(), R"("ev":"stdout","text":""})");
}

}  // namespace
