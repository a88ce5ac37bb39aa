/*
 * Drives the emulated sound card through its ports and checks its answers, the runs the host is
 * given to play and the times of its interrupts. The fixture starts a machine with sound on and
 * installs a handler that logs when each interrupt came. A test sets a rate, hands over samples
 * with Output and lets time pass with RunFor. Run starts and periods are compared exactly, while
 * an interrupt is met at a poll and so is checked against a lower bound or a window.
 */
#include "platform/devices/sound_card.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/devices/port_bus.h"
#include "support/machine_fixture.h"

namespace {

using platform::SoundCard;

class SoundCardTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    // Has to be set before the machine starts, because card() dereferences the pointer the machine
    // returns.
    config().sound = true;
    StartMachine();
    card().SetInterruptHandler([this] {
      // The time is noted before on_interrupt_ runs, so nothing a test does there can shift the
      // logged value.
      interrupts_.push_back(machine().NowNs());
      (void)In(SoundCard::kReadStatusPort);
      // Empty unless a test sets it; calling an empty std::function would throw.
      if (on_interrupt_) on_interrupt_();
    });
  }
  SoundCard& card() { return *machine().sound_card(); }
  void Out(uint16_t port, uint8_t value) { machine().ports().Out(port, value); }
  uint8_t In(uint16_t port) { return machine().ports().In(port); }
  void Dsp(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) Out(SoundCard::kWritePort, b);
  }
  // Polls in steps, as a program waiting in a loop does, until the time has passed.
  void RunFor(int64_t ns) {
    const int64_t end = machine().NowNs() + ns;
    while (machine().NowNs() < end) machine().Poll();
  }
  // The command takes the length minus one, low byte first: 10 samples send 9, 0. The span must
  // hold at least one byte, or the subtraction wraps.
  void Output(std::span<const uint8_t> bytes) {
    card().SetDmaSource(bytes);
    const auto last = static_cast<uint16_t>(bytes.size() - 1);
    Dsp({SoundCard::kCommandDmaOutput, static_cast<uint8_t>(last & 0xFF), static_cast<uint8_t>(last >> 8)});
  }

  std::vector<int64_t> interrupts_;
  std::function<void()> on_interrupt_;
};

TEST_F(SoundCardTest, ResetAnswersAndTheDspTellsItsVersionAndSpeaker) {
  Out(SoundCard::kResetPort, 1);
  Out(SoundCard::kResetPort, 0);
  // Bit 7 of the read status says a byte is waiting; taking the AAh answer clears it again.
  EXPECT_EQ(In(SoundCard::kReadStatusPort) & 0x80, 0x80);
  EXPECT_EQ(In(SoundCard::kReadDataPort), 0xAA);
  EXPECT_EQ(In(SoundCard::kReadStatusPort) & 0x80, 0);
  EXPECT_EQ(In(SoundCard::kWritePort) & 0x80, 0) << "ready for a command";

  Dsp({SoundCard::kCommandVersion});
  // Major number first, then minor, so the order of these two reads matters.
  EXPECT_EQ(In(SoundCard::kReadDataPort), 2);
  EXPECT_EQ(In(SoundCard::kReadDataPort), 1);
  Dsp({SoundCard::kCommandSpeakerOn, SoundCard::kCommandSpeakerStatus});
  EXPECT_EQ(In(SoundCard::kReadDataPort), 0xFF);
  Dsp({SoundCard::kCommandSpeakerOff, SoundCard::kCommandSpeakerStatus});
  EXPECT_EQ(In(SoundCard::kReadDataPort), 0x00);
}

TEST_F(SoundCardTest, TransferPlaysAtTheTimeConstantsRateAndInterruptsAtItsEnd) {
  const std::vector<uint8_t> samples{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // The period is 256 minus the constant in microseconds: 256 - 156 = 100, so ten samples last 1
  // ms.
  Dsp({SoundCard::kCommandSpeakerOn, SoundCard::kCommandTimeConstant, 156});  // 100 us a sample
  const int64_t start = machine().NowNs();
  Output(samples);
  ASSERT_EQ(host().sound_runs().size(), 1u);
  EXPECT_EQ(host().sound_runs()[0].start_ns, start);
  EXPECT_EQ(host().sound_runs()[0].period_ns, 100'000);
  EXPECT_EQ(host().sound_runs()[0].samples, samples);
  EXPECT_TRUE(card().Busy());

  RunFor(900'000);
  EXPECT_TRUE(interrupts_.empty()) << "not before the last sample has played";
  RunFor(200'000);
  ASSERT_EQ(interrupts_.size(), 1u);
  EXPECT_GE(interrupts_[0], start + 1'000'000);
  EXPECT_LT(interrupts_[0], start + 1'000'000 + platform::Machine::kPollStepNs);
  EXPECT_FALSE(card().Busy());
}

TEST_F(SoundCardTest, TransferStartedFromTheInterruptFollowsWithoutAGap) {
  const std::vector<uint8_t> first(7, 0x10), second(5, 0x20);
  int more = 1;
  // The first interrupt finds more at 1 and starts the second transfer; the second finds 0 and
  // starts nothing, which ends the chain at two runs.
  on_interrupt_ = [&] {
    if (more-- > 0) Output(second);
  };
  Dsp({SoundCard::kCommandSpeakerOn, SoundCard::kCommandTimeConstant, 166});  // 90 us
  Output(first);
  RunFor(2'000'000);
  ASSERT_EQ(host().sound_runs().size(), 2u);
  const auto& runs = host().sound_runs();
  EXPECT_EQ(runs[1].start_ns, runs[0].start_ns + 7 * 90'000) << "met late by the poll, started on time";
  EXPECT_EQ(interrupts_.size(), 2u);
}

TEST_F(SoundCardTest, HaltCutsTheTransferAndNoInterruptComes) {
  const std::vector<uint8_t> samples(100, 0x90);
  Dsp({SoundCard::kCommandSpeakerOn, SoundCard::kCommandTimeConstant, 156});
  Output(samples);
  // The 100 samples would last 10 ms, so the halt falls inside the transfer and the later wait
  // runs well past its old end.
  RunFor(3'000'000);
  const int64_t halted = machine().NowNs();
  Dsp({SoundCard::kCommandHaltDma});
  EXPECT_EQ(host().sound_cuts(), std::vector<int64_t>{halted});
  RunFor(20'000'000);
  EXPECT_TRUE(interrupts_.empty());
}

TEST_F(SoundCardTest, SilenceAndSpeakerOffSoundNothingButInterruptOnTime) {
  const std::vector<uint8_t> samples(10, 0x90);
  Dsp({SoundCard::kCommandTimeConstant, 206});  // 50 us; the speaker is off after reset
  Output(samples);
  const int64_t start = machine().NowNs();
  // The count is also sent minus one: 19 means 20 periods of 50 us, or 1 ms. The replaced transfer
  // would have ended after 500 us, so a single interrupt at 1 ms or later shows that only the
  // silence counted.
  Dsp({SoundCard::kCommandSilence, 19, 0});  // a silence replaces the transfer: 20 periods
  RunFor(2'000'000);
  EXPECT_TRUE(host().sound_runs().empty());
  ASSERT_EQ(interrupts_.size(), 1u);
  EXPECT_GE(interrupts_[0], start + 1'000'000);
}

TEST_F(SoundCardTest, TransferLongerThanTheChannelTakesWhatItHolds) {
  const std::vector<uint8_t> samples{9, 8, 7};
  Dsp({SoundCard::kCommandSpeakerOn, SoundCard::kCommandTimeConstant, 156});
  card().SetDmaSource(samples);
  // FFFFh asks for 65,536 samples, but the source holds 3, so the interrupt is due after 300 us.
  Dsp({SoundCard::kCommandDmaOutput, 0xFF, 0xFF});
  ASSERT_EQ(host().sound_runs().size(), 1u);
  EXPECT_EQ(host().sound_runs()[0].samples, samples);
  RunFor(400'000);
  EXPECT_EQ(interrupts_.size(), 1u);
}

// A time constant asks for up to 1 MHz; the card plays no faster than its 22,727 Hz, and its
// transfer lasts as long as that makes it.
TEST_F(SoundCardTest, TimeConstantsAboveTheFastestRatePlayAtIt) {
  const std::vector<uint8_t> samples(10, 0x90);
  struct Case {
    uint8_t time_constant;
    int64_t period_ns;
  };
  // 211 gives 256 - 211 = 45 us and 212 gives 44 us, the shortest period; 213 and 255 would give
  // 43 and 1 us and are held at 44.
  for (const Case c : {Case{211, 45'000}, Case{212, 44'000}, Case{213, 44'000}, Case{255, 44'000}}) {
    SCOPED_TRACE(int{c.time_constant});
    interrupts_.clear();
    Dsp({SoundCard::kCommandSpeakerOn, SoundCard::kCommandTimeConstant, c.time_constant});
    EXPECT_EQ(card().PeriodNs(), c.period_ns);
    const int64_t start = machine().NowNs();
    Output(samples);
    EXPECT_EQ(host().sound_runs().back().period_ns, c.period_ns);
    // The extra poll step leaves room for an interrupt that falls due just after a poll.
    RunFor(10 * c.period_ns + platform::Machine::kPollStepNs);
    ASSERT_EQ(interrupts_.size(), 1u);
    EXPECT_GE(interrupts_[0], start + 10 * c.period_ns);
  }
}

}  // namespace
