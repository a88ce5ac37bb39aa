#pragma once
// The resident voice driver that the machine loads at power-on when it has a sound card. The
// program reaches it through the far entry it writes into the program's link: function 6
// starts output of VOC data, 8 stops it, 9 ends the driver's work. It plays the VOC blocks on
// the sound card, transfer by transfer, and writes 0 into the program's status word when
// output has ended.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/resident.h"
#include "platform/resident/voc_walker.h"

namespace platform {

class Machine;
class SoundCard;

class ResidentVoiceDriver {
 public:
  static constexpr uint16_t kStartOutput = 6;
  static constexpr uint16_t kStopOutput = 8;
  static constexpr uint16_t kTerminate = 9;
  static constexpr uint16_t kStatusPlaying = 0xFFFF;

  // Resets the card's DSP; Loaded() is false when no DSP answered.
  ResidentVoiceDriver(Machine& machine, SoundCard& card);
  ~ResidentVoiceDriver();
  ResidentVoiceDriver(const ResidentVoiceDriver&) = delete;
  ResidentVoiceDriver& operator=(const ResidentVoiceDriver&) = delete;

  bool Loaded() const { return loaded_; }
  // The program's link: the entry is written first, then the present flag.
  void Link(const VoiceDriverLink& link);
  void Call(uint16_t function, const uint8_t* es_di);

  bool Playing() const { return playing_; }
  // The last functions called, oldest first, for tests: at most kCallsKept of them, so that a
  // sound animation looping for days keeps no more than one that played once.
  static constexpr size_t kCallsKept = 64;
  std::vector<uint16_t> Calls() const;
  uint64_t CallCount() const { return call_count_; }
  // What the driver holds while it runs: its copy of the sound and its own records, in bytes.
  size_t KeptBytes() const { return sound_.capacity() + sizeof recent_calls_; }

 private:
  void Start(const uint8_t* data);
  void Stop();
  void Terminate();
  void TakeSound(const uint8_t* data);
  void PlayNextTransfer();
  void AtInterrupt();
  void OutputEnded();
  void EndPlayOut();
  uint64_t BytesPlayedSoFar() const;
  void WriteStatus(uint16_t value);
  void DspWrite(uint8_t value);
  void Emit(std::string_view op, uint64_t bytes);

  Machine& machine_;
  SoundCard& card_;
  bool loaded_ = false;
  bool terminated_ = false;
  VoiceDriverLink link_;
  std::array<uint16_t, kCallsKept> recent_calls_{};  // a ring: call n at n % kCallsKept
  uint64_t call_count_ = 0;

  // The sound now playing: the driver's own copy of the program's VOC data.
  bool playing_ = false;
  // Stopped by the program on a machine whose sounds play to their end: still on the card.
  bool playing_out_ = false;
  std::vector<uint8_t> sound_;
  std::optional<VocWalker> walker_;
  VocPiece piece_;
  uint32_t piece_done_ = 0;  // periods of the piece handed to the card
  uint32_t rate_hz_ = 0;
  uint64_t played_ = 0;      // sample bytes of the transfers that have ended
  int64_t transfer_start_ns_ = 0;
  uint32_t transfer_samples_ = 0;  // of the running transfer; 0 for a silence
};

}  // namespace platform
