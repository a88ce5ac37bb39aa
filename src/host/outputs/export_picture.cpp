/*
 * Turns a palette picture into the bytes of an image file and writes them in one go. Without
 * aspect the picture keeps its own grid, and the ending of the path chooses the GIF or the PNG
 * encoder. With aspect it becomes RGB, enlarged by whole factors and then, where these do not land
 * on the 4:3 size, resampled linearly in fixed point. The bytes are made in memory first, so a
 * failed encoding leaves the path untouched.
 */
#include "host/outputs/export_picture.h"

#include <algorithm>
#include <vector>

#include "host/common/file_suffix.h"
#include "host/outputs/gif_writer.h"
#include "host/common/picture_placement.h"
#include "host/outputs/png_writer.h"
#include "platform/output_file.h"

namespace host {

namespace {

constexpr int kSmallestScreenWidth = 640;

// Every dot of the grid becomes a block of scale_x x scale_y dots.
platform::RgbImage Enlarged(const platform::IndexedImage& picture, int scale_x, int scale_y) {
  platform::RgbImage out;
  out.Resize(picture.width * scale_x, picture.height * scale_y);
  uint8_t* to = out.rgb.data();
  for (int y = 0; y < out.height; ++y) {
    const uint8_t* row = picture.index.data() + static_cast<size_t>(y / scale_y) * picture.width;
    for (int x = 0; x < out.width; ++x) {
      const platform::Rgb colour = picture.palette[row[x / scale_x]];
      *to++ = colour.r;
      *to++ = colour.g;
      *to++ = colour.b;
    }
  }
  return out;
}

// Where a dot of the smaller picture samples the larger: its centre, in 1/256ths of a source dot.
struct Sample {
  int first = 0;
  int weight = 0;  // of the dot after first, out of 256
};

std::vector<Sample> Samples(int from, int to) {
  std::vector<Sample> samples(static_cast<size_t>(to));
  for (int i = 0; i < to; ++i) {
    // Centres are matched, not corners: from 1280 to 640, dot 0 gives 1 * 1280 * 128 / 640 - 128 =
    // 128, so first 0 and weight 128, the even mean of dots 0 and 1.
    const int64_t centre = ((2 * int64_t{i} + 1) * from * 128) / to - 128;  // (i + 1/2) * from / to - 1/2
    // Near the edges of an enlargement a centre falls outside the source; clamped, the furthest
    // sample is first = from - 1 with weight 0.
    const int64_t clamped = std::clamp<int64_t>(centre, 0, int64_t{from - 1} * 256);
    samples[static_cast<size_t>(i)] = {static_cast<int>(clamped / 256), static_cast<int>(clamped % 256)};
  }
  return samples;
}

// Linear smoothing to width x height, as the window's renderer filters a picture it shrinks.
platform::RgbImage Smoothed(const platform::RgbImage& source, int width, int height) {
  const std::vector<Sample> across = Samples(source.width, width);
  const std::vector<Sample> down = Samples(source.height, height);
  platform::RgbImage out;
  out.Resize(width, height);
  const auto at = [&](int x, int y, int c) {
    return int{source.rgb[(static_cast<size_t>(y) * source.width + x) * 3 + c]};
  };
  for (int y = 0; y < height; ++y) {
    const Sample sy = down[static_cast<size_t>(y)];
    // The last row has none after it; its weight is then 0, so reading it twice changes nothing.
    const int y1 = std::min(sy.first + 1, source.height - 1);
    for (int x = 0; x < width; ++x) {
      const Sample sx = across[static_cast<size_t>(x)];
      const int x1 = std::min(sx.first + 1, source.width - 1);
      for (int c = 0; c < 3; ++c) {
        const int top = at(sx.first, sy.first, c) * (256 - sx.weight) + at(x1, sy.first, c) * sx.weight;
        const int bottom = at(sx.first, y1, c) * (256 - sx.weight) + at(x1, y1, c) * sx.weight;
        // Each pair of weights adds up to 256, so the sum is scaled by 65536; adding half of that
        // rounds to nearest, and four dots of 255 give 255 again, within a byte.
        const int value = (top * (256 - sy.weight) + bottom * sy.weight + (1 << 15)) >> 16;
        out.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = static_cast<uint8_t>(value);
      }
    }
  }
  return out;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  return platform::WriteOutputFile(path, bytes, platform::OutputName::Replace, error);
}

}  // namespace

void AspectSize(int grid_width, int& width, int& height) {
  width = std::max(grid_width, kSmallestScreenWidth);
  height = width * 3 / 4;
}

platform::RgbImage AspectPicture(const platform::IndexedImage& picture) {
  int width = 0, height = 0;
  AspectSize(picture.width, width, height);
  const Placement placement = PlacePicture(width, height, picture.width, picture.height);
  if (placement.whole_pixels) {
    return Enlarged(picture, placement.width / picture.width, placement.height / picture.height);
  }
  return Smoothed(Enlarged(picture, placement.prescale_x, placement.prescale_y), placement.width, placement.height);
}

bool WriteExportPicture(const platform::IndexedImage& picture, const std::string& path, bool aspect,
                        std::string* error) {
  std::vector<uint8_t> bytes;
  bool encoded = false;
  // Tested before the name: with aspect the bytes are a PNG whatever path ends in, and
  // MakeExportScript refuses a .gif name with it.
  if (aspect) {
    encoded = EncodeRgbPng(AspectPicture(picture), &bytes, error);
  } else if (EndsWithIgnoringCase(path, ".gif")) {
    encoded = EncodeGif(picture, &bytes, error);
  } else {
    encoded = EncodePng(picture, &bytes, error);
  }
  return encoded && WriteBytes(path, bytes, error);
}

}  // namespace host
