// The FLI chunk decoders on raw frame data. The page is a host block of exactly 64000 bytes and
// the data end where the fuzzer's bytes end, so AddressSanitizer sees the first byte read or
// written past either.
//
// Byte 0 picks the decoder, bytes 1-2 (little-endian) are its count where it takes one, the
// rest is its data:
//   0 DecodeFliFrame (the count is ChunkCount)   1 SetPalettePackets   2 DecodeLineDelta
//   3 DecodeByteRun (the count is the lines)     4 CopyWords (words)   5 FillBytes (count,
//   value from byte 3)
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "fli/fli_decoders.h"
#include "fuzz_support.h"
#include "screen/screen.h"

using fuzz_support::DecoderHost;
using fuzz_support::DecoderMachine;

namespace {

uint16_t Word(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  DecoderHost().StartInput(DecoderMachine());
  screen::InitScreenModule();
  const std::span<const uint8_t> input(data, size);
  const uint16_t count = Word(input, 1);
  const std::span<const uint8_t> body = input.subspan(3);
  const auto page = std::make_unique<uint8_t[]>(screen::ScreenPageSize);
  const std::span<uint8_t> page_span(page.get(), screen::ScreenPageSize);

  switch (data[0] % 6) {
    case 0: {
      fli::FliFrameHeader frame{};
      frame.FrameSize = static_cast<uint32_t>(body.size() + sizeof frame);
      frame.FrameType = fli::PictureFrameType;
      frame.ChunkCount = count;
      fli::DecodeFliFrame(page_span, frame, body);
      break;
    }
    case 1:
      fli::SetPalettePackets(body);
      break;
    case 2:
      fli::DecodeLineDelta(body, page_span);
      break;
    case 3:
      fli::DecodeByteRun(body, page_span, count);
      break;
    case 4:
      fli::CopyWords(body, page_span, count);
      break;
    default:
      fli::FillBytes(page_span, count, body.empty() ? 0 : body[0]);
      break;
  }
  return 0;
}
