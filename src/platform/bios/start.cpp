#include "platform/bios/start.h"

#include <algorithm>

#include "platform/bios/data_area.h"
#include "platform/bios/int10_internal.h"
#include "platform/devices/devices.h"

namespace platform {

namespace {

// Control words as the BIOS leaves the counters at start-up: counter 0 in mode 3 with count 0
// (65536, the 18.2 Hz tick), counter 1 in mode 2 with count 18 (memory refresh, low byte only),
// counter 2 in mode 3 with the divisor of the start-up beep.
constexpr uint8_t kCounter0Control = 0x36;
constexpr uint8_t kCounter1Control = 0x54;
constexpr uint8_t kCounter2Control = 0xB6;
constexpr uint16_t kCounter1Count = 18;
constexpr uint16_t kBeepCount = 1331;

constexpr int64_t kNsPerDay = 86'400'000'000'000;
constexpr int64_t kClocksPerTick = 65536;

void StartTimer(Machine& machine, Pit& pit) {
  pit.Counter(0).PowerOn(kCounter0Control, 0);
  pit.Counter(1).PowerOn(kCounter1Control, kCounter1Count);
  pit.Counter(2).PowerOn(kCounter2Control, kBeepCount);
  const int64_t time_of_day_ns = std::clamp<int64_t>(machine.clock().StartTimeOfDayNs(), 0, kNsPerDay - 1);
  pit.StartBiosTicks(static_cast<uint64_t>(PitClocksAt(time_of_day_ns) / kClocksPerTick));
}

// The buffer's bounds as offsets in segment 0040h, and an empty buffer.
void StartKeyboardBuffer(BiosDataArea& bda) {
  PutBdaWord(bda, kBdaKeyRingStart, kBdaKeyBuffer);
  PutBdaWord(bda, kBdaKeyRingEnd, kBdaKeyBufferEnd);
  PutBdaWord(bda, kBdaKeyboardHead, kBdaKeyBuffer);
  PutBdaWord(bda, kBdaKeyboardTail, kBdaKeyBuffer);
}

}  // namespace

void BiosStart(Machine& machine) {
  Devices& devices = machine.devices();
  StartTimer(machine, devices.pit);
  StartKeyboardBuffer(machine.bda());
  VideoBiosPowerOn(machine, devices.video);
}

}  // namespace platform
