#pragma once
// FLI files for the whole-program checks, and the comparison of a recording with the pictures
// the reference decoder says the animation shows.
#include <cstdint>
#include <vector>

#include "e2e/views_harness.h"
#include "e2e/views_reference.h"
#include "tools/fli_writer.h"

namespace views {

// One frame place of a file: a picture frame of raw chunks, or a sound frame.
struct AnimationFrame {
  std::vector<fli_writer::RawChunk> chunks;
  bool sound = false;
  std::vector<uint8_t> payload;  // a sound frame's data
  uint16_t type = fli_writer::kPictureFrameType;
};

inline AnimationFrame PictureFrame(std::vector<fli_writer::RawChunk> chunks) {
  AnimationFrame frame;
  frame.chunks = std::move(chunks);
  return frame;
}

// A whole animation; the last frame given is the ring frame.
struct Animation {
  std::vector<AnimationFrame> frames;
  uint16_t speed = 2;

  void Add(std::vector<fli_writer::RawChunk> chunks) { frames.push_back(PictureFrame(std::move(chunks))); }
  void AddSound(std::vector<uint8_t> payload) {
    AnimationFrame frame;
    frame.sound = true;
    frame.payload = std::move(payload);
    frames.push_back(std::move(frame));
  }
  std::vector<uint8_t> Bytes() const;
};

fli_writer::Picture Pattern(unsigned seed);
fli_writer::Palette PaletteOf(unsigned seed);

// Frame 1 of most animations here: all 256 colours and a whole picture from byte runs.
std::vector<fli_writer::RawChunk> FirstFrame(unsigned seed);
fli_writer::RawChunk WrappingColours();
fli_writer::RawChunk EdgeLineDelta();
fli_writer::RawChunk BottomLine();
fli_writer::RawChunk EdgeByteRun(unsigned seed);
fli_writer::RawChunk Unknown(uint16_t type, size_t size);
fli_writer::RawChunk Copy(unsigned seed);
fli_writer::RawChunk Delta(unsigned from, unsigned to);
fli_writer::RawChunk Black13();

Animation EveryKindOfChunk();
// Every frame a picture of one colour of its own; the ring frame brings back frame 1's. With
// sounds, a small sound frame comes before every picture frame after frame 1.
std::vector<uint8_t> ColourSteps(uint16_t speed, int frames, bool with_sounds = false);

// ---- recordings ----

std::vector<Image> Distinct(const std::vector<Image>& pictures);
Image Black();
// The mode 13h pictures of a recording, a leading cleared screen of the mode set left out.
std::vector<RecordEntry> AnimationPictures(const std::vector<RecordEntry>& recording);
// Each recorded picture must be the next distinct picture the reference shows.
void ExpectPicturesInPlayOrder(const std::vector<RecordEntry>& recorded, const std::vector<uint8_t>& file, int passes,
                               size_t at_least);

}  // namespace views
