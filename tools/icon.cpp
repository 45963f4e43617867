// topiary-icon: the desktop icon, drawn by the game itself. The title
// emblem (MOSX in the title colour) is drawn on the headless screen as the
// title screen shows it, on its black background, and that black square
// with rounded corners is scaled down to each size by area averaging.
//
//   topiary-icon --out DIR [--name NAME] [SIZE...]
//
// writes DIR/SIZExSIZE/apps/NAME.png for each SIZE (default 64 128 256),
// the layout of an icon theme such as hicolor.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "inspect/snapshot.h"
#include "platform/headless/headless.h"
#include "platform/layer.h"
#include "screens/title.h"
#include "shell/game_start.h"
#include "state/state.h"

using namespace topiary;

namespace {

// The square of the plane the icon is cut from: the plane's full height,
// centred on the emblem, which spans 84 % of it.
constexpr int kSide = Screen::kHeight;
constexpr float kCentreX = 320, kCentreY = 216, kEmblemSize = 0.42f * kSide;
constexpr double kCornerRadius = 0.14 * kSide;

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;  // premultiplied by a
};

// The rounded square's share of the source pixel (x, y), from 4 x 4 samples.
double coverage(int x, int y) {
  int inside = 0;
  for (int sy = 0; sy < 4; ++sy)
    for (int sx = 0; sx < 4; ++sx) {
      double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
      double cx = std::clamp(px, kCornerRadius, kSide - kCornerRadius);
      double cy = std::clamp(py, kCornerRadius, kSide - kCornerRadius);
      inside += (px - cx) * (px - cx) + (py - cy) * (py - cy) <= kCornerRadius * kCornerRadius;
    }
  return inside / 16.0;
}

std::vector<Rgba> draw_source() {
  HeadlessBackend backend;
  Layer io(backend);
  Game g(io);
  set_startup_values(g);
  io.clear_screen(ClearMode::all);
  MOSX(g, g.TitleColour, kCentreX, kCentreY, kEmblemSize);
  std::vector<Rgb> image(static_cast<size_t>(Screen::kWidth * Screen::kHeight));
  io.screen.compose(image.data());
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
  const double f = static_cast<double>(n) / size;
  auto weights = [&](int i, int j) {  // how much of source j falls in output i
    double lo = std::max(i * f, static_cast<double>(j)), hi = std::min((i + 1) * f, j + 1.0);
    return std::max(0.0, hi - lo) / f;
  };
  std::vector<Rgba> rows(static_cast<size_t>(size * n)), out(static_cast<size_t>(size * size));
  for (int y = 0; y < n; ++y)
    for (int i = 0; i < size; ++i) {
      Rgba s;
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

void save_rgba(const std::vector<Rgba>& pixels, int size, const std::string& path) {
  std::vector<unsigned char> bytes(pixels.size() * 4);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const Rgba& p = pixels[i];
    const double a = p.a > 0 ? p.a : 1;  // un-premultiply
    unsigned char* q = &bytes[i * 4];
    q[0] = byte(p.r / a), q[1] = byte(p.g / a), q[2] = byte(p.b / a), q[3] = byte(255 * p.a);
  }
  write_png(path, size, size, 4, bytes);
}

int usage(const char* message) {
  std::fprintf(stderr, "topiary-icon: %s\nusage: topiary-icon --out DIR [--name NAME] [SIZE...]\n", message);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, name = "topiary-run";
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--out" || a == "--name") && i + 1 < argc) {
      (a == "--out" ? out : name) = argv[++i];
    } else {
      char* end = nullptr;
      long n = std::strtol(a.c_str(), &end, 10);
      if (*end != '\0' || n < 16 || n > kSide) return usage(("not a size from 16 to 432: " + a).c_str());
      sizes.push_back(static_cast<int>(n));
    }
  }
  if (out.empty()) return usage("--out DIR is missing");
  if (sizes.empty()) sizes = {64, 128, 256};
  try {
    const std::vector<Rgba> source = draw_source();
    for (int size : sizes) {
      const std::string s = std::to_string(size);
      const std::filesystem::path dir = std::filesystem::path(out) / (s + "x" + s) / "apps";
      std::filesystem::create_directories(dir);
      save_rgba(scale_down(source, kSide, size), size, (dir / (name + ".png")).string());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "topiary-icon: %s\n", e.what());
    return 1;
  }
  return 0;
}
