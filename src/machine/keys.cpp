/*
 * Turns a key name from an input script into the bytes that key would queue: a table gives the
 * one-byte codes, an F with a number expands to its own text, and any other single character
 * stands for itself.
 */
#include "machine/keys.h"

#include <utility>

namespace topiary {

std::string function_key_text(int n) {
  // Appended rather than "F" + to_string: GCC 12 at -O3 warns falsely on that.
  std::string text = "F";
  text += std::to_string(n);
  return text;
}

std::optional<std::string> key_entries(std::string_view name) {
  static const std::pair<std::string_view, unsigned char> named[] = {
      {"Enter", key::kEnter},   {"Esc", key::kEsc},           {"Backspace", key::kBackspace},
      {"Tab", key::kTab},       {"Space", key::kSpace},       {"Up", key::kUp},
      {"Down", key::kDown},     {"Left", key::kLeft},         {"Right", key::kRight},
      {"Home", key::kHome},     {"Shift+Home", key::kShiftHome}, {"End", key::kEnd},
      {"PageUp", key::kPageUp}, {"PageDown", key::kPageDown}, {"Insert", key::kInsert},
      {"Delete", key::kDelete}, {"Clear", key::kClear},     {"Ctrl+C", key::kBreak}};
  for (auto& [n, code] : named)
    if (n == name) return std::string(1, static_cast<char>(code));
  // A lone "F" is too short for this case and falls through to the single characters.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int n = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    // "F12" gives n = 1, then 1 * 10 + 2 = 12; "F0" and "F13" give nothing.
    if (n >= 1 && n <= 12) return function_key_text(n);
    return std::nullopt;
  }
  if (name.size() == 1) return std::string(name);
  return std::nullopt;
}

}  // namespace topiary
