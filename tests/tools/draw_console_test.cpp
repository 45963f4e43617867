// The drawing console topiary-draw, run as a subprocess on scripts written to
// a temporary folder; its pictures are read back with libpng.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Rgb = uint32_t;  // 0xRRGGBB

constexpr Rgb kBlack = 0x000000, kWhite = 0xFFFFFF, kRed = 0xFF0000, kGreen = 0x00FF00, kNavy = 0x000080,
              kMaroon = 0x800000;

// A saved screen image, addressed by window pixel (row 0 at the top).
struct Picture {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb window(int x, int row) const { return pixels[static_cast<size_t>(row * width + x)]; }
  Rgb at(int x, int y) const { return window(x, height - 1 - y); }  // graphics point, y up
  // Every distinct colour in the text cell (column, row).
  std::set<Rgb> cell_colours(int column, int row) const {
    std::set<Rgb> colours;
    for (int y = 0; y < 18; ++y)
      for (int x = 0; x < 8; ++x) colours.insert(window(column * 8 + x, row * 18 + y));
    return colours;
  }
};

Picture read_png(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture p;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << "cannot read " << path << ": " << image.message;
    return p;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
    ADD_FAILURE() << "cannot decode " << path << ": " << image.message;
    return p;
  }
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  for (size_t i = 0; i + 2 < bytes.size(); i += 3)
    p.pixels.push_back(static_cast<Rgb>(bytes[i]) << 16 | static_cast<Rgb>(bytes[i + 1]) << 8 | bytes[i + 2]);
  return p;
}

struct Outcome {
  int status = -1;
  std::string err;
};

class DrawConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name)
      if (c == '/') c = '-';
    dir_ = fs::temp_directory_path() / ("topiary-draw-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path path(const std::string& name) const { return dir_ / name; }

  // Runs topiary-draw with `args` (already quoted) from the test's folder.
  Outcome run(const std::string& args) {
    std::string command = "cd '" + dir_.string() + "' && '" TOPIARY_TOOLS_DIR "/topiary-draw' " + args + " 2> err.txt";
    int raw = std::system(command.c_str());
    Outcome r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(path("err.txt"));
    std::stringstream text;
    text << in.rdbuf();
    r.err = text.str();
    return r;
  }

  // Writes script.txt and draws it into out.png and out.json.
  Outcome draw(const std::string& script) {
    std::ofstream(path("script.txt")) << script;
    return run("script.txt --out out.png --dump out.json");
  }
  // draw() that must succeed.
  Picture picture_of(const std::string& script) {
    Outcome r = draw(script);
    EXPECT_EQ(r.status, 0) << r.err;
    return read_png(path("out.png"));
  }
  json dump() const { return json::parse(std::ifstream(path("out.json"))); }

  fs::path dir_;
};

std::string utf8_row(const std::string& text, int columns_used) { return text + std::string(80 - columns_used, ' '); }

// ------------------------------------------------------------ exit statuses

TEST_F(DrawConsole, MalformedLineIsNamedAndNothingIsSaved) {
  // The run-time error on line 3 never happens: the whole script is read first.
  const char* bad_lines[] = {
      "fill_boxx 0 0 1 1 1",                 // unknown operation
      "fill_box 0 0 1 1",                    // too few arguments
      "set_cursor 1 2 3",                    // too many
      "set_cursor 1 x",                      // not a number
      "set_cursor 1 2.5.1",                  // not a number either
      "set_palette_code \"1\" 2",            // a text where a number goes
      "clear_screen everything",             // bad keyword
      "draw_ellipse 1 1 1 1 1 hollow",       // bad keyword
      "print_text Menu new_line",            // text without quotes
      "print_text \"Menu new_line",          // unterminated quote
      "print_text \"a\\qb\" none",           // unknown escape
      "print_formatted \"##\" 1 two",        // a non-number among the values
  };
  for (const char* bad : bad_lines) {
    SCOPED_TRACE(bad);
    fs::remove(path("out.png"));
    fs::remove(path("out.json"));
    Outcome r = draw(std::string("# a comment\n\nset_cursor 80 0\n") + bad + "\nfill_box 0 0 1 1 1\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("script.txt:4:"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path("out.png")));
    EXPECT_FALSE(fs::exists(path("out.json")));
  }
}

TEST_F(DrawConsole, RunTimeErrorStopsAtItsLineAndKeepsTheDrawingAndTheReport) {
  struct Case {
    const char* line;
    int number;
  } cases[] = {
      {"set_cursor 80 0", 5},
      {"set_cursor 0 23.5", 5},  // 24 after rounding
      {"fill_box 0 0 10 10 16", 5},
      {"draw_ellipse 1 1 -1 3 1 filled", 5},
      {"draw_ellipse 1 1 1 3 -0.5 outline", 5},
      {"set_text_colour 15.5", 5},
      {"set_palette_rgb 1 0 255.5 0", 5},
      {"set_palette_code 1 8", 5},
      {"set_cursor 2147483648 0", 6},
      {"set_palette_code 1 -2147483649", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Outcome r = draw(std::string("fill_box 600 0 639 190 5\n# the next line fails\n") + c.line +
                 "\nfill_box 0 0 639 431 3\nset_palette_code 0 7\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("script.txt:3:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("error " + std::to_string(c.number)), std::string::npos) << r.err;

    // The box drawn before is there, nothing after the failing line ran.
    Picture p = read_png(path("out.png"));
    ASSERT_EQ(p.width, 640);
    EXPECT_EQ(p.at(620, 100), kRed);
    EXPECT_EQ(p.at(300, 100), kBlack);
    json d = dump();
    EXPECT_EQ(d["palette"][0], json({0, 0, 0}));

    // The report from row 0: place and number, description, then the prompt.
    const json& rows = d["text_rows"];
    EXPECT_NE(rows[0].get<std::string>().find(std::to_string(c.number)), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].get<std::string>().find_first_not_of(' '), std::string::npos);
    EXPECT_EQ(rows[2].get<std::string>().rfind("任意のキーを押してください", 0), 0u) << rows[2];
    // ... and it shows in the picture: the prompt's first glyph has strokes.
    EXPECT_TRUE(p.cell_colours(0, 2).count(kWhite));
  }
}

TEST_F(DrawConsole, CommandLineFaults) {
  std::ofstream(path("script.txt")) << "fill_box 0 0 1 1 1\n";
  struct Case {
    std::string args;
    int status;
    std::string says;
  } cases[] = {
      {"", 2, "usage: topiary-draw SCRIPT --out FILE.png"},
      {"script.txt", 2, "usage:"},
      {"script.txt --out", 2, "usage:"},
      {"script.txt --out a.png --colour 3", 2, "usage:"},
      {"missing.txt --out a.png", 1, "missing.txt"},
      {"script.txt --out no-such-dir/a.png", 1, "no-such-dir/a.png"},
      {"script.txt --out a.png --dump no-such-dir/a.json", 1, "no-such-dir/a.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  Outcome ok = run("script.txt --out a.png");
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.err, "");
  EXPECT_TRUE(fs::exists(path("a.png")));
}

// ------------------------------------------------------------ the dump

TEST_F(DrawConsole, DumpHoldsTextColoursCursorAndPalette) {
  Picture p = picture_of(
      "set_cursor 10 5\n"
      "set_text_colour 12\n"
      "print_text \"メ ニ ュ\" new_line   # reverse video, green cells\n"
      "set_text_colour 7\n"
      "print_formatted \" Coin＝# \" 3\n"
      "print_text \"say \\\"hi\\\" \\\\ # not a comment\" none # but this is\n"
      "set_palette_rgb 3 10 20 30\n"
      "set_palette_code 4 6\n"
      "set_palette_rgb 5 0.4 254.5 -0.4\n"
      "set_cursor 2.5 3.4\n"
      "set_text_colour 1.5\n");
  json d = dump();
  EXPECT_EQ(d["cursor"], json({3, 3}));
  EXPECT_EQ(d["text_colour"], 2);

  // A double-byte character takes two columns.
  EXPECT_EQ(d["text_rows"][5], utf8_row(std::string(10, ' ') + "メ ニ ュ", 18));
  EXPECT_EQ(d["text_rows"][6], utf8_row(" Coin＝3 ", 9));
  EXPECT_EQ(d["text_rows"][7], utf8_row("say \"hi\" \\ # not a comment", 26));
  EXPECT_EQ(d["text_rows"][4], utf8_row("", 0));
  for (int c = 0; c < 80; ++c) {
    int expected = c >= 10 && c < 18 ? 12 : 7;
    EXPECT_EQ(d["text_colours"][5][c], expected) << "column " << c;
  }

  json palette = {{0, 0, 0},       {128, 128, 128}, {0, 0, 128},   {10, 20, 30},    {255, 255, 0},   {0, 255, 0},
                  {128, 0, 128},   {255, 0, 255},   {0, 128, 0},   {0, 255, 0},     {0, 128, 128},   {0, 255, 255},
                  {128, 128, 0},   {255, 255, 0},   {192, 192, 192}, {255, 255, 255}};
  EXPECT_EQ(d["palette"], palette);

  // Colour 12 fills the cell with fixed colour 4 (green): the space between
  // the characters is a solid green cell.
  EXPECT_EQ(p.cell_colours(12, 5), std::set<Rgb>{kGreen});
  EXPECT_EQ(p.cell_colours(10, 5), (std::set<Rgb>{kGreen, kBlack}));
}

// ------------------------------------------------------------ pictures

TEST_F(DrawConsole, FillBoxPaintsTheSameCornerInAnyOrder) {
  const char* scripts[] = {
      "fill_box 600 0 639 190 15",
      "fill_box 639 190 600 0 15",
      // Coordinates round half to even: 599.5 -> 600, 190.5 -> 190; 640 is clipped.
      "fill_box 599.5 0.4 639.5 190.5 15",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    Picture p = picture_of(script);
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 432);
    int white = 0, misplaced = 0;
    for (int row = 0; row < 432; ++row)
      for (int x = 0; x < 640; ++x) {
        bool inside = x >= 600 && row >= 241;
        Rgb expected = inside ? kWhite : kBlack;
        if (p.window(x, row) == kWhite) ++white;
        if (p.window(x, row) != expected) ++misplaced;
      }
    EXPECT_EQ(white, 40 * 191);
    EXPECT_EQ(misplaced, 0);
  }
}

TEST_F(DrawConsole, TextColoursFollowTheFixedTableNotThePalette) {
  // Colour 7 strokes over the box colour; colour 15 black strokes on white.
  Picture p = picture_of(
      "fill_box 0 0 639 431 4\n"
      "set_palette_code 7 1\n"  // text colours ignore the palette
      "set_text_colour 7\n"
      "print_text \"A\" none\n"
      "set_text_colour 15\n"
      "print_text \"A\" none\n");
  EXPECT_EQ(p.cell_colours(0, 0), (std::set<Rgb>{kMaroon, kWhite}));
  EXPECT_EQ(p.cell_colours(1, 0), (std::set<Rgb>{kWhite, kBlack}));
  EXPECT_EQ(p.cell_colours(2, 0), std::set<Rgb>{kMaroon});
  // The same glyph: a stroke in one cell is a stroke in the other.
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(p.window(x, y) == kWhite, p.window(8 + x, y) == kBlack) << x << "," << y;
}

TEST_F(DrawConsole, CircleOfRadius8At284_63EnclosesTheCharacterAtColumn35Row20) {
  // Green text (colour 4), then a red outline (palette 5) drawn over it.
  for (const char* ch : {"W", "@"}) {
    SCOPED_TRACE(ch);
    std::string text = std::string("set_cursor 35 20\nset_text_colour 4\nprint_text \"") + ch + "\" none\n";
    Picture alone = picture_of(text);
    Picture circled = picture_of(text + "draw_ellipse 284 63 8 5 1 outline\n");

    int green = 0, red = 0, covered = 0, outside = 0;
    for (int row = 0; row < 432; ++row)
      for (int x = 0; x < 640; ++x) {
        // The outline covers no stroke of the character ...
        if ((alone.window(x, row) == kGreen) != (circled.window(x, row) == kGreen)) ++covered;
        if (circled.window(x, row) == kRed) ++red;
        if (circled.window(x, row) != kGreen) continue;
        ++green;
        // ... and meets each stroke pixel in all four directions.
        auto reaches_red = [&](int dx, int dy) {
          for (int i = x + dx, j = row + dy; i >= 0 && i < 640 && j >= 0 && j < 432; i += dx, j += dy)
            if (circled.window(i, j) == kRed) return true;
          return false;
        };
        if (!(reaches_red(1, 0) && reaches_red(-1, 0) && reaches_red(0, 1) && reaches_red(0, -1))) ++outside;
      }
    EXPECT_EQ(covered, 0);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(green, 10);
    EXPECT_GT(red, 40);
  }
}

TEST_F(DrawConsole, SpacePrintedOverTextShowsTheGraphicsBelow) {
  Picture p = picture_of(
      "fill_box 0 0 639 431 2\n"
      "set_cursor 5 5\nprint_text \"AB\" none\n"
      "set_text_colour 15\nset_cursor 5 7\nprint_text \"AB\" none\n"
      "set_text_colour 7\n"
      "set_cursor 5 5\nprint_text \" \" none\n"
      "set_cursor 5 7\nprint_text \" \" none\n");
  EXPECT_EQ(p.cell_colours(5, 5), std::set<Rgb>{kNavy});
  EXPECT_EQ(p.cell_colours(5, 7), std::set<Rgb>{kNavy});
  EXPECT_EQ(p.cell_colours(6, 5), (std::set<Rgb>{kNavy, kWhite}));
  EXPECT_EQ(p.cell_colours(6, 7), (std::set<Rgb>{kWhite, kBlack}));
  json d = dump();
  EXPECT_EQ(d["text_rows"][5], utf8_row("      B", 7));
}

TEST_F(DrawConsole, PaletteChangeAfterDrawingLeavesDrawnPixels) {
  Picture p = picture_of(
      "fill_box 0 0 99 99 3\n"
      "draw_ellipse 300 200 20 3 1 filled\n"
      "set_palette_rgb 3 10 20 30\n"
      "fill_box 200 0 299 99 3\n");
  EXPECT_EQ(p.at(50, 50), 0x0000FFu);
  EXPECT_EQ(p.at(300, 200), 0x0000FFu);
  EXPECT_EQ(p.at(250, 50), 0x0A141Eu);
}

}  // namespace
