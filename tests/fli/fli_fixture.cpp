/*
 * Gives tests two views of a playback, its trace lines and its visible colours, and builds the
 * animation they play.
 */
#include "fli_fixture.h"

#include <fstream>

#include "platform/sha256.h"

namespace fli_test {

int FliTest::CountEvents(const std::string& event) const {
  std::ifstream in(trace_dir_.path() / "trace.jsonl");
  // The closing quote keeps "open" from matching a longer name that starts with it.
  const std::string needle = "\"ev\":\"" + event + "\"";
  int count = 0;
  for (std::string line; std::getline(in, line);) count += line.find(needle) != std::string::npos;
  return count;
}

std::string ScreenHash() {
  const auto& dac = platform::TheMachine().video().Dac();
  std::vector<uint8_t> rgb;
  rgb.reserve(screen::ScreenPageSize * 3);
  for (size_t i = 0; i < screen::ScreenPageSize; ++i) {
    // Hashing colours, not pixel values, makes a palette change alone alter the hash.
    const auto& entry = dac[screen::Screen.DrawPage[i]];
    rgb.insert(rgb.end(), entry.begin(), entry.end());
  }
  return platform::Sha256Hex(rgb);
}

std::vector<uint8_t> CountingFli(int frames, uint16_t speed) {
  std::vector<fli_writer::PictureFrame> pictures;
  for (int k = 1; k <= frames; ++k) {
    // The cast wraps: picture 256 is all 0 and 257 looks like picture 1.
    pictures.push_back({fli_writer::BlankPicture(static_cast<uint8_t>(k)), fli_writer::GreyPalette()});
  }
  fli_writer::Options options;
  options.speed = speed;
  return fli_writer::WriteFli(pictures, options);
}

}  // namespace fli_test
