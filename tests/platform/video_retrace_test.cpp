// The vertical retrace bit of 3DAh against the machine's virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/devices/video_adapter.h"
#include "platform/port_io.h"
#include "support/machine_fixture.h"

namespace {

using platform::DisplayClass;

constexpr uint8_t kRetraceBit = 0x08;

class VideoRetraceTest : public testing_support::MachineTest {
 protected:
  platform::VideoAdapter& video() { return machine().video(); }
  // The times at which a tight poll loop sees bit 3 go from 0 to 1.
  std::vector<int64_t> RisingEdges(int count) {
    std::vector<int64_t> edges;
    bool previous = (platform::PortIn(0x3DA) & kRetraceBit) != 0;
    while (static_cast<int>(edges.size()) < count) {
      const int64_t before = machine().NowNs();
      const bool now = (platform::PortIn(0x3DA) & kRetraceBit) != 0;
      if (now && !previous) edges.push_back(before);
      previous = now;
    }
    return edges;
  }
};

TEST_F(VideoRetraceTest, BitRisesOncePerFrameAtTheRetraceStart) {
  struct Case {
    DisplayClass display;
    uint8_t mode;
    int64_t period_ns;
    int64_t retrace_ns;
  };
  const Case cases[] = {
      // 449 lines of 31.78 us, 70.09 Hz; two lines of retrace
      {DisplayClass::Vga, 0x03, 14'268'000, 63'600},
      {DisplayClass::Vga, 0x13, 14'268'000, 63'600},
      {DisplayClass::Vga, 0x10, 14'268'000, 63'600},
      {DisplayClass::Mcga, 0x13, 14'268'000, 63'600},
      {DisplayClass::Vga, 0x12, 16'683'000, 63'600},     // 525 lines, 59.94 Hz
      {DisplayClass::Ega, 0x10, 16'688'000, 1'019'000},  // 262 lines at 15.7 kHz, 59.92 Hz
      {DisplayClass::Cga, 0x04, 16'688'000, 1'019'000},  // the 6845 holds vsync for 16 lines
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(platform::DisplayClassName(c.display)) + " mode " + std::to_string(c.mode));
    StartMachine(c.display);
    machine().clock().AdvanceTo(5'000'000);
    testing_support::SetVideoMode(c.mode);
    const auto edges = RisingEdges(4);
    for (size_t i = 0; i < edges.size(); ++i) {
      EXPECT_TRUE(video().InRetrace(edges[i]));
      EXPECT_FALSE(video().InRetrace(edges[i] - 1)) << "edge " << i << " is the first moment of the retrace";
      EXPECT_TRUE(video().InRetrace(edges[i] + c.retrace_ns - 1000));
      EXPECT_FALSE(video().InRetrace(edges[i] + c.retrace_ns + 1000));
      if (i > 0) {
        EXPECT_NEAR(edges[i] - edges[i - 1], c.period_ns, 1000);
      }
      if (i > 1) {
        EXPECT_EQ(edges[i] - edges[i - 1], edges[1] - edges[0]) << "every frame alike";
      }
    }
    EXPECT_EQ(video().NextRetraceStartNs(edges[0]), edges[1]);
    EXPECT_EQ(video().NextRetraceStartNs(edges[0] - 1), edges[0]);
  }
}

TEST_F(VideoRetraceTest, PhaseCountsFromTheLastModeSet) {
  StartMachine();
  machine().clock().AdvanceTo(1'234'567);
  testing_support::SetVideoMode(0x13);
  const int64_t set_at = machine().NowNs();
  // Line 412 of 31.778 us lines.
  EXPECT_EQ(video().NextRetraceStartNs(set_at), set_at + 13'092'354);
  EXPECT_FALSE(video().InRetrace(set_at));
}

TEST_F(VideoRetraceTest, AWaitStartedInsideARetraceEndsAtTheNextOne) {
  StartMachine();
  testing_support::SetVideoMode(0x13);
  const int64_t first = video().NextRetraceStartNs(machine().NowNs());
  const int64_t second = video().NextRetraceStartNs(first);
  machine().clock().AdvanceTo(first + 10'000);  // inside the first retrace
  // The wait of the screen module: bit 3 low, then high. Every read answers the moment it is
  // made at, so the one that ends the wait is made at the next retrace's first moment.
  int64_t read_at = 0;
  auto read = [&] {
    read_at = machine().NowNs();
    return (platform::PortIn(0x3DA) & kRetraceBit) != 0;
  };
  ASSERT_TRUE(read());
  int reads = 1;
  while (read()) ++reads;
  while (!read()) ++reads;
  EXPECT_EQ(read_at, second);
  EXPECT_LE(reads, 3) << "each read waits for the next edge of the bit";
}

TEST_F(VideoRetraceTest, Bit0IsSetOutsideTheDrawnPartOfEachLine) {
  StartMachine();
  testing_support::SetVideoMode(0x13);
  const int64_t frame = machine().NowNs();
  const struct {
    int64_t at_ns;
    bool blank;
  } cases[] = {
      {0, false},                  // first dot
      {20'000, false},             // inside the 25.42 us of shown dots
      {26'000, true},              // horizontal blanking
      {31'778 + 100, false},       // next line
      {400 * 31'778 + 100, true},  // below the last shown line
  };
  for (const auto& c : cases) EXPECT_EQ(platform::BlankingAt(video().State(), frame + c.at_ns), c.blank) << c.at_ns;
  machine().clock().AdvanceTo(frame + 26'000);
  EXPECT_EQ(platform::PortIn(0x3DA) & 0x09, 0x01);
}

// The status port keeps the retrace bit from one edge to the next instead of working it out at
// every read; what it answers must still be the timing's answer at the moment of each read, in
// every mode of every class and across a mode set.
class VideoStatusAnswerTest : public testing_support::MachineTest {};

TEST_F(VideoStatusAnswerTest, EveryReadAnswersTheTimingAtItsMoment) {
  for (DisplayClass display : {DisplayClass::Vga, DisplayClass::Ega, DisplayClass::Cga, DisplayClass::Mono}) {
    StartMachine(display);
    for (uint8_t mode : {0x03, 0x04, 0x07, 0x10, 0x12, 0x13}) {
      SCOPED_TRACE(std::string(platform::DisplayClassName(display)) + " mode " + std::to_string(mode));
      testing_support::SetVideoMode(mode);
      const uint16_t port = display == DisplayClass::Mono ? 0x3BA : 0x3DA;
      for (int64_t step = 0; step < 300; ++step) {
        // Each read moves the clock to the next edge; offsets of a prime stride from there land
        // on every part of a frame, lines and retrace included.
        machine().clock().AdvanceTo(machine().NowNs() + step * 99'991 % 17'000'000);
        const int64_t at = machine().NowNs();
        // Every other read is cut short by the host, so that a mode set can come before the edge
        // the bit was last known until.
        if (step % 2 == 0) host().ScheduleKey(at + 5'000, 0);
        const platform::VideoState& state = machine().video().State();
        const int expected = (platform::InRetraceAt(state, at) ? 0x08 : 0) | (platform::BlankingAt(state, at) ? 0x01 : 0);
        ASSERT_EQ(platform::PortIn(port) & 0x09, expected) << at;
      }
    }
  }
}

}  // namespace
