// Broken FLI files, played the way the viewer plays an animation: mode 13h, the key-stop
// callback, PlayFli with the header's speed and no loop limit, a key a while later. Each file
// either is refused quietly, plays to the key, or ends the program with run-time error 100;
// none may crash, hang, or write outside the 64000 bytes of the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "fli/fli_player.h"
#include "fli/fli_reader.h"
#include "platform/devices/video_adapter.h"
#include "platform/dos/drive.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "platform/runtime/runtime_state.h"
#include "screen/screen.h"
#include "support/machine_fixture.h"
#include "toolkit/crt.h"
#include "tools/fli_writer.h"
#include "voice/voice_driver.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fli_writer::RawChunk;

enum class Outcome {
  Refused,     // PlayFli false: back to the list without a word
  Played,      // played until the key, orderly end
  RunError100  // "Runtime error 100 at ...", exit status 100
};

// A pixel the safe handling of the file leaves, checked on the screen the key stopped at.
struct PixelIs {
  size_t at;
  uint8_t value;
};

struct ColourIs {
  int index;
  platform::DacEntry rgb;
};

struct FliCase {
  std::string name;
  Bytes file;
  Outcome outcome;
  std::vector<PixelIs> pixels = {};
  std::vector<ColourIs> colours = {};
};

// What the program saw, noted before the text mode comes back and clears the screen.
struct Observed {
  bool play_result = false;
  bool beyond_page_untouched = true;
  std::vector<uint8_t> page;
  std::array<platform::DacEntry, 256> dac{};
};
Observed g_seen;
std::string g_path;

void KeyStopCallback(int32_t, int32_t, int32_t, bool& Stop) { Stop = toolkit::KeyPressed(); }

// The animation branch of the shell.
void PlayAsTheViewerDoes() {
  toolkit::InitCrtModule();
  screen::InitScreenModule();
  voice::InitVoiceModule();
  fli::InitFliModule();
  screen::InitScreenPages(1);
  fli::Fli.FrameCallback = KeyStopCallback;
  g_seen.play_result = fli::PlayFli(g_path, -1, -1, true);
  const uint8_t* memory = platform::TheMachine().video().LinearPage();
  g_seen.page.assign(memory, memory + screen::ScreenPageSize);
  g_seen.dac = platform::TheMachine().video().Dac();
  // The linear page is 64 KiB; the picture is the first 64000 bytes of it.
  g_seen.beyond_page_untouched = std::all_of(memory + screen::ScreenPageSize, memory + 65536, [](uint8_t b) { return b == 0; });
  screen::DoneScreenPages();
}

class FliMalformedTest : public testing_support::MachineTest {
 protected:
  struct Run {
    int status = 0;
    std::string report;
  };

  Run Play(const Bytes& file) {
    root().Write("BAD.FLI", file);
    StartMachine();
    // A key well after the first passes of any of these files; a hang meets the deadline.
    host().ScheduleKey(1'500'000'000, 0x1C0D);
    host().SetDeadline(120'000'000'000);
    g_seen = Observed{};
    g_path = "C:\\BAD.FLI";
    Run run;
    run.status = platform::RunProgram(machine(), PlayAsTheViewerDoes, &run.report);
    return run;
  }

  void Expect(const FliCase& c) {
    SCOPED_TRACE(c.name);
    const Run run = Play(c.file);
    switch (c.outcome) {
      case Outcome::Refused:
        EXPECT_EQ(run.status, 0);
        EXPECT_FALSE(g_seen.play_result);
        EXPECT_EQ(run.report, "");
        break;
      case Outcome::Played:
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(g_seen.play_result);
        EXPECT_EQ(run.report, "");
        // Nothing of the playback is left behind: the file, the frame buffers, the sound.
        EXPECT_EQ(machine().runtime().heap().LiveBlocks(), 0u);
        break;
      case Outcome::RunError100:
        EXPECT_EQ(run.status, 100);
        EXPECT_TRUE(std::regex_match(run.report, std::regex("Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\\.")))
            << run.report;
        break;
    }
    if (c.outcome != Outcome::RunError100) {
      EXPECT_EQ(machine().dos().OpenFileCount(), 0u);
    }
    EXPECT_TRUE(g_seen.beyond_page_untouched);
    for (const auto& pixel : c.pixels) {
      ASSERT_EQ(g_seen.page.size(), screen::ScreenPageSize);
      EXPECT_EQ(g_seen.page[pixel.at], pixel.value) << "pixel " << pixel.at;
    }
    for (const auto& colour : c.colours) EXPECT_EQ(g_seen.dac[colour.index], colour.rgb) << "colour " << colour.index;
  }
};

// ---- building blocks ----

fli_writer::Picture Filled(uint8_t value) { return fli_writer::BlankPicture(value); }

// Two pictures: 1 everywhere, then 1 with line 100 at 2.
Bytes SmallAnimation() {
  fli_writer::Picture second = Filled(1);
  std::fill_n(second.begin() + 100 * 320, 320, 2);
  fli_writer::Options options;
  options.speed = 0;
  return fli_writer::WriteFli({{Filled(1), fli_writer::GreyPalette()}, {second, fli_writer::GreyPalette()}}, options);
}

uint32_t Le32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

// The offsets at which each frame starts, and the end of the file.
std::vector<size_t> FrameStarts(const Bytes& file) {
  std::vector<size_t> starts;
  for (size_t at = 128; at < file.size(); at += Le32(file, at)) starts.push_back(at);
  starts.push_back(file.size());
  return starts;
}

Bytes Cut(const Bytes& file, size_t size) { return Bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(size)); }

// A file of one hand-made frame after a first frame of colour 1 everywhere, so what the
// broken frame did (or did not do) shows against it. The hand-made frame stands in the ring
// frame's place, so every pass plays it again.
Bytes AfterFill(const std::vector<RawChunk>& chunks, std::optional<uint16_t> chunk_count = std::nullopt,
                std::optional<uint32_t> frame_size = std::nullopt, uint16_t frame_type = fli_writer::kPictureFrameType) {
  fli_writer::Options options;
  options.speed = 0;
  options.ring_frame = false;
  options.frame_count = 1;
  fli_writer::FliWriter w(options);
  w.AddPicture(Filled(1), fli_writer::GreyPalette());
  w.AddRawFrame(chunks, frame_type, chunk_count, frame_size);
  return w.Finish();
}

RawChunk Chunk(uint16_t type, Bytes data, std::optional<uint32_t> declared = std::nullopt) {
  return {type, std::move(data), declared};
}

// One FLI_LC chunk changing line `line` from column `x` with `n` literal bytes of `value`.
RawChunk LineChunk(uint16_t line, uint8_t x, uint8_t n, uint8_t value) {
  Bytes data = {static_cast<uint8_t>(line), static_cast<uint8_t>(line >> 8), 1, 0, 1, x, n};
  data.insert(data.end(), n, value);
  return Chunk(fli_writer::kLineDeltaChunk, data);
}

constexpr size_t kLastPixel = 63999;

// ---- truncation at every structure boundary ----

TEST_F(FliMalformedTest, TruncationAtEveryStructureBoundary) {
  const Bytes full = SmallAnimation();
  const std::vector<size_t> frames = FrameStarts(full);
  ASSERT_EQ(frames.size(), 4u);  // frame 1, frame 2, the ring frame, the end
  const size_t chunk = frames[0] + 16;  // frame 1's first chunk
  const std::vector<FliCase> cases = {
      {"empty file", {}, Outcome::Refused},
      {"inside the file header", Cut(full, 4), Outcome::Refused},
      {"one byte short of the file header", Cut(full, 127), Outcome::Refused},
      {"the file header alone", Cut(full, 128), Outcome::RunError100},
      {"inside frame 1's header", Cut(full, frames[0] + 9), Outcome::RunError100},
      {"frame 1's header without its data", Cut(full, chunk), Outcome::RunError100},
      {"inside the first chunk header", Cut(full, chunk + 3), Outcome::RunError100},
      {"inside the first chunk's data", Cut(full, chunk + 6 + 40), Outcome::RunError100},
      {"frame 1 whole, frame 2 missing", Cut(full, frames[1]), Outcome::RunError100},
      {"inside frame 2's data", Cut(full, frames[1] + 20), Outcome::RunError100},
      {"the ring frame missing", Cut(full, frames[2]), Outcome::RunError100},
      {"the last byte missing", Cut(full, full.size() - 1), Outcome::RunError100},
      {"nothing missing", full, Outcome::Played, {{0, 1}}},
  };
  for (const auto& c : cases) Expect(c);
}

TEST_F(FliMalformedTest, HeadersThatAreNotFliAreRefusedQuietly) {
  const Bytes full = SmallAnimation();
  auto with_magic = [&](uint8_t low, uint8_t high) {
    Bytes file = full;
    file[4] = low;
    file[5] = high;
    return file;
  };
  Bytes more_frames = full;
  more_frames[6] = 50;  // FrameCount 50 for a file of 2
  const std::vector<FliCase> cases = {
      {"FLC magic", with_magic(0x12, 0xAF), Outcome::Refused},
      {"magic bytes swapped", with_magic(0xAF, 0x11), Outcome::Refused},
      {"no magic", with_magic(0, 0), Outcome::Refused},
      {"more frames promised than the file holds", more_frames, Outcome::RunError100},
  };
  for (const auto& c : cases) Expect(c);
}

TEST_F(FliMalformedTest, TheCorpusFlcFilesAreRefused) {
  RETROVIEW_NEED_CORPUS();
  for (const char* name : {"HOPPER.FLI", "2422.FLC", "TEST.FLC"}) {
    Expect({name, testing_support::ReadFileBytes(testing_support::CorpusDir() / "flc" / name), Outcome::Refused});
  }
}

// ---- chunk and frame sizes that do not fit ----

TEST_F(FliMalformedTest, ChunkAndFrameSizesThatDoNotFit) {
  const RawChunk dot = LineChunk(0, 5, 1, 9);  // pixel 5 := 9
  const std::vector<FliCase> cases = {
      // The chunk after one that cannot hold its own header cannot be found.
      {"chunk size 0", AfterFill({Chunk(7, {}, 0), dot}), Outcome::Played, {{5, 1}}},
      {"chunk size 5", AfterFill({Chunk(7, {}, 5), dot}), Outcome::Played, {{5, 1}}},
      {"chunk size far past the frame", AfterFill({dot, Chunk(7, {1, 2}, 0xFFFFFFFF)}), Outcome::Played, {{5, 9}}},
      {"an FLI_COPY chunk claiming more than the frame", AfterFill({Chunk(16, Bytes(100, 4), 64006)}), Outcome::Played,
       {{0, 4}, {99, 4}, {100, 1}}},
      {"more chunks counted than the frame holds", AfterFill({dot}, 1000), Outcome::Played, {{5, 9}}},
      {"a chunk header cut by the frame's end", AfterFill({dot, Chunk(7, {1, 2, 3, 4})}, 2, 16 + 14 + 3),
       Outcome::Played, {{5, 9}}},
      // The frame is taken to end with its header; its chunk's bytes are passed over.
      {"frame size 0", AfterFill({dot}, std::nullopt, 0), Outcome::Played, {{5, 1}}},
      {"frame size 8, no data", AfterFill({}, 1, 8), Outcome::Played, {{5, 1}}},
      {"frame size past the end of the file", AfterFill({dot}, std::nullopt, 0x7FFFFFF0), Outcome::RunError100},
      {"frame size 0xFFFFFFFF", AfterFill({dot}, std::nullopt, 0xFFFFFFFF), Outcome::RunError100},
      {"a frame type that is neither picture nor sound", AfterFill({dot}, std::nullopt, std::nullopt, 0x1234),
       Outcome::Played, {{5, 9}}},
  };
  for (const auto& c : cases) Expect(c);
}

TEST_F(FliMalformedTest, AFrameLargerThanAHeapBlockIsDrawnAsFarAsItFits) {
  // 66016 bytes of data: the FLI_COPY is whole in the first 65528, the dot after it is not.
  const Bytes file = AfterFill({Chunk(16, Bytes(64000, 3)), Chunk(7, Bytes(2000, 0)), LineChunk(0, 5, 1, 9)});
  Expect({"frame over 65528 bytes", file, Outcome::Played, {{0, 3}, {5, 3}, {kLastPixel, 3}}});
}

// ---- packets that run past the picture ----

TEST_F(FliMalformedTest, PacketsThatRunPastTheLineOrThePicture) {
  auto lc = [](uint16_t first, uint16_t count, Bytes lines) {
    Bytes data = {static_cast<uint8_t>(first), static_cast<uint8_t>(first >> 8), static_cast<uint8_t>(count),
                  static_cast<uint8_t>(count >> 8)};
    data.insert(data.end(), lines.begin(), lines.end());
    return Chunk(fli_writer::kLineDeltaChunk, data);
  };
  // Line 199: skip 255, then a run of 128 of value 7, then skip 255 and another run.
  const Bytes past_the_end = {2, 255, 0x80, 7, 255, 0x80, 8};
  Bytes brun_lines;  // 200 lines, each 3 runs of 127 pixels: 381 pixels a line
  for (int line = 0; line < 200; ++line) brun_lines.insert(brun_lines.end(), {3, 127, 5, 127, 5, 127, 5});
  const std::vector<FliCase> cases = {
      {"FLI_LC from line 199 for 50 lines", AfterFill({lc(199, 50, {1, 0, 1, 6, 1, 0, 1, 6})}), Outcome::Played,
       {{199 * 320, 6}, {198 * 320, 1}}},
      {"FLI_LC from line 65535", AfterFill({lc(65535, 1, {1, 0, 1, 6})}), Outcome::Played, {{0, 1}}},
      {"FLI_LC with no lines", AfterFill({lc(0, 0, {1, 0, 1, 6})}), Outcome::Played, {{0, 1}}},
      {"FLI_LC runs past the last pixel", AfterFill({lc(199, 1, past_the_end)}), Outcome::Played,
       {{199 * 320 + 255, 7}, {kLastPixel, 7}}},
      {"FLI_LC lines beyond its data", AfterFill({lc(0, 200, {1, 0, 1, 6})}), Outcome::Played, {{0, 6}, {320, 1}}},
      {"FLI_LC literal longer than its data", AfterFill({lc(0, 1, {1, 0, 100, 6, 6})}), Outcome::Played, {{0, 1}}},
      // Each line's runs go on into the next one; the last line's stop at the picture's end.
      {"FLI_BRUN lines longer than 320 pixels", AfterFill({Chunk(fli_writer::kByteRunChunk, brun_lines)}),
       Outcome::Played, {{0, 5}, {kLastPixel, 5}}},
      {"FLI_BRUN data ending early", AfterFill({Chunk(fli_writer::kByteRunChunk, {1, 10, 4, 1})}), Outcome::Played,
       {{9, 4}, {10, 1}, {320, 1}}},
      {"FLI_BRUN literal longer than its data", AfterFill({Chunk(fli_writer::kByteRunChunk, {1, 0x80, 4})}),
       Outcome::Played, {{0, 1}}},
      {"FLI_COPY of 100 bytes", AfterFill({Chunk(fli_writer::kCopyChunk, Bytes(100, 4))}), Outcome::Played,
       {{99, 4}, {100, 1}}},
  };
  for (const auto& c : cases) Expect(c);
}

TEST_F(FliMalformedTest, PaletteCountsPastTheLastColour) {
  Bytes wrap = {1, 0, 250, 10};  // colours 250 to 259: the last four wrap to 0 to 3
  for (int i = 0; i < 10; ++i) wrap.insert(wrap.end(), {63, 0, 0});
  Bytes all_then_more = {2, 0, 0, 0};  // 256 colours, then a packet of 255 past the data
  for (int i = 0; i < 256; ++i) all_then_more.insert(all_then_more.end(), {0, 63, 0});
  all_then_more.insert(all_then_more.end(), {0, 255, 1, 2});
  const fli_writer::Palette grey = fli_writer::GreyPalette();
  const platform::DacEntry grey4 = {grey[12], grey[13], grey[14]};
  const platform::DacEntry red = {63, 0, 0};
  const platform::DacEntry green = {0, 63, 0};
  const std::vector<FliCase> cases = {
      {"colours wrapping past 255", AfterFill({Chunk(fli_writer::kColorChunk, wrap)}), Outcome::Played, {},
       {{255, red}, {0, red}, {3, red}, {4, grey4}}},
      {"65535 packets in a short chunk", AfterFill({Chunk(fli_writer::kColorChunk, {0xFF, 0xFF, 0, 1, 1, 2})}),
       Outcome::Played, {}, {{0, {grey[0], grey[1], grey[2]}}}},
      // The broken second packet changes no colour: a colour reaches the DAC whole or not at all.
      {"a packet past the chunk's data", AfterFill({Chunk(fli_writer::kColorChunk, all_then_more)}), Outcome::Played,
       {}, {{0, green}, {255, green}}},
  };
  for (const auto& c : cases) Expect(c);
}

TEST_F(FliMalformedTest, SoundFramesThatDoNotFit) {
  auto with_sound = [](uint32_t declared, size_t stored) {
    fli_writer::Options options;
    options.speed = 0;
    fli_writer::FliWriter w(options);
    w.AddPicture(Filled(1), fli_writer::GreyPalette());
    Bytes frame = {0, 0, 0, 0, 0x03, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) frame[i] = static_cast<uint8_t>(declared >> (8 * i));
    frame.insert(frame.end(), stored, 0x80);
    w.AddRawBytes(frame);
    return w.Finish();
  };
  const std::vector<FliCase> cases = {
      {"an empty sound", with_sound(16, 0), Outcome::Played},
      {"a sound shorter than its VOC header", with_sound(16 + 10, 10), Outcome::Played},
      {"a sound too big for the voice buffer", with_sound(16 + 300000, 300000), Outcome::Played},
      {"a sound running past the end of the file", with_sound(0x7FFFFFFF, 100), Outcome::RunError100},
  };
  for (const auto& c : cases) Expect(c);
}

}  // namespace
