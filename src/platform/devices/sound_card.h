#pragma once
// An 8-bit mono digitised-sound card as the cards of the time were built: a DSP reached through
// I/O ports at 220h, a sample rate set by a time constant, output by single-cycle DMA transfers,
// and an interrupt at the end of each. The samples reach the host with their machine times.
//
// Ports (base 220h):
//   226h write   reset: 1 then 0; the DSP then has AAh ready to read
//   22Ah read    read data: the DSP's next answer byte
//   22Ch write   command or its parameter bytes; read: write status, bit 7 clear when ready
//   22Eh read    read status: bit 7 set when an answer byte waits; reading it acknowledges the
//                interrupt of an ended transfer
// Commands: 40h TC (time constant: a sample every 256 - TC microseconds, but never faster than
// the card's fastest rate, kFastestPeriodUs), 14h LL HH (output
// length LLHH + 1 bytes by DMA), 80h LL HH (LLHH + 1 sample periods of silence, with the same
// interrupt at the end), D0h (halt the transfer), D1h / D3h (speaker on / off), D8h (speaker
// status: FFh on, 00h off), E1h (DSP version, two bytes: 2, 1).
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>

namespace platform {

class Machine;
class Ports;

class SoundCard {
 public:
  static constexpr uint16_t kBasePort = 0x220;
  static constexpr uint16_t kResetPort = kBasePort + 0x6;
  static constexpr uint16_t kReadDataPort = kBasePort + 0xA;
  static constexpr uint16_t kWritePort = kBasePort + 0xC;
  static constexpr uint16_t kReadStatusPort = kBasePort + 0xE;
  static constexpr uint8_t kResetAnswer = 0xAA;

  static constexpr uint8_t kCommandTimeConstant = 0x40;
  static constexpr uint8_t kCommandDmaOutput = 0x14;
  static constexpr uint8_t kCommandSilence = 0x80;
  static constexpr uint8_t kCommandHaltDma = 0xD0;
  static constexpr uint8_t kCommandSpeakerOn = 0xD1;
  static constexpr uint8_t kCommandSpeakerOff = 0xD3;
  static constexpr uint8_t kCommandSpeakerStatus = 0xD8;
  static constexpr uint8_t kCommandVersion = 0xE1;

  SoundCard(Machine& machine, Ports& ports);
  ~SoundCard();
  SoundCard(const SoundCard&) = delete;
  SoundCard& operator=(const SoundCard&) = delete;

  // The DMA channel of the card, programmed with the memory it is to read. The emulated
  // machine's memory has no physical addresses, so the channel is given the bytes that its
  // address, page and count registers would describe. The memory must stay valid until the
  // next transfer starts: the card reads a transfer's bytes when it starts.
  void SetDmaSource(std::span<const uint8_t> memory);

  // The interrupt line of the card: the handler runs on the machine's clock, when a transfer
  // or a silence has ended. An empty handler leaves the line unconnected.
  void SetInterruptHandler(std::function<void()> handler);

  // The card's own time: while the interrupt of an ended transfer is handled, the moment that
  // transfer ended (the machine may meet the event a little late, and a transfer started from
  // the interrupt follows the last sample without a gap); else the machine's time.
  int64_t TimeNs() const;

  bool SpeakerOn() const { return speaker_on_; }
  bool Busy() const { return busy_; }
  // The shortest sample period the card plays in microseconds. Creative Labs' Sound Blaster
  // Series Hardware Programming Guide gives the 8-bit DSP's single-cycle DMA output (command
  // 14h, its normal mode) 4 to 23 kHz; only the high-speed mode of DSP 2.01 and later
  // (commands 48h and 91h, which this card does not have) reaches 44.1 kHz. 44 us, time
  // constant 212, is 22,727 Hz, the fastest whole period under that limit: a larger time
  // constant plays at this rate, so no sound asks the host for more than a card could give.
  static constexpr int64_t kFastestPeriodUs = 44;
  // Sample period in nanoseconds, from the last time constant.
  int64_t PeriodNs() const { return std::max<int64_t>(256 - time_constant_, kFastestPeriodUs) * 1000; }

 private:
  void Reset();
  uint8_t ReadData();
  uint8_t ReadStatus() const;
  void Write(uint8_t value);
  void RunCommand();
  size_t ParameterBytes(uint8_t command) const;
  void StartOutput(uint32_t length);
  void StartSilence(uint32_t periods);
  void Halt();
  void EndOfTransfer(uint64_t transfer, int64_t end_ns);

  Machine& machine_;
  bool reset_raised_ = false;
  std::deque<uint8_t> answers_;
  uint8_t command_ = 0;
  bool have_command_ = false;
  uint8_t parameters_[2] = {};
  size_t parameters_got_ = 0;
  uint8_t time_constant_ = 0;
  bool speaker_on_ = false;
  std::span<const uint8_t> dma_memory_;
  bool busy_ = false;
  uint64_t transfer_ = 0;  // numbers the transfers, so the end of a halted one is passed over
  uint64_t end_event_ = 0;  // the machine-time event of the running transfer's end
  std::function<void()> interrupt_;
  int64_t interrupt_at_ns_ = -1;  // the end being handled; -1 outside the interrupt
};

}  // namespace platform
