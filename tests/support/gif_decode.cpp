/*
 * Decodes a GIF held in memory with giflib and records the full screen after each frame, along
 * with the frame's delay, disposal mode, area and kind of colour table. DecodeGif feeds the bytes
 * through ReadBytes, lets giflib read everything at once, then has DrawFrame paint each frame over
 * one running screen. Disposal modes are reported and not applied.
 */
#include "support/gif_decode.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace testing_support {

namespace {

struct Reader {
  std::span<const uint8_t> bytes;
  size_t at = 0;
};

// Gives fewer bytes than asked at the end of the data, which giflib takes as a read error. The
// position never passes the size, so the subtraction can't wrap.
int ReadBytes(GifFileType* gif, GifByteType* into, int length) {
  auto* reader = static_cast<Reader*>(gif->UserData);
  const size_t n = std::min<size_t>(static_cast<size_t>(length), reader->bytes.size() - reader->at);
  std::memcpy(into, reader->bytes.data() + reader->at, n);
  reader->at += n;
  return static_cast<int>(n);
}

// The loop count sits in the block after the one with the name, low byte first from its second
// byte: 1, 5, 0 gives 5. Without such a pair the result is -1.
int LoopCountOf(const SavedImage& frame) {
  for (int e = 0; e + 1 < frame.ExtensionBlockCount; ++e) {
    const ExtensionBlock& block = frame.ExtensionBlocks[e];
    if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
        std::string(reinterpret_cast<const char*>(block.Bytes), 11) == "NETSCAPE2.0") {
      const ExtensionBlock& data = frame.ExtensionBlocks[e + 1];
      return data.Bytes[1] | data.Bytes[2] << 8;
    }
  }
  return -1;
}

void DrawFrame(const GifFileType& gif, const SavedImage& frame, int transparent, std::vector<uint32_t>& screen) {
  const ColorMapObject* colours = frame.ImageDesc.ColorMap != nullptr ? frame.ImageDesc.ColorMap : gif.SColorMap;
  const GifImageDesc& at = frame.ImageDesc;
  for (int y = 0; y < at.Height; ++y) {
    for (int x = 0; x < at.Width; ++x) {
      const int index = frame.RasterBits[y * at.Width + x];
      if (index == transparent) continue;
      const GifColorType c = colours->Colors[index];
      // The frame's area is placed within the screen: with a width of 320, Left 5 and Top 2, the
      // first dot of row 1 goes to 3 * 320 + 5 = 965.
      screen[static_cast<size_t>(at.Top + y) * gif.SWidth + at.Left + x] =
          uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue;
    }
  }
}

}  // namespace

DecodedGif DecodeGif(std::span<const uint8_t> bytes) {
  DecodedGif out;
  Reader reader{bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadBytes, &error);
  if (gif == nullptr) return out;
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return out;
  }
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  std::vector<uint32_t> screen(static_cast<size_t>(gif->SWidth) * gif->SHeight, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& frame = gif->SavedImages[i];
    if (const int loops = LoopCountOf(frame); loops >= 0) out.loop_count = loops;
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    DrawFrame(*gif, frame, control.TransparentColor, screen);
    // Stores a copy, so frames drawn later don't change it.
    out.screens.push_back(screen);
    out.delays_cs.push_back(control.DelayTime);
    out.disposals.push_back(control.DisposalMode);
    out.areas.push_back(frame.ImageDesc);
    // Noted as a flag now, because DGifCloseFile frees the colour maps that the copied ImageDesc
    // points to.
    out.local_table.push_back(frame.ImageDesc.ColorMap != nullptr);
  }
  DGifCloseFile(gif, &error);
  out.ok = true;
  return out;
}

// A file that can't be opened reads as no bytes, and the result then has ok false.
DecodedGif DecodeGifFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return DecodeGif(bytes);
}

}  // namespace testing_support
