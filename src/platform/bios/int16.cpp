// INT 16h: the BIOS keyboard services over the keyboard buffer.
#include "platform/bios.h"
#include "platform/devices/keyboard.h"
#include "platform/machine.h"

namespace platform {

namespace {

// Keys that only the enhanced keyboard has (F11, F12, ...) carry scan codes above this.
constexpr uint8_t kLastClassicScan = 0x84;
// The grey cursor keys of a 101-key keyboard come with this in AL.
constexpr uint8_t kGreyKeyPrefix = 0xE0;

// Functions 00h/01h hand out what an 84-key keyboard could give: enhanced-only keys are
// dropped from the buffer, and the grey keys look like their keypad twins (AL = 00h).
// Functions 10h/11h see every key as stored.
bool TakeClassicHead(Keyboard& keyboard, uint16_t& key) {
  while (!keyboard.Empty()) {
    key = keyboard.Peek();
    const uint8_t scan = static_cast<uint8_t>(key >> 8);
    if (scan <= kLastClassicScan) {
      if ((key & 0xFF) == kGreyKeyPrefix && scan != 0) key &= 0xFF00;
      return true;
    }
    keyboard.Pop();
  }
  return false;
}

bool HeadKey(Keyboard& keyboard, bool enhanced, uint16_t& key) {
  if (!enhanced) return TakeClassicHead(keyboard, key);
  if (keyboard.Empty()) return false;
  key = keyboard.Peek();
  return true;
}

// An empty buffer cannot change before the host's next event, so a key-wait loop may sleep
// (or, on the virtual clock, jump) until then. A single test between other work, such as the
// key check an animation makes after each frame, must not: jumping there would throw away the
// time the program is timing itself by, and so would the test that empties the buffer after a
// key was taken and the screen set up. So only a test that follows another empty test, with no
// other poll and no key handed out in between, idles; any other counts as one ordinary poll.
void PollEmptyBuffer(Machine& machine) {
  Keyboard& keyboard = machine.keyboard();
  if (keyboard.LastEmptyTestPoll() == machine.PollCount()) {
    machine.IdleUntil(kNever);
  } else {
    machine.Poll();
  }
  keyboard.SetLastEmptyTestPoll(machine.PollCount());
}

constexpr uint64_t kNoEmptyTest = ~uint64_t{0};

uint16_t WaitForKey(Machine& machine, bool enhanced) {
  Keyboard& keyboard = machine.keyboard();
  uint16_t key = 0;
  while (!HeadKey(keyboard, enhanced, key)) machine.IdleUntil(kNever);
  keyboard.Pop();
  keyboard.SetLastEmptyTestPoll(kNoEmptyTest);
  return key;
}

void TestForKey(Machine& machine, bool enhanced, Registers& regs) {
  uint16_t key = 0;
  if (HeadKey(machine.keyboard(), enhanced, key)) {
    machine.keyboard().SetLastEmptyTestPoll(kNoEmptyTest);
    regs.ax = key;
    regs.zero_flag = false;
    return;
  }
  PollEmptyBuffer(machine);
  regs.zero_flag = true;
}

}  // namespace

void Int16(Registers& regs) {
  Machine& machine = TheMachine();
  switch (regs.ah()) {
    case 0x00: regs.ax = WaitForKey(machine, false); break;
    case 0x10: regs.ax = WaitForKey(machine, true); break;
    case 0x01: TestForKey(machine, false, regs); break;
    case 0x11: TestForKey(machine, true, regs); break;
    default: break;  // unknown functions leave the registers alone
  }
}

}  // namespace platform
