// The GIF writer on pictures made in the test, decoded again with giflib: what each picture
// shows, how long, and how it is stored.
#include "host/outputs/gif_writer.h"

#include <gtest/gtest.h>

#include <random>

#include "support/gif_decode.h"

namespace host {
namespace {

// Times are given in nanoseconds, delays in the GIF in hundredths of a second.
constexpr int64_t kMs = 1'000'000;

// The blue value is the entry's number, so no two entries look alike even where the red one wraps,
// from entry 64 on.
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

testing_support::DecodedGif Decode(const std::vector<uint8_t>& bytes) {
  testing_support::DecodedGif out = testing_support::DecodeGif(bytes);
  EXPECT_TRUE(out.ok) << "the GIF does not decode";
  return out;
}

// Turns the dots into 0xRRGGBB values, so that pictures are compared by what they show. A palette
// entry that no dot uses makes no difference.
std::vector<uint32_t> Colours(const platform::IndexedImage& picture) {
  std::vector<uint32_t> out;
  for (uint8_t index : picture.index) {
    const platform::Rgb c = picture.palette[index];
    out.push_back(uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b);
  }
  return out;
}

TEST(GifAnimation, DelaysCarryTheirRoundingSoThatTheTotalStaysTrue) {
  // Pictures two retraces (28.536 ms) apart: no single delay is a whole number of hundredths.
  GifAnimation gif;
  std::string error;
  const int64_t period = 28'536'000;
  for (int k = 0; k < 50; ++k) {
    ASSERT_TRUE(gif.Add(Picture(8, 4, 4, static_cast<uint8_t>(k % 4)), k * period, &error)) << error;
  }
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(gif.Finish(50 * period, &bytes, &error)) << error;
  const testing_support::DecodedGif decoded = Decode(bytes);
  ASSERT_EQ(decoded.delays_cs.size(), 50u);
  int64_t total = 0;
  for (size_t k = 0; k < decoded.delays_cs.size(); ++k) {
    total += decoded.delays_cs[k];
    EXPECT_LE(std::abs(total * 10 * kMs - static_cast<int64_t>(k + 1) * period), 5 * kMs) << "picture " << k + 1;
  }
}

// Pictures faster than every hundredth but one: each stored picture lasts two hundredths or
// more and is the one the screen showed as it began; the whole still lasts as long.
TEST(GifAnimation, PicturesFasterThanTheShortestDelayAreMergedKeepingTheTotal) {
  struct Case {
    int64_t period_ns;  // between two pictures
    int count;
  };
  const Case cases[] = {
      {14'268'000, 60},  // every retrace, speed 0
      {10'000'000, 40},  // a hundredth each
      {7'000'000, 45},
      {13'870'000, 36},  // speed 1, about 0.99 retrace
      {1'000'000, 30},   // ten to a hundredth
      {19'990'000, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period_ns);
    GifAnimation gif;
    std::string error;
    for (int k = 0; k < c.count; ++k) {
      ASSERT_TRUE(gif.Add(Picture(8, 4, 4, static_cast<uint8_t>(k % 4)), k * c.period_ns, &error)) << error;
    }
    const int64_t end_ns = c.count * c.period_ns;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(gif.Finish(end_ns, &bytes, &error)) << error;
    const testing_support::DecodedGif decoded = Decode(bytes);
    ASSERT_FALSE(decoded.delays_cs.empty());
    int64_t start_cs = 0;
    for (size_t m = 0; m < decoded.delays_cs.size(); ++m) {
      EXPECT_GE(decoded.delays_cs[m], GifAnimation::kMinDelayCs) << "picture " << m;
      // The picture the screen showed at that hundredth; the last one shown may instead begin
      // a little early, taking the time it needs from the one before.
      int shown = 0;
      while (shown + 1 < c.count && CentisecondsAt((shown + 1) * c.period_ns) <= start_cs) ++shown;
      const bool last_shown = m + 1 == decoded.delays_cs.size() &&
                              decoded.screens[m] == Colours(Picture(8, 4, 4, static_cast<uint8_t>((c.count - 1) % 4)));
      if (!last_shown) {
        EXPECT_EQ(decoded.screens[m], Colours(Picture(8, 4, 4, static_cast<uint8_t>(shown % 4)))) << "picture " << m;
      }
      start_cs += decoded.delays_cs[m];
    }
    EXPECT_EQ(start_cs, CentisecondsAt(end_ns));
    EXPECT_GE(decoded.delays_cs.size(), static_cast<size_t>(CentisecondsAt(end_ns) / 3)) << "no more merged than needed";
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
  // No dot uses entry 15, so the colours on the screen stay the same.
  again.palette[15] = {9, 9, 9};
  ASSERT_TRUE(gif.Add(first, 0, &error));
  ASSERT_TRUE(gif.Add(second, 100 * kMs, &error));
  ASSERT_TRUE(gif.Add(third, 200 * kMs, &error));
  ASSERT_TRUE(gif.Add(again, 300 * kMs, &error));
  // A picture of another size is refused, and the recording goes on without it.
  EXPECT_FALSE(gif.Add(Picture(41, 30, 16, 1), 350 * kMs, &error));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(gif.Finish(400 * kMs, &bytes, &error)) << error;
  const testing_support::DecodedGif decoded = Decode(bytes);
  ASSERT_EQ(decoded.screens.size(), 3u);
  EXPECT_EQ(decoded.screens[0], Colours(first));
  EXPECT_EQ(decoded.screens[1], Colours(second));
  EXPECT_EQ(decoded.screens[2], Colours(third));
  // The third picture lasts from 200 ms to the end at 400 ms, as the fourth only lengthened it.
  EXPECT_EQ(decoded.delays_cs, (std::vector<int>{10, 10, 20}));
  // The changed dots are at (7, 5) and (20, 9), so the rectangle is 20 - 7 + 1 = 14 wide and 9 - 5
  // + 1 = 5 high.
  EXPECT_EQ(decoded.areas[1].Left, 7);
  EXPECT_EQ(decoded.areas[1].Top, 5);
  EXPECT_EQ(decoded.areas[1].Width, 14);
  EXPECT_EQ(decoded.areas[1].Height, 5);
  // The second picture shares the palette of the first; the third brings its own.
  EXPECT_EQ(decoded.local_table, (std::vector<bool>{false, false, true}));
}

TEST(GifAnimation, AShowingLongerThanGifsLongestDelayGoesOnInOneDotPictures) {
  GifAnimation gif;
  std::string error;
  ASSERT_TRUE(gif.Add(Picture(4, 4, 2, 0), 0, &error));
  ASSERT_TRUE(gif.Add(Picture(4, 4, 2, 1), 900'000 * kMs, &error));  // a quarter of an hour
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(gif.Finish(900'010 * kMs, &bytes, &error)) << error;
  const testing_support::DecodedGif decoded = Decode(bytes);
  ASSERT_EQ(decoded.delays_cs, (std::vector<int>{65535, 24464, 2})) << "the last takes two hundredths";
  EXPECT_EQ(decoded.screens[1], decoded.screens[0]);
  EXPECT_EQ(decoded.areas[1].Width * decoded.areas[1].Height, 1);
  EXPECT_EQ(gif.Pictures(), 2);
}

TEST(GifAnimation, NothingAddedIsNoFile) {
  GifAnimation gif;
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_FALSE(gif.Finish(0, &bytes, &error));
  // A picture without any dots is refused as well.
  EXPECT_FALSE(gif.Add(platform::IndexedImage{}, 0, &error));
}

TEST(EncodeGif, AStillPictureHasItsColoursExactly) {
  platform::IndexedImage picture = Picture(16, 16, 256, 0);
  // The 256 dots use each of the 256 colours once, so a lost or merged colour would show.
  for (size_t i = 0; i < picture.index.size(); ++i) picture.index[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(EncodeGif(picture, &bytes, &error)) << error;
  const testing_support::DecodedGif decoded = Decode(bytes);
  ASSERT_EQ(decoded.screens.size(), 1u);
  EXPECT_EQ(decoded.screens[0], Colours(picture));
}

int AppendTo(GifFileType* gif, const GifByteType* data, int length) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(gif->UserData);
  bytes->insert(bytes->end(), data, data + length);
  return length;
}

// giflib's own coding of a row of dots: a file of one picture, its data sub-blocks cut out
// (after the header, the colour table, the image descriptor and the code size; before the
// empty block and the trailer).
std::vector<uint8_t> GiflibBlocks(std::vector<uint8_t> dots, int bits) {
  std::vector<uint8_t> file;
  int code = 0;
  GifFileType* gif = EGifOpen(&file, AppendTo, &code);
  ColorMapObject* table = GifMakeMapObject(1 << bits, nullptr);
  const int width = static_cast<int>(dots.size());
  EXPECT_NE(EGifPutScreenDesc(gif, width, 1, 8, 0, table), GIF_ERROR);
  EXPECT_NE(EGifPutImageDesc(gif, 0, 0, width, 1, false, nullptr), GIF_ERROR);
  EXPECT_NE(EGifPutLine(gif, dots.data(), width), GIF_ERROR);
  EGifCloseFile(gif, &code);
  GifFreeMapObject(table);
  const size_t start = 13 + 3 * (size_t{1} << bits) + 10 + 1;
  return {file.begin() + static_cast<ptrdiff_t>(start), file.end() - 2};
}

TEST(GifLzw, CodesEveryPictureAsGiflibDoes) {
  struct Case {
    const char* name;
    int bits;
    size_t dots;
    int colours_used;  // 0: one colour throughout
  };
  // Long runs, noise that fills the table and starts it again many times, and the narrowest
  // and widest code sizes.
  const Case cases[] = {{"one dot", 8, 1, 0},       {"one long run", 8, 60000, 0}, {"noise", 8, 60000, 256},
                        {"two colours", 1, 50000, 2}, {"few colours", 4, 40000, 5},  {"runs of noise", 8, 30000, 3}};
  GifLzw lzw;  // one coder for every case: nothing of a picture may stay for the next one
  for (const Case& c : cases) {
    std::mt19937 random(static_cast<uint32_t>(c.dots));
    std::vector<uint8_t> dots(c.dots, 1);
    for (auto& dot : dots) {
      if (c.colours_used > 0) dot = static_cast<uint8_t>(random() % static_cast<uint32_t>(c.colours_used));
    }
    std::vector<uint8_t> ours;
    lzw.Encode(dots, std::max(c.bits, 2), &ours);
    EXPECT_EQ(ours, GiflibBlocks(dots, c.bits)) << c.name;
  }
}

TEST(GifAnimation, AColourAtSeveralIndexesIsStoredByItsFirst) {
  // Index 1 and 2 have the same colour: dots that alternate between them are one run, and
  // the picture is as small as one of index 1 alone, shown exactly.
  auto picture = [](bool alternate) {
    platform::IndexedImage p = Picture(64, 64, 4, 1);
    p.palette[2] = p.palette[1];
    for (size_t i = 0; alternate && i < p.index.size(); i += 2) p.index[i] = 2;
    return p;
  };
  std::vector<size_t> sizes;
  for (bool alternate : {false, true}) {
    GifAnimation gif;
    std::string error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(gif.Add(picture(alternate), 0, &error)) << error;
    ASSERT_TRUE(gif.Finish(10 * kMs, &bytes, &error)) << error;
    const testing_support::DecodedGif decoded = Decode(bytes);
    ASSERT_EQ(decoded.screens.size(), 1u);
    EXPECT_EQ(decoded.screens[0], Colours(picture(alternate)));
    sizes.push_back(bytes.size());
  }
  EXPECT_EQ(sizes[1], sizes[0]);
}

}  // namespace
}  // namespace host
