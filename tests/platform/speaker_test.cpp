/*
 * Checks the PC speaker both through ports 42h, 43h and 61h and through direct On and Off calls.
 * Each test compares the frequency the speaker reports or the last one passed to the host, and the
 * port test also looks for the matching events in the machine's trace file.
 */
#include "platform/devices/speaker.h"

#include <gtest/gtest.h>


#include "platform/devices/port_bus.h"
#include "support/machine_fixture.h"

namespace {

class SpeakerTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    // The path is set before StartMachine so that the trace covers the machine from its start.
    config().trace_path = (root().path() / "trace.jsonl").string();
    StartMachine();
  }
  void Out(uint16_t port, uint8_t value) { machine().ports().Out(port, value); }
  uint8_t In(uint16_t port) { return machine().ports().In(port); }
  // What Sound(hz) of the Crt unit does through the ports.
  void SoundThroughPorts(uint16_t divisor) {
    // Bits 0 and 1 are the counter's gate and the speaker data; the other bits are read back and
    // kept.
    Out(0x61, In(0x61) | 0x03);
    // B6h selects counter 2, low byte then high byte, square wave, so the divisor must follow in
    // that order.
    Out(0x43, 0xB6);
    Out(0x42, static_cast<uint8_t>(divisor & 0xFF));
    Out(0x42, static_cast<uint8_t>(divisor >> 8));
  }
  std::string Trace() { return testing_support::ReadFileText(config().trace_path); }
};

TEST_F(SpeakerTest, PortsDriveTheToneAtCounter2Frequency) {
  SoundThroughPorts(1193181 / 440);  // 2711: 440.1 Hz
  EXPECT_EQ(machine().speaker().Frequency(), 440u);
  EXPECT_EQ(host().last_speaker_hz(), 440u);

  SoundThroughPorts(1193181 / 1000);
  EXPECT_EQ(machine().speaker().Frequency(), 1000u);

  Out(0x61, In(0x61) & 0xFC);
  EXPECT_EQ(machine().speaker().Frequency(), 0u);
  EXPECT_EQ(host().last_speaker_hz(), 0u);

  Out(0x61, 0x01);  // gate without speaker data: still silent
  EXPECT_EQ(machine().speaker().Frequency(), 0u);

  const std::string trace = Trace();
  EXPECT_NE(trace.find("\"ev\":\"tone\",\"hz\":440"), std::string::npos) << trace;
  EXPECT_NE(trace.find("\"ev\":\"tone\",\"hz\":1000"), std::string::npos) << trace;
  EXPECT_NE(trace.find("\"ev\":\"quiet\""), std::string::npos) << trace;
}

TEST_F(SpeakerTest, DirectToneIsNotCutByUnrelatedPortWrites) {
  machine().speaker().On(440);
  // The gate at port 61h is left alone, so the new divisor, 1000h or about 291 Hz, must not
  // replace the direct 440 Hz.
  Out(0x43, 0xB6);
  Out(0x42, 0x00);
  Out(0x42, 0x10);
  EXPECT_EQ(machine().speaker().Frequency(), 440u);
  machine().speaker().Off();
  EXPECT_EQ(host().last_speaker_hz(), 0u);
}

}  // namespace
