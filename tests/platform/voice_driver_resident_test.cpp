#include "platform/resident/voice_driver_resident.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/runtime.h"
#include "support/machine_fixture.h"

namespace {

using platform::ResidentVoiceDriver;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kWholeBlock = platform::kMaxHeapBlock;

// VOC data: one sound data block of the samples at TC 156 (100 us a sample), then the end.
Bytes SoundData(const Bytes& samples, bool terminated = true) {
  // The 2 extra bytes are the time constant and the packing byte, which the block length includes.
  // The samples therefore start at offset 6 of the result.
  const auto length = static_cast<uint32_t>(samples.size() + 2);
  Bytes out{1, static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>((length >> 8) & 0xFF),
            static_cast<uint8_t>(length >> 16), 156, 0};
  out.insert(out.end(), samples.begin(), samples.end());
  if (terminated) out.push_back(0);
  return out;
}

// The values wrap at 256, and since 7 is odd no value comes twice within 256 samples, so a dropped
// or shifted sample shows up in a comparison.
Bytes Ramp(size_t count) {
  Bytes samples(count);
  for (size_t i = 0; i < count; ++i) samples[i] = static_cast<uint8_t>(i * 7 + 3);
  return samples;
}

class ResidentVoiceDriverTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    config().sound = true;
    config().trace_path = (root().path() / "trace.jsonl").string();
    StartMachine();
    platform::OfferVoiceDriverLink({&entry_, &present_, &status_});
  }
  ResidentVoiceDriver& driver() { return *machine().voice_driver(); }
  void Call(uint16_t function, const uint8_t* data = nullptr) { entry_(function, data); }
  void RunFor(int64_t ns) {
    const int64_t end = machine().NowNs() + ns;
    while (machine().NowNs() < end) machine().IdleUntil(end);
  }
  // Heap blocks holding bytes one after another, as a voice buffer takes them.
  std::vector<uint8_t*> InHeap(const Bytes& bytes) {
    std::vector<uint8_t*> blocks;
    for (size_t at = 0; at < bytes.size(); at += kWholeBlock) {
      const size_t length = std::min<size_t>(kWholeBlock, bytes.size() - at);
      auto* block = static_cast<uint8_t*>(platform::GetMem(static_cast<uint32_t>(length)));
      std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(at), length, block);
      blocks.push_back(block);
    }
    return blocks;
  }
  Bytes Heard() const {
    Bytes all;
    for (const auto& run : const_cast<ResidentVoiceDriverTest*>(this)->host().sound_runs()) {
      all.insert(all.end(), run.samples.begin(), run.samples.end());
    }
    return all;
  }
  std::string Trace() { return testing_support::ReadFileText(config().trace_path); }

  platform::VoiceEntry entry_ = nullptr;
  bool present_ = false;
  volatile uint16_t status_ = 0;
};

// An export's machine: what the program stops plays on to its end for the recording.
class PlayToTheEndTest : public ResidentVoiceDriverTest {
 protected:
  void SetUp() override {
    config().sound_plays_to_its_end = true;
    ResidentVoiceDriverTest::SetUp();
  }
};

TEST_F(PlayToTheEndTest, AStoppedSoundPlaysOnUnheardByTheProgramAndANewOneCutsIt) {
  const Bytes samples = Ramp(3 * 65536 / 2);  // three transfers
  const auto blocks = InHeap(SoundData(samples));
  Call(ResidentVoiceDriver::kStartOutput, blocks[0]);
  RunFor(1'000'000'000);
  Call(ResidentVoiceDriver::kStopOutput);
  EXPECT_EQ(status_, 0);
  EXPECT_FALSE(driver().Playing());
  EXPECT_TRUE(host().sound_cuts().empty());
  status_ = 0xFFFF;  // as the player sets it for the next sound
  RunFor(20'000'000'000);
  EXPECT_EQ(status_, 0xFFFF) << "the program heard of its end at the stop";
  EXPECT_EQ(Heard(), samples) << "every transfer, to the end";
  EXPECT_FALSE(machine().SoundCardBusy());
  EXPECT_EQ(Trace().find(R"("op":"end")"), std::string::npos);

  // A sound started while another plays on ends that one where it is.
  const auto second = InHeap(SoundData(Ramp(500)));
  Call(ResidentVoiceDriver::kStartOutput, blocks[0]);
  RunFor(1'000'000);
  Call(ResidentVoiceDriver::kStopOutput);
  const int64_t cut = machine().NowNs();
  Call(ResidentVoiceDriver::kStartOutput, second[0]);
  ASSERT_EQ(host().sound_cuts().size(), 1u);
  EXPECT_EQ(host().sound_cuts()[0], cut);
  RunFor(100'000'000);
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(host().sound_runs().back().samples, Ramp(500));
}

TEST_F(PlayToTheEndTest, AnEndlessRepeatEndsWithThePassItIsIn) {
  Bytes data{6, 2, 0, 0, 0xFF, 0xFF};  // repeat for ever
  const Bytes once = SoundData(Ramp(100), false);
  data.insert(data.end(), once.begin(), once.end());
  data.insert(data.end(), {7, 0, 0, 0});
  const Bytes after = SoundData(Ramp(30));
  data.insert(data.end(), after.begin(), after.end());
  const auto blocks = InHeap(data);
  Call(ResidentVoiceDriver::kStartOutput, blocks[0]);
  RunFor(35'000'000);  // three passes and half of the fourth
  Call(ResidentVoiceDriver::kStopOutput);
  RunFor(1'000'000'000);
  EXPECT_FALSE(machine().SoundCardBusy());
  Bytes expected;
  for (int pass = 0; pass < 4; ++pass) expected.insert(expected.end(), once.begin() + 6, once.end());
  const Bytes tail = Ramp(30);
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(Heard(), expected);
}

TEST_F(ResidentVoiceDriverTest, LinkGivesTheEntryAndMarksThePresence) {
  ASSERT_TRUE(driver().Loaded());
  EXPECT_NE(entry_, nullptr);
  EXPECT_TRUE(present_);
}

TEST_F(ResidentVoiceDriverTest, StartPlaysTheSamplesAndTheStatusFallsToZeroAtTheEnd) {
  const Bytes samples = Ramp(50);
  const auto blocks = InHeap(SoundData(samples));
  const int64_t start = machine().NowNs();
  Call(ResidentVoiceDriver::kStartOutput, blocks[0]);
  EXPECT_EQ(status_, ResidentVoiceDriver::kStatusPlaying);
  ASSERT_EQ(host().sound_runs().size(), 1u);
  EXPECT_EQ(host().sound_runs()[0].start_ns, start);
  EXPECT_EQ(host().sound_runs()[0].period_ns, 100'000);
  // 50 samples of 100 us last 5 ms. The status is looked at 0.1 ms before that and again 0.1 ms
  // after it.
  RunFor(4'900'000);
  EXPECT_EQ(status_, ResidentVoiceDriver::kStatusPlaying);
  RunFor(200'000);
  EXPECT_EQ(status_, 0);
  EXPECT_FALSE(driver().Playing());
  EXPECT_EQ(Heard(), samples);
  const std::string trace = Trace();
  EXPECT_NE(trace.find(R"("ev":"voice","op":"start","rate":10000,"bytes":50)"), std::string::npos) << trace;
  EXPECT_NE(trace.find(R"("t":5.000,"ev":"voice","op":"end","rate":10000,"bytes":50)"), std::string::npos) << trace;
}

TEST_F(ResidentVoiceDriverTest, StopEndsOutputAndCountsWhatPlayed) {
  const auto blocks = InHeap(SoundData(Ramp(1000)));
  Call(ResidentVoiceDriver::kStopOutput);  // nothing playing: nothing to tell
  Call(ResidentVoiceDriver::kStartOutput, blocks[0]);
  // At 100 us a sample, 2 ms play 20 samples, the byte count the trace must give for the stop.
  RunFor(2'000'000);
  Call(ResidentVoiceDriver::kStopOutput);
  EXPECT_EQ(status_, 0);
  // Just one cut, although stop was called twice: the call made while nothing played cuts nothing.
  ASSERT_EQ(host().sound_cuts().size(), 1u);
  EXPECT_EQ(host().sound_cuts()[0], machine().NowNs());
  status_ = 0xFFFF;  // as the player sets it before it plays
  // Runs past the 100 ms the whole sound would have taken, so an end still pending after the stop
  // would overwrite the status.
  RunFor(200'000'000);
  EXPECT_EQ(status_, 0xFFFF) << "a stopped sound ends no more";
  const std::string trace = Trace();
  EXPECT_NE(trace.find(R"("op":"stop","rate":10000,"bytes":20})"), std::string::npos) << trace;
  EXPECT_EQ(trace.find(R"("op":"end")"), std::string::npos) << trace;
  // Every call is recorded, also the first stop, which had no effect: 8 is stop and 6 is start.
  EXPECT_EQ(driver().Calls(), (std::vector<uint16_t>{8, 6, 8}));
}

TEST_F(ResidentVoiceDriverTest, SoundGoesOnIntoTheBlockTakenNextAndEndsWithTheLast) {
  // 26 bytes of file header before the data, as a voice buffer holds them; the samples run over
  // the end of the first block into the second and third.
  const Bytes samples = Ramp(2 * kWholeBlock);
  Bytes buffer(26, 0x55);
  const Bytes data = SoundData(samples);
  buffer.insert(buffer.end(), data.begin(), data.end());
  const auto blocks = InHeap(buffer);
  // The buffer is 26 + 6 + 1 = 33 bytes longer than two whole blocks. The first block holds all
  // but 32 samples of its size, the second is all samples, and the third holds the last 32 and the
  // terminator.
  ASSERT_EQ(blocks.size(), 3u);
  Call(ResidentVoiceDriver::kStartOutput, blocks[0] + 26);
  // 14 s leave time for 140,000 samples of 100 us, more than the two blocks' worth played here.
  RunFor(int64_t{14} * 1'000'000'000);
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(Heard(), samples);
}

TEST_F(ResidentVoiceDriverTest, DataRunningPastTheBlocksEndTheSoundWithoutReadingOn) {
  // The block claims more samples than the buffer holds; a block taken after the buffer (and a
  // partly filled last block) is not the sound's and is never read.
  Bytes data = SoundData(Ramp(100), false);
  // The length becomes 0xFFFF, which claims 65533 samples where 100 are present. The sound is
  // dropped whole: not even those 100 are played.
  data[1] = 0xFF;
  data[2] = 0xFF;
  const auto blocks = InHeap(data);
  auto* after = static_cast<uint8_t*>(platform::GetMem(1000));
  std::fill_n(after, 1000, 0xEE);
  Call(ResidentVoiceDriver::kStartOutput, blocks[0]);
  EXPECT_EQ(status_, 0) << "nothing to play: ended at once";
  RunFor(1'000'000'000);
  EXPECT_TRUE(host().sound_runs().empty());
  const std::string trace = Trace();
  EXPECT_NE(trace.find(R"("op":"start","rate":0,"bytes":0)"), std::string::npos) << trace;
  EXPECT_NE(trace.find(R"("op":"end","rate":0,"bytes":0)"), std::string::npos) << trace;

  // An address that lies in no block of the heap gives no sound either.
  const Bytes outside = SoundData(Ramp(10));
  Call(ResidentVoiceDriver::kStartOutput, outside.data());
  EXPECT_EQ(status_, 0);
  EXPECT_TRUE(host().sound_runs().empty());
}

TEST_F(ResidentVoiceDriverTest, TerminateStopsAndLeavesTheStatusWordAlone) {
  const auto blocks = InHeap(SoundData(Ramp(1000)));
  Call(ResidentVoiceDriver::kStartOutput, blocks[0]);
  Call(ResidentVoiceDriver::kStopOutput);
  Call(ResidentVoiceDriver::kTerminate);
  // A value the driver doesn't write itself, so any later write shows. After terminate, a start
  // and function 3 are still recorded in Calls but make no sound and leave the status as it is.
  status_ = 0x1234;
  Call(ResidentVoiceDriver::kStartOutput, blocks[0]);
  Call(3);
  RunFor(200'000'000);
  EXPECT_EQ(status_, 0x1234);
  EXPECT_EQ(host().sound_runs().size(), 1u);
  EXPECT_EQ(driver().Calls(), (std::vector<uint16_t>{6, 8, 9, 6, 3}));
}

// Hours of a sound that loops, and thousands of starts and stops as an animation that loops
// makes them: what the driver keeps stays as it was after the first few.
TEST_F(ResidentVoiceDriverTest, WhatTheDriverKeepsStaysFlatOverThousandsOfLoops) {
  Bytes endless{6, 2, 0, 0, 0xFF, 0xFF};  // repeat for ever
  const Bytes once = SoundData(Ramp(100), false);
  endless.insert(endless.end(), once.begin(), once.end());
  endless.insert(endless.end(), {7, 0, 0, 0, 0});
  const auto looping = InHeap(endless);
  const auto restarted = InHeap(SoundData(Ramp(1000)));
  host().SetDeadline(int64_t{1} << 62);  // far past the run, as the loops take minutes of machine time
  const auto run_loops = [&](int loops) {
    for (int i = 0; i < loops; ++i) {
      Call(ResidentVoiceDriver::kStopOutput);
      Call(ResidentVoiceDriver::kStartOutput, restarted[0]);
      RunFor(50'000'000);  // half the sound, then the next pass starts it again
    }
    Call(ResidentVoiceDriver::kStartOutput, looping[0]);
    RunFor(int64_t{loops} * 10'000'000);  // as many passes of the 10 ms repeat
    EXPECT_EQ(status_, ResidentVoiceDriver::kStatusPlaying);
  };
  run_loops(100);
  const size_t kept = driver().KeptBytes();
  const std::vector<uint16_t> last_calls = driver().Calls();
  run_loops(5000);
  EXPECT_EQ(driver().KeptBytes(), kept);
  EXPECT_EQ(driver().Calls(), last_calls);
  EXPECT_EQ(driver().Calls().size(), ResidentVoiceDriver::kCallsKept);
  EXPECT_EQ(driver().CallCount(), 2u * 5100 + 2);
}

TEST(ResidentVoiceDriverAbsent, WithoutSoundNothingIsLinked) {
  testing_support::TempDir root;
  platform::MachineConfig config;
  config.root = config.start_dir = root.path().string();
  platform::Machine machine(config, nullptr);
  platform::MachineScope scope(machine);
  platform::VoiceEntry entry = nullptr;
  bool present = false;
  volatile uint16_t status = 7;
  // With no driver to answer the offer, all three targets must keep the values given above.
  platform::OfferVoiceDriverLink({&entry, &present, &status});
  EXPECT_EQ(machine.voice_driver(), nullptr);
  EXPECT_EQ(machine.sound_card(), nullptr);
  EXPECT_EQ(entry, nullptr);
  EXPECT_FALSE(present);
  EXPECT_EQ(status, 7);
}

}  // namespace
