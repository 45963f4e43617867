/*
 * Makes command-line words printable and turns escaping exceptions into an exit status.
 */
#include "shell/entry.h"

#include <cstdio>
#include <exception>

namespace topiary {

std::string shown_argument(std::string_view word) {
  size_t keep = word.size();
  if (keep > kShownArgument) {
    // If a three-byte character starts at byte 59, byte 60 is a continuation byte, so the cut
    // moves back and 59 bytes are kept.
    keep = kShownArgument;
    // Back to the start of a character: UTF-8 continuation bytes are 10xxxxxx.
    while (keep > 0 && (static_cast<unsigned char>(word[keep]) & 0xC0) == 0x80) --keep;
  }
  std::string out;
  // As unsigned values, bytes from 0x80 up pass unchanged, which leaves UTF-8 text readable.
  for (unsigned char c : word.substr(0, keep)) {
    if (c < 0x20 || c == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (keep < word.size()) out += "... (" + std::to_string(word.size()) + " bytes)";
  return out;
}

int run_guarded(const char* name, const std::function<int()>& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
  } catch (...) {
    std::fprintf(stderr, "%s: stopped by an unknown failure\n", name);
  }
  return 1;
}

}  // namespace topiary
