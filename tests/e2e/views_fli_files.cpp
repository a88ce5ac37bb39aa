#include "e2e/views_fli_files.h"

#include <gtest/gtest.h>

namespace views {

using fli_writer::RawChunk;

namespace {

std::vector<uint8_t> U16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) { out.insert(out.end(), more.begin(), more.end()); }

}  // namespace

std::vector<uint8_t> Animation::Bytes() const {
  fli_writer::Options options;
  options.speed = speed;
  options.ring_frame = false;
  options.frame_count = static_cast<uint16_t>(frames.size() - 1);
  fli_writer::FliWriter writer(options);
  for (const AnimationFrame& frame : frames) {
    if (frame.sound) {
      writer.AddSound(frame.payload);
    } else {
      writer.AddRawFrame(frame.chunks, frame.type);
    }
  }
  return writer.Finish();
}

fli_writer::Picture Pattern(unsigned seed) {
  fli_writer::Picture picture(64000);
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < picture.size(); ++i) {
    // Stretches of equal bytes between noise, so every packet kind has something to do.
    if (i % 97 < 40) {
      picture[i] = static_cast<uint8_t>(seed * 37 + i / 320);
    } else {
      state = state * 1103515245u + 12345u;
      picture[i] = static_cast<uint8_t>(state >> 24);
    }
  }
  return picture;
}

fli_writer::Palette PaletteOf(unsigned seed) {
  fli_writer::Palette palette{};
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>((i * 7 + seed * 13) % 64);
  return palette;
}

std::vector<RawChunk> FirstFrame(unsigned seed) {
  return {{fli_writer::kColorChunk, fli_writer::EncodeColor(nullptr, PaletteOf(seed)), {}},
          {fli_writer::kByteRunChunk, fli_writer::EncodeByteRun(Pattern(seed)), {}}};
}

// Colours set across the end of the table: skip 250, count 10 sets 250 to 255, then 0 to 3.
RawChunk WrappingColours() {
  std::vector<uint8_t> data = U16(2);
  Append(data, {250, 10});
  for (int i = 0; i < 10; ++i) Append(data, {static_cast<uint8_t>(63 - i), static_cast<uint8_t>(i * 3), 17});
  Append(data, {3, 1, 5, 6, 7});  // the second packet's skip counts on from colour 4
  return {fli_writer::kColorChunk, data, {}};
}

// FLI_LC lines whose last packet ends exactly at the right edge (a run and a literal), one whose
// run goes on into the next line, and a change of the bottom line alone.
RawChunk EdgeLineDelta() {
  std::vector<uint8_t> data = U16(10);
  Append(data, U16(3));
  Append(data, {2, 255, static_cast<uint8_t>(-45), 9, 0, static_cast<uint8_t>(-20), 77});  // line 10
  Append(data, {1, 255, 65});  // line 11: 255 skipped, 65 literal bytes to the edge
  for (int i = 0; i < 65; ++i) data.push_back(static_cast<uint8_t>(100 + i));
  Append(data, {1, 250, static_cast<uint8_t>(-100), 3});  // line 12: the run reaches into line 13
  return {fli_writer::kLineDeltaChunk, data, {}};
}

RawChunk BottomLine() {
  std::vector<uint8_t> data = U16(199);
  Append(data, U16(1));
  Append(data, {1, 0, static_cast<uint8_t>(-128), 200});
  return {fli_writer::kLineDeltaChunk, data, {}};
}

// FLI_BRUN lines that end exactly at the edge, and a line of no packets that keeps its pixels.
RawChunk EdgeByteRun(unsigned seed) {
  std::vector<uint8_t> data;
  for (int y = 0; y < 200; ++y) {
    if (y % 50 == 7) {
      data.push_back(0);
      continue;
    }
    Append(data, {3, 127, static_cast<uint8_t>(seed + y), 65, static_cast<uint8_t>(y), static_cast<uint8_t>(-128)});
    for (int i = 0; i < 128; ++i) data.push_back(static_cast<uint8_t>(i ^ y ^ seed));
  }
  return {fli_writer::kByteRunChunk, data, {}};
}

RawChunk Unknown(uint16_t type, size_t size) {
  std::vector<uint8_t> junk(size);
  for (size_t i = 0; i < size; ++i) junk[i] = static_cast<uint8_t>(0xC3 ^ i);
  return {type, junk, {}};
}

RawChunk Copy(unsigned seed) {
  const auto picture = Pattern(seed);
  return {fli_writer::kCopyChunk, std::vector<uint8_t>(picture.begin(), picture.end()), {}};
}

RawChunk Black13() { return {fli_writer::kBlackChunk, {}, {}}; }

RawChunk Delta(unsigned from, unsigned to) {
  return {fli_writer::kLineDeltaChunk, fli_writer::EncodeLineDelta(Pattern(from), Pattern(to)), {}};
}

// Every chunk type, chunks of unknown types between them, colour indexes that wrap, packets
// that end lines, empty frames, and a ring frame that does not lead back to frame 1, so a
// second pass that read frame 1 again would show.
Animation EveryKindOfChunk() {
  Animation a;
  a.Add(FirstFrame(1));
  a.Add({Delta(1, 2)});
  a.Add({WrappingColours(), Unknown(4, 33), EdgeLineDelta()});
  a.Add({});  // no chunks: nothing changes
  a.Add({Unknown(7, 1), Copy(3), Unknown(18, 300)});
  a.Add({Black13(), BottomLine()});
  a.Add({EdgeByteRun(5), Unknown(0x1234, 0)});
  a.frames.back().type = 0x1234;  // any type but the sound frame's is a picture
  a.Add({{fli_writer::kColorChunk, fli_writer::EncodeColor(nullptr, PaletteOf(9)), {}}, Copy(6)});
  return a;
}

// ---- comparing a recording ----

std::vector<Image> Distinct(const std::vector<Image>& pictures) {
  std::vector<Image> out;
  for (const Image& picture : pictures) {
    if (out.empty() || !(out.back() == picture)) out.push_back(picture);
  }
  return out;
}

Image Black() {
  Image image;
  image.width = 320;
  image.height = 200;
  image.rgb.assign(64000 * 3, 0);
  return image;
}

// The pictures of the animation as recorded: the text screens before and after, and the
// cleared screen of the mode set when a recording caught it before frame 1, left out.
std::vector<RecordEntry> AnimationPictures(const std::vector<RecordEntry>& recording) {
  std::vector<RecordEntry> out;
  for (const RecordEntry& entry : recording) {
    if (entry.picture.width != 320 || entry.picture.height != 200) continue;
    if (out.empty() && entry.picture == Black()) continue;
    out.push_back(entry);
  }
  return out;
}

// Each recorded picture must be the next distinct picture the reference shows.
void ExpectPicturesInPlayOrder(const std::vector<RecordEntry>& recorded, const std::vector<uint8_t>& file, int passes,
                               size_t at_least) {
  std::vector<Image> expected;
  for (const FliScreen& screen : FliReference(file).PlayOrder(passes)) expected.push_back(FliScreenImage(screen));
  expected = Distinct(expected);
  ASSERT_GE(recorded.size(), at_least);
  for (size_t i = 0; i < recorded.size() && i < expected.size(); ++i) {
    ASSERT_TRUE(recorded[i].picture == expected[i]) << "picture " << recorded[i].name << " at " << recorded[i].ms
                                                     << " ms is not the picture " << i << " of the play order";
  }
}

// An animation whose every frame is a picture of one colour of its own, so each recorded
// picture names its frame; the ring frame brings back the colour of frame 1.
std::vector<uint8_t> ColourSteps(uint16_t speed, int frames, bool with_sounds) {
  Animation a;
  a.speed = speed;
  fli_writer::Palette palette{};
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i % 64);
  for (int f = 0; f <= frames; ++f) {
    const uint8_t colour = static_cast<uint8_t>(f == frames ? 1 : f + 1);
    if (f > 0 && with_sounds) a.AddSound(std::vector<uint8_t>(100, 0x80));
    std::vector<RawChunk> chunks;
    if (f == 0) chunks.push_back({fli_writer::kColorChunk, fli_writer::EncodeColor(nullptr, palette), {}});
    chunks.push_back({fli_writer::kByteRunChunk, fli_writer::EncodeByteRun(fli_writer::BlankPicture(colour)), {}});
    a.Add(chunks);
  }
  return a.Bytes();
}

}  // namespace views
