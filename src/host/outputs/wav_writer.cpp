/*
 * Turns 8-bit mono samples into WAV bytes, either from a span already in memory or from a
 * SoundTrack rendered a piece at a time. Both ways share PutHeader, which needs the data size up
 * front, so the size is settled before the first byte goes out. Samples past kMaxWavSamples are
 * left out, while WriteWav asks WavHolds first and refuses them instead.
 */
#include "host/outputs/wav_writer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace host {

namespace {

constexpr size_t kHeaderSize = 44;

// Low byte first whatever the machine's own order, as RIFF wants: 0x1234 becomes 34 12.
void PutU16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
}

// The array type admits only four-character tags; their closing zero is not copied.
void PutTag(uint8_t* at, const char (&tag)[5]) { std::memcpy(at, tag, 4); }

// The 44 bytes before the data: RIFF header, format chunk (PCM, 1 channel, 8 bits), data header.
void PutHeader(uint8_t* header, uint32_t rate_hz, uint32_t data_size) {
  constexpr uint16_t kPcm = 1;
  constexpr uint16_t kChannels = 1;
  constexpr uint16_t kBits = 8;
  // A RIFF chunk is padded to an even length; the data's own size stays as it is.
  const uint32_t pad = data_size % 2;
  PutTag(header + 0, "RIFF");
  // Counts all that follows this field, 44 - 8 = 36 header bytes plus data and pad: 3 samples give
  // 40, in a file of 48.
  PutU32(header + 4, 36 + data_size + pad);
  PutTag(header + 8, "WAVE");
  PutTag(header + 12, "fmt ");
  PutU32(header + 16, 16);
  PutU16(header + 20, kPcm);
  PutU16(header + 22, kChannels);
  PutU32(header + 24, rate_hz);
  PutU32(header + 28, rate_hz * (kChannels * kBits / 8));  // bytes a second, never wrapped by the bits
  PutU16(header + 32, kChannels * kBits / 8);
  PutU16(header + 34, kBits);
  PutTag(header + 36, "data");
  PutU32(header + 40, data_size);
}

}  // namespace

bool WavHolds(uint64_t samples, std::string* error) {
  if (samples <= kMaxWavSamples) return true;
  *error = "the sound would take " + std::to_string(samples) + " bytes, more than the 4 GiB a WAV file holds";
  return false;
}

std::vector<uint8_t> WavBytes(uint32_t rate_hz, std::span<const uint8_t> samples) {
  // Cut before the size is taken, so that the header and the copied bytes agree.
  samples = samples.first(std::min<size_t>(samples.size(), kMaxWavSamples));
  const auto data_size = static_cast<uint32_t>(samples.size());
  // Zero-filled, so the pad byte after an odd count is already in place.
  std::vector<uint8_t> out(kHeaderSize + samples.size() + data_size % 2, 0);
  PutHeader(out.data(), rate_hz, data_size);
  std::copy(samples.begin(), samples.end(), out.begin() + kHeaderSize);
  return out;
}

// Hands write the header, the samples in order, then any pad byte; the first false from it ends
// the work.
bool WriteWavPieces(const SoundTrack& track, int64_t end_ns,
                    const std::function<bool(std::span<const uint8_t>)>& write) {
  constexpr size_t kPiece = size_t{1} << 20;
  const auto data_size = static_cast<uint32_t>(std::min(track.SampleCount(end_ns), kMaxWavSamples));
  uint8_t header[kHeaderSize];
  PutHeader(header, track.RateHz(), data_size);
  if (!write(header)) return false;
  // Empty for a track without samples, but then the loop, which steps by this size, never runs.
  std::vector<uint8_t> piece(std::min<size_t>(kPiece, data_size));
  for (uint64_t at = 0; at < data_size; at += piece.size()) {
    // The last part may be shorter: 2,500,000 samples go as two of 1,048,576 and one of 402,848.
    const auto part_size = static_cast<size_t>(std::min<uint64_t>(piece.size(), data_size - at));
    const auto part = std::span<uint8_t>(piece).first(part_size);
    track.RenderInto(end_ns, at, part);
    if (!write(part)) return false;
  }
  const uint8_t pad = 0;
  return data_size % 2 == 0 || write(std::span<const uint8_t>(&pad, 1));
}

std::vector<uint8_t> WavBytes(const SoundTrack& track, int64_t end_ns) {
  std::vector<uint8_t> out;
  WriteWavPieces(track, end_ns, [&](std::span<const uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
  });
  return out;
}

bool WriteWav(const std::string& path, uint32_t rate_hz, std::span<const uint8_t> samples,
              platform::OutputName how, std::string* error) {
  // Asked before the output is touched, so a refused sound leaves an existing file as it was.
  if (!WavHolds(samples.size(), error)) {
    *error = path + ": " + *error;
    return false;
  }
  const std::vector<uint8_t> bytes = WavBytes(rate_hz, samples);
  std::string failure;
  if (!platform::WriteOutputFile(path, bytes, how, &failure)) {
    *error = path + ": " + failure;
    return false;
  }
  return true;
}

}  // namespace host
