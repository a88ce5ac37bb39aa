#include "host/terminal/terminal_symbols.h"

#include <chafa.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace host {

namespace {

// Chafa's cell: eight by eight dots.
constexpr int kDotsPerCell = 8;
constexpr int kOne = 256;  // the weights of a target dot add up to this

}  // namespace

PictureScaler::Axis PictureScaler::MakeAxis(int source, int target) {
  Axis axis;
  axis.first.resize(static_cast<size_t>(target));
  axis.begin.resize(static_cast<size_t>(target) + 1);
  // Source dot j spans [j * target, (j + 1) * target), target dot i spans [i * source,
  // (i + 1) * source): both in units of 1 / (source * target) of the picture's width.
  for (int i = 0; i < target; ++i) {
    const int64_t low = static_cast<int64_t>(i) * source;
    const int64_t high = low + source;
    const int first = static_cast<int>(low / target);
    const int last = static_cast<int>((high - 1) / target);
    axis.first[static_cast<size_t>(i)] = first;
    axis.begin[static_cast<size_t>(i)] = static_cast<int>(axis.weights.size());
    int sum = 0;
    size_t largest = axis.weights.size();
    for (int j = first; j <= last; ++j) {
      const int64_t overlap =
          std::min(high, static_cast<int64_t>(j + 1) * target) - std::max(low, static_cast<int64_t>(j) * target);
      axis.weights.push_back(static_cast<uint16_t>((overlap * kOne + source / 2) / source));
      if (axis.weights.back() > axis.weights[largest]) largest = axis.weights.size() - 1;
      sum += axis.weights.back();
    }
    // Rounding may leave the sum a little off: the largest share takes the difference.
    axis.weights[largest] = static_cast<uint16_t>(axis.weights[largest] + kOne - sum);
  }
  axis.begin[static_cast<size_t>(target)] = static_cast<int>(axis.weights.size());
  return axis;
}

void PictureScaler::Restart(const platform::RgbImage& picture, int width, int height) {
  source_width_ = picture.width;
  source_height_ = picture.height;
  width_ = width;
  height_ = height;
  across_ = MakeAxis(source_width_, width_);
  down_ = MakeAxis(source_height_, height_);
  source_.assign(picture.rgb.begin(), picture.rgb.begin() + static_cast<ptrdiff_t>(source_width_) * source_height_ * 3);
  across_rows_.assign(static_cast<size_t>(source_height_) * width_ * 3, 0);
  dots_.assign(static_cast<size_t>(width_) * height_ * 3, 0);
  changes_.assign(static_cast<size_t>(height_), Change{});
  across_changes_.assign(static_cast<size_t>(source_height_), Change{});
  sums_.resize(static_cast<size_t>(width_) * 3);
}

PictureScaler::Change PictureScaler::TakeSourceRow(const platform::RgbImage& picture, int y) {
  const size_t stride = static_cast<size_t>(source_width_) * 3;
  const uint8_t* now = &picture.rgb[y * stride];
  uint8_t* was = &source_[y * stride];
  if (std::memcmp(now, was, stride) == 0) return {};
  size_t from = 0;
  while (now[from] == was[from]) ++from;
  size_t to = stride;
  while (now[to - 1] == was[to - 1]) --to;
  std::memcpy(was + from, now + from, to - from);
  return {static_cast<int>(from / 3), static_cast<int>((to + 2) / 3)};
}

PictureScaler::Change PictureScaler::TargetSpan(Change source) const {
  // Target dot i covers source dots [i * sw / w, (i + 1) * sw / w); one more each side is sure to
  // hold every dot that the span's rounding might reach.
  const int64_t from = static_cast<int64_t>(source.from) * width_ / source_width_ - 1;
  const int64_t to = (static_cast<int64_t>(source.to) * width_ + source_width_ - 1) / source_width_ + 1;
  return {static_cast<int>(std::max<int64_t>(from, 0)), static_cast<int>(std::min<int64_t>(to, width_))};
}

void PictureScaler::ScaleAcross(int source_row, Change span) {
  const uint8_t* in = &source_[static_cast<size_t>(source_row) * source_width_ * 3];
  uint16_t* out = &across_rows_[static_cast<size_t>(source_row) * width_ * 3];
  for (int x = span.from; x < span.to; ++x) {
    const uint8_t* dot = in + static_cast<size_t>(across_.first[static_cast<size_t>(x)]) * 3;
    uint32_t r = 0;
    uint32_t g = 0;
    uint32_t b = 0;
    for (int k = across_.begin[static_cast<size_t>(x)]; k < across_.begin[static_cast<size_t>(x) + 1]; ++k, dot += 3) {
      const uint32_t weight = across_.weights[static_cast<size_t>(k)];
      r += weight * dot[0];
      g += weight * dot[1];
      b += weight * dot[2];
    }
    out[x * 3] = static_cast<uint16_t>(r);
    out[x * 3 + 1] = static_cast<uint16_t>(g);
    out[x * 3 + 2] = static_cast<uint16_t>(b);
  }
}

// Row by row of the source, whole spans at a time, which the compiler makes vector code of.
void PictureScaler::ScaleDown(int row, Change span) {
  const size_t stride = static_cast<size_t>(width_) * 3;
  const size_t from = static_cast<size_t>(span.from) * 3;
  const size_t count = static_cast<size_t>(span.to - span.from) * 3;
  uint32_t* sums = sums_.data();
  std::fill_n(sums, count, 0u);
  const int first = down_.first[static_cast<size_t>(row)];
  for (int k = down_.begin[static_cast<size_t>(row)]; k < down_.begin[static_cast<size_t>(row) + 1]; ++k) {
    const uint32_t weight = down_.weights[static_cast<size_t>(k)];
    const int source_row = first + k - down_.begin[static_cast<size_t>(row)];
    const uint16_t* in = &across_rows_[static_cast<size_t>(source_row) * stride + from];
    for (size_t i = 0; i < count; ++i) sums[i] += weight * in[i];
  }
  uint8_t* dots = &dots_[static_cast<size_t>(row) * stride + from];
  size_t low = count;
  size_t high = 0;
  for (size_t i = 0; i < count; ++i) {
    const auto dot = static_cast<uint8_t>((sums[i] + kOne * kOne / 2) / (kOne * kOne));
    if (dot != dots[i]) {
      low = std::min(low, i);
      high = i + 1;
      dots[i] = dot;
    }
  }
  Change& change = changes_[static_cast<size_t>(row)];
  change = low < high ? Change{span.from + static_cast<int>(low / 3), span.from + static_cast<int>((high + 2) / 3)}
                      : Change{};
}

void PictureScaler::Scale(const platform::RgbImage& picture, int width, int height) {
  const bool restart = picture.width != source_width_ || picture.height != source_height_ || width != width_ ||
                       height != height_;
  if (restart) Restart(picture, width, height);
  for (int y = 0; y < source_height_; ++y) {
    const Change source = restart ? Change{0, source_width_} : TakeSourceRow(picture, y);
    Change& across = across_changes_[static_cast<size_t>(y)];
    across = source.from < source.to ? TargetSpan(source) : Change{};
    if (across.from < across.to) ScaleAcross(y, across);
  }
  for (int y = 0; y < height_; ++y) {
    const int first = down_.first[static_cast<size_t>(y)];
    const int count = down_.begin[static_cast<size_t>(y) + 1] - down_.begin[static_cast<size_t>(y)];
    Change span{width_, 0};
    for (int k = 0; k < count; ++k) {
      const Change& across = across_changes_[static_cast<size_t>(first + k)];
      if (across.from >= across.to) continue;
      span = {std::min(span.from, across.from), std::max(span.to, across.to)};
    }
    if (span.from >= span.to) {
      changes_[static_cast<size_t>(y)] = {};
      continue;
    }
    ScaleDown(y, span);
    if (restart) changes_[static_cast<size_t>(y)] = {0, width_};
  }
}

struct SymbolCanvas::Chafa {
  ChafaCanvas* canvas = nullptr;
  int cols = 0;
  int rows = 0;

  ~Chafa() {
    if (canvas != nullptr) chafa_canvas_unref(canvas);
  }
};

SymbolCanvas::SymbolCanvas(ColourDepth depth, int tile_size)
    : depth_(depth), tile_size_(tile_size > 0 ? tile_size : depth == ColourDepth::Palette8 ? 8 : depth == ColourDepth::TrueColour ? 2 : 1) {
  chafa_set_n_threads(1);
  if (MatchesColours()) nearest_.assign(size_t{1} << 18, 0);
}

bool SymbolCanvas::MatchesColours() const {
  return depth_ == ColourDepth::Palette256 || depth_ == ColourDepth::Palette16;
}

SymbolCanvas::~SymbolCanvas() = default;

SymbolCanvas::Chafa& SymbolCanvas::CanvasOf(int cols, int rows) {
  for (const auto& made : canvases_) {
    if (made->cols == cols && made->rows == rows) return *made;
  }
  auto made = std::make_unique<Chafa>();
  made->cols = cols;
  made->rows = rows;
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, cols, rows);
  chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
  chafa_canvas_config_set_work_factor(config, 0.0f);
  if (depth_ == ColourDepth::TrueColour || MatchesColours()) {
    // The palettes' dots are the terminal's colours already: chafa's plain RGB distance keeps
    // them, and the colours of a cell it chooses are matched here as well.
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    if (MatchesColours()) chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  } else {
    // The 240 colours of the cube and the grey ramp, not the 16 that follow the terminal's theme;
    // matched in DIN99d, where dark blues and purples stay blue and purple instead of grey.
    chafa_canvas_config_set_canvas_mode(config, depth_ == ColourDepth::Palette256  ? CHAFA_CANVAS_MODE_INDEXED_240
                                                : depth_ == ColourDepth::Palette16 ? CHAFA_CANVAS_MODE_INDEXED_16
                                                                                   : CHAFA_CANVAS_MODE_INDEXED_8);
    chafa_canvas_config_set_color_space(config, CHAFA_COLOR_SPACE_DIN99D);
    // Ordered dither: each dot's threshold depends on its place only, so that a still part of an
    // animation looks the same from frame to frame (diffusion carries errors along the rows and
    // makes it shimmer), and it costs nothing to speak of. A grain of 4 x 4 dots, half a cell
    // across: finer ones measured as well in the hues of the demo pictures, but a cell of two
    // colours cannot show them, and gradients such as the sunset's sky fell back into bands.
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_ORDERED);
    chafa_canvas_config_set_dither_grain_size(config, 4, 4);
    // Chafa's preprocessing lifts the saturation for few colours: the blue sky of BOUNCE.FLI came
    // out cyan in 16 colours. Without it the hues are the picture's.
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  }
  // Block elements (halves, quadrants, eighths) are in every font that draws the text screen's
  // frames; sextants and the other newer symbols are missing from many and are left out.
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE));
  chafa_canvas_config_set_symbol_map(config, symbols);
  chafa_symbol_map_unref(symbols);
  made->canvas = chafa_canvas_new(config);
  chafa_canvas_config_unref(config);
  canvases_.push_back(std::move(made));
  return *canvases_.back();
}

namespace {

Rgb Unpack(int packed) {
  return {static_cast<uint8_t>(packed >> 16), static_cast<uint8_t>(packed >> 8), static_cast<uint8_t>(packed)};
}

// The ordered dither of 256 and 16 colours: a threshold of 4 x 4 steps (Bayer's), each step a
// grain of 4 x 4 dots, half a cell across, so that the grain falls on the quarters of a cell
// that the block symbols can show. Each dot's threshold depends on its place only: a still part
// of an animation looks the same from frame to frame (diffusion carries errors along the rows and
// makes it shimmer). Finer grains measured as well in the hues of the demo pictures, but a cell
// of two colours cannot show them, and gradients such as the sunset's sky fell back into bands.
constexpr int kGrain = 4;
constexpr int kSteps = 4;
constexpr std::array<std::array<int, kSteps>, kSteps> kBayer = {{{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}}};

// The amount a threshold moves a dot's colour, the same on each channel, less than the distance
// between neighbouring levels of the palette (85 in 16 colours, 40 in the 256-colour cube): a
// whole step made the sunset's sky grainier than it need be and scattered black over the dark
// blue of TURBO.FLI in 16 colours.
int DitherOffset(ColourDepth depth, int x, int y) {
  const int spread = depth == ColourDepth::Palette16 ? 48 : 28;
  const int step = kBayer[static_cast<size_t>(y / kGrain % kSteps)][static_cast<size_t>(x / kGrain % kSteps)];
  return ((2 * step + 1) * spread) / (2 * kSteps * kSteps) - spread / 2;
}

uint8_t Clamped(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

// The first index the palette matches to and how many: the 240 colours of the cube and the grey
// ramp, not the 16 that follow the terminal's theme; or the 16.
int FirstCandidate(ColourDepth depth) { return depth == ColourDepth::Palette16 ? 0 : 16; }

uint8_t NearestIndex(ColourDepth depth, Rgb colour) {
  return depth == ColourDepth::Palette16 ? NearestAnsiIndex(colour) : NearestPaletteIndex(colour);
}

}  // namespace

// Matched in DIN99d (the painter's match), where dark blues and purples stay blue and purple
// instead of grey. A screen holds at most 256 colours, so a picture asks for a few thousand
// colours with the dither's steps: each is matched once, and the table answers after. Six bits a
// channel: the dither moves a dot by far more than the two bits left out.
uint8_t SymbolCanvas::Nearest(int r, int g, int b) {
  const size_t key = static_cast<size_t>(r >> 2) << 12 | static_cast<size_t>(g >> 2) << 6 | static_cast<size_t>(b >> 2);
  uint8_t& known = nearest_[key];
  if (known == 0) {
    // The colour the six bits stand for, black and white kept exact.
    auto level = [](int value) { return static_cast<uint8_t>((value & 0xFC) | (value >> 6)); };
    known = static_cast<uint8_t>(NearestIndex(depth_, {level(r), level(g), level(b)}) - FirstCandidate(depth_) + 1);
  }
  return static_cast<uint8_t>(known - 1 + FirstCandidate(depth_));
}

void SymbolCanvas::MatchDots() {
  const std::vector<uint8_t>& dots = scaler_.Dots();
  // A new grid: every cell is drawn, whatever its dots.
  const bool fresh = matched_.size() != dots.size();
  if (fresh) matched_.assign(dots.size(), 0);
  changed_cells_.assign(static_cast<size_t>(cols_) * rows_, fresh ? 1 : 0);
  std::array<Rgb, 256> colours;
  for (int i = 0; i < 256; ++i) colours[static_cast<size_t>(i)] = PaletteIndexColour(static_cast<uint8_t>(i));
  const int width = cols_ * kDotsPerCell;
  const auto& changes = scaler_.Changes();
  for (size_t y = 0; y < changes.size(); ++y) {
    const auto [from, to] = changes[y];
    std::array<int, kSteps> offsets;
    for (int k = 0; k < kSteps; ++k) offsets[static_cast<size_t>(k)] = DitherOffset(depth_, k * kGrain, static_cast<int>(y));
    const size_t row = y * static_cast<size_t>(width) * 3;
    // Scaled up, a dot is mostly its neighbour's colour, under the same step of the dither.
    uint32_t last_key = UINT32_MAX;
    Rgb colour;
    for (int x = from; x < to; ++x) {
      const uint8_t* dot = &dots[row + static_cast<size_t>(x) * 3];
      const int step = x / kGrain % kSteps;
      const uint32_t key = static_cast<uint32_t>(step) << 24 | static_cast<uint32_t>(dot[0]) << 16 |
                           static_cast<uint32_t>(dot[1]) << 8 | dot[2];
      if (key != last_key) {
        const int offset = offsets[static_cast<size_t>(step)];
        colour = colours[Nearest(Clamped(dot[0] + offset), Clamped(dot[1] + offset), Clamped(dot[2] + offset))];
        last_key = key;
      }
      uint8_t* out = &matched_[row + static_cast<size_t>(x) * 3];
      if (out[0] == colour.r && out[1] == colour.g && out[2] == colour.b) continue;
      out[0] = colour.r;
      out[1] = colour.g;
      out[2] = colour.b;
      changed_cells_[y / kDotsPerCell * static_cast<size_t>(cols_) + static_cast<size_t>(x / kDotsPerCell)] = 1;
    }
  }
}

namespace {

// The block element whose foreground covers the quarters of a cell in the bits: 1 the top left,
// 2 the top right, 4 the bottom left, 8 the bottom right.
constexpr std::array<char32_t, 16> kQuarterSymbols = {
    U' ',      U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C', U'\u259E', U'\u259B',
    U'\u2597', U'\u259A', U'\u2590', U'\u259C', U'\u2584', U'\u2599', U'\u259F', U'\u2588'};

}  // namespace

// A cell of one colour, or of two each filling whole quarters, shows exactly as a block element
// of quarters: what chafa would choose, with no error to weigh.
bool SymbolCanvas::DrawInQuarters(int col, int row) {
  const size_t stride = static_cast<size_t>(cols_) * kDotsPerCell * 3;
  const uint8_t* cell = &matched_[static_cast<size_t>(row) * kDotsPerCell * stride + static_cast<size_t>(col) * kDotsPerCell * 3];
  constexpr int kHalf = kDotsPerCell / 2;
  Rgb colours[4];
  for (int quarter = 0; quarter < 4; ++quarter) {
    const uint8_t* corner = cell + (quarter / 2) * kHalf * stride + (quarter % 2) * kHalf * 3;
    for (int y = 0; y < kHalf; ++y) {
      const uint8_t* line = corner + y * stride;
      for (int x = 0; x < kHalf * 3; ++x) {
        if (line[x] != corner[x % 3]) return false;
      }
    }
    colours[quarter] = {corner[0], corner[1], corner[2]};
  }
  const Rgb back = colours[0];
  Rgb front = back;
  int quarters = 0;
  for (int quarter = 1; quarter < 4; ++quarter) {
    if (colours[quarter] == back) continue;
    if (quarters != 0 && !(colours[quarter] == front)) return false;
    front = colours[quarter];
    quarters |= 1 << quarter;
  }
  TermCell& out = cells_[static_cast<size_t>(row) * cols_ + col];
  out.ch = kQuarterSymbols[static_cast<size_t>(quarters)];
  out.fg = front;
  out.bg = back;
  return true;
}

void SymbolCanvas::DrawTile(int tile_col, int tile_row) {
  const int col = tile_col * tile_size_;
  const int row = tile_row * tile_size_;
  const int cols = std::min(tile_size_, cols_ - col);
  const int rows = std::min(tile_size_, rows_ - row);
  // Most cells of a matched picture hold one colour or two in whole quarters, whose symbol is
  // plain; chafa is asked only for a tile with another cell.
  by_chafa_.assign(static_cast<size_t>(cols) * rows, 1);
  if (MatchesColours()) {
    bool any = false;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < cols; ++x) {
        const bool drawn = DrawInQuarters(col + x, row + y);
        by_chafa_[static_cast<size_t>(y) * cols + x] = drawn ? 0 : 1;
        any = any || !drawn;
      }
    }
    if (!any) return;
  }
  Chafa& tile = CanvasOf(cols, rows);
  const int stride = cols_ * kDotsPerCell * 3;
  const uint8_t* dots = &(MatchesColours() ? matched_ : scaler_.Dots())[static_cast<size_t>(row) * kDotsPerCell * stride + static_cast<size_t>(col) * kDotsPerCell * 3];
  chafa_canvas_draw_all_pixels(tile.canvas, CHAFA_PIXEL_RGB8, dots, cols * kDotsPerCell, rows * kDotsPerCell, stride);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      if (by_chafa_[static_cast<size_t>(y) * cols + x] == 0) continue;
      TermCell& out = cells_[static_cast<size_t>(row + y) * cols_ + col + x];
      out.ch = chafa_canvas_get_char_at(tile.canvas, x, y);
      int fg = 0;
      int bg = 0;
      if (depth_ == ColourDepth::TrueColour || MatchesColours()) {
        chafa_canvas_get_colors_at(tile.canvas, x, y, &fg, &bg);
      } else {
        chafa_canvas_get_raw_colors_at(tile.canvas, x, y, &fg, &bg);
      }
      // A colour the symbol does not show (the pen of a blank, the background of a full block,
      // -1 at times) is made the other one: it then costs no change of pen, and a cell whose look
      // stays is not written again.
      if (out.ch == U' ' || fg < 0) fg = std::max(bg, 0);
      if (out.ch == U'\u2588' || bg < 0) bg = fg;
      if (depth_ == ColourDepth::TrueColour) {
        out.fg = Unpack(fg);
        out.bg = Unpack(bg);
      } else if (MatchesColours()) {
        // A colour of a cell is the mean of its dots, terminal colours: one of them, mostly, but
        // the means of a moving picture are many, and the table keeps them all.
        const Rgb shown_fg = Unpack(fg);
        const Rgb shown_bg = Unpack(bg);
        out.fg = PaletteIndexColour(Nearest(shown_fg.r, shown_fg.g, shown_fg.b));
        out.bg = PaletteIndexColour(Nearest(shown_bg.r, shown_bg.g, shown_bg.b));
      } else {
        out.fg = PaletteIndexColour(static_cast<uint8_t>(fg));
        out.bg = PaletteIndexColour(static_cast<uint8_t>(bg));
      }
    }
  }
}

void SymbolCanvas::Draw(const platform::RgbImage& picture, int cols, int rows) {
  tiles_drawn_ = 0;
  if (cols <= 0 || rows <= 0 || !HoldsItsDots(picture)) return;
  if (cols != cols_ || rows != rows_) {
    cols_ = cols;
    rows_ = rows;
    cells_.assign(static_cast<size_t>(cols) * rows, TermCell{});
  }
  scaler_.Scale(picture, cols * kDotsPerCell, rows * kDotsPerCell);
  if (MatchesColours()) MatchDots();
  const int tile_cols = (cols + tile_size_ - 1) / tile_size_;
  const int tile_rows = (rows + tile_size_ - 1) / tile_size_;
  std::vector<bool> dirty(static_cast<size_t>(tile_cols) * tile_rows, false);
  // Matched, a cell is drawn again only where the terminal's colours of its dots changed: a
  // change of the picture too small to move a dot to another colour costs nothing more.
  for (size_t cell = 0; cell < changed_cells_.size() && MatchesColours(); ++cell) {
    if (changed_cells_[cell] == 0) continue;
    const int col = static_cast<int>(cell % static_cast<size_t>(cols));
    const int row = static_cast<int>(cell / static_cast<size_t>(cols));
    dirty[static_cast<size_t>(row / tile_size_) * tile_cols + col / tile_size_] = true;
  }
  const auto& changes = scaler_.Changes();
  for (size_t y = 0; y < changes.size() && !MatchesColours(); ++y) {
    if (changes[y].from >= changes[y].to) continue;
    const int tile_row = static_cast<int>(y) / (tile_size_ * kDotsPerCell);
    const int first = changes[y].from / (tile_size_ * kDotsPerCell);
    const int last = (changes[y].to - 1) / (tile_size_ * kDotsPerCell);
    for (int t = first; t <= last; ++t) dirty[static_cast<size_t>(tile_row) * tile_cols + t] = true;
  }
  for (int tile_row = 0; tile_row < tile_rows; ++tile_row) {
    for (int tile_col = 0; tile_col < tile_cols; ++tile_col) {
      if (!dirty[static_cast<size_t>(tile_row) * tile_cols + tile_col]) continue;
      DrawTile(tile_col, tile_row);
      ++tiles_drawn_;
    }
  }
}

}  // namespace host
