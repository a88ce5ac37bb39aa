// The program in terminals of the common small sizes.
#include <gtest/gtest.h>

#include <string>

#include "host/program_run.h"

namespace host {
namespace {

// An Enter pressed while the size message is showing must be dropped, not kept and applied to the
// list once that appears. The trace is the evidence: it must hold an exit event and no open event.
TEST(TerminalSize, A24RowTerminalShowsTheListAndABlindEnterPlaysNothing) {
  if (!std::filesystem::exists(testing_support::ProgramPath())) GTEST_SKIP() << "the program is not built";
  testing_support::TempDir dir, out;
  dir.Write("PICTURE.PCX", {10, 5, 1, 8});
  const std::string trace = (out.path() / "trace.jsonl").string();
  ProgramSetup setup;
  setup.args = {"--host", "terminal", "--trace", trace, dir.path().string()};
  setup.cols = 60;
  setup.rows = 20;
  ProgramRun run(setup);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.ReadUntil("retroview needs at least 80 x 24 (now 60 x 20)")) << run.TakeScreen();
  run.Type("\r");
  // Gives the program time to read the Enter while still at 60 x 20; with an immediate resize the
  // key could arrive when the list is already up.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  run.Resize(80, 24);
  EXPECT_TRUE(run.ReadUntil("picture.pcx")) << "the list at 80 x 24";
  run.Type("\x1b");
  const int status = run.Wait();
  // The exit status has a meaning only after a normal exit, so WIFEXITED is tested first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << run.Errors();
  const std::string events = testing_support::ReadFileText(trace);
  EXPECT_EQ(events.find("\"ev\":\"open\""), std::string::npos) << "the Enter typed at the message opened a file";
  EXPECT_NE(events.find("\"ev\":\"exit\""), std::string::npos);
}

}  // namespace
}  // namespace host
