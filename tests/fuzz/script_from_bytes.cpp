#include "script_from_bytes.h"

#include <array>
#include <string_view>

namespace topiary::fuzz {
namespace {

// Every name the script reader knows (single characters apart).
constexpr std::array<std::string_view, 29> kNamedKeys = {
    "Enter", "Esc", "Backspace", "Tab", "Space", "Up", "Down", "Left", "Right", "Home",
    "Shift+Home", "End", "PageUp", "PageDown", "Insert", "Delete", "Ctrl+C", "F1", "F2", "F3",
    "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace

FuzzScript script_from_bytes(const uint8_t* data, size_t size, uint64_t start_ms) {
  FuzzScript out;
  Reader in(data, size);
  uint64_t t = start_ms;
  int x = 320, y = 216;  // the pointer, in window pixels from the top left
  auto line = [&](const std::string& event) { out.text += std::to_string(t) + " " + event + "\n"; };
  // Positions a little beyond every edge of the 640 x 432 window.
  auto pick_x = [&] { return static_cast<int>(in.next()) * 720 / 255 - 40; };
  auto pick_y = [&] { return static_cast<int>(in.next()) * 512 / 255 - 40; };
  auto move = [&] { line("move " + std::to_string(x) + " " + std::to_string(y)); };

  while (in.more()) {
    const uint8_t op = in.next();
    t += static_cast<uint64_t>(in.next()) * 4;  // up to about a second between events
    switch (op % 16) {
      case 0: case 1: case 2: case 3: {  // the menu's own keys, most often
        static constexpr std::string_view menu_keys[] = {"Up", "Down", "Left", "Right", "Enter"};
        line("key " + std::string(menu_keys[in.next() % 5]));
        break;
      }
      case 4: {
        const uint8_t k = in.next();
        if (k < kNamedKeys.size()) line("key " + std::string(kNamedKeys[k]));
        else line("key " + std::string(1, static_cast<char>('!' + k % 94)));  // printable, no space
        break;
      }
      case 5: case 6: case 7:
        x = pick_x();
        y = pick_y();
        move();
        break;
      case 8: line("down left"); break;
      case 9: line("up left"); break;
      case 10: line("down right"); break;
      case 11: line("up right"); break;
      case 12: {  // a drag: press, a few moves, release
        line("down left");
        const int steps = 1 + in.next() % 6;
        for (int i = 0; i < steps; ++i) {
          t += 1 + in.next() % 40;
          x = pick_x();
          y = pick_y();
          move();
        }
        t += 1 + in.next() % 40;
        line("up left");
        break;
      }
      case 13: {  // a click where the rover could go, then a launch after its pause
        x = 90 + in.next() * 440 / 255;
        y = 25 + in.next() * 380 / 255;
        move();
        line("down left");
        t += 20;
        line("up left");
        t += 1100;
        line("down left");
        t += 30;
        x = pick_x();
        y = pick_y();
        move();
        t += 30;
        line("up left");
        break;
      }
      case 14:  // a long wait: a shot runs out
        t += static_cast<uint64_t>(in.next()) * 60;
        break;
      case 15:
        if (in.next() == 0xff) line("close");  // rare: most runs end by their bound
        break;
    }
  }
  out.last_ms = t;
  return out;
}

}  // namespace topiary::fuzz
