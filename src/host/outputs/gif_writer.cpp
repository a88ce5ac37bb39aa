#include "host/outputs/gif_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace host {

namespace {

constexpr int64_t kNsPerCs = 10'000'000;
constexpr int kColourResolution = 8;
// A transparent index is tried only when at least 1 dot in this many of the rectangle is
// already on the screen: measured on the corpus, fewer never made a picture smaller.
constexpr size_t kSeeThroughShare = 4;

int BitsFor(int colours) {
  int bits = 1;
  while ((1 << bits) < colours && bits < 8) ++bits;
  return bits;
}

uint32_t Packed(const platform::Rgb& colour) {
  return uint32_t{colour.r} << 16 | uint32_t{colour.g} << 8 | colour.b;
}

int AppendBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(gif->UserData);
  bytes->insert(bytes->end(), data, data + length);
  return length;
}

struct ColourMap {
  ColorMapObject* map = nullptr;
  ColourMap(const std::array<platform::Rgb, 256>& palette, int bits) {
    GifColorType colours[256];
    for (int i = 0; i < (1 << bits); ++i) colours[i] = {palette[i].r, palette[i].g, palette[i].b};
    map = GifMakeMapObject(1 << bits, colours);
  }
  ~ColourMap() { GifFreeMapObject(map); }
  ColourMap(const ColourMap&) = delete;
  ColourMap& operator=(const ColourMap&) = delete;
};

bool SameColours(const std::array<platform::Rgb, 256>& a, const std::array<platform::Rgb, 256>& b, int count) {
  return std::equal(a.begin(), a.begin() + count, b.begin());
}

// Loop for ever: the application extension browsers and players read for the loop count.
int PutLoopForever(GifFileType* gif) {
  static const GifByteType kName[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static const GifByteType kLoopCount[] = {1, 0, 0};
  if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR) return GIF_ERROR;
  if (EGifPutExtensionBlock(gif, sizeof kName, kName) == GIF_ERROR) return GIF_ERROR;
  if (EGifPutExtensionBlock(gif, sizeof kLoopCount, kLoopCount) == GIF_ERROR) return GIF_ERROR;
  return EGifPutExtensionTrailer(gif);
}

bool ValidPicture(const platform::IndexedImage& picture, std::string* error) {
  const size_t pixels = static_cast<size_t>(std::max(picture.width, 0)) * static_cast<size_t>(std::max(picture.height, 0));
  if (pixels == 0 || picture.index.size() < pixels || picture.width > 0xFFFF || picture.height > 0xFFFF) {
    *error = "the picture is empty or too large for a GIF";
    return false;
  }
  return true;
}

bool SameLook(const platform::IndexedImage& a, const platform::IndexedImage& b) {
  const size_t pixels = static_cast<size_t>(a.width) * static_cast<size_t>(a.height);
  if (a.palette == b.palette) return std::memcmp(a.index.data(), b.index.data(), pixels) == 0;
  for (size_t i = 0; i < pixels; ++i) {
    if (a.palette[a.index[i]] != b.palette[b.index[i]]) return false;
  }
  return true;
}

}  // namespace

int64_t CentisecondsAt(int64_t ns_from_start) { return (ns_from_start + kNsPerCs / 2) / kNsPerCs; }

GifLzw::GifLzw() : child_(size_t{kMaxCodes} * 256, 0), made_from_(kMaxCodes, kNoString) {}

void GifLzw::Put(uint32_t code) {
  bits_ |= uint64_t{code} << bit_count_;
  bit_count_ += width_;
  if (bit_count_ >= 32) {
    for (int i = 0; i < 4; ++i) out_->push_back(static_cast<uint8_t>(bits_ >> (8 * i)));
    bits_ >>= 32;
    bit_count_ -= 32;
  }
  // A code the table has reached no longer fits: the next one is a bit wider (12 at most,
  // since the table starts again at 4095).
  if (next_ >= width_limit_) width_limit_ = 1u << ++width_;
}

void GifLzw::Flush() {
  for (; bit_count_ > 0; bit_count_ -= 8) {
    out_->push_back(static_cast<uint8_t>(bits_));
    bits_ >>= 8;
  }
  bits_ = 0;
  bit_count_ = 0;
}

void GifLzw::Encode(std::span<const uint8_t> dots, int min_code_size, std::vector<uint8_t>* blocks) {
  std::vector<uint8_t> codes;
  codes.reserve(dots.size() + dots.size() / 2 + 16);
  out_ = &codes;
  const uint32_t clear = 1u << min_code_size;
  const uint32_t end = clear + 1;
  const auto start_table = [&] {
    next_ = end + 1;
    width_ = min_code_size + 1;
    width_limit_ = 1u << width_;
  };
  // Codes up to end stand for no string here; a coding of fewer colours before may have made
  // strings of them.
  std::fill(made_from_.begin(), made_from_.begin() + end + 1, kNoString);
  start_table();
  Put(clear);
  if (!dots.empty()) {
    uint32_t code = dots[0];
    for (size_t i = 1; i < dots.size(); ++i) {
      const uint8_t dot = dots[i];
      const uint32_t string = code << 8 | dot;
      const uint32_t known = child_[string];
      // Every code from end + 1 to next_ was made since the table last started, so one of
      // them made from this code and dot is this string's, whatever the slot held from an
      // earlier table.
      if (known < next_ && made_from_[known] == string) {
        code = known;
        continue;
      }
      Put(code);
      if (next_ >= kMaxCodes - 1) {
        Put(clear);
        start_table();
      } else {
        child_[string] = static_cast<uint16_t>(next_);
        made_from_[next_] = string;
        ++next_;
      }
      code = dot;
    }
    Put(code);
  }
  Put(end);
  Flush();
  out_ = nullptr;
  blocks->clear();
  blocks->reserve(codes.size() + codes.size() / 255 + 1);
  for (size_t at = 0; at < codes.size(); at += 255) {
    const size_t length = std::min<size_t>(255, codes.size() - at);
    blocks->push_back(static_cast<uint8_t>(length));
    blocks->insert(blocks->end(), codes.begin() + static_cast<ptrdiff_t>(at),
                   codes.begin() + static_cast<ptrdiff_t>(at + length));
  }
}

GifAnimation::~GifAnimation() {
  if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
}

bool GifAnimation::Failed(int code, std::string* error) const {
  const char* text = GifErrorString(code);
  *error = std::string("GIF: ") + (text != nullptr ? text : "the encoder failed");
  return false;
}

bool GifAnimation::Open(const platform::IndexedImage& first, std::string* error) {
  int code = 0;
  gif_ = EGifOpen(&bytes_, AppendBytes, &code);
  if (gif_ == nullptr) return Failed(code, error);
  EGifSetGifVersion(gif_, true);
  width_ = first.width;
  height_ = first.height;
  global_bits_ = BitsFor(first.colours);
  global_palette_ = first.palette;
  const ColourMap global(global_palette_, global_bits_);
  if (global.map == nullptr) {
    *error = "out of memory";
    return false;
  }
  if (EGifPutScreenDesc(gif_, width_, height_, kColourResolution, 0, global.map) == GIF_ERROR ||
      PutLoopForever(gif_) == GIF_ERROR) {
    return Failed(gif_->Error, error);
  }
  canvas_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0);
  return true;
}

bool GifAnimation::Add(const platform::IndexedImage& picture, int64_t at_ns, std::string* error) {
  if (!ValidPicture(picture, error)) return false;
  if (!pending_) {
    if (gif_ == nullptr && !Open(picture, error)) return false;
    first_at_ns_ = at_ns;
    pending_ = picture;
    start_cs_ = last_cs_ = 0;
    return true;
  }
  if (picture.width != width_ || picture.height != height_) {
    *error = "a picture of another size (" + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
             ") than the animation's";
    return false;
  }
  if (SameLook(picture, latest_ ? *latest_ : *pending_)) return true;
  const int64_t at_cs = std::max(CentisecondsAt(at_ns - first_at_ns_), last_cs_);
  last_cs_ = at_cs;
  if (!PassBoundary(at_cs, error)) return false;
  if (at_cs == start_cs_) {
    // In the same hundredth as the pending picture began: this is what the screen shows then.
    pending_ = picture;
    latest_.reset();
    return true;
  }
  if (at_cs - start_cs_ >= kMinDelayCs) {
    if (!Commit(at_cs - start_cs_, error)) return false;
    pending_ = picture;
    start_cs_ = at_cs;
    latest_.reset();
    return true;
  }
  // Too soon after the pending picture began: it waits for the next hundredth that may begin
  // one, and is dropped if another replaces it before then (or the screen goes back).
  if (SameLook(picture, *pending_)) {
    latest_.reset();
  } else {
    latest_ = picture;
  }
  return true;
}

// The latest picture came too soon to be stored in its own time; once the screen changes again
// at or after the hundredth kMinDelayCs past the pending picture's start, the pending picture
// lasted just that long and the latest is what the screen showed there.
bool GifAnimation::PassBoundary(int64_t at_cs, std::string* error) {
  if (!latest_ || at_cs < start_cs_ + kMinDelayCs) return true;
  if (!Commit(kMinDelayCs, error)) return false;
  start_cs_ += kMinDelayCs;
  pending_ = std::move(latest_);
  latest_.reset();
  return true;
}

bool GifAnimation::Commit(int64_t delay_cs, std::string* error) {
  if (held_ && !Store(*held_, held_delay_cs_, error)) return false;
  held_ = std::move(pending_);
  pending_.reset();
  held_delay_cs_ = delay_cs;
  return true;
}

// The rectangle around every dot whose colour differs from the canvas; the whole picture for
// the first one.
GifAnimation::Rectangle GifAnimation::ChangedArea(const platform::IndexedImage& picture) const {
  if (pictures_ == 0) return {0, 0, width_, height_};
  int top = height_, bottom = -1, left = width_, right = -1;
  for (int y = 0; y < height_; ++y) {
    const uint8_t* indices = picture.index.data() + static_cast<size_t>(y) * width_;
    const uint32_t* shown = canvas_.data() + static_cast<size_t>(y) * width_;
    int first = 0;
    while (first < width_ && colours_[indices[first]] == shown[first]) ++first;
    if (first == width_) continue;
    int last = width_ - 1;
    while (colours_[indices[last]] == shown[last]) --last;
    top = std::min(top, y);
    bottom = y;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  // Nothing changed (a picture shown longer than GIF's longest delay): one dot, drawn as it is.
  if (bottom < 0) return {0, 0, 1, 1};
  return {left, top, right - left + 1, bottom - top + 1};
}

void GifAnimation::Paint(const platform::IndexedImage& picture, const Rectangle& area) {
  for (int y = area.top; y < area.top + area.height; ++y) {
    const size_t row = static_cast<size_t>(y) * width_;
    const uint8_t* indices = picture.index.data() + row;
    uint32_t* shown = canvas_.data() + row;
    for (int x = area.left; x < area.left + area.width; ++x) shown[x] = colours_[indices[x]];
  }
}

// A palette may hold a colour at more than one index; each dot is stored by the first of them,
// so that runs of one colour are one run to the coder (and the others are free to show
// through), and every picture still shows its colours exactly.
void GifAnimation::SetColours(const std::array<platform::Rgb, 256>& palette) {
  std::array<uint32_t, 256> colours;
  for (int i = 0; i < 256; ++i) colours[i] = Packed(palette[i]);
  if (colours == colours_ && first_alike_set_) return;
  colours_ = colours;
  first_alike_set_ = true;
  for (int i = 0; i < 256; ++i) {
    int first = 0;
    while (colours_[first] != colours_[i]) ++first;
    first_alike_[i] = static_cast<uint8_t>(first);
  }
}

// The rectangle's dots as the encoder takes them, row by row: the picture's indices (each
// colour's first), or with a transparent index every dot whose colour is already on the
// screen in that index instead.
std::vector<GifPixelType> GifAnimation::AreaDots(const platform::IndexedImage& picture, const Rectangle& area,
                                                 int transparent) const {
  std::vector<GifPixelType> dots(static_cast<size_t>(area.width) * static_cast<size_t>(area.height));
  GifPixelType* to = dots.data();
  for (int y = area.top; y < area.top + area.height; ++y) {
    const size_t row = static_cast<size_t>(y) * width_;
    const uint8_t* indices = picture.index.data() + row;
    if (transparent < 0) {
      for (int x = area.left; x < area.left + area.width; ++x) *to++ = first_alike_[indices[x]];
      continue;
    }
    for (int x = area.left; x < area.left + area.width; ++x) {
      const bool shown = colours_[indices[x]] == canvas_[row + x];
      *to++ = static_cast<GifPixelType>(shown ? transparent : first_alike_[indices[x]]);
    }
  }
  return dots;
}

// A first look at every eighth row: whether enough dots stay as they were to be worth a count.
bool GifAnimation::ManyUnchanged(const platform::IndexedImage& picture, const Rectangle& area) const {
  size_t unchanged = 0, looked = 0;
  for (int y = area.top; y < area.top + area.height; y += 8) {
    const size_t row = static_cast<size_t>(y) * width_;
    for (int x = area.left; x < area.left + area.width; ++x) unchanged += colours_[picture.index[row + x]] == canvas_[row + x];
    looked += static_cast<size_t>(area.width);
  }
  return unchanged * kSeeThroughShare * 2 >= looked;
}

// An index of the table that no changed dot of the rectangle needs, or -1; -1 too when so few
// dots stay as they were that showing them through could not pay for the trial.
int GifAnimation::FreeIndex(const platform::IndexedImage& picture, const Rectangle& area, int bits) const {
  if (!ManyUnchanged(picture, area)) return -1;
  std::array<bool, 256> needed{};
  size_t unchanged = 0;
  for (int y = area.top; y < area.top + area.height; ++y) {
    const size_t row = static_cast<size_t>(y) * width_;
    for (int x = area.left; x < area.left + area.width; ++x) {
      const uint8_t index = picture.index[row + x];
      if (colours_[index] != canvas_[row + x]) {
        needed[first_alike_[index]] = true;
      } else {
        ++unchanged;
      }
    }
  }
  if (unchanged * kSeeThroughShare < static_cast<size_t>(area.width) * static_cast<size_t>(area.height)) return -1;
  for (int index = 0; index < (1 << bits); ++index) {
    if (!needed[index]) return index;
  }
  return -1;
}

// The dots of a picture as GIF codes them: the code size its table's bits ask (2 at least).
int MinCodeSize(int bits) { return std::max(bits, 2); }

bool GifAnimation::WriteFrame(const platform::IndexedImage& picture, const Rectangle& area, int delay_cs,
                              std::string* error) {
  // The global colour table serves every picture whose colours are its own; another palette
  // (an animation that changes the DAC) comes with the picture.
  const int bits = BitsFor(picture.colours);
  const bool global = bits <= global_bits_ && SameColours(picture.palette, global_palette_, 1 << bits);
  const ColourMap local(picture.palette, bits);
  if (local.map == nullptr) {
    *error = "out of memory";
    return false;
  }
  // Dots already on the screen may be left to show through a transparent index, which draws
  // exactly the same picture; it is taken only where it makes the picture smaller.
  const int code_size = MinCodeSize(global ? global_bits_ : bits);
  lzw_.Encode(AreaDots(picture, area, -1), code_size, &coded_);
  int transparent = NO_TRANSPARENT_COLOR;
  if (pictures_ > 0) {
    const int free_index = FreeIndex(picture, area, bits);
    if (free_index >= 0) {
      lzw_.Encode(AreaDots(picture, area, free_index), code_size, &coded_trial_);
      if (coded_trial_.size() < coded_.size()) {
        std::swap(coded_, coded_trial_);
        transparent = free_index;
      }
    }
  }
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay_cs;
  control.TransparentColor = transparent;
  GifByteType extension[4];
  const size_t length = EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_ERROR) {
    return Failed(gif_->Error, error);
  }
  if (!PutImage(area, global ? nullptr : local.map, code_size, error)) return false;
  Paint(picture, area);
  return true;
}

// The image descriptor and the data sub-blocks in coded_. giflib writes the code size as it
// starts an image; the codes go out as they are, block by block, and an empty block ends them.
bool GifAnimation::PutImage(const Rectangle& area, const ColorMapObject* local, int min_code_size,
                            std::string* error) {
  // giflib keeps a copy of the last local table and, given none, forgets it without freeing it.
  if (local == nullptr && gif_->Image.ColorMap != nullptr) {
    GifFreeMapObject(gif_->Image.ColorMap);
    gif_->Image.ColorMap = nullptr;
  }
  if (EGifPutImageDesc(gif_, area.left, area.top, area.width, area.height, false, local) == GIF_ERROR) {
    return Failed(gif_->Error, error);
  }
  const ColorMapObject* table = local != nullptr ? local : gif_->SColorMap;
  if (table == nullptr || MinCodeSize(table->BitsPerPixel) != min_code_size) {
    *error = "GIF: the colour table does not match its codes";
    return false;
  }
  for (size_t at = 0; at < coded_.size(); at += size_t{coded_[at]} + 1) {
    const int put = at == 0 ? EGifPutCode(gif_, min_code_size, &coded_[at]) : EGifPutCodeNext(gif_, &coded_[at]);
    if (put == GIF_ERROR) return Failed(gif_->Error, error);
  }
  if (EGifPutCodeNext(gif_, nullptr) == GIF_ERROR) return Failed(gif_->Error, error);
  return true;
}

// The picture with the time it was shown; a showing longer than GIF's longest delay goes on
// in pictures of one unchanged dot, none of them shorter than the shortest.
bool GifAnimation::Store(const platform::IndexedImage& picture, int64_t delay_cs, std::string* error) {
  int64_t left_cs = std::max<int64_t>(delay_cs, kMinDelayCs);
  SetColours(picture.palette);
  bool first_part = true;
  do {
    int64_t part = std::min<int64_t>(left_cs, kMaxDelayCs);
    if (left_cs > part && left_cs - part < kMinDelayCs) part -= kMinDelayCs;
    const Rectangle area = ChangedArea(picture);
    if (!WriteFrame(picture, area, static_cast<int>(part), error)) return false;
    if (first_part) ++pictures_;
    first_part = false;
    left_cs -= part;
  } while (left_cs > 0);
  return true;
}

// The last picture lasts to end_ns. One that would last less than the shortest delay takes that
// from the picture before it, or, where that one cannot spare it, is left out and its time
// added to it.
bool GifAnimation::Finish(int64_t end_ns, std::vector<uint8_t>* gif, std::string* error) {
  if (!pending_) {
    *error = "no picture was recorded";
    return false;
  }
  const int64_t end_cs = std::max(CentisecondsAt(end_ns - first_at_ns_), last_cs_);
  if (!PassBoundary(end_cs, error)) return false;
  const int64_t last_cs = end_cs - start_cs_;
  if (last_cs >= kMinDelayCs || !held_) {
    if (!Commit(last_cs, error)) return false;
  } else if (held_delay_cs_ + last_cs >= 2 * kMinDelayCs) {
    held_delay_cs_ += last_cs - kMinDelayCs;
    if (!Commit(kMinDelayCs, error)) return false;
  } else {
    held_delay_cs_ += last_cs;
  }
  if (!Store(*held_, held_delay_cs_, error)) return false;
  held_.reset();
  pending_.reset();
  latest_.reset();
  int code = 0;
  const int closed = EGifCloseFile(gif_, &code);
  gif_ = nullptr;
  if (closed == GIF_ERROR) return Failed(code, error);
  *gif = std::move(bytes_);
  bytes_.clear();
  return true;
}

bool EncodeGif(const platform::IndexedImage& picture, std::vector<uint8_t>* gif, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  if (!ValidPicture(picture, error)) return false;
  std::vector<uint8_t> bytes;
  int code = 0;
  GifFileType* file = EGifOpen(&bytes, AppendBytes, &code);
  if (file == nullptr) {
    *error = std::string("GIF: ") + GifErrorString(code);
    return false;
  }
  const int bits = BitsFor(picture.colours);
  const ColourMap colours(picture.palette, bits);
  bool ok = colours.map != nullptr &&
            EGifPutScreenDesc(file, picture.width, picture.height, kColourResolution, 0, colours.map) != GIF_ERROR &&
            EGifPutImageDesc(file, 0, 0, picture.width, picture.height, false, nullptr) != GIF_ERROR;
  std::vector<GifPixelType> row(static_cast<size_t>(picture.width));
  for (int y = 0; ok && y < picture.height; ++y) {
    const uint8_t* indices = picture.index.data() + static_cast<size_t>(y) * picture.width;
    std::copy(indices, indices + picture.width, row.begin());
    ok = EGifPutLine(file, row.data(), picture.width) != GIF_ERROR;
  }
  if (!ok) *error = std::string("GIF: ") + GifErrorString(file->Error);
  if (EGifCloseFile(file, &code) == GIF_ERROR && ok) {
    *error = std::string("GIF: ") + GifErrorString(code);
    ok = false;
  }
  if (ok) *gif = std::move(bytes);
  return ok;
}

}  // namespace host
