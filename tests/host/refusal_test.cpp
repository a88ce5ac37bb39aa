// What the host reads in a file the viewer passed over or stopped in: the cause in words.
#include "host/cli/refusal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/machine_fixture.h"
#include "tools/fli_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ThreeFrames() {
  // The writer adds a ring frame after these, so the file holds four frames while its header
  // counts three.
  return fli_writer::WriteFli({{fli_writer::BlankPicture(1), fli_writer::GreyPalette()},
                               {fli_writer::BlankPicture(2), fli_writer::GreyPalette()},
                               {fli_writer::BlankPicture(3), fli_writer::GreyPalette()}});
}

size_t FrameEnd(const Bytes& fli, size_t frame_start) {
  // A frame starts with its own size, low byte first: bytes 0x10, 0x01, 0x00 make 272, and the
  // next frame begins 272 bytes on. The first frame follows the 128-byte header.
  return frame_start + (fli[frame_start] | fli[frame_start + 1] << 8 | fli[frame_start + 2] << 16);
}

// The size must not exceed that of the bytes given, or the range runs past their end.
Bytes Cut(const Bytes& bytes, size_t size) { return {bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(size)}; }

TEST(Refusal, AnAnimationsHeaderAndFramesSayWhyItIsPassedOverOrWhereItEnds) {
  const Bytes whole = ThreeFrames();
  const size_t frame2 = FrameEnd(whole, 128);
  const size_t frame3 = FrameEnd(whole, frame2);
  Bytes flc = whole;
  // The low byte of the magic number: 0xAF11 for an FLI becomes 0xAF12, an FLC.
  flc[4] = 0x12;
  Bytes more_promised = whole;
  // The low byte of the frame count, now 9 with four frames present, so the shortfall is found
  // where a fifth should begin.
  more_promised[6] = 9;
  struct Case {
    const char* what;
    Bytes bytes;
    std::string refusal;
    std::string shortfall;
  };
  const std::string ends = "the file ends at byte ";
  // The two answers are independent: a file with a sound header is not refused even if its frames
  // are cut short. A frame header is 16 bytes, so 15 bytes into a frame is still inside it and 17
  // is past it. In the file of 0x12 bytes, frame 1 begins at 128 and its header ends at 144, which
  // puts byte 200 inside the frame.
  const Case cases[] = {
      {"empty", {}, "the file is empty", ends + "0, inside its 128-byte header"},
      {"inside the header", Cut(whole, 127), ends + "127, inside its 128-byte header",
       ends + "127, inside its 128-byte header"},
      {"an FLC: the FLC player takes it", flc, "", ""},
      {"another magic", Bytes(200, 0x12), "not an FLI animation: the header's magic number is 0x1212",
       ends + "200, inside frame 1"},
      {"the header alone", Cut(whole, 128), "",
       ends + "128, where frame 1 should begin (its header counts 3 and a ring frame)"},
      {"inside frame 2's header", Cut(whole, frame2 + 15), "",
       ends + std::to_string(frame2 + 15) + ", inside the header of frame 2"},
      {"inside frame 3", Cut(whole, frame3 + 17), "", ends + std::to_string(frame3 + 17) + ", inside frame 3"},
      {"more frames promised than held", more_promised, "",
       ends + std::to_string(whole.size()) + ", where frame 5 should begin (its header counts 9 and a ring frame)"},
      {"whole", whole, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const testing_support::TempDir dir;
    const std::string path = dir.Write("A.FLI", c.bytes).string();
    EXPECT_EQ(host::AnimationRefusal(path), c.refusal);
    EXPECT_EQ(host::AnimationShortfall(path), c.shortfall);
  }
  EXPECT_EQ(host::AnimationRefusal("/nonexistent/A.FLI"), "it cannot be read: no such file or directory");
}

TEST(Refusal, TheLineAfterARunTimeErrorNamesTheFileAndWhereItEnds) {
  const testing_support::TempDir dir;
  const Bytes whole = ThreeFrames();
  const std::string stopped = "retroview: the program stopped with run-time error ";
  const std::string path = dir.Write("CUT.FLI", Cut(whole, 140)).string();
  // Byte 140 is 12 bytes into the 16-byte header of frame 1.
  EXPECT_EQ(host::HaltLine(100, {path}),
            stopped + "100 while reading '" + path + "': the file ends at byte 140, inside the header of frame 1");
  const std::string whole_path = dir.Write("WHOLE.FLI", whole).string();
  EXPECT_EQ(host::HaltLine(100, {whole_path}),
            stopped + "100 while reading '" + whole_path + "': a read came up short of what the file should hold");
  // The same cut file, but error 6 is explained by its own meaning; where the file ends is told
  // for error 100.
  EXPECT_EQ(host::HaltLine(6, {path}), stopped + "6 while reading '" + path + "': invalid file handle");
  // With no file open the line leaves out the "while reading" part.
  EXPECT_EQ(host::HaltLine(204, {}), stopped + "204: invalid pointer operation");
}

}  // namespace
