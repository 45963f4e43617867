// Reading the screen back: the screen image as PNG, the text layer as JSON.
#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace topiary {

class Screen;

// Rows of 8-bit pixels, top row first: RGB (3 channels) or RGBA (4).
// Throws std::runtime_error when the file cannot be written.
void write_png(const std::string& path, int width, int height, int channels, const std::vector<unsigned char>& bytes);

// The screen as the window shows it. Throws as write_png does.
void save_png(const Screen& screen, const std::string& path);

// text_rows (UTF-8, each as wide as the row shows), text_colours (24 x 80),
// cursor [column, row], text_colour, palette (16 [r, g, b]).
nlohmann::json dump_text_layer(const Screen& screen);

// One text row decoded to UTF-8.
std::string text_row_utf8(const Screen& screen, int row);

}  // namespace topiary
