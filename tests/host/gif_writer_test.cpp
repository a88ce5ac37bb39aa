// The GIF writer on pictures made in the test, decoded again with giflib: what each picture
// shows, how long, and how it is stored.
#include "host/gif_writer.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>

namespace host {
namespace {

constexpr int64_t kMs = 1'000'000;

platform::IndexedImage Picture(int width, int height, int colours, uint8_t fill) {
  platform::IndexedImage picture;
  picture.Resize(width, height);
  picture.colours = colours;
  for (int i = 0; i < colours; ++i) {
    picture.palette[i] = {static_cast<uint8_t>(i * 4), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i)};
  }
  std::fill(picture.index.begin(), picture.index.end(), fill);
  return picture;
}

struct Decoded {
  std::vector<std::vector<uint32_t>> pictures;  // 0xRRGGBB a dot, the screen after each frame
  std::vector<int> delays_cs;
  std::vector<GifImageDesc> areas;
  std::vector<bool> local_table;
};

struct Reader {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};

int ReadBytes(GifFileType* gif, GifByteType* into, int length) {
  auto* reader = static_cast<Reader*>(gif->UserData);
  const size_t n = std::min<size_t>(static_cast<size_t>(length), reader->bytes->size() - reader->at);
  std::memcpy(into, reader->bytes->data() + reader->at, n);
  reader->at += n;
  return static_cast<int>(n);
}

Decoded Decode(const std::vector<uint8_t>& bytes) {
  Decoded out;
  Reader reader{&bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadBytes, &error);
  if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
    ADD_FAILURE() << "the GIF does not decode";
    if (gif != nullptr) DGifCloseFile(gif, &error);
    return out;
  }
  std::vector<uint32_t> screen(static_cast<size_t>(gif->SWidth) * gif->SHeight, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& frame = gif->SavedImages[i];
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    const ColorMapObject* colours = frame.ImageDesc.ColorMap != nullptr ? frame.ImageDesc.ColorMap : gif->SColorMap;
    const GifImageDesc& at = frame.ImageDesc;
    for (int y = 0; y < at.Height; ++y) {
      for (int x = 0; x < at.Width; ++x) {
        const int index = frame.RasterBits[y * at.Width + x];
        if (index == control.TransparentColor) continue;
        const GifColorType c = colours->Colors[index];
        screen[static_cast<size_t>(at.Top + y) * gif->SWidth + at.Left + x] =
            uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue;
      }
    }
    out.pictures.push_back(screen);
    out.delays_cs.push_back(control.DelayTime);
    out.areas.push_back(at);
    out.local_table.push_back(frame.ImageDesc.ColorMap != nullptr);
  }
  DGifCloseFile(gif, &error);
  return out;
}

std::vector<uint32_t> Colours(const platform::IndexedImage& picture) {
  std::vector<uint32_t> out;
  for (uint8_t index : picture.index) {
    const platform::Rgb c = picture.palette[index];
    out.push_back(uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b);
  }
  return out;
}

TEST(GifAnimation, DelaysCarryTheirRoundingSoThatTheTotalStaysTrue) {
  // Pictures a retrace (14.268 ms) apart: no single delay is a whole number of hundredths.
  GifAnimation gif;
  std::string error;
  const int64_t period = 14'268'000;
  for (int k = 0; k < 50; ++k) {
    ASSERT_TRUE(gif.Add(Picture(8, 4, 4, static_cast<uint8_t>(k % 4)), k * period, &error)) << error;
  }
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(gif.Finish(50 * period, &bytes, &error)) << error;
  const Decoded decoded = Decode(bytes);
  ASSERT_EQ(decoded.delays_cs.size(), 50u);
  int64_t total = 0;
  for (size_t k = 0; k < decoded.delays_cs.size(); ++k) {
    total += decoded.delays_cs[k];
    EXPECT_LE(std::abs(total * 10 * kMs - static_cast<int64_t>(k + 1) * period), 5 * kMs) << "picture " << k + 1;
  }
}

TEST(GifAnimation, EachPictureIsTheRectangleOfWhatChangedAndNewPalettesComeWithThem) {
  GifAnimation gif;
  std::string error;
  platform::IndexedImage first = Picture(40, 30, 16, 1);
  platform::IndexedImage second = first;
  second.index[5 * 40 + 7] = 3;
  second.index[9 * 40 + 20] = 4;
  platform::IndexedImage third = second;  // the same dots in other colours: the whole screen changes
  third.palette[1] = {1, 2, 3};
  platform::IndexedImage again = third;   // looks the same: only the third lasts longer
  again.palette[15] = {9, 9, 9};
  ASSERT_TRUE(gif.Add(first, 0, &error));
  ASSERT_TRUE(gif.Add(second, 100 * kMs, &error));
  ASSERT_TRUE(gif.Add(third, 200 * kMs, &error));
  ASSERT_TRUE(gif.Add(again, 300 * kMs, &error));
  EXPECT_FALSE(gif.Add(Picture(41, 30, 16, 1), 350 * kMs, &error));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(gif.Finish(400 * kMs, &bytes, &error)) << error;
  const Decoded decoded = Decode(bytes);
  ASSERT_EQ(decoded.pictures.size(), 3u);
  EXPECT_EQ(decoded.pictures[0], Colours(first));
  EXPECT_EQ(decoded.pictures[1], Colours(second));
  EXPECT_EQ(decoded.pictures[2], Colours(third));
  EXPECT_EQ(decoded.delays_cs, (std::vector<int>{10, 10, 20}));
  EXPECT_EQ(decoded.areas[1].Left, 7);
  EXPECT_EQ(decoded.areas[1].Top, 5);
  EXPECT_EQ(decoded.areas[1].Width, 14);
  EXPECT_EQ(decoded.areas[1].Height, 5);
  EXPECT_EQ(decoded.local_table, (std::vector<bool>{false, false, true}));
}

TEST(GifAnimation, AShowingLongerThanGifsLongestDelayGoesOnInOneDotPictures) {
  GifAnimation gif;
  std::string error;
  ASSERT_TRUE(gif.Add(Picture(4, 4, 2, 0), 0, &error));
  ASSERT_TRUE(gif.Add(Picture(4, 4, 2, 1), 900'000 * kMs, &error));  // a quarter of an hour
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(gif.Finish(900'010 * kMs, &bytes, &error)) << error;
  const Decoded decoded = Decode(bytes);
  ASSERT_EQ(decoded.delays_cs, (std::vector<int>{65535, 24465, 1}));
  EXPECT_EQ(decoded.pictures[1], decoded.pictures[0]);
  EXPECT_EQ(decoded.areas[1].Width * decoded.areas[1].Height, 1);
  EXPECT_EQ(gif.Pictures(), 2);
}

TEST(GifAnimation, NothingAddedIsNoFile) {
  GifAnimation gif;
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_FALSE(gif.Finish(0, &bytes, &error));
  EXPECT_FALSE(gif.Add(platform::IndexedImage{}, 0, &error));
}

TEST(EncodeGif, AStillPictureHasItsColoursExactly) {
  platform::IndexedImage picture = Picture(16, 16, 256, 0);
  for (size_t i = 0; i < picture.index.size(); ++i) picture.index[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(EncodeGif(picture, &bytes, &error)) << error;
  const Decoded decoded = Decode(bytes);
  ASSERT_EQ(decoded.pictures.size(), 1u);
  EXPECT_EQ(decoded.pictures[0], Colours(picture));
}

}  // namespace
}  // namespace host
