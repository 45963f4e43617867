/*
 * Fits the picture into the output as a centred rectangle and maps pointer positions back through
 * that same rectangle, so a view must be refitted after a resize before it is used for the
 * pointer.
 */
#include "hosts/sdl/view.h"

#include <algorithm>
#include <cmath>

#include "machine/screen.h"

namespace topiary {

PictureView fit_picture(int output_w, int output_h, int window_w, int window_h) {
  constexpr int W = Screen::kWidth, H = Screen::kHeight;
  // A zero or negative size becomes 1, so the view is never empty and pointer_to_pixel can divide
  // by its sides.
  output_w = std::max(output_w, 1);
  output_h = std::max(output_h, 1);
  PictureView v;
  if (output_w >= W && output_h >= H) {
    // The tighter side decides: 1500 x 1000 gives min(2, 2) = 2, a 1280 x 864 picture at (110,
    // 68).
    int scale = std::min(output_w / W, output_h / H);
    v.w = W * scale;
    v.h = H * scale;
  } else if (static_cast<long>(output_w) * H <= static_cast<long>(output_h) * W) {
    v.w = output_w;  // the width limits
    v.h = std::max(1, static_cast<int>(std::lround(static_cast<double>(output_w) * H / W)));
  } else {
    v.h = output_h;
    v.w = std::max(1, static_cast<int>(std::lround(static_cast<double>(output_h) * W / H)));
  }
  v.x = (output_w - v.w) / 2;
  v.y = (output_h - v.h) / 2;
  v.pixels_per_point_x = window_w > 0 ? static_cast<double>(output_w) / window_w : 1.0;
  v.pixels_per_point_y = window_h > 0 ? static_cast<double>(output_h) / window_h : 1.0;
  return v;
}

bool pointer_to_pixel(const PictureView& view, int px, int py, int& x, int& row) {
  double ox = px * view.pixels_per_point_x - view.x;
  double oy = py * view.pixels_per_point_y - view.y;
  // Tested before the casts, which truncate toward zero and would turn a position just left of or
  // above the picture into column or row 0.
  if (ox < 0 || oy < 0 || ox >= view.w || oy >= view.h) return false;
  x = std::min(Screen::kWidth - 1, static_cast<int>(ox * Screen::kWidth / view.w));
  row = std::min(Screen::kHeight - 1, static_cast<int>(oy * Screen::kHeight / view.h));
  return true;
}

}  // namespace topiary
