#pragma once
// A picture as block symbols over a grid of cells, chosen by libchafa: in 24-bit colour as chafa
// sees the picture; in 256 and 16 colours each dot is dithered and matched to the terminal's
// colours here, by a table that remembers every match, and chafa chooses the symbols of a picture
// that holds the terminal's colours only; in 8 colours with chafa's own palette match and
// dithering. The picture is scaled here to chafa's eight by eight dots a cell, and chafa is given
// the grid in tiles: a tile whose dots did not change since the last picture keeps its cells, so
// that an animation costs what changes in it, not the whole grid every frame.
#include <cstdint>
#include <memory>
#include <vector>

#include "host/terminal/terminal_screen.h"
#include "platform/render/image.h"

namespace host {

// A picture with dots that holds all of them: what a drawing step asks before it reads one.
inline bool HoldsItsDots(const platform::RgbImage& picture) {
  return picture.width > 0 && picture.height > 0 &&
         picture.rgb.size() >= static_cast<size_t>(picture.width) * picture.height * 3;
}

// The dots of a picture scaled to another size by the share of each source dot that a target dot
// covers (a box filter, both ways), kept from picture to picture: only the rows whose source rows
// changed are made again.
class PictureScaler {
 public:
  // Dots [from, to) of a row that differ from the last picture's; none where from >= to.
  struct Change {
    int from = 0;
    int to = 0;
  };

  // The picture at width x height, RGB, row by row; what differs from the last call in each row.
  // After a change of sizes every dot counts as changed.
  void Scale(const platform::RgbImage& picture, int width, int height);
  const std::vector<uint8_t>& Dots() const { return dots_; }
  const std::vector<Change>& Changes() const { return changes_; }

 private:
  // For each target dot along one axis: its first source dot and the weights, out of 256, of
  // the source dots it covers.
  struct Axis {
    std::vector<int> first;
    std::vector<int> begin;  // into weights; begin[i + 1] ends them
    std::vector<uint16_t> weights;
  };
  static Axis MakeAxis(int source, int target);
  void Restart(const platform::RgbImage& picture, int width, int height);
  Change TakeSourceRow(const platform::RgbImage& picture, int y);
  Change TargetSpan(Change source) const;
  void ScaleAcross(int source_row, Change span);
  void ScaleDown(int row, Change span);

  int source_width_ = 0;
  int source_height_ = 0;
  int width_ = 0;
  int height_ = 0;
  Axis across_;
  Axis down_;
  std::vector<uint8_t> source_;        // the last picture
  std::vector<uint16_t> across_rows_;  // its rows scaled across, times 256
  std::vector<uint8_t> dots_;
  std::vector<Change> changes_;
  std::vector<Change> across_changes_;  // of each source row, in target dots
  std::vector<uint32_t> sums_;
};

class SymbolCanvas {
 public:
  // tile_size 0: as below; another size is for the tests, which compare with one tile.
  explicit SymbolCanvas(ColourDepth depth, int tile_size = 0);
  ~SymbolCanvas();
  SymbolCanvas(const SymbolCanvas&) = delete;
  SymbolCanvas& operator=(const SymbolCanvas&) = delete;

  // The grid is drawn in tiles of 2 x 2 cells in 24-bit colour (smaller ones cost more in calls
  // than they save); of single cells in 256 and 16 colours, whose dither is made before chafa
  // sees the dots and whose cells chafa is asked for one by one only where they need it (there
  // a call costs less than the cells it would draw for nothing); and of 8 x 8 in 8 colours,
  // whose edges fall on the period of chafa's ordered dither (16 steps of 4 dots, 8 cells), so
  // that a tile draws as it would inside the whole grid.
  int TileCols() const { return tile_size_; }
  int TileRows() const { return tile_size_; }

  // The picture over cols x rows cells; a tile whose dots are those of the last picture on a
  // grid of that size is not drawn again.
  void Draw(const platform::RgbImage& picture, int cols, int rows);
  const TermCell& At(int col, int row) const { return cells_[static_cast<size_t>(row) * cols_ + col]; }
  // The tiles the last Draw had chafa draw.
  int TilesDrawn() const { return tiles_drawn_; }

 private:
  struct Chafa;
  void DrawTile(int tile_col, int tile_row);
  Chafa& CanvasOf(int cols, int rows);
  // 256 and 16 colours: the dots are matched here, not by chafa.
  bool MatchesColours() const;
  void MatchDots();
  uint8_t Nearest(int r, int g, int b);
  bool DrawInQuarters(int col, int row);

  ColourDepth depth_;
  int tile_size_;
  PictureScaler scaler_;
  int cols_ = 0;
  int rows_ = 0;
  std::vector<TermCell> cells_;
  std::vector<std::unique_ptr<Chafa>> canvases_;  // one of each tile size
  std::vector<uint8_t> matched_;                  // the scaled dots in the terminal's colours
  std::vector<uint8_t> by_chafa_;                 // of the tile drawn: its cells chafa chooses
  std::vector<uint8_t> changed_cells_;            // whose matched dots the last picture changed
  // The terminal colour nearest to each colour of 6 bits a channel, found when first asked: the
  // index less the first candidate's, plus one; 0 while not yet found.
  std::vector<uint8_t> nearest_;
  int tiles_drawn_ = 0;
};

}  // namespace host
