#pragma once
// WAV files of 8-bit unsigned mono samples, as the sound card plays them.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/output_file.h"

namespace host {

// The whole file: RIFF header, format chunk (PCM, 1 channel, 8 bits) and data chunk.
std::vector<uint8_t> WavBytes(uint32_t rate_hz, std::span<const uint8_t> samples);

// Writes the file at path, never through a link in its place; false with a reason in *error.
bool WriteWav(const std::string& path, uint32_t rate_hz, std::span<const uint8_t> samples,
              platform::OutputName how, std::string* error);

}  // namespace host
