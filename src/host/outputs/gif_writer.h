#pragma once
// GIF files of the display: pictures with their palettes exactly (the DAC's 6-bit values widened
// to 8 bits, as the PNG pictures have them), an animation with the time each picture was shown.
// The same pictures and times always give the same bytes.
#include <gif_lib.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/render/image.h"

namespace host {

// GIF's LZW coding of one picture's dots, code for code as giflib codes them (a clear code
// first, the table started again when it reaches 4095 codes), so that its pictures are the
// ones giflib would make. The table is looked up directly by code and dot, not hashed: a
// lookup is one load, and the entries are checked against the codes they were made for, so
// that a table started again needs no clearing.
class GifLzw {
 public:
  GifLzw();

  // The dots (each below 1 << min_code_size, min_code_size 2 to 8) as GIF's data sub-blocks:
  // each a length byte and up to 255 bytes, in place of what *blocks held; the empty block
  // that ends them is not included.
  void Encode(std::span<const uint8_t> dots, int min_code_size, std::vector<uint8_t>* blocks);

 private:
  static constexpr int kMaxCodes = 4096;
  void Put(uint32_t code);
  void Flush();

  static constexpr uint32_t kNoString = UINT32_MAX;
  std::vector<uint16_t> child_;      // the code of (code, dot), at code * 256 + dot
  std::vector<uint32_t> made_from_;  // what each code was made from, the same way; kNoString for none
  std::vector<uint8_t>* out_ = nullptr;
  uint64_t bits_ = 0;
  int bit_count_ = 0;
  int width_ = 0;
  uint32_t next_ = 0;
  uint32_t width_limit_ = 0;
  size_t block_start_ = 0;
};

// An animation built picture by picture, in memory: the whole file is there at Finish, so that
// nothing is written for a run that fails half-way. It loops for ever (the NETSCAPE2.0 loop
// count 0), as the viewer plays an animation until a key. Every picture after the first is
// stored as the rectangle that holds what changed on the screen, drawn over the one before; dots
// in it that are already on the screen show through a transparent index where that is smaller.
class GifAnimation {
 public:
  GifAnimation() = default;
  ~GifAnimation();
  GifAnimation(const GifAnimation&) = delete;
  GifAnimation& operator=(const GifAnimation&) = delete;

  // The next picture, shown from at_ns on. One that looks the same as the picture before it
  // (the same colour at every dot) only makes that one last longer. The first picture sets the
  // size; one of another size is refused.
  //
  // No picture is stored for less than kMinDelayCs: browsers and most players show a shorter
  // delay as a tenth of a second. Pictures that come faster are merged: each stored picture
  // starts at a hundredth at least kMinDelayCs after the one before, and it is the picture the
  // screen showed at that hundredth; those shown only in between are left out and their time
  // goes to the pictures kept, so that the delays still add up to the whole time shown.
  bool Add(const platform::IndexedImage& picture, int64_t at_ns, std::string* error);
  bool Empty() const { return !pending_.has_value(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Pictures stored so far (a long showing split in parts counts as one).
  int Pictures() const { return pictures_; }

  // The last picture shown until end_ns; the file's bytes in *gif. False when nothing was added.
  bool Finish(int64_t end_ns, std::vector<uint8_t>* gif, std::string* error);

  // GIF counts time in hundredths of a second; a picture may last at most this many.
  static constexpr int kMaxDelayCs = 65535;
  // and at least this many, as every player shows it.
  static constexpr int kMinDelayCs = 2;

 private:
  struct Rectangle {
    int left = 0, top = 0, width = 0, height = 0;
  };
  bool Open(const platform::IndexedImage& first, std::string* error);
  // The pending picture reached the next stored hundredth: at_cs is when the screen changed
  // again, to the latest picture. False only when storing failed.
  bool PassBoundary(int64_t at_cs, std::string* error);
  // The pending picture is done and lasted delay_cs; it is stored once the next one's time is
  // known, so that a last picture too short to store can still give its time to it.
  bool Commit(int64_t delay_cs, std::string* error);
  bool Store(const platform::IndexedImage& picture, int64_t delay_cs, std::string* error);
  bool WriteFrame(const platform::IndexedImage& picture, const Rectangle& area, int delay_cs, std::string* error);
  bool PutImage(const Rectangle& area, const ColorMapObject* local, int min_code_size, std::string* error);
  Rectangle ChangedArea(const platform::IndexedImage& picture) const;
  std::vector<GifPixelType> AreaDots(const platform::IndexedImage& picture, const Rectangle& area,
                                     int transparent) const;
  int FreeIndex(const platform::IndexedImage& picture, const Rectangle& area, int bits) const;
  bool ManyUnchanged(const platform::IndexedImage& picture, const Rectangle& area) const;
  void Paint(const platform::IndexedImage& picture, const Rectangle& area);
  void SetColours(const std::array<platform::Rgb, 256>& palette);
  bool Failed(int code, std::string* error) const;

  GifFileType* gif_ = nullptr;
  std::vector<uint8_t> bytes_;
  int width_ = 0;
  int height_ = 0;
  int global_bits_ = 0;
  std::array<platform::Rgb, 256> global_palette_{};
  std::optional<platform::IndexedImage> pending_;  // the picture shown from start_cs_, not yet stored
  int64_t start_cs_ = 0;           // hundredths from the first picture; every delay before it, together
  int64_t last_cs_ = 0;            // the time of the last picture added or of the end
  // A picture that came less than kMinDelayCs after pending_'s start: it is kept if the screen
  // still shows it at the next hundredth that may begin a stored picture.
  std::optional<platform::IndexedImage> latest_;
  // The picture before pending_, its delay known, not yet handed to the encoder.
  std::optional<platform::IndexedImage> held_;
  int64_t held_delay_cs_ = 0;
  int64_t first_at_ns_ = 0;
  std::vector<uint32_t> canvas_;   // the colour of every dot as the stored pictures leave it
  std::array<uint32_t, 256> colours_{};  // the palette of the picture being stored, as canvas_ holds colours
  std::array<uint8_t, 256> first_alike_{};  // each index's first index of the same colour
  bool first_alike_set_ = false;
  GifLzw lzw_;
  std::vector<uint8_t> coded_, coded_trial_;  // a picture's data sub-blocks
  int pictures_ = 0;
};

// A still picture as a GIF of one image. False with a reason in *error.
bool EncodeGif(const platform::IndexedImage& picture, std::vector<uint8_t>* gif, std::string* error);

// Hundredths of a second from start for a time in nanoseconds, to the nearest: the delays of an
// animation are the steps between these, so that their sum never drifts from the real total.
int64_t CentisecondsAt(int64_t ns_from_start);

}  // namespace host
