// The real third-party FLC files: every frame (ring frame included where there is one) against
// ffmpeg's decoding. corpus_frames.sha256 beside this file holds, for each frame, the SHA-256 of
// its pixels as 6-bit red, green, blue: ffmpeg 5.1.9's rgb24 frames (`ffmpeg -threads 1 -i FILE
// -f rawvideo -pix_fmt rgb24`) with each component shifted right by 2. HOPPER.FLI's only frame
// ends one byte past the file (the pad byte after its odd-sized chunk), which ffmpeg refuses;
// its hash is ffmpeg's frame of the file with that byte appended. Every width here is even, so
// ffmpeg's placement of an odd line's last byte does not come into it.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "flc_fixture.h"
#include "platform/runtime.h"
#include "platform/sha256.h"

namespace {

std::map<std::string, std::vector<std::string>> ReferenceHashes() {
  std::ifstream in(std::string(RETROVIEW_FLC_TEST_DIR) + "/corpus_frames.sha256");
  std::map<std::string, std::vector<std::string>> out;
  std::string file, hash;
  size_t k = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    if (fields >> file >> k >> hash && k > 0) out[file].push_back(hash);
  }
  return out;
}

std::string Hash(const flc_test::Shown& shown) {
  std::vector<uint8_t> rgb;
  rgb.reserve(shown.pixels.size() * 3);
  for (uint8_t p : shown.pixels) rgb.insert(rgb.end(), shown.dac.begin() + 3 * p, shown.dac.begin() + 3 * p + 3);
  return platform::Sha256Hex(rgb);
}

struct CorpusCase {
  std::string name;
  size_t frames;  // as ffmpeg counts them: the ring frame too
  bool ring;
};

void PrintTo(const CorpusCase& c, std::ostream* os) {
  *os << c.name << ": " << c.frames << " frames" << (c.ring ? ", ring frame" : "");
}

class FlcCorpusTest : public flc_test::FlcTest, public ::testing::WithParamInterface<CorpusCase> {};

TEST_P(FlcCorpusTest, EveryFrameMatchesFfmpeg) {
  RETROVIEW_NEED_CORPUS();
  const CorpusCase& c = GetParam();
  const auto want = ReferenceHashes().at(c.name);
  ASSERT_EQ(want.size(), c.frames);
  Put(c.name, testing_support::ReadFileBytes(testing_support::CorpusDir() / "flc" / c.name));
  const auto shown = ReadFrames(c.name, static_cast<int>(c.frames) - 1);
  ASSERT_EQ(shown.size(), c.frames);
  EXPECT_EQ(flc::Flc.HasRingFrame, c.ring);
  for (size_t k = 0; k < c.frames; ++k) EXPECT_EQ(Hash(shown[k]), want[k]) << c.name << " frame " << k + 1;
  EXPECT_EQ(platform::IoResult(), 0);
}

INSTANTIATE_TEST_SUITE_P(Flc, FlcCorpusTest,
                         ::testing::Values(CorpusCase{"2422.FLC", 28, true}, CorpusCase{"TEST.FLC", 51, true},
                                           CorpusCase{"HEXPAT.FLC", 3, false}, CorpusCase{"SUN.CEL", 11, true},
                                           CorpusCase{"HOPPER.FLI", 1, false}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           return n.substr(0, n.find('.'));
                         });

}  // namespace
