// The calls that reach a sound driver: none without one; with a recording driver the order
// of Play's calls, the address handed with function 6, stopping before blocks are freed, and
// the clean-up at program end.
#include <string>
#include <utility>

#include "voice_test_support.h"

namespace voice_test {
namespace {

using voice::VocHeaderSize;
using voice::VoiceBuffer;

// Runs voice buffers against a driver that records each call together with the free heap at that
// moment, then compares the record with the sequence expected. The records are static lists shared
// by the whole test program: DriverCalls for most tests and ExitLog for the exit chain. A test
// therefore starts the voice machine first, which also empties DriverCalls, and installs its
// driver afterwards, because starting the module again drops an installed driver. Functions are
// compared by number.
constexpr uint16_t kStart = 6;
constexpr uint16_t kStop = 8;
constexpr uint16_t kTerminate = 9;

using VoiceDriverTest = VoiceTest;

// Loads the first size bytes of SOUND.VOC into a new buffer.
OwnedBuffer LoadSound(int32_t size) {
  OwnedBuffer loaded(VoiceBuffer::New(""));
  platform::FileVar file;
  platform::Assign(file, "SOUND.VOC");
  platform::Reset(file, 1);
  // The outcome is not checked here, because some callers want the load to fail, such as 200 bytes
  // from a 100-byte file. Tests that depend on a good load assert Loaded themselves. With a record
  // size of 1, size counts bytes.
  loaded->LoadFrom(file, size);
  platform::Close(file);
  return loaded;
}

TEST_F(VoiceDriverTest, NothingIsCalledWithoutADriver) {
  WriteSound("SOUND.VOC", 3000);
  StartVoiceMachine();
  // An entry without the present flag is no driver.
  voice::Voice.DriverEntry = RecordingDriver;
  {
    // The inner scope ends with the buffer's Done(true), so the check below covers loading,
    // playing, reloading and destroying.
    OwnedBuffer sound = LoadSound(3000);
    ASSERT_TRUE(sound->Loaded);
    sound->Play();
    sound->LoadFile("SOUND.VOC");
    sound->Play();
  }
  EXPECT_TRUE(DriverCalls().empty());
}

TEST_F(VoiceDriverTest, PlayStopsTwiceThenStartsPastTheVocHeader) {
  WriteSound("SOUND.VOC", 3 * voice::VoiceBlockSize);
  StartVoiceMachine();
  voice::InstallDriverForTesting(RecordingDriver);
  // One byte short of three blocks, so the sound spans several blocks while Play is still expected
  // to issue a single start, for the first one.
  OwnedBuffer sound = LoadSound(3 * voice::VoiceBlockSize - 1);
  ASSERT_TRUE(sound->Loaded);
  sound->Play();
  // An ASSERT, because the indexes 0 and 2 below are valid only if all three calls were recorded.
  ASSERT_EQ(CalledFunctions(), (std::vector<uint16_t>{kStop, kStop, kStart}));
  EXPECT_EQ(DriverCalls()[0].address, nullptr);
  const uint8_t* address = DriverCalls()[2].address;
  EXPECT_EQ(address, sound->Blocks[0] + VocHeaderSize);
  EXPECT_EQ(*address, PatternByte(VocHeaderSize)) << "the data behind the file's VOC header";
  EXPECT_EQ(voice::OutputBlock(), sound->Blocks[0]);
}

TEST_F(VoiceDriverTest, PlayCallsNothingWhenThereIsNothingToPlay) {
  WriteSound("SOUND.VOC", 100);
  StartVoiceMachine();
  voice::InstallDriverForTesting(RecordingDriver);
  struct Case {
    const char* label;
    int32_t size;
    // Null means that Play directly follows the load.
    void (*after_load)(VoiceBuffer&);
  };
  const Case cases[] = {
      {"released", 100, [](VoiceBuffer& b) { b.Release(); }},
      {"last load failed", 200, nullptr},
      {"size refused", -5, nullptr},
      {"empty sound", 0, nullptr},
      // Only the VOC file header, or less: the start address would lie at or past the block's end.
      {"one byte", 1, nullptr},
      {"just the VOC header", VocHeaderSize, nullptr},
      {"missing file after a load", 100, [](VoiceBuffer& b) { b.LoadFile("NOSUCH.VOC"); }},
      {"empty name after a load", 100, [](VoiceBuffer& b) { b.LoadFile(""); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Cleared before loading, so a call made by the load or by after_load fails the case as well
    // as one made by Play.
    DriverCalls().clear();
    OwnedBuffer sound = LoadSound(c.size);
    if (c.after_load != nullptr) c.after_load(*sound);
    sound->Play();
    EXPECT_TRUE(DriverCalls().empty());
  }
}

TEST_F(VoiceDriverTest, PlayOfTheSmallestSoundStartsInsideItsBlock) {
  WriteSound("SOUND.VOC", 100);
  StartVoiceMachine();
  voice::InstallDriverForTesting(RecordingDriver);
  // One byte more than the refused header-only case: the start address is then the last byte of
  // the loaded data.
  OwnedBuffer sound = LoadSound(VocHeaderSize + 1);
  sound->Play();
  ASSERT_EQ(CalledFunctions(), (std::vector<uint16_t>{kStop, kStop, kStart}));
  EXPECT_EQ(DriverCalls()[2].address, sound->Blocks[0] + VocHeaderSize);
}

TEST_F(VoiceDriverTest, OutputIsStoppedBeforeThePlayingBlocksAreFreed) {
  WriteSound("SOUND.VOC", 200000);
  StartVoiceMachine();
  voice::InstallDriverForTesting(RecordingDriver);
  struct Case {
    const char* label;
    void (*after_play)(VoiceBuffer&);
  };
  const Case cases[] = {
      {"reload from the file",
       [](VoiceBuffer& b) {
         platform::FileVar file;
         platform::Assign(file, "SOUND.VOC");
         platform::Reset(file, 1);
         b.LoadFrom(file, 500);
         platform::Close(file);
       }},
      {"reload by name", [](VoiceBuffer& b) { b.LoadFile("SOUND.VOC"); }},
      {"release", [](VoiceBuffer& b) { b.Release(); }},
      {"destroy", [](VoiceBuffer& b) { b.Done(false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    OwnedBuffer sound = LoadSound(150000);
    sound->Play();
    // Taken while the blocks are still allocated. If a block were freed before the stop call, the
    // driver would record a different amount of free heap.
    const int32_t free_while_playing = platform::MemAvail();
    // Drops the three calls made by Play, so entry 0 is the first call caused by the action under
    // test.
    DriverCalls().clear();
    // In the destroy case the OwnedBuffer still calls Done(true) on the same object at the end of
    // the round, so Done(false) must leave it fit for a second Done.
    c.after_play(*sound);
    ASSERT_FALSE(DriverCalls().empty());
    EXPECT_EQ(DriverCalls()[0].function, kStop);
    EXPECT_EQ(DriverCalls()[0].mem_avail, free_while_playing) << "stopped while the blocks were held";
    EXPECT_EQ(voice::OutputBlock(), nullptr);
  }
}

TEST_F(VoiceDriverTest, StoppedOutputIsNotStoppedAgainOnRelease) {
  // The player stops output itself at the end of a playback, then destroys the buffer.
  WriteSound("SOUND.VOC", 1000);
  StartVoiceMachine();
  voice::InstallDriverForTesting(RecordingDriver);
  // Take empties the temporary OwnedBuffer, which would otherwise destroy the buffer at the end of
  // this statement. The test now owns it and ends it with Done(true).
  VoiceBuffer* sound = LoadSound(1000).Take();
  sound->Play();
  voice::StopVoice();
  sound->Done(true);
  // Three calls come from Play and the last from StopVoice; Done must add none.
  EXPECT_EQ(CalledFunctions(), (std::vector<uint16_t>{kStop, kStop, kStart, kStop}));
}

TEST_F(VoiceDriverTest, ReplayAfterReloadStartsTheNewBlock) {
  WriteSound("SOUND.VOC", 1000);
  StartVoiceMachine();
  voice::InstallDriverForTesting(RecordingDriver);
  OwnedBuffer sound = LoadSound(1000);
  sound->Play();
  ASSERT_TRUE(sound->LoadFile("SOUND.VOC"));
  sound->Play();
  // Play makes the first three calls, the reload stops the output once, and the second Play makes
  // its own three.
  EXPECT_EQ(CalledFunctions(), (std::vector<uint16_t>{kStop, kStop, kStart, kStop, kStop, kStop, kStart}));
  EXPECT_EQ(DriverCalls().back().address, sound->Blocks[0] + VocHeaderSize);
}

// The exit chain as the run time runs it, at an orderly end and after a run-time error.
std::vector<std::string>& ExitLog() {
  static std::vector<std::string> log;
  return log;
}

// Writes to the same list as EarlierExitProc, so the order between driver calls and the older exit
// procedure can be compared.
void LoggingDriver(uint16_t function, const uint8_t*) { ExitLog().push_back(std::to_string(function)); }
void EarlierExitProc() { ExitLog().push_back("earlier"); }

// Template parameters give each combination its own plain function, which fits the captureless
// pointer in the case table.
template <bool WithDriver, bool Halts>
void ProgramMain() {
  // Must come before InitVoiceModule, which saves the procedure found here and puts its own in
  // front.
  platform::ExitProc() = EarlierExitProc;
  voice::InitVoiceModule();
  if constexpr (WithDriver) voice::InstallDriverForTesting(LoggingDriver);
  if constexpr (Halts) platform::RunError(100);
}

TEST_F(VoiceDriverTest, ProgramEndStopsAndTerminatesAPresentDriverThenHandsOn) {
  struct Case {
    const char* label;
    void (*main_routine)();
    int status;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"no driver, orderly end", ProgramMain<false, false>, 0, {"earlier"}},
      {"no driver, run-time error", ProgramMain<false, true>, 100, {"earlier"}},
      {"driver, orderly end", ProgramMain<true, false>, 0, {"8", "9", "earlier"}},
      {"driver, run-time error", ProgramMain<true, true>, 100, {"8", "9", "earlier"}},
  };
  StartVoiceMachine();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ExitLog().clear();
    EXPECT_EQ(platform::RunProgram(machine(), c.main_routine), c.status);
    EXPECT_EQ(ExitLog(), c.log);
    EXPECT_FALSE(voice::Voice.DriverPresent);
    EXPECT_EQ(platform::ExitProc(), nullptr);
  }
}

TEST_F(VoiceDriverTest, InitVoiceStartsTheModuleAfresh) {
  StartVoiceMachine();
  voice::InstallDriverForTesting(RecordingDriver);
  // A value other than 0, so that the reset by InitVoiceModule shows.
  voice::Voice.VoiceStatus = 0xFFFF;
  platform::ExitProc() = EarlierExitProc;
  voice::InitVoiceModule();
  EXPECT_FALSE(voice::Voice.DriverPresent);
  EXPECT_EQ(voice::Voice.DriverEntry, nullptr);
  EXPECT_EQ(voice::Voice.VoiceStatus, 0);
  EXPECT_EQ(voice::Voice.SavedExitProc, EarlierExitProc);
  EXPECT_EQ(platform::ExitProc(), voice::VoiceExitProc);
  // Unhooks the voice module's exit procedure, so it does not stay installed after the test.
  platform::ExitProc() = nullptr;
}

}  // namespace
}  // namespace voice_test
