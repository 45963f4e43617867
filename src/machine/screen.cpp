/*
 * Holds the picture in two layers: a plane of pixels for graphics, and for each text cell an
 * optional image that hides the plane there. Glyphs are painted into such an image, which starts
 * as a copy of the plane. Fills go to the plane and also into the images they cross, so later
 * graphics cover earlier text. The compose methods merge both layers into one picture, and the
 * drawing methods stamp the bands of rows they touched.
 */
#include "machine/screen.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace topiary {
namespace {

// glibc's wmemset is vectorised; std::fill on 32-bit pixels compiles to a
// store per pixel at -O2, five times slower on a whole plane.
static_assert(sizeof(wchar_t) == sizeof(Rgb));
inline void fill_pixels(Rgb* p, size_t n, Rgb colour) {
  std::wmemset(reinterpret_cast<wchar_t*>(p), static_cast<wchar_t>(colour), n);
}

}  // namespace

Screen::Screen() : plane_(static_cast<size_t>(kWidth * kHeight), kBackground), overlay_(kCells) {
  band_stamps_.fill(serial_.value);
}

// Both rows are inclusive and must already be on the screen: the band index is not checked, so
// callers clip first.
void Screen::touch_rows(int top, int bottom) {
  ++generation_;
  for (int b = top / kBandH; b <= bottom / kBandH; ++b) band_stamps_[static_cast<size_t>(b)] = serial_.value | generation_;
}

void Screen::overlay_span(int row, int x0, int x1, Rgb colour) {
  int r = row / kCellH;
  int y = row - r * kCellH;
  // Example with cells 8 wide: x 5 to 20 crosses cells 0 to 2 and paints their columns 5 to 7, 0
  // to 7 and 0 to 4.
  for (int c = x0 / kCellW, last = x1 / kCellW; c <= last; ++c) {
    size_t index = static_cast<size_t>(r * kColumns + c);
    if (!overlay_used_[index]) continue;
    int a = std::max(x0, c * kCellW), b = std::min(x1, c * kCellW + kCellW - 1);
    Rgb* p = overlay_[index].data() + y * kCellW;
    std::fill(p + (a - c * kCellW), p + (b - c * kCellW) + 1, colour);
  }
}

void Screen::fill_span(int row, int x0, int x1, Rgb colour) {
  if (row < 0 || row >= kHeight) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, kWidth - 1);
  // A span wholly outside draws nothing and leaves the stamps alone.
  if (x0 > x1) return;
  Rgb* p = plane_.data() + static_cast<size_t>(row * kWidth);
  fill_pixels(p + x0, static_cast<size_t>(x1 - x0 + 1), colour);
  overlay_span(row, x0, x1, colour);
  touch_rows(row, row);
}

void Screen::fill_rect(int left, int top, int right, int bottom, Rgb colour) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, kWidth - 1);
  bottom = std::min(bottom, kHeight - 1);
  if (left > right || top > bottom) return;
  if (left == 0 && right == kWidth - 1) {
    // Whole rows are one contiguous run.
    fill_pixels(plane_.data() + static_cast<size_t>(top * kWidth), static_cast<size_t>((bottom - top + 1) * kWidth), colour);
  } else {
    for (int row = top; row <= bottom; ++row) {
      Rgb* p = plane_.data() + static_cast<size_t>(row * kWidth);
      fill_pixels(p + left, static_cast<size_t>(right - left + 1), colour);
    }
  }
  // Only the cells carrying their own image need painting too.
  for (int r = top / kCellH; r <= bottom / kCellH; ++r)
    for (int c = left / kCellW; c <= right / kCellW; ++c) {
      size_t index = static_cast<size_t>(r * kColumns + c);
      if (!overlay_used_[index]) continue;
      // Cut to this cell, then made relative to its corner: top 20 in the cell row starting at 18
      // gives y0 = 2.
      int y0 = std::max(top, r * kCellH) - r * kCellH, y1 = std::min(bottom, r * kCellH + kCellH - 1) - r * kCellH;
      int x0 = std::max(left, c * kCellW) - c * kCellW, x1 = std::min(right, c * kCellW + kCellW - 1) - c * kCellW;
      for (int y = y0; y <= y1; ++y) std::fill(&overlay_[index][y * kCellW + x0], &overlay_[index][y * kCellW + x1] + 1, colour);
    }
  touch_rows(top, bottom);
}

void Screen::clear_all() {
  fill_pixels(plane_.data(), plane_.size(), kBackground);
  // Clearing the flags is enough, since an image is read only while its flag is set and own_image
  // refills it first. The characters in the cells stay; the caller blanks them.
  overlay_used_.fill(false);
  touch_rows(0, kHeight - 1);
}

// Gives the cell an image on first use, copied from what the plane shows there. From then on plane
// changes reach it only because the fills paint both.
Screen::CellImage& Screen::own_image(int column, int row) {
  size_t index = static_cast<size_t>(row * kColumns + column);
  CellImage& img = overlay_[index];
  if (!overlay_used_[index]) {
    for (int y = 0; y < kCellH; ++y)
      std::memcpy(&img[y * kCellW], &plane_[static_cast<size_t>((row * kCellH + y) * kWidth + column * kCellW)],
                  kCellW * sizeof(Rgb));
    overlay_used_[index] = true;
  }
  return img;
}

// Uncovers the plane, including whatever was filled there while the image hid it.
void Screen::restore_cell(int column, int row) {
  overlay_used_[static_cast<size_t>(row * kColumns + column)] = false;
  touch_rows(row * kCellH, row * kCellH + kCellH - 1);
}

void Screen::paint_glyph(int column, int row, const uint16_t* rows, int width, int colour) {
  // Colours 8 to 15 are reversed: 10 paints the strokes in the background colour on a cell filled
  // with fixed colour 2.
  bool reverse = colour >= 8;
  Rgb stroke = reverse ? kBackground : kFixedColours[static_cast<size_t>(colour & 7)];
  Rgb fill = kFixedColours[static_cast<size_t>(colour & 7)];
  for (int part = 0; part * kCellW < width; ++part) {
    int c = column + part;
    if (c >= kColumns) break;
    // A reversed cell needs an image even for a blank glyph, because its fill covers every pixel.
    bool any = reverse;
    for (int y = 0; y < kCellH && !any; ++y)
      if (static_cast<uint16_t>(rows[y] << (part * kCellW)) & 0xFF00) any = true;
    if (!any) continue;  // a blank see-through cell shows just the plane
    CellImage& img = own_image(c, row);
    for (int y = 0; y < kCellH; ++y) {
      // Brings this cell's 8 columns to the low byte: for the right half, 0x00F0 shifts to 0xF000
      // and then 0xF0, its four left pixels.
      unsigned bits = static_cast<uint16_t>(rows[y] << (part * kCellW)) >> 8;
      for (int x = 0; x < kCellW; ++x) {
        bool on = bits & (0x80u >> x);
        if (on) img[y * kCellW + x] = stroke;
        else if (reverse) img[y * kCellW + x] = fill;
      }
    }
  }
  touch_rows(row * kCellH, row * kCellH + kCellH - 1);
}

void Screen::scroll_text() {
  for (int r = 0; r + 1 < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      // Rows are handled from the top down, so each is read before it is overwritten.
      cell(c, r) = cell(c, r + 1);
      // The image moves up with its text: what showed below now shows here.
      CellImage below;
      for (int y = 0; y < kCellH; ++y)
        for (int x = 0; x < kCellW; ++x) below[y * kCellW + x] = screen_pixel(c * kCellW + x, (r + 1) * kCellH + y);
      // The plane itself does not move. Every cell above the last row therefore gets an image,
      // even a blank one, to show the graphics that stood below it.
      overlay_[static_cast<size_t>(r * kColumns + c)] = below;
      overlay_used_[static_cast<size_t>(r * kColumns + c)] = true;
    }
  for (int c = 0; c < kColumns; ++c) {
    cell(c, kRows - 1) = Cell{' ', static_cast<unsigned char>(text_colour), 0};
    // The bottom row shows the plane again, so graphics there stay in place.
    overlay_used_[static_cast<size_t>((kRows - 1) * kColumns + c)] = false;
  }
  touch_rows(0, kHeight - 1);
}

Rgb Screen::screen_pixel(int x, int row) const {
  size_t index = static_cast<size_t>((row / kCellH) * kColumns + x / kCellW);
  if (overlay_used_[index]) return overlay_[index][(row % kCellH) * kCellW + x % kCellW];
  return plane_pixel(x, row);
}

// The output must have room for the whole plane.
void Screen::compose(Rgb* out) const {
  std::memcpy(out, plane_.data(), plane_.size() * sizeof(Rgb));
  for (int r = 0; r < kRows; ++r) compose_overlays(r, out);
}

void Screen::compose_band(int band, Rgb* out) const {
  // The output pointer is the start of the whole picture, not of the band; pixels of other bands
  // are left as they were.
  const size_t first = static_cast<size_t>(band * kBandH * kWidth), count = static_cast<size_t>(kBandH * kWidth);
  std::memcpy(out + first, plane_.data() + first, count * sizeof(Rgb));
  // A band is as high as a text row, so its number serves as the row.
  compose_overlays(band, out);
}

void Screen::compose_overlays(int r, Rgb* out) const {
  for (int c = 0; c < kColumns; ++c) {
    size_t index = static_cast<size_t>(r * kColumns + c);
    if (!overlay_used_[index]) continue;
    for (int y = 0; y < kCellH; ++y)
      std::memcpy(out + (r * kCellH + y) * kWidth + c * kCellW, &overlay_[index][y * kCellW], kCellW * sizeof(Rgb));
  }
}

}  // namespace topiary
