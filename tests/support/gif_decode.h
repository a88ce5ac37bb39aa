#pragma once
// A GIF decoded again with giflib, for tests of what the program writes: the screen after each
// frame, drawn one over the other as the frames say, and how each frame is stored.
#include <gif_lib.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace testing_support {

struct DecodedGif {
  bool ok = false;
  int width = 0;
  int height = 0;
  int loop_count = -1;  // NETSCAPE2.0's, -1 without one
  std::vector<std::vector<uint32_t>> screens;  // 0xRRGGBB a dot, the screen after each frame
  std::vector<int> delays_cs;
  std::vector<int> disposals;
  std::vector<GifImageDesc> areas;
  std::vector<bool> local_table;
};

DecodedGif DecodeGif(std::span<const uint8_t> bytes);
DecodedGif DecodeGifFile(const std::filesystem::path& path);

}  // namespace testing_support
