// The real third-party files: every picture of every FLI in the corpus, ring frame included,
// against the hashes two independent decoders agree on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fli_fixture.h"
#include "platform/runtime.h"

namespace {

std::vector<std::string> g_hashes;
std::vector<uint8_t> g_last_screen;

// Many frames of real files change nothing: their picture is hashed once.
void HashEveryPicture(int32_t, int32_t, int32_t, bool& stop) {
  std::vector<uint8_t> now(screen::Screen.DrawPage, screen::Screen.DrawPage + screen::ScreenPageSize);
  for (const auto& entry : platform::TheMachine().video().Dac()) now.insert(now.end(), entry.begin(), entry.end());
  if (g_hashes.empty() || now != g_last_screen) {
    g_hashes.push_back(fli_test::ScreenHash());
    g_last_screen = std::move(now);
  } else {
    g_hashes.push_back(g_hashes.back());
  }
  stop = false;
}

class CorpusTest : public fli_test::FliTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(CorpusTest, EveryPictureMatchesItsHash) {
  RETROVIEW_NEED_CORPUS();
  const std::string name = GetParam();
  const auto expected = testing_support::CorpusFrameHashes();
  ASSERT_TRUE(expected.contains(name)) << "no hashes for " << name;
  // A read-only copy, as the corpus is and as files of a CD-ROM are: access mode 2 opens it.
  Put(name, testing_support::ReadFileBytes(testing_support::CorpusDir() / "fli" / name));
  ::chmod((root().path() / name).c_str(), 0444);
  g_hashes.clear();
  g_last_screen.clear();
  fli::Fli.FrameCallback = HashEveryPicture;
  ASSERT_TRUE(fli::PlayFli(name, 0, 1, false));
  const auto& want = expected.at(name);
  ASSERT_EQ(g_hashes.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(g_hashes[k], want[k]) << name << " picture " << k + 1;
  EXPECT_EQ(platform::IoResult(), 0);
}

INSTANTIATE_TEST_SUITE_P(Fli, CorpusTest,
                         ::testing::Values("ANN2.FLI", "A.FLI", "INTRO.FLI", "BBALL.FLI", "MERCURY.FLI", "PRAX4.FLI",
                                           "SERENITY.FLI"),
                         [](const auto& info) {
                           std::string n = info.param;
                           return n.substr(0, n.find('.'));
                         });

class FlcTest : public fli_test::FliTest {};

TEST_F(FlcTest, AnFlcNamedFliIsRefused) {
  RETROVIEW_NEED_CORPUS();
  Put("HOPPER.FLI", testing_support::ReadFileBytes(testing_support::CorpusDir() / "flc" / "HOPPER.FLI"));
  g_hashes.clear();
  fli::Fli.FrameCallback = HashEveryPicture;
  EXPECT_FALSE(fli::PlayFli("HOPPER.FLI", 0, 1, false));
  EXPECT_TRUE(g_hashes.empty());
  EXPECT_EQ(fli::Fli.FrameCallback, HashEveryPicture);
}

}  // namespace
