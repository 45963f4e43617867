#include "hosts/web/frame.h"

namespace topiary {
namespace {

constexpr size_t kPixels = static_cast<size_t>(Screen::kWidth) * Screen::kHeight;
constexpr size_t kBandPixels = static_cast<size_t>(Screen::kWidth) * Screen::kBandH;
static_assert(Screen::kBands <= 32 && Screen::kBands * Screen::kBandH == Screen::kHeight);

}  // namespace

// No stamp is 0 (each carries its screen's serial), so every band is redone
// the first time.
CanvasFrame::CanvasFrame() : rgba_(kPixels), scratch_(kPixels), bytes_(kPixels * 3) {}

const uint8_t* CanvasFrame::take(const Screen& screen) {
  changed_ = 0;
  for (int b = 0; b < Screen::kBands; ++b) {
    const uint64_t stamp = screen.band_stamp(b);
    if (seen_[static_cast<size_t>(b)] == stamp) continue;
    seen_[static_cast<size_t>(b)] = stamp;
    changed_ |= 1u << b;
    screen.compose_band(b, rgba_.data());
    // Converted in place, a word at a time: WebAssembly is little-endian,
    // so 0xAABBGGRR is the bytes R, G, B, A in memory.
    Rgb* p = rgba_.data() + static_cast<size_t>(b) * kBandPixels;
    for (Rgb* end = p + kBandPixels; p != end; ++p)
      *p = 0xFF000000u | ((*p >> 16) & 0xFFu) | (*p & 0xFF00u) | ((*p & 0xFFu) << 16);
  }
  return reinterpret_cast<const uint8_t*>(rgba_.data());
}

const uint8_t* CanvasFrame::take_rgb(const Screen& screen) {
  screen.compose(scratch_.data());
  uint8_t* out = bytes_.data();
  for (Rgb p : scratch_) {
    out[0] = static_cast<uint8_t>(p >> 16);
    out[1] = static_cast<uint8_t>(p >> 8);
    out[2] = static_cast<uint8_t>(p);
    out += 3;
  }
  return bytes_.data();
}

}  // namespace topiary
