// The toolkit's keyboard and sound: ReadKey's two halves of an extended key, the key test,
// tones, delays and the exit procedure.
#include <gtest/gtest.h>

#include "platform/devices/keyboard.h"
#include "platform/devices/speaker.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "support/machine_fixture.h"
#include "toolkit/crt.h"

namespace {

using namespace platform;
using namespace toolkit;
using testing_support::MachineTest;

class CrtKeyboardTest : public MachineTest {
 protected:
  // The machine comes first: the toolkit's set-up works on whichever machine is current.
  void SetUp() override {
    StartMachine();
    InitCrtModule();
  }
};

TEST_F(CrtKeyboardTest, ExtendedKeyGivesZeroThenItsScanCode) {
  machine().keyboard().Push(0x4800);  // Up
  machine().keyboard().Push(0x1C0D);  // Enter
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 0);
  // The Up key has left the buffer whole and the 1 counted is Enter, so the waiting scan code is
  // held outside the buffer.
  EXPECT_EQ(machine().keyboard().Count(), 1u);
  EXPECT_TRUE(KeyPressed());  // the scan code waits
  EXPECT_EQ(ReadKey(), 0x48);
  EXPECT_EQ(ReadKey(), 0x0D);
  EXPECT_FALSE(KeyPressed());
}

TEST_F(CrtKeyboardTest, KeyPressedNeverTakesTheKey) {
  // Esc: the low byte 1Bh is a character, not zero, so one ReadKey takes the whole key.
  machine().keyboard().Push(0x011B);
  EXPECT_TRUE(KeyPressed());
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(machine().keyboard().Count(), 1u);
  EXPECT_EQ(ReadKey(), 0x1B);
}

TEST_F(CrtKeyboardTest, ExtendedScanCodeWaitsEvenWithAnEmptyBuffer) {
  machine().keyboard().Push(0x5000);  // Down
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_TRUE(machine().keyboard().Empty());
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 0x50);
}

TEST_F(CrtKeyboardTest, ReadKeyWaitsForTheNextKey) {
  // The host delivers the key by the machine clock, so ReadKey has to let machine time run while
  // it waits.
  host().ScheduleKey(40'000'000, 0x3920);  // Space, 40 ms in
  EXPECT_EQ(ReadKey(), ' ');
  EXPECT_GE(machine().NowNs(), 40'000'000);
}

TEST_F(CrtKeyboardTest, SoundAndNoSoundDriveTheSpeaker) {
  struct Case {
    uint16_t hz;
    uint32_t sounding;
  };
  // A divisor of 18 Hz or less does not fit the timer: the speaker is left alone.
  const Case cases[] = {{440, 440}, {19, 19}, {18, 0}, {0, 0}};
  // The timer counts at about 1,193,182 Hz in 16 bits: 19 Hz needs a divisor of 62,799, which
  // fits, but 18 Hz needs 66,287, above 65,535. NoSound ends each round, since a tone left on
  // would still sound in the 18 Hz case.
  for (const auto& c : cases) {
    Sound(c.hz);
    EXPECT_EQ(machine().speaker().Frequency(), c.sounding) << c.hz;
    NoSound();
    EXPECT_EQ(machine().speaker().Frequency(), 0u);
  }
}

TEST_F(CrtKeyboardTest, DelayLetsMachineTimePass) {
  const int64_t start = machine().NowNs();
  Delay(250);
  EXPECT_GE(machine().NowNs() - start, 250'000'000);
  EXPECT_LT(machine().NowNs() - start, 251'000'000);
  const int64_t after = machine().NowNs();
  // No wait means no machine time at all, not even a rounding step.
  Delay(0);
  EXPECT_EQ(machine().NowNs(), after);
}

bool g_earlier_exit_ran = false;
void EarlierExit() { g_earlier_exit_ran = true; }

void ProgramLeavingATone() {
  g_earlier_exit_ran = false;
  // Must be in place before InitCrtModule: the test expects the module's own exit procedure to
  // silence the tone and then call the one it found here.
  ExitProc() = EarlierExit;
  InitCrtModule();
  Sound(1000);
}

TEST_F(CrtKeyboardTest, ExitProcedureSilencesTheSpeakerAndHandsOn) {
  EXPECT_EQ(RunProgram(machine(), ProgramLeavingATone), 0);
  EXPECT_TRUE(g_earlier_exit_ran);
  EXPECT_EQ(machine().speaker().Frequency(), 0u);
}

}  // namespace
