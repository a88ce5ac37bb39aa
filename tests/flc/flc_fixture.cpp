/*
 * Brings up the machine and modules for a test, plays a file through the reader and makes the
 * pictures to compare it with. Moving builds source pictures for the writer, ReadFrames takes a
 * Shown after each successful read, and Expected turns a source picture into the same form, so the
 * two compare with ==. Start has to come first, since Dac and Now read the running machine and the
 * global flc::Flc.
 */
#include "flc_fixture.h"

#include "flc/flc_player.h"
#include "screen/screen.h"

namespace flc_test {

void FlcTest::Start(platform::DisplayClass display) {
  StartMachine(display, 512);
  screen::InitScreenModule();
  flc::InitFlcModule();
  testing_support::SetVideoMode(0x13);
}

Bytes FlcTest::Dac() const {
  Bytes out;
  for (const auto& e : const_cast<FlcTest*>(this)->machine().video().Dac()) out.insert(out.end(), e.begin(), e.end());
  return out;
}

Shown FlcTest::Now() const { return {flc::Flc.PictureBytes, Dac()}; }

std::vector<Shown> FlcTest::ReadFrames(const std::string& name, int frames) {
  std::vector<Shown> out;
  platform::FileVar file;
  EXPECT_EQ(flc::OpenFlc(name, file), flc::FlcOpen::Opened);
  if (!file.open) return out;
  if (flc::ReadFlcFrame(file)) out.push_back(Now());
  int in_pass = 0;
  for (int k = 0; k < frames; ++k) {
    if (in_pass == 0) flc::StartPass(file);
    if (!flc::ReadPassFrame(file, in_pass)) break;
    out.push_back(Now());
    // With 3 frames in the header in_pass goes 0, 1, 2, 0, and StartPass runs at each 0; the max
    // keeps a count of 0 from dividing by zero.
    in_pass = (in_pass + 1) % std::max<int>(1, flc::Flc.Header.FrameCount);
  }
  platform::Close(file);
  return out;
}

Shown Expected(const flc_writer::PictureFrame& frame) {
  Shown shown{frame.pixels, {}};
  for (uint8_t c : frame.palette) shown.dac.push_back(static_cast<uint8_t>(c >> 2));
  return shown;
}

std::vector<flc_writer::PictureFrame> Moving(int width, int height, int frames) {
  std::vector<flc_writer::PictureFrame> out;
  // The fixed seed gives the same pictures on every call.
  uint32_t noise = 12345;
  for (int f = 0; f < frames; ++f) {
    flc_writer::PictureFrame frame{flc_writer::BlankPicture(width, height, 3), flc_writer::RampPalette()};
    if (f % 3 == 2) {
      for (int i = 10; i < 40; ++i) frame.palette[3 * i] = static_cast<uint8_t>(frame.palette[3 * i] ^ (f * 17));
    }
    for (int y = 0; y < height; ++y) {
      uint8_t* row = frame.pixels.data() + size_t(y) * width;
      const int bar = (y / 8 + f * 3) % width;
      for (int x = bar; x < std::min(width, bar + 20); ++x) row[x] = static_cast<uint8_t>(100 + f);
      if (y % 7 == f % 7) row[width - 1] = static_cast<uint8_t>(200 + f);
      // Drawn last, so the noise covers the bar and the last column in these rows.
      if (y >= height / 2 && y < height / 2 + 3) {
        for (int x = 0; x < width; ++x) {
          noise = noise * 1103515245u + 12345u;
          row[x] = static_cast<uint8_t>((noise >> 16) & (f % 2 ? 0xFF : 0x0F));
        }
      }
    }
    out.push_back(std::move(frame));
  }
  return out;
}

}  // namespace flc_test
