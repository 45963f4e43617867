// The text layer read back as JSON: kept apart from the PNG writer so that
// the browser build, which has no libpng, dumps the same state.
#include "inspect/snapshot.h"
#include "machine/codepage.h"
#include "machine/screen.h"

namespace topiary {

std::string text_row_utf8(const Screen& screen, int row) {
  std::string bytes;
  for (int c = 0; c < Screen::kColumns; ++c) {
    const Screen::Cell& cell = screen.cell(c, row);
    // A first half counts only with its second half right beside it, and the column test keeps the
    // last column from reading past the row. Both bytes go out together, so cp932_to_utf8 sees a
    // whole character.
    if (cell.part == 1 && c + 1 < Screen::kColumns && screen.cell(c + 1, row).part == 2) {
      bytes.push_back(static_cast<char>(cell.byte));
      bytes.push_back(static_cast<char>(screen.cell(++c, row).byte));
      continue;
    }
    auto b = cell.byte;
    // Leaves 0x20 to 0x7E and 0xA1 to 0xDF. A lone lead byte such as 0x82 must become a space, or
    // the conversion would join it to the next column's byte.
    bool printable = b >= 0x20 && b != 0x7F && b != 0x80 && b != 0xA0 && b < 0xFD && !is_lead_byte(b);
    bytes.push_back(printable ? static_cast<char>(b) : ' ');
  }
  return cp932_to_utf8(bytes);
}

nlohmann::json dump_text_layer(const Screen& screen) {
  nlohmann::json rows = nlohmann::json::array(), colours = nlohmann::json::array(), palette = nlohmann::json::array();
  for (int r = 0; r < Screen::kRows; ++r) {
    rows.push_back(text_row_utf8(screen, r));
    nlohmann::json line = nlohmann::json::array();
    for (int c = 0; c < Screen::kColumns; ++c) line.push_back(screen.cell(c, r).colour);
    colours.push_back(line);
  }
  // The shift binds tighter than the mask, so 0x102030 gives [16, 32, 48].
  for (Rgb p : screen.palette) palette.push_back({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF});
  return {{"text_rows", rows},
          {"text_colours", colours},
          {"cursor", {screen.cursor_column, screen.cursor_row}},
          {"text_colour", screen.text_colour},
          {"palette", palette}};
}

}  // namespace topiary
