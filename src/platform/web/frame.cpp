#include "platform/web/frame.h"

namespace topiary {
namespace {

constexpr size_t kPixels = static_cast<size_t>(Screen::kWidth) * Screen::kHeight;

}  // namespace

CanvasFrame::CanvasFrame() : composed_(kPixels), bytes_(kPixels * 4) {}

const uint8_t* CanvasFrame::take(const Screen& screen) {
  screen.compose(composed_.data());
  uint8_t* out = bytes_.data();
  for (Rgb p : composed_) {
    out[0] = static_cast<uint8_t>(p >> 16);
    out[1] = static_cast<uint8_t>(p >> 8);
    out[2] = static_cast<uint8_t>(p);
    out[3] = 255;
    out += 4;
  }
  return bytes_.data();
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
