// The FLC chunk decoders on raw frame data. The picture is a host block of exactly its kept
// size and the data end where the fuzzer's bytes end, so AddressSanitizer sees the first byte
// read or written past either.
//
// Byte 0 picks the decoder, bytes 1-2 and 3-4 (little-endian) the file's width and height
// (each taken modulo 1100, so that some lines are wider than what is kept, 1024 x 768), bytes
// 5-6 the ChunkCount for the frame walk; the rest is the data:
//   0 DecodeFlcFrame   1 SetPalette256   2 SetPalette64   3 DecodeDeltaFlc   4 DecodeLineDelta
//   5 DecodeByteRun    6 CopyPixels      7 FillBlack
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "flc/flc_decoders.h"
#include "fuzz_support.h"

using fuzz_support::DecoderHost;
using fuzz_support::DecoderMachine;

namespace {

uint16_t Word(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  DecoderHost().StartInput(DecoderMachine());
  const auto width = static_cast<uint16_t>(Word(data + 1) % 1100);
  const auto height = static_cast<uint16_t>(Word(data + 3) % 1100);
  const uint16_t chunks = Word(data + 5);
  const std::span<const uint8_t> body(data + 7, size - 7);
  const auto stored_width = std::min<uint16_t>(width, 1024);
  const auto stored_height = std::min<uint16_t>(height, 768);
  const size_t bytes = size_t{stored_width} * stored_height;
  const auto pixels = std::make_unique<uint8_t[]>(bytes);
  flc::Picture picture{{pixels.get(), bytes}, width, height, stored_width, stored_height, 0, 0, {}, {}};

  switch (data[0] % 8) {
    case 0: flc::DecodeFlcFrame(picture, chunks, body); break;
    case 1: flc::SetPalette256(body); break;
    case 2: flc::SetPalette64(body); break;
    case 3: flc::DecodeDeltaFlc(body, picture); break;
    case 4: flc::DecodeLineDelta(body, picture); break;
    case 5: flc::DecodeByteRun(body, picture); break;
    case 6: flc::CopyPixels(body, picture); break;
    default: flc::FillBlack(picture); break;
  }
  return 0;
}
