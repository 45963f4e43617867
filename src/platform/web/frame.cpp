#include "platform/web/frame.h"

namespace topiary {
namespace {

constexpr size_t kPixels = static_cast<size_t>(Screen::kWidth) * Screen::kHeight;

}  // namespace

CanvasFrame::CanvasFrame() : composed_(kPixels), bytes_(kPixels * 3) {}

const uint8_t* CanvasFrame::take(const Screen& screen) {
  // Converted in place, a word at a time: WebAssembly is little-endian, so
  // 0xAABBGGRR is the bytes R, G, B, A in memory.
  screen.compose(composed_.data());
  for (Rgb& p : composed_) p = 0xFF000000u | ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16);
  return reinterpret_cast<const uint8_t*>(composed_.data());
}

const uint8_t* CanvasFrame::take_rgb(const Screen& screen) {
  screen.compose(composed_.data());
  uint8_t* out = bytes_.data();
  for (Rgb p : composed_) {
    out[0] = static_cast<uint8_t>(p >> 16);
    out[1] = static_cast<uint8_t>(p >> 8);
    out[2] = static_cast<uint8_t>(p);
    out += 3;
  }
  return bytes_.data();
}

}  // namespace topiary
