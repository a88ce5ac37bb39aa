// Animations through the whole program: the list, the mode switch, playback, the key that
// stops it and the way back, with every recorded picture compared against the reference
// decoder and every picture time against the frame delay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "e2e/views_harness.h"
#include "e2e/views_reference.h"
#include "support/machine_fixture.h"
#include "tools/fli_writer.h"

namespace views {
namespace {

using fli_writer::ChunkBytes;
using fli_writer::RawChunk;

constexpr double kRetraceMs = 14.268;  // one frame of the 70 Hz modes

// ---- building animations ----

fli_writer::Picture Pattern(unsigned seed) {
  fli_writer::Picture picture(64000);
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < picture.size(); ++i) {
    // Stretches of equal bytes between noise, so every packet kind has something to do.
    if (i % 97 < 40) {
      picture[i] = static_cast<uint8_t>(seed * 37 + i / 320);
    } else {
      state = state * 1103515245u + 12345u;
      picture[i] = static_cast<uint8_t>(state >> 24);
    }
  }
  return picture;
}

fli_writer::Palette PaletteOf(unsigned seed) {
  fli_writer::Palette palette{};
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>((i * 7 + seed * 13) % 64);
  return palette;
}

std::vector<uint8_t> U16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) { out.insert(out.end(), more.begin(), more.end()); }

// A whole animation made of frames of raw chunks; the last frame given is the ring frame.
struct Animation {
  std::vector<std::vector<RawChunk>> frames;
  uint16_t speed = 2;

  std::vector<uint8_t> Bytes() const {
    fli_writer::Options options;
    options.speed = speed;
    options.ring_frame = false;
    options.frame_count = static_cast<uint16_t>(frames.size() - 1);
    fli_writer::FliWriter writer(options);
    for (const auto& frame : frames) writer.AddRawFrame(frame);
    return writer.Finish();
  }
};

std::vector<RawChunk> FirstFrame(unsigned seed) {
  return {{fli_writer::kColorChunk, fli_writer::EncodeColor(nullptr, PaletteOf(seed)), {}},
          {fli_writer::kByteRunChunk, fli_writer::EncodeByteRun(Pattern(seed)), {}}};
}

// Colours set across the end of the table: skip 250, count 10 sets 250 to 255, then 0 to 3.
RawChunk WrappingColours() {
  std::vector<uint8_t> data = U16(2);
  Append(data, {250, 10});
  for (int i = 0; i < 10; ++i) Append(data, {static_cast<uint8_t>(63 - i), static_cast<uint8_t>(i * 3), 17});
  Append(data, {3, 1, 5, 6, 7});  // the second packet's skip counts on from colour 4
  return {fli_writer::kColorChunk, data, {}};
}

// FLI_LC lines whose last packet ends exactly at the right edge (a run and a literal), one whose
// run goes on into the next line, and a change of the bottom line alone.
RawChunk EdgeLineDelta() {
  std::vector<uint8_t> data = U16(10);
  Append(data, U16(3));
  Append(data, {2, 255, static_cast<uint8_t>(-45), 9, 0, static_cast<uint8_t>(-20), 77});  // line 10
  Append(data, {1, 255, 65});  // line 11: 255 skipped, 65 literal bytes to the edge
  for (int i = 0; i < 65; ++i) data.push_back(static_cast<uint8_t>(100 + i));
  Append(data, {1, 250, static_cast<uint8_t>(-100), 3});  // line 12: the run reaches into line 13
  return {fli_writer::kLineDeltaChunk, data, {}};
}

RawChunk BottomLine() {
  std::vector<uint8_t> data = U16(199);
  Append(data, U16(1));
  Append(data, {1, 0, static_cast<uint8_t>(-128), 200});
  return {fli_writer::kLineDeltaChunk, data, {}};
}

// FLI_BRUN lines that end exactly at the edge, and a line of no packets that keeps its pixels.
RawChunk EdgeByteRun(unsigned seed) {
  std::vector<uint8_t> data;
  for (int y = 0; y < 200; ++y) {
    if (y % 50 == 7) {
      data.push_back(0);
      continue;
    }
    Append(data, {3, 127, static_cast<uint8_t>(seed + y), 65, static_cast<uint8_t>(y), static_cast<uint8_t>(-128)});
    for (int i = 0; i < 128; ++i) data.push_back(static_cast<uint8_t>(i ^ y ^ seed));
  }
  return {fli_writer::kByteRunChunk, data, {}};
}

RawChunk Unknown(uint16_t type, size_t size) {
  std::vector<uint8_t> junk(size);
  for (size_t i = 0; i < size; ++i) junk[i] = static_cast<uint8_t>(0xC3 ^ i);
  return {type, junk, {}};
}

RawChunk Copy(unsigned seed) {
  const auto picture = Pattern(seed);
  return {fli_writer::kCopyChunk, std::vector<uint8_t>(picture.begin(), picture.end()), {}};
}

RawChunk Delta(unsigned from, unsigned to) {
  return {fli_writer::kLineDeltaChunk, fli_writer::EncodeLineDelta(Pattern(from), Pattern(to)), {}};
}

// Every chunk type, chunks of unknown types between them, colour indexes that wrap, packets
// that end lines, empty frames, and a ring frame that does not lead back to frame 1, so a
// second pass that read frame 1 again would show.
Animation EveryKindOfChunk() {
  Animation a;
  a.frames.push_back(FirstFrame(1));
  a.frames.push_back({Delta(1, 2)});
  a.frames.push_back({WrappingColours(), Unknown(4, 33), EdgeLineDelta()});
  a.frames.push_back({});  // no chunks: nothing changes
  a.frames.push_back({Unknown(7, 1), Copy(3), Unknown(18, 300)});
  a.frames.push_back({{fli_writer::kBlackChunk, {}, {}}, BottomLine()});
  a.frames.push_back({EdgeByteRun(5), Unknown(0x1234, 0)});
  a.frames.push_back({{fli_writer::kColorChunk, fli_writer::EncodeColor(nullptr, PaletteOf(9)), {}}, Copy(6)});
  return a;
}

// ---- comparing a recording ----

std::vector<Image> Distinct(const std::vector<Image>& pictures) {
  std::vector<Image> out;
  for (const Image& picture : pictures) {
    if (out.empty() || !(out.back() == picture)) out.push_back(picture);
  }
  return out;
}

Image Black() {
  Image image;
  image.width = 320;
  image.height = 200;
  image.rgb.assign(64000 * 3, 0);
  return image;
}

// The pictures of the animation as recorded: the text screens before and after, and the
// cleared screen of the mode set when a recording caught it before frame 1, left out.
std::vector<RecordEntry> AnimationPictures(const std::vector<RecordEntry>& recording) {
  std::vector<RecordEntry> out;
  for (const RecordEntry& entry : recording) {
    if (entry.picture.width != 320 || entry.picture.height != 200) continue;
    if (out.empty() && entry.picture == Black()) continue;
    out.push_back(entry);
  }
  return out;
}

// Each recorded picture must be the next distinct picture the reference shows.
void ExpectPicturesInPlayOrder(const std::vector<RecordEntry>& recorded, const std::vector<uint8_t>& file, int passes,
                               size_t at_least) {
  std::vector<Image> expected;
  for (const FliScreen& screen : FliReference(file).PlayOrder(passes)) expected.push_back(FliScreenImage(screen));
  expected = Distinct(expected);
  ASSERT_GE(recorded.size(), at_least);
  for (size_t i = 0; i < recorded.size() && i < expected.size(); ++i) {
    ASSERT_TRUE(recorded[i].picture == expected[i]) << "picture " << recorded[i].name << " at " << recorded[i].ms
                                                     << " ms is not the picture " << i << " of the play order";
  }
}

constexpr char kPlayTwoSecondsAndLeave[] =
    "until-idle\n"
    "key Enter\n"
    "until-mode 13\n"
    "record @/rec\n"
    "wait 2000\n"
    "key Esc\n"
    "until-mode 3\n"
    "record off\n";

// ---- the tests ----

TEST(ViewsFli, EveryPictureOfAnEveryChunkAnimationMatchesTheReference) {
  ViewerSession session;
  const Animation animation = EveryKindOfChunk();
  const auto file = animation.Bytes();
  session.AddFile("CHUNKS.FLI", file);
  const RunResult run = session.Run(kPlayTwoSecondsAndLeave);
  ASSERT_EQ(run.status, 0) << run.errors;
  // Speed 2 is about 28 ms a frame: two seconds cover more than eight passes of 7 frames.
  ExpectPicturesInPlayOrder(AnimationPictures(session.ReadRecording("rec")), file, 10, 40);
}


// ---- frame times ----

// An animation whose every frame is a picture of one colour of its own, so each recorded
// picture names its frame; the ring frame brings back the colour of frame 1.
std::vector<uint8_t> ColourSteps(uint16_t speed, int frames) {
  Animation a;
  a.speed = speed;
  fli_writer::Palette palette{};
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i % 64);
  for (int f = 0; f <= frames; ++f) {
    const uint8_t colour = static_cast<uint8_t>(f == frames ? 1 : f + 1);
    std::vector<RawChunk> chunks;
    if (f == 0) chunks.push_back({fli_writer::kColorChunk, fli_writer::EncodeColor(nullptr, palette), {}});
    chunks.push_back({fli_writer::kByteRunChunk, fli_writer::EncodeByteRun(fli_writer::BlankPicture(colour)), {}});
    a.frames.push_back(chunks);
  }
  return a.Bytes();
}

// The PIT runs at 1193182 Hz; the player's fine clock reads the BIOS tick count and the high
// byte of timer 0's count, which it reloads with 65536 at the start of playback.
int64_t PitClocks(double ms) { return static_cast<int64_t>(std::floor(ms * 1193.182)); }

struct FineClockModel {
  int64_t reload_clocks;
  uint64_t ticks_at_reload;

  explicit FineClockModel(double reload_ms)
      : reload_clocks(PitClocks(reload_ms)), ticks_at_reload(static_cast<uint64_t>(PitClocks(reload_ms) / 65536)) {}

  uint32_t Reading(double ms) const {
    const int64_t since = std::max<int64_t>(0, PitClocks(ms) - reload_clocks);
    const uint64_t ticks = ticks_at_reload + static_cast<uint64_t>(since / 65536);
    const uint32_t count = static_cast<uint32_t>((65536 - since % 65536) % 65536);
    const uint32_t fraction = (256 - (count >> 8)) & 0xFF;
    return static_cast<uint32_t>((ticks & 0xFFFFFF) << 8 | fraction);
  }
};

struct RetraceModel {
  double mode_set_ms;
  // VGA 320x200: 449 lines of 800 dots at 25.175 MHz, the retrace from line 412.
  static constexpr double kPeriodMs = 449.0 * 800.0 / 25175.0;
  static constexpr double kStartMs = 412.0 * 800.0 / 25175.0;
  static constexpr double kLengthMs = 2.0 * 800.0 / 25175.0;

  // The retrace start a wait for the retrace made at ms returns at.
  double NextStart(double ms) const {
    const double since = ms - mode_set_ms - kStartMs;
    double k = std::ceil(since / kPeriodMs);
    if (since - (k - 1) * kPeriodMs < kLengthMs && k > 0) k = std::max(k, 1.0);
    return mode_set_ms + kStartMs + std::max(0.0, k) * kPeriodMs;
  }
};

// The retraces a frame may be drawn at: the model reads the clock at moments that can differ
// from the program's by a few poll steps, so a wait that ends near a retrace may end on either
// side of it.
struct ExpectedFrame {
  double earliest_ms;
  double latest_ms;
};

// When each frame is drawn, by the rules of the player: frame 1 at the first retrace after the
// start; then each wait ends at the first reading more than D units from the reading at which
// the previous wait ended (or, for frame 2, from the reading taken before frame 1), and the
// frame is drawn at the next retrace.
std::vector<ExpectedFrame> ExpectedDrawTimes(double start_ms, double mode_set_ms, uint16_t speed, int count) {
  // Every read of the clock's sources lets one poll step of the virtual clock pass: a reading
  // reads the tick count, latches the timer, and reads its two bytes.
  constexpr double kPollMs = 0.053638;
  const FineClockModel clock(start_ms);
  const RetraceModel retrace{mode_set_ms};
  const int32_t delay = speed * 65;
  double now = start_ms;
  auto read = [&] {
    const uint32_t reading = clock.Reading(now + 2 * kPollMs);
    now += 4 * kPollMs;
    return reading;
  };
  uint32_t mark = read();
  std::vector<ExpectedFrame> frames;
  for (int k = 0; k < count; ++k) {
    double slack = 0;
    if (k > 0 && delay != 0) {
      uint32_t reading = 0;
      do {
        reading = read();
      } while (std::abs(static_cast<int32_t>(reading - mark)) <= delay);
      mark = reading;
      slack = 1.5;
    }
    frames.push_back({retrace.NextStart(now - slack), retrace.NextStart(now + slack)});
    const double drawn = retrace.NextStart(now);
    // The retrace wait returns as the retrace ends; the key test of the stop callback follows.
    now = drawn + RetraceModel::kLengthMs + 2 * kPollMs;
  }
  return frames;
}

TEST(ViewsFli, PicturesAppearAtTheRetraceAfterEachFrameDelay) {
  for (const uint16_t speed : {0, 1, 5, 20}) {
    SCOPED_TRACE("speed " + std::to_string(speed));
    constexpr int kFrames = 8;
    ViewerSession session;
    const auto file = ColourSteps(speed, kFrames);
    session.AddFile("STEPS.FLI", file);
    const int play_ms = 300 + 3 * kFrames * speed * 15;
    const RunResult run = session.Run("until-idle\nkey Enter\nrecord @/rec\nwait " + std::to_string(play_ms) +
                                      "\nkey Esc\nuntil-mode 3\nrecord off\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    const auto opens = run.Events("open");
    ASSERT_EQ(opens.size(), 1u);
    double mode_set = 0;
    for (const TraceEvent& event : run.Events("mode")) {
      if (event.fields["mode"].Int() == 0x13) mode_set = event.t;
    }
    const auto pictures = AnimationPictures(session.ReadRecording("rec"));
    ASSERT_GE(pictures.size(), 2u * kFrames);
    // Picture m is frame m + 1 of the play order.
    const auto expected = ExpectedDrawTimes(opens[0].t, mode_set, speed, static_cast<int>(pictures.size()));
    for (size_t m = 0; m < pictures.size(); ++m) {
      const ExpectedFrame& frame = expected[m];
      // The index gives machine milliseconds with three decimals, cut.
      const bool on_time = pictures[m].ms > frame.earliest_ms - 0.002 && pictures[m].ms < frame.latest_ms + 0.002;
      EXPECT_TRUE(on_time) << "frame " << m + 1 << " shown at " << pictures[m].ms << " ms, drawn at " << frame.earliest_ms
                           << " to " << frame.latest_ms << " ms";
    }
  }
}

}  // namespace
}  // namespace views
