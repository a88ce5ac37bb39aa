// Broken FLC files, played the way the viewer plays one: PlayFlc with the key-stop callback and
// no loop limit, a key a while later. Each file is either refused before the screen changes or
// plays to the key with what it holds; none may crash, hang, end the program, leave a file
// open, or write display memory outside the screen of its mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "flc/flc_player.h"
#include "platform/devices/video_adapter.h"
#include "platform/dos/drive.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "screen/screen.h"
#include "support/machine_fixture.h"
#include "toolkit/crt.h"
#include "tools/flc_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using flc_writer::RawChunk;

struct Observed {
  flc::FlcPlay result = flc::FlcPlay::NotOpened;
  uint16_t mode = 0;
  bool outside_untouched = true;  // display memory past the screen of the mode
  uint8_t first_dot = 0;
};
// Global because the frame callback is a plain function with no argument for the test's own data.
Observed g_seen;

// outside_untouched is combined with its former value, so one stray write stays on record, while
// the mode is that of the latest call.
void KeyStopCallback(int32_t, int32_t, int32_t, bool& Stop) {
  Stop = toolkit::KeyPressed();
  platform::VideoAdapter& video = platform::TheMachine().video();
  const platform::VideoState& s = video.State();
  g_seen.mode = video.Mode();
  if (video.ModeInfo().kind == platform::ModeKind::Banked) {
    // With 640 bytes a row and 480 rows the screen ends at 307,200, and the memory from there on
    // must still be zero.
    const size_t used = size_t{video.ModeInfo().bytes_per_row} * video.ModeInfo().height;
    g_seen.outside_untouched = g_seen.outside_untouched && std::all_of(s.svga.begin() + static_cast<ptrdiff_t>(used),
                                                                       s.svga.end(), [](uint8_t b) { return b == 0; });
    g_seen.first_dot = s.svga[0];
  } else {
    // 320 x 200 dots of one byte are 64,000 bytes; what lies after them must still be zero.
    g_seen.outside_untouched = g_seen.outside_untouched && std::all_of(s.linear.begin() + 64000, s.linear.end(),
                                                                       [](uint8_t b) { return b == 0; });
    g_seen.first_dot = s.linear[0];
  }
}

// Runs as the program inside the machine. The modules are set up first, and the callback goes in
// after InitFlcModule and before the file plays.
void PlayAsTheViewerDoes() {
  toolkit::InitCrtModule();
  screen::InitScreenModule();
  flc::InitFlcModule();
  flc::Flc.FrameCallback = KeyStopCallback;
  g_seen.result = flc::PlayFlc("C:\\BAD.FLC", -1, -1);
}

// The defaults describe a small file that plays in mode 13h, so a row states only what differs
// from that.
struct FlcCase {
  std::string name;
  Bytes file;
  flc::FlcPlay result = flc::FlcPlay::Played;
  uint16_t mode = 0x13;
};

class FlcMalformedTest : public testing_support::MachineTest {
 protected:
  void Expect(const FlcCase& c) {
    SCOPED_TRACE(c.name);
    root().Write("BAD.FLC", c.file);
    StartMachine();
    // The key, Enter, is due sixty times sooner than the deadline, so a file that plays ends on
    // the key, and the deadline is there for one that would go on for ever.
    host().ScheduleKey(1'000'000'000, 0x1C0D);
    host().SetDeadline(60'000'000'000);
    // The observations outlast a machine, so without this a case could be judged by what the one
    // before it left.
    g_seen = Observed{};
    std::string report;
    const int status = platform::RunProgram(machine(), PlayAsTheViewerDoes, &report);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(report, "");
    EXPECT_EQ(g_seen.result, c.result);
    EXPECT_EQ(machine().dos().OpenFileCount(), 0u);
    EXPECT_EQ(machine().video().Mode(), 3) << "the text mode is back";
    // The callback fills in the mode, so it is compared only for a file that is expected to play.
    if (c.result == flc::FlcPlay::Played) {
      EXPECT_EQ(g_seen.mode, c.mode);
    }
    EXPECT_TRUE(g_seen.outside_untouched);
  }
};

flc_writer::Options Sized(uint16_t w, uint16_t h) {
  flc_writer::Options o;
  o.width = w;
  o.height = h;
  o.speed_ms = 5;
  return o;
}

// Makes three pictures filled with colours 1, 2 and 3, with a dot of colour 9 at the start of the
// middle row. In a 33 x 20 picture that dot is index 33 * 10 = 330.
std::vector<flc_writer::PictureFrame> Pictures(int w, int h) {
  std::vector<flc_writer::PictureFrame> out;
  for (int f = 0; f < 3; ++f) {
    flc_writer::PictureFrame p{flc_writer::BlankPicture(w, h, static_cast<uint8_t>(1 + f)), flc_writer::RampPalette()};
    p.pixels[size_t(w) * (h / 2)] = 9;
    out.push_back(std::move(p));
  }
  return out;
}

// size must not be larger than the file itself.
Bytes Cut(const Bytes& file, size_t size) { return Bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(size)); }

uint32_t Le32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

// A good first picture of colour 1, then one hand-made frame, which stands in the ring
// frame's place, so every pass plays it again.
Bytes AfterFill(uint16_t w, uint16_t h, const std::vector<RawChunk>& chunks, std::optional<uint16_t> chunk_count = {},
                std::optional<uint32_t> frame_size = {}) {
  // chunk_count and frame_size go to the writer as given, so the second frame can promise more or
  // less than its chunks hold.
  flc_writer::Options o = Sized(w, h);
  o.ring_frame = false;
  o.frame_count = 2;
  flc_writer::FlcWriter writer(o);
  writer.AddPicture(flc_writer::BlankPicture(w, h, 1), flc_writer::RampPalette());
  writer.AddRawFrame(chunks, flc_writer::kFrameType, chunk_count, frame_size);
  return writer.Finish();
}

TEST_F(FlcMalformedTest, FilesCutAtEveryStructurePlayWhatTheyHold) {
  flc_writer::Options o = Sized(33, 20);
  o.prefix_chunk = true;
  o.stamp_chunk = true;
  const Bytes full = flc_writer::WriteFlc(Pictures(33, 20), o);
  // The 128-byte header and the prefix chunk put frame 1 at 152. A frame begins with its own size,
  // header included, so adding that to its start gives the next frame's start. The cut at frame1 +
  // 16 + 10 is then at 178, ten bytes past the 16-byte frame header.
  const size_t frame1 = 128 + 24;  // after the prefix chunk
  const size_t frame2 = frame1 + Le32(full, frame1);
  const size_t ring = frame2 + Le32(full, frame2);
  // The line between refused and played is the complete header: 127 bytes give NoPicture, while
  // 128 bytes count as played although no frame follows.
  const std::vector<FlcCase> cases = {
      {"empty", {}, flc::FlcPlay::NoPicture},
      {"inside the magic number", Cut(full, 5), flc::FlcPlay::NoPicture},
      {"one byte short of the header", Cut(full, 127), flc::FlcPlay::NoPicture},
      {"the header alone", Cut(full, 128)},
      {"inside the prefix chunk", Cut(full, 140)},
      {"inside frame 1's header", Cut(full, frame1 + 9)},
      {"inside the stamp chunk", Cut(full, frame1 + 16 + 10)},
      {"inside the colour chunk", Cut(full, frame1 + 16 + 40 + 100)},
      {"inside the pixels", Cut(full, frame2 - 30)},
      {"frame 2 missing", Cut(full, frame2)},
      {"inside frame 2", Cut(full, frame2 + 20)},
      {"the ring frame missing", Cut(full, ring)},
      {"the last byte missing", Cut(full, full.size() - 1)},
      {"nothing missing", full},
  };
  for (const auto& c : cases) Expect(c);
}

TEST_F(FlcMalformedTest, PacketsAndSizesThatDoNotFitAreCutToThePicture) {
  auto le16 = [](uint16_t v) { return Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; };
  auto join = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // One line that promises 3FFFh packets but has 200. A packet skips 254 dots and repeats a
  // two-byte word 128 times (80h is -128), which makes 510 dots on a line of 33.
  Bytes many_packets = join({le16(1), le16(0x3FFF)});
  for (int i = 0; i < 200; ++i) many_packets.insert(many_packets.end(), {254, 0x80, 7, 7});
  // C000h has both top bits set, which makes it a line skip: as a signed word it is -16384, so
  // 16,384 lines down in a picture of 20.
  const Bytes skip_past = join({le16(3), le16(0xC000), le16(1), {0, 1, 5, 5}});
  const Bytes many_lines = join({le16(0xFFFF), le16(1), {0, 0x81, 6, 6}});
  Bytes lc_past = join({le16(0xFFFF), le16(0xFFFF), {255}});
  // One line of 255 packets that skip 255 dots and repeat a dot 127 times (81h is -127): 255 * 382
  // = 97,410 dots on a line of 640.
  Bytes lc_wide = join({le16(0), le16(1), {255}});
  for (int i = 0; i < 255; ++i) lc_wide.insert(lc_wide.end(), {255, 0x81, 4});
  const Bytes huge_copy(2'000'000, 0x11);
  // The larger pictures need VESA modes: 101h is 640 x 480, 103h is 800 x 600 and 105h is 1024 x
  // 768. The 33 x 20 ones stay in mode 13h. A chunk header takes 6 bytes and a frame header 16, so
  // the sizes 2 and 3 do not even cover those.
  const std::vector<FlcCase> cases = {
      {"SS2 packet counts past the line", AfterFill(33, 20, {{flc_writer::kDeltaFlcChunk, many_packets}})},
      {"SS2 a line skip past the picture", AfterFill(33, 20, {{flc_writer::kDeltaFlcChunk, skip_past}})},
      {"SS2 more lines than the picture", AfterFill(33, 20, {{flc_writer::kDeltaFlcChunk, many_lines}})},
      {"LC lines past the picture", AfterFill(33, 20, {{flc_writer::kLineDeltaChunk, lc_past}})},
      {"LC packets past the line", AfterFill(640, 480, {{flc_writer::kLineDeltaChunk, lc_wide}}), flc::FlcPlay::Played,
       0x101},
      {"BYTE_RUN of a few bytes", AfterFill(1024, 768, {{flc_writer::kByteRunChunk, {5, 3}}}), flc::FlcPlay::Played,
       0x105},
      {"COPY longer than the picture", AfterFill(800, 600, {{flc_writer::kCopyChunk, huge_copy}}), flc::FlcPlay::Played,
       0x103},
      {"a chunk size of 4 GiB", AfterFill(33, 20, {{flc_writer::kBlackChunk, {}, 0xFFFFFFFFu}})},
      {"a chunk smaller than its header", AfterFill(33, 20, {{flc_writer::kBlackChunk, {}, 2}})},
      {"a frame size of 4 GiB", AfterFill(33, 20, {{flc_writer::kBlackChunk, {}}}, std::nullopt, 0xFFFFFFFFu)},
      {"a frame smaller than its header", AfterFill(33, 20, {{flc_writer::kBlackChunk, {}}}, std::nullopt, 3)},
      {"65535 chunks promised", AfterFill(33, 20, {{flc_writer::kBlackChunk, {}}}, 0xFFFF)},
  };
  for (const auto& c : cases) Expect(c);
}

TEST_F(FlcMalformedTest, HeadersThatLieArePlayedAsFarAsTheFileGoes) {
  // Changes good options before the file is written, so that the writer itself puts the lie in. An
  // empty change gives a good file whose bytes can then be edited by hand.
  auto with = [](auto change) {
    flc_writer::Options o = Sized(40, 30);
    change(o);
    return flc_writer::WriteFlc(Pictures(40, 30), o);
  };
  Bytes huge = with([](auto&) {});
  huge[8] = huge[9] = huge[10] = huge[11] = 0xFF;  // 65535 x 65535
  Bytes far_offsets = with([](auto&) {});
  // Bytes 80 to 87 hold the offsets of the first two frames, four bytes for each, low byte first.
  for (size_t i = 80; i < 88; ++i) far_offsets[i] = 0xFF;
  Bytes offsets_into_header = with([](auto&) {});
  // Only the low byte of an offset changes: 128 would become 4, which lies inside the header.
  offsets_into_header[80] = 4;
  offsets_into_header[84] = 20;
  const std::vector<FlcCase> cases = {
      {"no frames", with([](auto& o) { o.frame_count = 0; })},
      {"60000 frames promised for 3", with([](auto& o) { o.frame_count = 60000; })},
      {"offsets 0", with([](auto& o) { o.offsets = flc_writer::FrameOffsets::Zero; })},
      {"offsets wrong", with([](auto& o) { o.offsets = flc_writer::FrameOffsets::Wrong; })},
      {"offsets past the end", far_offsets},
      {"offsets into the header", offsets_into_header},
      {"65535 x 65535 dots", huge, flc::FlcPlay::Played, 0x105},
      {"depth 0", with([](auto& o) { o.depth = 0; })},
      {"depth 16", with([](auto& o) { o.depth = 16; }), flc::FlcPlay::NotEightBit},
      {"FLI magic", with([](auto& o) { o.magic = 0xAF11; }), flc::FlcPlay::NotFlc},
  };
  for (const auto& c : cases) Expect(c);
}

// The files are well formed here and the display is what falls short: MCGA has no 256-colour mode
// of 640 x 480, and EGA has no 256-colour mode. No key is scheduled, so the program has to end by
// itself.
TEST_F(FlcMalformedTest, OnADisplayWithoutTheModeNothingIsShown) {
  const struct {
    platform::DisplayClass display;
    uint16_t w, h;
  } cases[] = {{platform::DisplayClass::Mcga, 640, 480}, {platform::DisplayClass::Ega, 320, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(platform::DisplayClassName(c.display)));
    root().Write("BAD.FLC", flc_writer::WriteFlc(Pictures(c.w, c.h), Sized(c.w, c.h)));
    StartMachine(c.display);
    g_seen = Observed{};
    std::string report;
    EXPECT_EQ(platform::RunProgram(machine(), PlayAsTheViewerDoes, &report), 0);
    EXPECT_EQ(g_seen.result, flc::FlcPlay::ModeNotSupported);
    EXPECT_EQ(machine().dos().OpenFileCount(), 0u);
    EXPECT_EQ(machine().video().Mode(), 3);
  }
}

}  // namespace
