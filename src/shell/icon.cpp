/*
 * Makes the program's icon by drawing the title emblem with the game's own code and shrinking the
 * picture. A game on a backend that draws nothing supplies the screen image, from which a square
 * is cut and given rounded corners. The square is then scaled by area and turned into bytes of
 * red, green, blue and alpha.
 */
#include "shell/icon.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "machine/draws_nothing.h"
#include "machine/layer.h"
#include "screens/title.h"
#include "shell/game_start.h"
#include "state/state.h"

namespace topiary {
namespace {

constexpr int kSide = kIconSourceSize;
// The square takes the full screen height, so the crop needs an offset in x only.
static_assert(kSide == Screen::kHeight);
// Centred on the emblem, which spans 84 % of the square.
constexpr float kCentreX = 320, kCentreY = 216, kEmblemSize = 0.42f * kSide;
constexpr double kCornerRadius = 0.14 * kSide;

struct Rgba {
  // Premultiplied colours can be averaged directly: a transparent pixel adds nothing, and the
  // corners get no dark fringe.
  double r = 0, g = 0, b = 0, a = 0;  // premultiplied by a
};

// The rounded square's share of the source pixel (x, y), from 4 x 4 samples.
double coverage(int x, int y) {
  int inside = 0;
  for (int sy = 0; sy < 4; ++sy)
    for (int sx = 0; sx < 4; ++sx) {
      double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
      // The clamp finds the nearest point of the square shrunk by the corner radius, about 60.5. A
      // sample counts when it lies within that radius of the point, so only samples near the
      // corners can fail.
      double cx = std::clamp(px, kCornerRadius, kSide - kCornerRadius);
      double cy = std::clamp(py, kCornerRadius, kSide - kCornerRadius);
      inside += (px - cx) * (px - cx) + (py - cy) * (py - cy) <= kCornerRadius * kCornerRadius;
    }
  return inside / 16.0;
}

std::vector<Rgba> draw_source() {
  DrawsNothing backend;
  NoSoundOut silence;
  Layer io(backend, silence);
  Game g(io);
  set_startup_values(g);
  io.clear_screen(ClearMode::all);
  MOSX(g, g.TitleColour, kCentreX, kCentreY, kEmblemSize);
  std::vector<Rgb> image(static_cast<size_t>(Screen::kWidth * Screen::kHeight));
  io.screen.compose(image.data());
  // 320 - 216 = 104, so columns 104 to 535 are taken.
  const int left = static_cast<int>(kCentreX) - kSide / 2;
  std::vector<Rgba> square(static_cast<size_t>(kSide * kSide));
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const Rgb p = image[static_cast<size_t>(y * Screen::kWidth + left + x)];
      const double a = coverage(x, y);
      square[static_cast<size_t>(y * kSide + x)] = {a * (p >> 16 & 0xFF), a * (p >> 8 & 0xFF), a * (p & 0xFF), a};
    }
  return square;
}

// Area averaging: every output pixel is the mean of the source area it covers.
std::vector<Rgba> scale_down(const std::vector<Rgba>& src, int n, int size) {
  // At n = 432 and size = 32, f is 13.5: output 0 takes sources 0 to 12 whole and half of 13, and
  // output 1 starts with the other half. Dividing by f makes the weights of one output add up to
  // 1.
  const double f = static_cast<double>(n) / size;
  auto weights = [&](int i, int j) {  // how much of source j falls in output i
    double lo = std::max(i * f, static_cast<double>(j)), hi = std::min((i + 1) * f, j + 1.0);
    return std::max(0.0, hi - lo) / f;
  };
  // Rows are shrunk first and columns second, which gives the same mean as one pass over whole
  // areas with far fewer steps.
  std::vector<Rgba> rows(static_cast<size_t>(size * n)), out(static_cast<size_t>(size * size));
  for (int y = 0; y < n; ++y)
    for (int i = 0; i < size; ++i) {
      Rgba s;
      // The bound by n keeps a product rounded slightly upwards from reading past the last source
      // pixel.
      for (int j = static_cast<int>(i * f); j < std::min(n, static_cast<int>(std::ceil((i + 1) * f))); ++j) {
        const double w = weights(i, j);
        const Rgba& p = src[static_cast<size_t>(y * n + j)];
        s.r += w * p.r, s.g += w * p.g, s.b += w * p.b, s.a += w * p.a;
      }
      rows[static_cast<size_t>(y * size + i)] = s;
    }
  for (int i = 0; i < size; ++i)
    for (int x = 0; x < size; ++x) {
      Rgba s;
      for (int j = static_cast<int>(i * f); j < std::min(n, static_cast<int>(std::ceil((i + 1) * f))); ++j) {
        const double w = weights(i, j);
        const Rgba& p = rows[static_cast<size_t>(j * size + x)];
        s.r += w * p.r, s.g += w * p.g, s.b += w * p.b, s.a += w * p.a;
      }
      out[static_cast<size_t>(i * size + x)] = s;
    }
  return out;
}

unsigned char byte(double v) { return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0, 255.0))); }

}  // namespace

std::vector<unsigned char> draw_icon(int size) {
  // Above kSide the scaling would have to enlarge, which area averaging is not meant for here.
  if (size < 16 || size > kSide) throw std::invalid_argument("not an icon size from 16 to 432: " + std::to_string(size));
  const std::vector<Rgba> pixels = scale_down(draw_source(), kSide, size);
  std::vector<unsigned char> bytes(pixels.size() * 4);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const Rgba& p = pixels[i];
    // A fully transparent pixel has zero colours too, so dividing by 1 leaves them 0 and avoids 0
    // / 0.
    const double a = p.a > 0 ? p.a : 1;  // un-premultiply
    unsigned char* q = &bytes[i * 4];
    // Colours already run from 0 to 255, while alpha is a share from 0 to 1 and needs the factor.
    q[0] = byte(p.r / a), q[1] = byte(p.g / a), q[2] = byte(p.b / a), q[3] = byte(255 * p.a);
  }
  return bytes;
}

}  // namespace topiary
