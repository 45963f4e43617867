// Reading the screen back: the screen image as PNG, the text layer as JSON.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace topiary {

class Screen;

// Throws std::runtime_error when the file cannot be written.
void save_png(const Screen& screen, const std::string& path);

// text_rows (UTF-8, each as wide as the row shows), text_colours (24 x 80),
// cursor [column, row], text_colour, palette (16 [r, g, b]).
nlohmann::json dump_text_layer(const Screen& screen);

// One text row decoded to UTF-8.
std::string text_row_utf8(const Screen& screen, int row);

}  // namespace topiary
