// Glyphs from GNU Unifont's Japanese hex font, looked up one at a time in the
// sorted file, so start-up does not parse the whole 3.7 MB.
#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace topiary {

inline constexpr const char* kDefaultFontPath = "/usr/share/unifont/unifont_jp.hex";
inline constexpr const char* kFontPackage = "unifont";

// The font cannot be used: no file, a file that cannot be read, or one that
// is not a hex font (damaged or something else under the font's name).
struct FontMissing : std::runtime_error {
  explicit FontMissing(const std::string& path)
      : std::runtime_error("no font file at " + path + " (install the Debian package '" + kFontPackage +
                           "': apt-get install " + kFontPackage + ")") {}
  FontMissing(const std::string& path, const std::string& why)
      : std::runtime_error("the font file " + path + " " + why + " (reinstall the Debian package '" + kFontPackage +
                           "': apt-get install --reinstall " + kFontPackage + ")") {}
};

// A glyph placed in a 16-pixel-wide, 18-row box: bit 15 of row 0 is the
// top-left pixel. Single-byte characters use the left 8 columns.
struct Glyph {
  uint16_t rows[18] = {};
};

class Font {
 public:
  // Throws FontMissing, also when the file is there but is not a hex font.
  explicit Font(const std::string& path);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // The glyph of a code-page-932 character: a byte, or lead << 8 | trail.
  const Glyph& glyph(unsigned code);

 private:
  bool find(char32_t cp, Glyph& out, bool wide) const;
  const char* data_ = nullptr;
  size_t size_ = 0;
  std::unordered_map<unsigned, Glyph> cache_;
};

}  // namespace topiary
