// The window's picture: the graphics plane, the text layer over it and the
// 16 palette registers.
//
// The screen image (plane with text painted over it) is kept sparse: a cell
// whose image may differ from the plane carries its own 8x18 copy, every
// other cell shows the plane. Graphics paint the plane and only those copies,
// so a full-plane fill costs about one memset.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace topiary {

using Rgb = uint32_t;  // 0x00RRGGBB
constexpr Rgb rgb(int r, int g, int b) {
  return static_cast<Rgb>(r) << 16 | static_cast<Rgb>(g) << 8 | static_cast<Rgb>(b);
}

// The eight colours of text and of set_palette_code.
inline constexpr std::array<Rgb, 8> kFixedColours = {
    rgb(0, 0, 0),     rgb(0, 0, 255),   rgb(255, 0, 0),   rgb(255, 0, 255),
    rgb(0, 255, 0),   rgb(0, 255, 255), rgb(255, 255, 0), rgb(255, 255, 255)};

inline constexpr std::array<Rgb, 16> kInitialPalette = {
    rgb(0, 0, 0),       rgb(128, 128, 128), rgb(0, 0, 128),   rgb(0, 0, 255),
    rgb(128, 0, 0),     rgb(255, 0, 0),     rgb(128, 0, 128), rgb(255, 0, 255),
    rgb(0, 128, 0),     rgb(0, 255, 0),     rgb(0, 128, 128), rgb(0, 255, 255),
    rgb(128, 128, 0),   rgb(255, 255, 0),   rgb(192, 192, 192), rgb(255, 255, 255)};

inline constexpr Rgb kBackground = rgb(0, 0, 0);

class Screen {
 public:
  static constexpr int kWidth = 640, kHeight = 432;
  static constexpr int kColumns = 80, kRows = 24;
  static constexpr int kCellW = 8, kCellH = 18;
  static constexpr int kCells = kColumns * kRows;

  Screen();

  // --- graphics, in window pixels (row 0 at the top), already clipped ---
  void fill_rect(int left, int top, int right, int bottom, Rgb colour);  // inclusive
  void fill_span(int row, int x0, int x1, Rgb colour);                   // clips itself
  void clear_all();

  // --- text layer ---
  struct Cell {
    unsigned char byte = ' ';
    unsigned char colour = 7;
    unsigned char part = 0;  // 0 a single-byte character, 1 lead and 2 trail of a double-byte one
  };
  Cell& cell(int column, int row) { return cells_[static_cast<size_t>(row * kColumns + column)]; }
  const Cell& cell(int column, int row) const { return cells_[static_cast<size_t>(row * kColumns + column)]; }
  int cursor_column = 0, cursor_row = 0;
  int text_colour = 7;

  // The cell's screen image restored from the plane.
  void restore_cell(int column, int row);
  // Paints glyph rows (bit 15 = left pixel, `width` pixels wide, starting
  // at the cell) by the text colour rule.
  void paint_glyph(int column, int row, const uint16_t* rows, int width, int colour);
  // Text rows move up one; row 23 becomes blank and shows the plane.
  void scroll_text();
  // The screen image shows the plane alone again (the text layer is kept).
  void drop_overlays() {
    overlay_used_.fill(false);
    touch_rows(0, kHeight - 1);
  }

  // --- palette ---
  std::array<Rgb, 16> palette = kInitialPalette;

  // --- reading back ---
  Rgb plane_pixel(int x, int row) const { return plane_[static_cast<size_t>(row * kWidth + x)]; }
  Rgb screen_pixel(int x, int row) const;
  void compose(Rgb* out) const;  // the whole screen image, kWidth * kHeight
  // Only the rows of one band, into the same whole-image layout.
  void compose_band(int band, Rgb* out) const;
  const Rgb* plane() const { return plane_.data(); }
  // Changes whenever the screen image may have changed.
  uint64_t generation() const { return generation_; }

  // The image in bands one text row high. A band's stamp changes whenever
  // its image may have changed, and no other band, screen or copy ever had
  // that stamp: a consumer keeping its own copy of the image redoes only the
  // bands whose stamps it has not seen.
  static constexpr int kBands = kRows;
  static constexpr int kBandH = kCellH;
  uint64_t band_stamp(int band) const { return band_stamps_[static_cast<size_t>(band)]; }

 private:
  using CellImage = std::array<Rgb, kCellW * kCellH>;
  void overlay_span(int row, int x0, int x1, Rgb colour);
  CellImage& own_image(int column, int row);  // makes the cell carry its own copy
  void touch_rows(int top, int bottom);       // the image of these rows may have changed
  void compose_overlays(int text_row, Rgb* out) const;

  // Taken afresh by a copy: the copy's own changes get stamps of their own.
  struct Serial {
    Serial() : value(next()) {}
    Serial(const Serial&) : value(next()) {}
    Serial& operator=(const Serial&) {
      value = next();
      return *this;
    }
    static uint64_t next() {
      static std::atomic<uint64_t> last{0};
      return ++last << 40;  // the screen's own changes count in the low bits
    }
    uint64_t value;
  };

  std::vector<Rgb> plane_;
  std::vector<CellImage> overlay_;
  std::array<bool, kCells> overlay_used_{};
  std::array<Cell, kCells> cells_{};
  uint64_t generation_ = 0;
  Serial serial_;
  std::array<uint64_t, kBands> band_stamps_{};
};

}  // namespace topiary
