#pragma once
// A PNG read back with libpng, for the tests of what the program writes: any PNG the library
// takes, as 8-bit RGB rows from the top.
#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/render/image.h"

namespace testing_support {

// A picture as RGB; one libpng could not read is empty (0 x 0, no bytes). It is the platform's
// RGB picture, so that what a test read back can be handed on as the program's own.
struct Picture : platform::RgbImage {
  bool Empty() const { return rgb.empty(); }
  // 0xRRGGBB; 0xFFFFFFFF, no colour of a picture, outside it.
  uint32_t At(int x, int y) const;
  bool operator==(const Picture& other) const {
    return width == other.width && height == other.height && rgb == other.rgb;
  }
};

Picture DecodePng(std::span<const uint8_t> bytes);
Picture ReadPng(const std::filesystem::path& path);

}  // namespace testing_support
