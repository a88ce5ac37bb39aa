#include "platform/resident/voice_driver_resident.h"

#include <algorithm>

#include "platform/devices/port_bus.h"
#include "platform/devices/sound_card.h"
#include "platform/machine.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime_state.h"

namespace platform {

namespace {

// The DSP's length registers count up to 65536.
constexpr uint32_t kMaxTransfer = 0x10000;

// The far entry the program calls: it reaches the driver of the machine it runs on.
void ResidentVoiceEntry(uint16_t function_bx, const uint8_t* es_di) {
  if (!HaveMachine()) return;
  if (ResidentVoiceDriver* driver = TheMachine().voice_driver()) driver->Call(function_bx, es_di);
}

}  // namespace

void OfferVoiceDriverLink(const VoiceDriverLink& link) {
  if (!HaveMachine()) return;
  ResidentVoiceDriver* driver = TheMachine().voice_driver();
  if (driver != nullptr && driver->Loaded()) driver->Link(link);
}

ResidentVoiceDriver::ResidentVoiceDriver(Machine& machine, SoundCard& card) : machine_(machine), card_(card) {
  Ports& ports = machine_.ports();
  ports.Out(SoundCard::kResetPort, 1);
  ports.Out(SoundCard::kResetPort, 0);
  loaded_ = (ports.In(SoundCard::kReadStatusPort) & 0x80) != 0 &&
            ports.In(SoundCard::kReadDataPort) == SoundCard::kResetAnswer;
  if (loaded_) card_.SetInterruptHandler([this] { AtInterrupt(); });
}

ResidentVoiceDriver::~ResidentVoiceDriver() { card_.SetInterruptHandler({}); }

void ResidentVoiceDriver::Link(const VoiceDriverLink& link) {
  if (terminated_ || link.entry == nullptr || link.present == nullptr) return;
  // How the driver learns where the status word lies: the program's sound module offers the
  // places of its driver variables when it starts, and the driver keeps that of the status
  // word. The entry is written before the present flag, so a present driver always has one.
  link_ = link;
  *link_.entry = &ResidentVoiceEntry;
  *link_.present = true;
}

std::vector<uint16_t> ResidentVoiceDriver::Calls() const {
  const uint64_t kept = std::min<uint64_t>(call_count_, kCallsKept);
  std::vector<uint16_t> calls;
  for (uint64_t n = call_count_ - kept; n < call_count_; ++n) calls.push_back(recent_calls_[n % kCallsKept]);
  return calls;
}

void ResidentVoiceDriver::Call(uint16_t function, const uint8_t* es_di) {
  recent_calls_[call_count_ % kCallsKept] = function;
  ++call_count_;
  if (terminated_) return;
  switch (function) {
    case kStartOutput:
      Start(es_di);
      break;
    case kStopOutput:
      Stop();
      break;
    case kTerminate:
      Terminate();
      break;
    default:
      // Functions this driver does not have do nothing.
      break;
  }
}

void ResidentVoiceDriver::Start(const uint8_t* data) {
  Stop();
  EndPlayOut();
  TakeSound(data);
  const VocMeasure measure = MeasureVoc(sound_);
  rate_hz_ = measure.rate_hz;
  walker_.emplace(sound_);
  piece_ = {};
  piece_done_ = 0;
  played_ = 0;
  playing_ = true;
  Emit("start", measure.sample_bytes);
  WriteStatus(kStatusPlaying);
  DspWrite(SoundCard::kCommandSpeakerOn);
  PlayNextTransfer();
}

// How output reaches the buffer's further blocks: the driver is given an address in the first
// block only. On a DOS heap, blocks taken one after another lie back to back, so sound data
// that run past the end of a whole block (the largest the heap gives) go on in the block taken
// right after it. The heap tells which block holds the address and which was taken next; the
// sound is what those blocks hold from the address on, and it ends where they end. The driver
// copies it at the start into memory of its own, which the card then reads by DMA: the
// program may free its blocks once it has stopped output, and nothing is ever read from a
// block that is not the program's sound.
void ResidentVoiceDriver::TakeSound(const uint8_t* data) {
  sound_.clear();
  const Heap& heap = machine_.runtime().heap();
  Heap::BlockView block;
  if (data == nullptr || !heap.BlockHolding(data, block)) return;
  const size_t offset = static_cast<size_t>(data - block.start);
  sound_.assign(block.start + offset, block.start + block.size);
  while (block.size == kMaxHeapBlock && heap.BlockTakenAfter(block.serial, block)) {
    sound_.insert(sound_.end(), block.start, block.start + block.size);
  }
}

void ResidentVoiceDriver::PlayNextTransfer() {
  while (piece_done_ == piece_.count) {
    piece_ = walker_->Next();
    piece_done_ = 0;
    if (piece_.kind == VocPiece::Kind::End) return OutputEnded();
  }
  const uint32_t periods = std::min(piece_.count - piece_done_, kMaxTransfer);
  DspWrite(SoundCard::kCommandTimeConstant);
  DspWrite(static_cast<uint8_t>(256 - piece_.period_us));
  const bool samples = piece_.kind == VocPiece::Kind::Samples;
  if (samples) card_.SetDmaSource(std::span<const uint8_t>(sound_).subspan(piece_.offset + piece_done_, periods));
  DspWrite(samples ? SoundCard::kCommandDmaOutput : SoundCard::kCommandSilence);
  DspWrite(static_cast<uint8_t>((periods - 1) & 0xFF));
  DspWrite(static_cast<uint8_t>((periods - 1) >> 8));
  piece_done_ += periods;
  transfer_start_ns_ = card_.TimeNs();
  transfer_samples_ = samples ? periods : 0;
}

void ResidentVoiceDriver::AtInterrupt() {
  // Reading the status port acknowledges the interrupt.
  (void)machine_.ports().In(SoundCard::kReadStatusPort);
  if (!playing_ && !playing_out_) return;
  played_ += transfer_samples_;
  transfer_samples_ = 0;
  PlayNextTransfer();
}

void ResidentVoiceDriver::OutputEnded() {
  DspWrite(SoundCard::kCommandSpeakerOff);
  // The program was told the end when it stopped the sound; its status word may already be
  // waiting for another.
  if (playing_out_) {
    playing_out_ = false;
    return;
  }
  playing_ = false;
  Emit("end", played_);
  WriteStatus(0);
}

void ResidentVoiceDriver::Stop() {
  if (!playing_) return;
  const uint64_t played = BytesPlayedSoFar();
  playing_ = false;
  if (machine_.Config().sound_plays_to_its_end) {
    playing_out_ = true;
    walker_->EndEndlessRepeats();
  } else {
    DspWrite(SoundCard::kCommandHaltDma);
    DspWrite(SoundCard::kCommandSpeakerOff);
  }
  Emit("stop", played);
  WriteStatus(0);
}

void ResidentVoiceDriver::EndPlayOut() {
  if (!playing_out_) return;
  playing_out_ = false;
  DspWrite(SoundCard::kCommandHaltDma);
  DspWrite(SoundCard::kCommandSpeakerOff);
}

uint64_t ResidentVoiceDriver::BytesPlayedSoFar() const {
  const int64_t period = card_.PeriodNs();
  if (transfer_samples_ == 0 || period <= 0) return played_;
  const int64_t elapsed = std::max<int64_t>(0, machine_.NowNs() - transfer_start_ns_);
  return played_ + std::min<uint64_t>(transfer_samples_, static_cast<uint64_t>(elapsed / period));
}

void ResidentVoiceDriver::Terminate() {
  Stop();
  EndPlayOut();
  terminated_ = true;
  // The status word is the program's: after its end the driver writes nothing more.
  link_ = {};
  sound_.clear();
  walker_.reset();
}

void ResidentVoiceDriver::WriteStatus(uint16_t value) {
  if (link_.status != nullptr) *link_.status = value;
}

void ResidentVoiceDriver::DspWrite(uint8_t value) { machine_.ports().Out(SoundCard::kWritePort, value); }

void ResidentVoiceDriver::Emit(std::string_view op, uint64_t bytes) {
  machine_.Emit("voice", {{"op", op}, {"rate", static_cast<int64_t>(rate_hz_)}, {"bytes", static_cast<int64_t>(bytes)}});
}

}  // namespace platform
