// The animation branch of the shell as a person meets it: keys before, during and after a
// playback, files that are not animations, files that end too early, displays that cannot
// show mode 13h, and broken files that must never bring the program down.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "e2e/views_fli_files.h"
#include "e2e/views_harness.h"
#include "support/machine_fixture.h"

namespace views {
namespace {

using fli_writer::RawChunk;

std::vector<uint8_t> SmallAnimation(uint16_t speed = 3) {
  Animation a;
  a.speed = speed;
  a.Add(FirstFrame(1));
  a.Add({Delta(1, 2)});
  a.Add({Delta(2, 3)});
  a.Add({Delta(3, 1)});
  return a.Bytes();
}

std::vector<double> Times(const RunResult& run, std::string_view ev) {
  std::vector<double> times;
  for (const TraceEvent& event : run.Events(ev)) times.push_back(event.t);
  return times;
}

TEST(ViewsFliShell, KeysBeforePlaybackAreDroppedAndTheStoppingKeyReachesTheList) {
  ViewerSession session;
  session.AddFile("ANIM.FLI", SmallAnimation());
  // The x and the space arrive with the Enter that chooses the file, before the mode switch;
  // the second Enter stops the animation at its next frame and, taken by the list, plays the
  // same file again; the Esc stops that playback and, taken by the list, ends the program.
  const RunResult run = session.Run(
      "until-idle\nkey Enter\nkey x\nkey Space\nwait 700\nkey Enter\nwait 500\nkey Esc\nuntil-mode 3\nwait 300\n"
      "text @/end.txt\n");
  ASSERT_EQ(run.status, 0) << run.errors;
  ASSERT_EQ(run.Count("open"), 2u);
  ASSERT_EQ(run.Count("close"), 2u);
  const auto opens = Times(run, "open");
  const auto closes = Times(run, "close");
  // A playback ends within a frame delay (3 x 65 units, about 42 ms) and a retrace of its key.
  const double first_key_ms = opens[0] + 700;
  EXPECT_GT(closes[0], first_key_ms - 200);
  EXPECT_LT(closes[0], first_key_ms + 60);
  EXPECT_GE(opens[1], closes[0]);
  EXPECT_LT(closes[1] - opens[1], 560);
  EXPECT_EQ(run.Events("exit").back().fields["status"].Int(), 0);
  std::vector<int> modes;
  for (const TraceEvent& event : run.Events("mode")) modes.push_back(event.fields["mode"].Int());
  EXPECT_EQ(modes, (std::vector<int>{3, 0x13, 3, 0x13, 3}));
  EXPECT_EQ(run.Count("stdout"), 0u);
}

// --loops and --speed reach the player: a pass of FrameCount frames takes FrameCount delays of
// the speed given instead of the file's, and after the passes asked for the list is back
// without a key.
TEST(ViewsFliShell, LoopsAndSpeedFromTheCommandLineEndAndPaceEveryAnimation) {
  const std::vector<uint8_t> file = SmallAnimation(3);
  const int frame_count = file[6] | file[7] << 8;
  constexpr double kFineUnitMs = 256.0 * 1000 / 1193182.0;
  struct Case {
    int16_t loops, speed;
    int file_speed_steps;  // the delay the run shows
  };
  setenv("RETROVIEW_TRACE_COUNTS", "1", 1);
  for (const Case c : {Case{1, -1, 3}, Case{2, 20, 20}, Case{3, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "--loops " << c.loops << " --speed " << c.speed);
    ViewerSession session;
    session.AddFile("ANIM.FLI", file);
    RunSettings settings;
    settings.loops = c.loops;
    settings.speed = c.speed;
    const RunResult run =
        session.Run("until-idle\nkey Enter\nwait 100\nuntil-mode 3\nwait 300\ntext @/list.txt\nkey Esc\n", settings);
    ASSERT_EQ(run.status, 0) << run.errors;
    ASSERT_EQ(run.Count("open"), 1u);
    ASSERT_EQ(run.Count("close"), 1u);
    const double played_ms = run.Events("close")[0].t - run.Events("open")[0].t;
    const double frame_ms = std::max(c.file_speed_steps * 65 * kFineUnitMs, 14.268);
    const double expected_ms = c.loops * frame_count * frame_ms;
    EXPECT_NEAR(played_ms, expected_ms, 0.03 * expected_ms + 20);
    // The player's own count of the frames it showed (frame 1 apart) ends the playback's trace
    // when it is asked for, and only then.
    const auto counts = run.Events("frames");
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0].fields["played"].Int(), c.loops * frame_count);
    EXPECT_LE(counts[0].t, run.Events("close")[0].t);
    unsetenv("RETROVIEW_TRACE_COUNTS");
    EXPECT_EQ(session.Run("until-idle\nkey Enter\nwait 100\nuntil-mode 3\nkey Esc\n", settings).Count("frames"), 0u);
    setenv("RETROVIEW_TRACE_COUNTS", "1", 1);
    const auto text = session.ReadTextDump("list.txt");
    ASSERT_EQ(text.size(), 50u);
    EXPECT_TRUE(std::any_of(text.begin(), text.begin() + 25,
                            [](const std::string& row) { return row.find("anim.fli") != std::string::npos; }))
        << "the list is not back";
    EXPECT_EQ(run.Events("exit").back().fields["status"].Int(), 0);
  }
  unsetenv("RETROVIEW_TRACE_COUNTS");
}

// A file the player refuses leaves the cleared mode 13h screen for a moment; then the list is
// back and takes keys, and nothing was said.
TEST(ViewsFliShell, FilesThatAreNoAnimationsGoBackToTheListQuietly) {
  std::vector<uint8_t> wrong_magic = SmallAnimation();
  wrong_magic[5] = 0x44;  // 0x4411: no magic of the FLI family
  const std::vector<uint8_t> short_header(wrong_magic.begin(), wrong_magic.begin() + 100);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"magic 0x4411 written", wrong_magic},
      {"shorter than its header", short_header},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerSession session;
    session.AddFile("NOT.FLI", c.bytes);
    const RunResult run = session.Run("until-idle\nkey Enter\nwait 300\ntext @/list.txt\nkey Esc\n");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.Count("open"), 1u);
    EXPECT_EQ(run.Count("close"), 1u);
    EXPECT_EQ(run.Count("stdout"), 0u);
    EXPECT_EQ(run.Count("halt"), 0u);
    const auto text = session.ReadTextDump("list.txt");
    ASSERT_EQ(text.size(), 50u);
    const bool listed = std::any_of(text.begin(), text.begin() + 25,
                                    [](const std::string& row) { return row.find("not.fli") != std::string::npos; });
    EXPECT_TRUE(listed) << "the list is not back";
  }
}

// The shell hands the player the full path of the entry chosen in a directory the list
// entered; the program's own current directory stays where it was.
TEST(ViewsFliShell, AnAnimationInADirectoryEnteredThroughTheListIsPlayedFromThere) {
  ViewerSession session;
  session.AddFile("SUB/ANIM.FLI", SmallAnimation());
  const RunResult run = session.Run("until-idle\nkey Enter\nuntil-idle\nkey End\nkey Enter\nuntil-mode 13\nwait 200\n"
                                    "key Esc\nuntil-mode 3\n");
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto opens = run.Events("open");
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].fields["path"].text, "C:\\SUB\\ANIM.FLI");
  EXPECT_EQ(opens[0].fields["result"].Int(), 0);
  EXPECT_EQ(run.Count("chdir"), 0u);
}

// The drive is a write-protected disk: a file nobody may write opens for reading and writing
// as any other, and plays.
TEST(ViewsFliShell, AReadOnlyAnimationPlays) {
  ViewerSession session;
  const auto path = session.AddFile("RO.FLI", SmallAnimation());
  const auto before = testing_support::ReadFileBytes(path);
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const RunResult run = session.Run("until-idle\nkey Enter\nuntil-mode 13\nwait 300\nkey Esc\n");
  EXPECT_EQ(run.status, 0) << run.errors;
  const auto opens = run.Events("open");
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].fields["result"].Int(), 0);
  EXPECT_EQ(run.Count("halt"), 0u);
  EXPECT_EQ(testing_support::ReadFileBytes(path), before);
}

std::vector<uint8_t> Cut(const std::vector<uint8_t>& bytes, size_t size) {
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(size, bytes.size()))};
}

TEST(ViewsFliShell, AFileThatEndsTooEarlyEndsTheProgramWithRuntimeError100) {
  const auto whole = SmallAnimation();
  const size_t frame1_size = whole[128] | whole[129] << 8 | whole[130] << 16;
  std::vector<uint8_t> frames_missing = whole;
  frames_missing[6] = 9;  // FrameCount 9 of a file of 3 and a ring frame
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"the header alone", Cut(whole, 128)},
      {"inside frame 1's header", Cut(whole, 136)},
      {"inside frame 1's data", Cut(whole, 128 + frame1_size - 5)},
      {"inside the ring frame", Cut(whole, whole.size() - 3)},
      {"more frames promised than held", frames_missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerSession session;
    session.AddFile("CUT.FLI", c.bytes);
    const RunResult run = session.Run("until-idle\nkey Enter\nwait 2000\n");
    EXPECT_EQ(run.status, 100);
    EXPECT_NE(run.errors.find("Runtime error 100 at "), std::string::npos) << run.errors;
    const auto halts = run.Events("halt");
    ASSERT_EQ(halts.size(), 1u);
    EXPECT_EQ(halts[0].fields["code"].Int(), 100);
    const std::string report = halts[0].fields["report"].text;
    EXPECT_EQ(report.rfind("Runtime error 100 at ", 0), 0u) << report;
    EXPECT_EQ(report.back(), '.');
    ASSERT_GE(run.Count("stdout"), 1u);
    EXPECT_EQ(run.Events("stdout").back().fields["text"].text, report);
  }
}

// The built program itself, as the checkers run it: its exit status and its standard error.
TEST(ViewsFliShell, TheProgramExitsWithStatus100AndRepeatsTheReportOnStandardError) {
  const fs::path program = testing_support::ProgramPath();
  if (!fs::exists(program)) GTEST_SKIP() << "the program is not built: " << program;
  ViewerSession session;
  session.AddFile("CUT.FLI", Cut(SmallAnimation(), 140));
  const fs::path script = session.Out("script.txt");
  std::FILE* out = std::fopen(script.c_str(), "w");
  ASSERT_NE(out, nullptr);
  std::fputs("until-idle\nkey Enter\nwait 1000\n", out);
  std::fclose(out);
  const std::string command = "'" + program.string() + "' --host headless --script '" + script.string() + "' '" +
                              session.Drive().string() + "' 2>'" + session.Out("err.txt").string() + "' >/dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 100);
  EXPECT_NE(ReadText(session.Out("err.txt")).find("Runtime error 100 at "), std::string::npos);
}

TEST(ViewsFliShell, DisplaysWithoutMode13hRefuseWithTheVgaMessageOncePerChoice) {
  const std::string message = "This program requires VGA graphics mode!";
  for (const auto display : {platform::DisplayClass::Ega, platform::DisplayClass::Cga}) {
    SCOPED_TRACE(std::string(platform::DisplayClassName(display)));
    ViewerSession session;
    session.AddFile("ANIM.FLI", SmallAnimation());
    const RunResult run = session.Run(
        "until-idle\nkey Enter\nuntil-idle\nkey Enter\nuntil-idle\nkey Enter\nuntil-idle\ntext @/t.txt\nkey Esc\n",
        {display});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.Count("stdout"), 3u);
    for (const TraceEvent& event : run.Events("stdout")) EXPECT_EQ(event.fields["text"].text, message);
    EXPECT_EQ(run.Count("open"), 0u);
    for (const TraceEvent& event : run.Events("mode")) EXPECT_NE(event.fields["mode"].Int(), 0x13);
    // Each message on the next line from the top; the list window is below them.
    const auto text = session.ReadTextDump("t.txt");
    ASSERT_EQ(text.size(), 50u);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(text[row].rfind(message, 0), 0u) << "row " << row + 1 << ": " << text[row];
    EXPECT_EQ(text[3].find(message), std::string::npos);
  }
  for (const auto display : {platform::DisplayClass::Mcga, platform::DisplayClass::Pga}) {
    SCOPED_TRACE(std::string(platform::DisplayClassName(display)));
    ViewerSession session;
    session.AddFile("ANIM.FLI", SmallAnimation());
    const RunResult run = session.Run("until-idle\nkey Enter\nuntil-mode 13\nwait 200\nkey Esc\n", {display});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.Count("stdout"), 0u);
    EXPECT_EQ(run.Count("open"), 1u);
  }
}

// Broken files in every structure the reader and the decoders walk: none may crash the
// program, hang it, or leave a block of its heap behind.
TEST(ViewsFliShell, BrokenAnimationsNeverBringTheProgramDown) {
  auto file = [](std::vector<AnimationFrame> frames) {
    Animation a;
    a.speed = 1;
    a.frames = std::move(frames);
    return a.Bytes();
  };
  const auto first = FirstFrame(1);
  auto with = [&](std::vector<RawChunk> chunks) {
    return file({PictureFrame(first), PictureFrame(std::move(chunks)), PictureFrame(first)});
  };
  auto sized = [](uint16_t type, std::vector<uint8_t> data, uint32_t declared) {
    return RawChunk{type, std::move(data), declared};
  };
  std::vector<uint8_t> lc_far{0xC7, 0x00, 0xFF, 0xFF};  // line 199, 65535 lines
  for (int i = 0; i < 64; ++i) {
    for (uint8_t b : {uint8_t{3}, uint8_t{200}, uint8_t{0x81}, uint8_t{7}, uint8_t{255}, uint8_t{100}}) lc_far.push_back(b);
  }
  std::vector<uint8_t> brun_over;
  for (int i = 0; i < 200; ++i) {
    for (uint8_t b : {uint8_t{255}, uint8_t{127}, uint8_t{9}, uint8_t{127}, uint8_t{10}, uint8_t{127}, uint8_t{11}}) brun_over.push_back(b);
  }
  std::vector<uint8_t> colour_over{0xFF, 0xFF};  // 65535 packets of 256 colours, data for few
  for (int i = 0; i < 40; ++i) colour_over.push_back(static_cast<uint8_t>(i));

  std::vector<uint8_t> huge_frame = with({});
  huge_frame[128 + 2] = 0xFF;  // frame 1's FrameSize far beyond the file
  std::vector<uint8_t> tiny_frame = with({});
  for (int i = 0; i < 4; ++i) tiny_frame[128 + i] = i == 0 ? 3 : 0;  // FrameSize 3
  std::vector<uint8_t> many_chunks = with({Copy(2)});
  const size_t frame2 = 128 + (many_chunks[128] | many_chunks[129] << 8 | many_chunks[130] << 16);
  many_chunks[frame2 + 6] = 0xFF;  // ChunkCount 65535 for one chunk
  many_chunks[frame2 + 7] = 0xFF;

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"chunk size 0", with({sized(12, {0, 0, 1, 0, 1, 0, 5, 9}, 0), Copy(2)})},
      {"chunk size 3", with({sized(15, {1, 2, 3}, 3), Copy(2)})},
      {"chunk size past the frame", with({sized(16, {1, 2, 3, 4}, 0x7FFFFFFF)})},
      {"chunk size 2^32 - 1", with({sized(11, {1, 0, 0, 0, 1}, 0xFFFFFFFF)})},
      {"FLI_LC from line 199 for 65535 lines", with({{12, lc_far, {}}})},
      {"FLI_LC packets without data", with({{12, {0, 0, 200, 0, 255}, {}}})},
      {"FLI_BRUN runs far past each line", with({{15, brun_over, {}}})},
      {"FLI_BRUN of no data", with({{15, {}, {}}})},
      {"FLI_COPY of 10 bytes", with({{16, std::vector<uint8_t>(10, 7), {}}})},
      {"FLI_COLOR counts beyond its data", with({{11, colour_over, {}}})},
      {"ChunkCount 65535", many_chunks},
      {"FrameSize beyond the file", huge_frame},
      {"FrameSize below the frame header", tiny_frame},
      {"FrameCount 0", file({PictureFrame(first)})},
      {"a frame of 70000 bytes", with({Copy(2), Unknown(99, 6000)})},
  };
  ViewerSession baseline_session;
  const size_t baseline = baseline_session.Run("until-idle\nkey Esc\n").heap_blocks_after;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerSession session;
    session.AddFile("BROKEN.FLI", c.bytes);
    const RunResult run = session.Run("until-idle\nkey Enter\nwait 400\nkey Esc\nwait 400\nkey Esc\n");
    EXPECT_TRUE(run.status == 0 || run.status == 100) << run.status << " " << run.errors;
    if (run.status == 0) {
      EXPECT_EQ(run.heap_blocks_after, baseline);
    } else {
      EXPECT_EQ(run.Count("halt"), 1u);
    }
  }
}

}  // namespace
}  // namespace views
