#include "host/terminal/terminal_graphics.h"

#include <chafa.h>

#include <algorithm>

namespace host {

namespace {

constexpr CellSize kSymbolCellDots{8, 8};

// Where the terminal does not say how large a cell is: the common 10 x 20 of a 12-point font,
// which keeps the 1:2 shape the cell is taken to have.
constexpr CellSize kAssumedCell{10, 20};

ChafaPixelMode PixelModeFor(GraphicsProtocol protocol) {
  switch (protocol) {
    case GraphicsProtocol::Sixel: return CHAFA_PIXEL_MODE_SIXELS;
    case GraphicsProtocol::Kitty: return CHAFA_PIXEL_MODE_KITTY;
    case GraphicsProtocol::Iterm: return CHAFA_PIXEL_MODE_ITERM2;
    case GraphicsProtocol::Symbols: break;
  }
  return CHAFA_PIXEL_MODE_SYMBOLS;
}

}  // namespace

bool CellInBounds(CellSize cell) {
  return cell.width >= kSmallestCell.width && cell.width <= kLargestCell.width &&
         cell.height >= kSmallestCell.height && cell.height <= kLargestCell.height;
}

CellRect FitPicture(int cols, int rows, CellSize cell, GraphicsProtocol protocol) {
  if (protocol == GraphicsProtocol::Sixel) --rows;
  CellRect rect;
  if (cols <= 0 || rows <= 0) return rect;
  const CellSize shape = cell.Known() ? cell : CellSize{1, 2};
  // 4:3 in pixels: cols * width / (rows * height) = 4 / 3.
  const int64_t area_width = static_cast<int64_t>(cols) * shape.width;
  const int64_t area_height = static_cast<int64_t>(rows) * shape.height;
  if (area_width * 3 <= area_height * 4) {
    rect.cols = cols;
    rect.rows = static_cast<int>((area_width * 3 / 4 + shape.height / 2) / shape.height);
  } else {
    rect.rows = rows;
    rect.cols = static_cast<int>((area_height * 4 / 3 + shape.width / 2) / shape.width);
  }
  rect.cols = std::clamp(rect.cols, 1, cols);
  rect.rows = std::clamp(rect.rows, 1, rows);
  rect.col = (cols - rect.cols) / 2;
  rect.row = (rows - rect.rows) / 2;
  return rect;
}

struct GraphicsPainter::Canvas {
  ChafaCanvas* canvas = nullptr;
  ChafaTermInfo* term = nullptr;
  int cols = 0;
  int rows = 0;
  CellSize cell;

  ~Canvas() {
    if (canvas != nullptr) chafa_canvas_unref(canvas);
    if (term != nullptr) chafa_term_info_unref(term);
  }
};

GraphicsPainter::GraphicsPainter(GraphicsProtocol protocol, ColourDepth depth) : protocol_(protocol), depth_(depth) {
  // One thread: the work is the same, spread over more cores it only costs more processor time
  // in all (their start and hand-over), which is what a picture on a shared machine should save.
  chafa_set_n_threads(1);
}

GraphicsPainter::~GraphicsPainter() = default;

void GraphicsPainter::SetProtocol(GraphicsProtocol protocol) {
  protocol_ = protocol;
  canvas_.reset();
}

GraphicsPainter::Canvas& GraphicsPainter::CanvasFor(int cols, int rows, CellSize cell) {
  if (canvas_ && canvas_->cols == cols && canvas_->rows == rows && canvas_->cell == cell) return *canvas_;
  auto made = std::make_unique<Canvas>();
  made->cols = cols;
  made->rows = rows;
  made->cell = cell;
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, cols, rows);
  chafa_canvas_config_set_cell_geometry(config, cell.width, cell.height);
  chafa_canvas_config_set_pixel_mode(config, PixelModeFor(protocol_));
  // The images are 24-bit; sixel's palette is chafa's choice for each picture.
  chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
  chafa_canvas_config_set_color_space(config, CHAFA_COLOR_SPACE_RGB);
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_work_factor(config, 0.0f);
  made->canvas = chafa_canvas_new(config);
  chafa_canvas_config_unref(config);
  // The sequences of every protocol, whatever the environment says: the protocol was chosen
  // already.
  made->term = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
  canvas_ = std::move(made);
  return *canvas_;
}

void GraphicsPainter::DrawSymbols(const platform::RgbImage& picture, CellSize cell, TermFrame& frame) {
  for (TermCell& blank : frame.cells) blank = TermCell{U' ', {}, {}, false};
  // Chafa weighs every cell as 8 x 8 dots: a terminal of thousands of cells each way would have
  // it work on hundreds of millions (2 GB for 5000 x 2000 cells), for nothing the picture has.
  const CellRect rect =
      WithinDotBudget(FitPicture(frame.cols, frame.rows, cell, GraphicsProtocol::Symbols), kSymbolCellDots);
  if (rect.cols <= 0 || rect.rows <= 0 || !HoldsItsDots(picture)) return;
  if (!symbols_) symbols_ = std::make_unique<SymbolCanvas>(depth_);
  symbols_->Draw(picture, rect.cols, rect.rows);
  for (int row = 0; row < rect.rows; ++row) {
    for (int col = 0; col < rect.cols; ++col) frame.At(rect.col + col, rect.row + row) = symbols_->At(col, row);
  }
}

namespace {

std::string Printed(ChafaCanvas* canvas, ChafaTermInfo* term) {
  GString* printed = chafa_canvas_print(canvas, term);
  std::string out(printed->str, printed->len);
  g_string_free(printed, TRUE);
  return out;
}

}  // namespace

namespace {

// Where a protocol's header lists its keys: after the intro, up to the first of the ends, each
// key=value apart by the separator; and the keys of the cells the image is shown over.
struct HeaderSyntax {
  std::string_view intro;
  char separator;
  std::string_view ends;
  std::string_view cols_key;
  std::string_view rows_key;
};

constexpr HeaderSyntax kKittyHeader{"\x1b_G", ',', ";\x1b", "c", "r"};
constexpr HeaderSyntax kItermHeader{"\x1b]1337;File=", ';', ":\a\x1b", "width", "height"};
// The header is the first escape sequence chafa prints, which starts within this many bytes.
constexpr size_t kHeaderWithin = 64;

}  // namespace

// Kitty and iTerm2 scale an image to the cells they are told, so the picture is sent at its own
// size, pixel for pixel, and the terminal stretches it over the area: a sixteenth of the bytes
// and of the work of a 1280 x 960 image. Chafa sizes an image as its cells times the cell's
// pixels and names those cells in the header, and has no way to be told other cells than the
// ones it drew: it is asked for one pixel a cell, and the two keys of the cell count are then set
// to the area's. The keys are found by name in the header's own list, and set only where they
// hold what chafa was asked for; everything else chafa wrote is kept as it is.
bool SetImageCells(std::string& image, GraphicsProtocol protocol, int printed_cols, int printed_rows,
                   const CellRect& rect) {
  if (protocol != GraphicsProtocol::Kitty && protocol != GraphicsProtocol::Iterm) return false;
  const HeaderSyntax& syntax = protocol == GraphicsProtocol::Kitty ? kKittyHeader : kItermHeader;
  const size_t intro = image.find(syntax.intro);
  if (intro == std::string::npos || intro > kHeaderWithin) return false;
  const size_t begin = intro + syntax.intro.size();
  const size_t end = image.find_first_of(syntax.ends, begin);
  if (end == std::string::npos) return false;
  std::string keys;
  int set = 0;
  for (size_t from = begin; from <= end;) {
    const size_t to = std::min(image.find(syntax.separator, from), end);
    const std::string_view pair(image.data() + from, to - from);
    const size_t equals = pair.find('=');
    const std::string_view key = pair.substr(0, std::min(equals, pair.size()));
    std::string value(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
    if (key == syntax.cols_key || key == syntax.rows_key) {
      const bool cols = key == syntax.cols_key;
      if (value != std::to_string(cols ? printed_cols : printed_rows)) return false;
      value = std::to_string(cols ? rect.cols : rect.rows);
      set += cols ? 1 : 2;
    }
    if (from > begin) keys += syntax.separator;
    keys += std::string(key) + (equals == std::string_view::npos ? "" : "=" + value);
    from = to + 1;
  }
  if (set != 3) return false;
  image.replace(begin, end - begin, keys);
  return true;
}

// The area cut down, keeping its shape and its centre, to what an image of at most
// kMostImageDots each way covers: a terminal of many cells (thousands of columns) is no reason
// to make an image of hundreds of millions of dots.
CellRect WithinDotBudget(const CellRect& rect, CellSize dots) {
  const int64_t width = int64_t{rect.cols} * dots.width;
  const int64_t height = int64_t{rect.rows} * dots.height;
  if (width <= kMostImageDots && height <= kMostImageDots) return rect;
  const double scale = std::min(double{kMostImageDots} / static_cast<double>(width),
                                double{kMostImageDots} / static_cast<double>(height));
  CellRect cut;
  cut.cols = std::max(1, static_cast<int>(rect.cols * scale));
  cut.rows = std::max(1, static_cast<int>(rect.rows * scale));
  cut.col = rect.col + (rect.cols - cut.cols) / 2;
  cut.row = rect.row + (rect.rows - cut.rows) / 2;
  return cut;
}

std::string GraphicsPainter::PaintPixels(const platform::RgbImage& picture, int cols, int rows, CellSize cell) {
  const CellRect rect = FitPicture(cols, rows, cell, protocol_);
  if (rect.cols <= 0 || rect.rows <= 0 || !HoldsItsDots(picture)) return {};
  std::string image;
  if (protocol_ != GraphicsProtocol::Sixel && !fixed_cells_failed_) {
    Canvas& own_size = CanvasFor(picture.width, picture.height, {1, 1});
    chafa_canvas_draw_all_pixels(own_size.canvas, CHAFA_PIXEL_RGB8, picture.rgb.data(), picture.width,
                                 picture.height, picture.width * 3);
    image = Printed(own_size.canvas, own_size.term);
    if (!SetImageCells(image, protocol_, picture.width, picture.height, rect)) {
      fixed_cells_failed_ = true;
      image.clear();
    }
  }
  CellRect placed = rect;
  if (image.empty()) {
    // Sixel is drawn pixel for pixel by the terminal: the image has the area's size, within the
    // budget of dots.
    const CellSize dots = CellInBounds(cell) ? cell : kAssumedCell;
    placed = WithinDotBudget(rect, dots);
    // Each of the picture's colours in a register of its own, which chafa's quantising would not
    // keep, and whole dots, which its smoothing would not either.
    if (protocol_ == GraphicsProtocol::Sixel) {
      image = sixel_.Encode(picture, placed.cols * dots.width, placed.rows * dots.height);
    }
    if (image.empty()) {
      Canvas& area = CanvasFor(placed.cols, placed.rows, dots);
      chafa_canvas_draw_all_pixels(area.canvas, CHAFA_PIXEL_RGB8, picture.rgb.data(), picture.width,
                                   picture.height, picture.width * 3);
      image = Printed(area.canvas, area.term);
    }
  }
  std::string out;
  if (protocol_ == GraphicsProtocol::Kitty) out += kKittyDeleteImages;
  out += "\x1b[" + std::to_string(placed.row + 1) + ';' + std::to_string(placed.col + 1) + 'H';
  out += image;
  return out;
}

}  // namespace host
