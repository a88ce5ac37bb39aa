// The frame tap: one look and one picture for every output, the picture kept while the display
// shows the same, RGB exactly what the adapter's own RGB picture is.
#include "host/outputs/frame_tap.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/devices/video_adapter.h"
#include "platform/port_io.h"
#include "support/machine_fixture.h"

namespace {

using testing_support::SetVideoMode;

// Every byte of every mode's memory differs from its neighbours, and the DAC is not the BIOS's.
void Scribble(platform::VideoAdapter& video) {
  uint8_t value = 1;
  for (int i = 0; i < 32768; ++i) video.CgaMemory()[i] = value = static_cast<uint8_t>(value * 73 + 11);
  for (int i = 0; i < 65536; ++i) video.LinearPage()[i] = value = static_cast<uint8_t>(value * 73 + 11);
  for (uint16_t offset = 0; offset < 38400; ++offset) {
    value = static_cast<uint8_t>(value * 73 + 11);
    video.Write(0xA000, offset, &value, 1);
  }
}

// Takes what it is handed, or says no, or fails.
class Output final : public host::FrameOutput {
 public:
  enum class Does { Takes, Declines, Fails };
  explicit Output(Does does = Does::Takes) : does_(does) {}
  bool Wants(const host::DisplayFrame& look, int64_t) override {
    ++asked;
    last_look = look;
    return does_ != Does::Declines;
  }
  bool Take(const host::Frame& frame, std::string* error) override {
    at_ns.push_back(frame.AtNs());
    const platform::IndexedImage* image = frame.Indexed();
    if (image != nullptr) pictures.push_back(image->index);
    if (does_ == Does::Fails) *error = "the disk is full";
    return does_ != Does::Fails && image != nullptr;
  }
  int asked = 0;
  host::DisplayFrame last_look;
  std::vector<int64_t> at_ns;
  std::vector<std::vector<uint8_t>> pictures;

 private:
  Does does_;
};

class FrameTapTest : public testing_support::MachineTest {
 protected:
  void SetUp() override { StartMachine(); }
  platform::VideoAdapter& video() { return machine().video(); }
  bool Hand(std::initializer_list<host::FrameOutput*> outputs, int64_t at_ns = 0) {
    return tap_.Hand(machine().display(), at_ns, outputs, &error_);
  }
  host::FrameTap tap_;
  std::string error_;
};

// The RGB picture an output is handed is the adapter's own, in every mode and when blanked.
TEST_F(FrameTapTest, RgbFromTheIndexedPictureIsTheAdaptersRgb) {
  for (const uint8_t mode : {0x03, 0x04, 0x06, 0x0D, 0x0E, 0x10, 0x12, 0x13}) {
    SCOPED_TRACE(testing::Message() << "mode " << std::hex << int(mode));
    SetVideoMode(mode);
    Scribble(video());
    for (const bool blanked : {false, true}) {
      platform::RgbImage own;
      video().Render(own);
      std::vector<uint8_t> handed;
      // Asked for the indexed picture first, the RGB one is expanded from it.
      host::FrameOnce take([&](const host::Frame& frame, std::string*) {
        const platform::IndexedImage* indexed = frame.Indexed();
        const platform::RgbImage* rgb = indexed != nullptr ? frame.Rgb() : nullptr;
        if (rgb != nullptr) handed = rgb->rgb;
        return rgb != nullptr && rgb->width == own.width && rgb->height == own.height;
      });
      ASSERT_TRUE(Hand({&take})) << error_;
      EXPECT_EQ(handed, own.rgb);
      platform::PortIn(0x3DA);  // the attribute controller's flip-flop to its index
      platform::PortOut(0x3C0, blanked ? 0x20 : 0x00);
    }
    platform::PortIn(0x3DA);
    platform::PortOut(0x3C0, 0x20);
  }
}

// One look serves every output that wants the frame; the picture kept from a look is handed
// again while nothing visible changes, and a change is seen at the next look.
TEST_F(FrameTapTest, EveryOutputThatWantsTheFrameGetsTheSamePicture) {
  SetVideoMode(0x13);
  Output first;
  Output declines(Output::Does::Declines);
  Output second;
  ASSERT_TRUE(Hand({&first, &declines, &second}, 7)) << error_;
  EXPECT_EQ(declines.asked, 1);
  EXPECT_TRUE(declines.at_ns.empty()) << "an output that declines is handed nothing";
  ASSERT_EQ(first.pictures.size(), 1u);
  EXPECT_EQ(first.pictures, second.pictures);
  EXPECT_EQ(first.at_ns, std::vector<int64_t>{7});
  EXPECT_EQ(first.last_look.mode, 0x13);

  ASSERT_TRUE(Hand({&first}, 8)) << error_;
  EXPECT_EQ(first.pictures[1], first.pictures[0]);
  video().LinearPage()[5] = 9;
  ASSERT_TRUE(Hand({&first}, 9)) << error_;
  ASSERT_EQ(first.pictures.size(), 3u);
  EXPECT_EQ(first.pictures[2][5], 9) << "the kept picture is not handed once the display changed";
  EXPECT_NE(first.last_look.fingerprint, second.last_look.fingerprint);
}

// A failed output fails the hand-over with its reason; the outputs after it still get the frame.
TEST_F(FrameTapTest, AFailedOutputIsToldAndTheOthersStillGetTheFrame) {
  Output fails(Output::Does::Fails);
  Output after;
  EXPECT_FALSE(Hand({&fails, &after}));
  EXPECT_EQ(error_, "the disk is full");
  EXPECT_EQ(after.pictures.size(), 1u);
}

// The mode sets are part of the look: a recording learns from it that its mode ended.
TEST_F(FrameTapTest, TheLookCountsModeSets) {
  Output output(Output::Does::Declines);
  ASSERT_TRUE(Hand({&output}));
  const uint64_t before = output.last_look.mode_sets;
  SetVideoMode(0x13);
  SetVideoMode(0x03);
  ASSERT_TRUE(Hand({&output}));
  EXPECT_EQ(output.last_look.mode_sets, before + 2);
  EXPECT_EQ(output.last_look.mode, 0x03);
}

}  // namespace
