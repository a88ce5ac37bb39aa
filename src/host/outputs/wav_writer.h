#pragma once
// WAV files of 8-bit unsigned mono samples, as the sound card plays them.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "host/outputs/sound_track.h"
#include "platform/output_file.h"

namespace host {

// The most samples a WAV holds: the RIFF chunk's size, a 32-bit count, covers the 36 bytes of
// the format and data headers and the data padded to an even length, so that the whole file
// stays within 4 GiB.
inline constexpr uint64_t kMaxWavSamples = 0xFFFFFFFFu - 36 - 1;

// False with the reason in *error when a WAV cannot hold that many samples.
bool WavHolds(uint64_t samples, std::string* error);

// The whole file: RIFF header, format chunk (PCM, 1 channel, 8 bits) and data chunk. At most
// kMaxWavSamples of the samples are taken: ask WavHolds first.
std::vector<uint8_t> WavBytes(uint32_t rate_hz, std::span<const uint8_t> samples);
// The WAV of a sound track from its start to end_ns at the track's rate, handed to write a
// piece at a time, so that a long sound is never held whole a second time. False as soon as
// write fails. At most kMaxWavSamples are written: ask WavHolds first.
bool WriteWavPieces(const SoundTrack& track, int64_t end_ns,
                    const std::function<bool(std::span<const uint8_t>)>& write);
// The same, whole.
std::vector<uint8_t> WavBytes(const SoundTrack& track, int64_t end_ns);

// Writes the file at path, never through a link in its place; false with a reason in *error.
bool WriteWav(const std::string& path, uint32_t rate_hz, std::span<const uint8_t> samples,
              platform::OutputName how, std::string* error);

}  // namespace host
