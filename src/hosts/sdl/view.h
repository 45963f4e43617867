// Where the 640 x 432 picture sits in a window of any size, and which plane
// pixel a pointer position falls on. Pure arithmetic, so it is tested
// without a window.
#pragma once

namespace topiary {

struct PictureView {
  // The picture's rectangle in the window's output pixels; the rest is bars.
  int x = 0, y = 0, w = 640, h = 432;
  // Output pixels per window coordinate (above 1 on HiDPI screens, where
  // pointer events come in window coordinates but drawing is in pixels).
  double pixels_per_point_x = 1, pixels_per_point_y = 1;
};

// Whole-number steps while the window holds at least 640 x 432 pixels, a
// fractional scale-down below; aspect kept, centred.
PictureView fit_picture(int output_w, int output_h, int window_w, int window_h);

// The plane pixel (column, row counted from the top) under the window
// position (px, py); false when the position is in a bar.
bool pointer_to_pixel(const PictureView& view, int px, int py, int& x, int& row);

}  // namespace topiary
