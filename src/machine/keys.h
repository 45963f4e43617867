// The key queue and the key codes a key press appends.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace topiary {

// A ring of 256 one-byte entries holding at most 255.
class KeyQueue {
 public:
  bool push(unsigned char entry) {  // false when full: the key is dropped
    if (static_cast<unsigned char>(write_ + 1) == read_) return false;
    ring_[write_++] = entry;
    return true;
  }
  bool empty() const { return read_ == write_; }
  unsigned char front() const { return ring_[read_]; }
  unsigned char pop() { return ring_[read_++]; }
  void clear() { read_ = write_; }
  int size() const { return static_cast<unsigned char>(write_ - read_); }

 private:
  std::array<unsigned char, 256> ring_{};
  unsigned char read_ = 0, write_ = 0;  // wrap at 256 by their type
};

namespace key {
inline constexpr unsigned char kBreak = 3, kDelete = 4, kBackspace = 8, kTab = 9, kHome = 11, kShiftHome = 12,
                               kClear = 12, kEnter = 13, kInsert = 18, kPageUp = 19, kPageDown = 20, kEnd = 21,
                               kEsc = 27, kRight = 28, kLeft = 29, kUp = 30, kDown = 31, kSpace = 32;
}

// The entries a function key inserts (F1..F12).
std::string function_key_text(int n);

// Entries for a key named as in input scripts: a single character, or Enter,
// Esc, Backspace, Tab, Space, Up, Down, Left, Right, Home, Shift+Home, End,
// PageUp, PageDown, Insert, Delete, Clear, F1..F12, Ctrl+C. Nothing for an
// unknown name.
std::optional<std::string> key_entries(std::string_view name);

}  // namespace topiary
