#include "platform/devices/sound_card.h"

#include <algorithm>

#include "platform/devices/port_bus.h"
#include "platform/machine.h"

namespace platform {

namespace {

constexpr uint8_t kAnswerWaiting = 0x80;
constexpr uint8_t kWriteReady = 0x00;  // bit 7 clear: the DSP takes a byte at once
constexpr uint8_t kVersionMajor = 2;
constexpr uint8_t kVersionMinor = 1;
constexpr uint8_t kResetBit = 0x01;

}  // namespace

SoundCard::SoundCard(Machine& machine, Ports& ports) : machine_(machine) {
  ports.Install(kResetPort, [] { return uint8_t{0xFF}; }, [this](uint8_t value) {
    // The reset takes effect when the line falls again after being raised.
    const bool raised = (value & kResetBit) != 0;
    if (reset_raised_ && !raised) Reset();
    reset_raised_ = raised;
  });
  ports.Install(kReadDataPort, [this] { return ReadData(); }, [](uint8_t) {});
  ports.Install(kWritePort, [] { return kWriteReady; }, [this](uint8_t value) { Write(value); });
  ports.Install(kReadStatusPort, [this] { return ReadStatus(); }, [](uint8_t) {});
}

SoundCard::~SoundCard() = default;

void SoundCard::SetDmaSource(std::span<const uint8_t> memory) { dma_memory_ = memory; }

void SoundCard::SetInterruptHandler(std::function<void()> handler) { interrupt_ = std::move(handler); }

void SoundCard::Reset() {
  Halt();
  answers_.clear();
  have_command_ = false;
  parameters_got_ = 0;
  speaker_on_ = false;
  answers_.push_back(kResetAnswer);
}

uint8_t SoundCard::ReadData() {
  if (answers_.empty()) return 0xFF;
  const uint8_t answer = answers_.front();
  answers_.pop_front();
  return answer;
}

// The read that acknowledges an ended transfer's interrupt on the card; here the interrupt is a
// call to the handler, which leaves nothing raised to take back.
uint8_t SoundCard::ReadStatus() const {
  return answers_.empty() ? 0 : kAnswerWaiting;
}

void SoundCard::Write(uint8_t value) {
  if (!have_command_) {
    command_ = value;
    have_command_ = true;
    parameters_got_ = 0;
  } else {
    parameters_[parameters_got_++] = value;
  }
  if (parameters_got_ < ParameterBytes(command_)) return;
  have_command_ = false;
  RunCommand();
}

size_t SoundCard::ParameterBytes(uint8_t command) const {
  switch (command) {
    case kCommandTimeConstant:
      return 1;
    case kCommandDmaOutput:
    case kCommandSilence:
      return 2;
    default:
      return 0;
  }
}

void SoundCard::RunCommand() {
  const uint32_t length = (uint32_t{parameters_[0]} | (uint32_t{parameters_[1]} << 8)) + 1;
  switch (command_) {
    case kCommandTimeConstant:
      time_constant_ = parameters_[0];
      break;
    case kCommandDmaOutput:
      StartOutput(length);
      break;
    case kCommandSilence:
      StartSilence(length);
      break;
    case kCommandHaltDma:
      Halt();
      break;
    case kCommandSpeakerOn:
      speaker_on_ = true;
      break;
    case kCommandSpeakerOff:
      speaker_on_ = false;
      break;
    case kCommandSpeakerStatus:
      answers_.push_back(speaker_on_ ? 0xFF : 0x00);
      break;
    case kCommandVersion:
      answers_.push_back(kVersionMajor);
      answers_.push_back(kVersionMinor);
      break;
    default:
      // Commands this card does not have take no parameters and do nothing.
      break;
  }
}

void SoundCard::StartOutput(uint32_t length) {
  Halt();
  // The channel gives at most what it was programmed with; a transfer asked to go further
  // ends when the channel's count runs out.
  const auto bytes = dma_memory_.first(std::min<size_t>(length, dma_memory_.size()));
  dma_memory_ = dma_memory_.subspan(bytes.size());
  const int64_t now = TimeNs();
  const int64_t period = PeriodNs();
  // With the speaker off the transfer runs, and its interrupt comes, but nothing is heard.
  if (speaker_on_ && !bytes.empty() && machine_.host() != nullptr) {
    machine_.host()->SoundSamples(now, period, bytes);
  }
  busy_ = true;
  const uint64_t transfer = ++transfer_;
  const int64_t end = now + period * static_cast<int64_t>(bytes.size());
  end_event_ = machine_.At(end, [this, transfer, end] { EndOfTransfer(transfer, end); });
}

void SoundCard::StartSilence(uint32_t periods) {
  Halt();
  busy_ = true;
  const uint64_t transfer = ++transfer_;
  const int64_t end = TimeNs() + PeriodNs() * int64_t{periods};
  end_event_ = machine_.At(end, [this, transfer, end] { EndOfTransfer(transfer, end); });
}

void SoundCard::Halt() {
  if (!busy_) return;
  busy_ = false;
  ++transfer_;
  machine_.Cancel(end_event_);
  if (machine_.host() != nullptr) machine_.host()->SoundCut(TimeNs());
}

int64_t SoundCard::TimeNs() const { return interrupt_at_ns_ >= 0 ? interrupt_at_ns_ : machine_.NowNs(); }

void SoundCard::EndOfTransfer(uint64_t transfer, int64_t end_ns) {
  if (transfer != transfer_ || !busy_) return;
  busy_ = false;
  interrupt_at_ns_ = end_ns;
  if (interrupt_) interrupt_();
  interrupt_at_ns_ = -1;
}

}  // namespace platform
