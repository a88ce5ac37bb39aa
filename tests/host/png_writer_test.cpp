#include "host/outputs/png_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/bios.h"
#include "platform/devices/video_adapter.h"
#include "platform/port_io.h"
#include "support/machine_fixture.h"
#include "support/png_read.h"

namespace {

// What any PNG reader makes of the file: 8-bit RGB rows.
platform::RgbImage Decode(const std::vector<uint8_t>& png) { return testing_support::DecodePng(png); }

class PngWriterTest : public testing_support::MachineTest {
 protected:
  };

// The file decodes to the very pixels of the RGB render, in every kind of mode, with as few
// bits a pixel as the colours used need: one colour per index kept however often the palette
// repeats it.
TEST_F(PngWriterTest, DecodesToTheRgbRenderWithTheFewestBits) {
  StartMachine();
  platform::VideoAdapter& video = machine().video();
  std::mt19937 random(7);
  struct Case {
    uint8_t mode;
    int fill_bytes;  // how much of the mode's memory gets random bytes; 0 leaves it blank
    int bits;
  };
  const Case cases[] = {
      {0x03, 0, 1}, {0x03, 4000, 4}, {0x04, 16384, 2}, {0x06, 16384, 1}, {0x0D, 8000, 4}, {0x12, 38400, 4},
      {0x13, 64000, 8}, {0x13, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int{c.mode} << ", " << c.fill_bytes << " bytes");
    testing_support::SetVideoMode(c.mode);
    const bool planar = c.mode == 0x0D || c.mode == 0x12;
    for (int plane = 0; plane < (planar ? 4 : 1); ++plane) {
      if (planar) {
        platform::PortOut(0x3C4, 2);  // the sequencer's map mask: one plane at a time
        platform::PortOut(0x3C5, static_cast<uint8_t>(1 << plane));
      }
      std::vector<uint8_t> bytes(static_cast<size_t>(c.fill_bytes));
      for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
      if (!bytes.empty()) {
        video.Write(c.mode >= 0x0D ? 0xA000 : 0xB800, 0, bytes.data(), static_cast<uint32_t>(bytes.size()));
      }
    }
    platform::IndexedImage indexed;
    video.RenderIndexed(indexed);
    platform::RgbImage rgb;
    video.Render(rgb);
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(host::EncodePng(indexed, &png, &error)) << error;
    const platform::RgbImage decoded = Decode(png);
    EXPECT_EQ(decoded.width, rgb.width);
    EXPECT_EQ(decoded.height, rgb.height);
    EXPECT_TRUE(decoded.rgb == rgb.rgb);
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[24], c.bits);
  }
}

TEST_F(PngWriterTest, SameColourUnderTwoIndicesIsOneEntryAndAnEmptyPictureIsRefused) {
  platform::IndexedImage image;
  image.Resize(3, 1);
  image.palette[0] = {1, 2, 3};
  image.palette[200] = {1, 2, 3};
  image.palette[7] = {9, 9, 9};
  image.colours = 256;
  image.index = {200, 0, 7};
  std::vector<uint8_t> png;
  std::string error;
  ASSERT_TRUE(host::EncodePng(image, &png, &error)) << error;
  EXPECT_EQ(png[24], 1);  // two colours: one bit a pixel
  const platform::RgbImage decoded = Decode(png);
  EXPECT_EQ(decoded.rgb, (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 9, 9, 9}));
  EXPECT_FALSE(host::EncodePng(platform::IndexedImage{}, &png, &error));
}

// 8-bit pictures whose indices stand for themselves are stored as they are; one more index for
// a colour already there, or indices that do not start at 0, must still be mapped. Each picture
// is smaller than the one before, so what an earlier one left in the encoder shows up.
TEST_F(PngWriterTest, EightBitPicturesDecodeToTheirColoursWhateverIndicesTheyUse) {
  struct Case {
    const char* name;
    int width;
    int first_index;
    int repeated_index;  // an index beyond the others with the colour of index first_index + 3; -1 none
  };
  const Case cases[] = {
      {"indices 0 to 39", 41, 0, -1},
      {"indices 0 to 39 and one repeating a colour", 40, 0, 250},
      {"indices 10 to 49", 39, 10, -1},
      {"odd width, indices 0 to 39", 37, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::IndexedImage image;
    image.Resize(c.width, 5);
    image.colours = 256;
    for (int i = 0; i < 256; ++i) image.palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
    for (size_t i = 0; i < image.index.size(); ++i) image.index[i] = static_cast<uint8_t>(c.first_index + i % 40);
    if (c.repeated_index >= 0) {
      image.palette[c.repeated_index] = image.palette[c.first_index + 3];
      image.index[7] = static_cast<uint8_t>(c.repeated_index);
    }
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(host::EncodePng(image, &png, &error)) << error;
    EXPECT_EQ(png[24], 8);
    const platform::RgbImage decoded = Decode(png);
    ASSERT_EQ(decoded.width, c.width);
    ASSERT_EQ(decoded.rgb.size(), image.index.size() * 3);
    for (size_t i = 0; i < image.index.size(); ++i) {
      const platform::Rgb colour = image.palette[image.index[i]];
      ASSERT_EQ(decoded.rgb[3 * i], colour.r) << "pixel " << i;
      ASSERT_EQ(decoded.rgb[3 * i + 1], colour.g) << "pixel " << i;
      ASSERT_EQ(decoded.rgb[3 * i + 2], colour.b) << "pixel " << i;
    }
  }
}

// Rows of every width a byte can end on, at each packed depth: the last byte of a row is
// padded, never filled from the next row.
TEST_F(PngWriterTest, PackedRowsOfEveryWidthDecodeToTheirColours) {
  for (const int colours : {2, 4, 16}) {
    for (int width = 1; width <= 9; ++width) {
      SCOPED_TRACE(testing::Message() << colours << " colours, " << width << " pixels wide");
      platform::IndexedImage image;
      image.Resize(width, 3);
      image.colours = 256;
      for (int i = 0; i < 256; ++i) image.palette[i] = {uint8_t(i * 3), uint8_t(i), uint8_t(255 - i)};
      for (size_t i = 0; i < image.index.size(); ++i) image.index[i] = static_cast<uint8_t>((i * 5 + 1) % colours);
      for (int i = 0; i < colours; ++i) image.index[i % image.index.size()] = static_cast<uint8_t>(i);
      std::vector<uint8_t> png;
      std::string error;
      ASSERT_TRUE(host::EncodePng(image, &png, &error)) << error;
      const platform::RgbImage decoded = Decode(png);
      ASSERT_EQ(decoded.rgb.size(), image.index.size() * 3);
      for (size_t i = 0; i < image.index.size(); ++i) {
        ASSERT_EQ(decoded.rgb[3 * i], image.palette[image.index[i]].r) << "pixel " << i;
        ASSERT_EQ(decoded.rgb[3 * i + 2], image.palette[image.index[i]].b) << "pixel " << i;
      }
    }
  }
}

// Rows that repeat the one above, and runs of dots that repeat the eight before, are passed over
// when the colours are counted and copied when rows are packed: a colour found only in a row's
// last dots, or in one dot of a row otherwise like the one above, still gets its place.
TEST_F(PngWriterTest, ColoursHiddenInRepeatedRowsAndRunsAreKept) {
  platform::IndexedImage image;
  image.Resize(37, 7);
  image.colours = 256;
  for (int i = 0; i < 256; ++i) image.palette[i] = {uint8_t(i * 9), uint8_t(200 - i), uint8_t(i)};
  std::fill(image.index.begin(), image.index.end(), uint8_t{1});
  const auto at = [&image](int x, int y) -> uint8_t& { return image.index[size_t(y) * 37 + size_t(x)]; };
  at(36, 2) = 2;  // the last dot, past the whole words of the row
  at(36, 3) = 2;  // the same row again
  at(17, 5) = 3;  // one dot in the middle of a run
  std::vector<uint8_t> png;
  std::string error;
  ASSERT_TRUE(host::EncodePng(image, &png, &error)) << error;
  EXPECT_EQ(png[24], 2) << "three colours, two bits a dot";
  const platform::RgbImage decoded = Decode(png);
  ASSERT_EQ(decoded.rgb.size(), image.index.size() * 3);
  for (size_t i = 0; i < image.index.size(); ++i) {
    ASSERT_EQ(decoded.rgb[3 * i], image.palette[image.index[i]].r) << "pixel " << i;
    ASSERT_EQ(decoded.rgb[3 * i + 1], image.palette[image.index[i]].g) << "pixel " << i;
  }
}

}  // namespace
