/*
 * Carries out the game's drawing, printing, input and stop calls on one Screen, one KeyQueue and
 * one Pointer. Arguments are checked first, and a bad one throws RuntimeError before anything is
 * drawn. Printing goes through put_char, which keeps the text cells and their pixels in step.
 * Input arrives only through pump, which passes each event to apply; the polls and the clock call
 * it, so a game that keeps asking also keeps its window alive. Closing the window and ending the
 * program leave as exceptions.
 */
#include "machine/layer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "machine/codepage.h"
#include "machine/ellipse.h"
#include "machine/errors.h"

namespace topiary {
namespace {

// Also guards the palette lookups, which cast the colour to an index without a further check.
void check_colour(int colour, const char* place) {
  if (colour < 0 || colour > 15) throw RuntimeError(kIllegalArgument, place);
}

// Window row of graphics y: the plane's y axis points up.
int window_row(int y) { return Screen::kHeight - 1 - y; }


}  // namespace

// The backend and the sound are kept by reference and must outlive the layer. An unusable font
// throws here, so no layer exists without one.
Layer::Layer(Backend& backend, SoundOut& sound, const LayerOptions& options)
    : backend_(backend), sound_(sound), font_(options.font_path) {}

// ---------------------------------------------------------------- screen

void Layer::clear_screen(ClearMode mode) {
  if (mode == ClearMode::all) screen.clear_all();
  else screen.drop_overlays();
  // Both modes blank the cells, because an Expose event redraws the text from them and would bring
  // the old characters back.
  for (int r = 0; r < Screen::kRows; ++r)
    for (int c = 0; c < Screen::kColumns; ++c)
      screen.cell(c, r) = Screen::Cell{' ', static_cast<unsigned char>(screen.text_colour), 0};
  screen.cursor_column = 0;
  screen.cursor_row = 0;
}

void Layer::set_cursor(int column, int row) {
  // Column 80 is refused here, though printing in column 79 can leave the cursor there.
  if (column < 0 || column >= Screen::kColumns || row < 0 || row >= Screen::kRows)
    throw RuntimeError(kIllegalArgument, "set_cursor");
  screen.cursor_column = column;
  screen.cursor_row = row;
}

void Layer::set_text_colour(int colour) {
  check_colour(colour, "set_text_colour");
  screen.text_colour = colour;
}

void Layer::new_line() {
  screen.cursor_column = 0;
  if (screen.cursor_row + 1 < Screen::kRows) ++screen.cursor_row;
  else screen.scroll_text();
}

// Prints one character of one or two cells. A double-byte character at column 79 does not fit (79
// + 2 > 80), so it moves whole to the next row.
void Layer::put_char(unsigned code, int width) {
  // The cursor may stand just past column 79; the next character wraps.
  if (screen.cursor_column + width > Screen::kColumns) new_line();
  int c = screen.cursor_column, r = screen.cursor_row;
  auto colour = static_cast<unsigned char>(screen.text_colour);
  // Half of a double-byte character printed over leaves the other half
  // alone: the layer forgets it (its pixels stay until printed over).
  for (int i = 0; i < width; ++i) {
    const Screen::Cell& old = screen.cell(c + i, r);
    // Example: a single byte printed at column 5 over a right half gives partner 4, outside the
    // printed range, so cell 4 becomes a space. Otherwise a repaint would join its lead byte to
    // the new character.
    int partner = old.part == 1 ? c + i + 1 : old.part == 2 ? c + i - 1 : -1;
    if (partner >= 0 && (partner < c || partner >= c + width)) {
      Screen::Cell& p = screen.cell(partner, r);
      p.byte = ' ';
      p.part = 0;
    }
  }
  if (width == 2) {
    screen.cell(c, r) = {static_cast<unsigned char>(code >> 8), colour, 1};
    screen.cell(c + 1, r) = {static_cast<unsigned char>(code & 0xFF), colour, 2};
  } else {
    screen.cell(c, r) = {static_cast<unsigned char>(code), colour, 0};
  }
  // The old images go first, so that the glyph is painted on the plane and not on top of the
  // former character.
  for (int i = 0; i < width; ++i) screen.restore_cell(c + i, r);
  screen.paint_glyph(c, r, font_.glyph(code).rows, width * Screen::kCellW, colour);
  // This may leave the cursor at column 80. Wrapping waits for the next character, so filling the
  // bottom row does not scroll by itself.
  screen.cursor_column += width;
}

void Layer::print_text(std::string_view text, Ending ending) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    // A lead byte at the very end has no trail byte and prints as a single character. Control
    // bytes get no special treatment.
    if (is_lead_byte(b) && i + 1 < text.size()) {
      put_char(static_cast<unsigned>(b) << 8 | static_cast<unsigned char>(text[i + 1]), 2);
      ++i;
    } else {
      put_char(b, 1);
    }
  }
  if (ending == Ending::new_line) new_line();
}

void Layer::print_formatted(std::string_view picture, std::initializer_list<double> values) {
  print_formatted(picture, std::vector<double>(values));
}

// Example: "A##B" with 1 and 2 prints "A 1BA 2B". With too few values the output stops before the
// first unfilled field: "#-#" with 1 prints "1-".
void Layer::print_formatted(std::string_view picture, const std::vector<double>& values) {
  // Splits the picture into literal text and runs of '#', keeping
  // double-byte characters whole.
  struct Piece {
    std::string literal;
    int places = 0;  // > 0: a numeric field
  };
  std::vector<Piece> pieces;
  for (size_t i = 0; i < picture.size();) {
    if (picture[i] == '#') {
      size_t j = i;
      while (j < picture.size() && picture[j] == '#') ++j;
      pieces.push_back({"", static_cast<int>(j - i)});
      i = j;
      continue;
    }
    size_t n = is_lead_byte(static_cast<unsigned char>(picture[i])) && i + 1 < picture.size() ? 2 : 1;
    if (pieces.empty() || pieces.back().places > 0) pieces.push_back({});
    pieces.back().literal.append(picture.substr(i, n));
    i += n;
  }
  bool has_field = std::any_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.places > 0; });

  std::string out;
  size_t next = 0;  // the next value to print
  size_t at = 0;    // position in pieces
  auto literals = [&] {
    while (at < pieces.size() && pieces[at].places == 0) out += pieces[at++].literal;
  };
  literals();
  // Without a field the literals would run to the end and the lookup of the next field would pass
  // it, so the values are then ignored.
  while (has_field && next < values.size()) {
    if (at == pieces.size()) {  // more numbers than fields: the picture starts again
      at = 0;
      literals();
    }
    double v = values[next++];
    // Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. A value such as -0.4 becomes a
    // negative zero, which the next step prints as plain 0. NaN fails both comparisons and prints
    // 0 too.
    double r = v > 0 ? std::trunc(v + 0.5) : v < 0 ? std::trunc(v - 0.5) : 0.0;
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.0f", r == 0 ? 0.0 : r);
    std::string field = digits;
    int places = pieces[at++].places;
    // The minus sign takes a place as well. 123 in "##" becomes "%123", wider than its field, and
    // 7 becomes " 7".
    if (static_cast<int>(field.size()) > places) field = "%" + field;
    else field.insert(0, static_cast<size_t>(places) - field.size(), ' ');
    out += field;
    literals();
  }
  print_text(out, Ending::new_line);
}

void Layer::fill_box(float x1, float y1, float x2, float y2, int colour) {
  check_colour(colour, "fill_box");
  // The corners may come in any order. The larger y is the upper edge, since rows count downward:
  // y 10 and 20 give rows 421 and 411.
  int a = to_pixel(x1), b = to_pixel(x2), c = to_pixel(y1), d = to_pixel(y2);
  screen.fill_rect(std::min(a, b), window_row(std::max(c, d)), std::max(a, b), window_row(std::min(c, d)),
                   screen.palette[static_cast<size_t>(colour)]);
}

void Layer::draw_ellipse(float x, float y, float r, int colour, float aspect, bool filled) {
  check_colour(colour, "draw_ellipse");
  // Written as negations so that NaN is refused too; r < 0 would let it through.
  if (!(r >= 0) || !(aspect >= 0)) throw RuntimeError(kIllegalArgument, "draw_ellipse");
  // The aspect scales the vertical radius only: r 10 with aspect 0.5 reaches 10 to each side and 5
  // up and down.
  float ry = r * aspect;
  EllipseBox box{to_pixel(x - r), window_row(to_pixel(y + ry)), to_pixel(x + r), window_row(to_pixel(y - ry))};
  Rgb rgb = screen.palette[static_cast<size_t>(colour)];
  for_each_ellipse_span(box, filled, 0, Screen::kHeight - 1,
                        [&](int row, int x0, int x1) { screen.fill_span(row, x0, x1, rgb); });
}

void Layer::set_palette_rgb(int n, int red, int green, int blue) {
  check_colour(n, "set_palette_rgb");
  for (int v : {red, green, blue})
    if (v < 0 || v > 255) throw RuntimeError(kIllegalArgument, "set_palette_rgb");
  // Affects later boxes and ellipses only, since the plane stores finished colours and not palette
  // numbers. Text uses the fixed colours and ignores the palette.
  screen.palette[static_cast<size_t>(n)] = rgb(red, green, blue);
}

void Layer::set_palette_code(int n, int code) {
  check_colour(n, "set_palette_code");
  if (code < 0 || code > 7) throw RuntimeError(kIllegalArgument, "set_palette_code");
  screen.palette[static_cast<size_t>(n)] = kFixedColours[static_cast<size_t>(code)];
}

void Layer::repaint_cell(int column, int row) {
  const Screen::Cell& cell = screen.cell(column, row);
  unsigned code = cell.byte;
  int width = 1;
  // A left half is painted together with the trail byte in the next cell. A right half must not be
  // passed alone, as it would be painted as a single-byte character.
  if (cell.part == 1 && column + 1 < Screen::kColumns) {
    code = code << 8 | screen.cell(column + 1, row).byte;
    width = 2;
  }
  screen.paint_glyph(column, row, font_.glyph(code).rows, width * Screen::kCellW, cell.colour);
}

// ---------------------------------------------------------------- input

void Layer::pump() {
  events_.clear();
  std::vector<InputEvent> incoming;
  // Events held by the last pump go in front of the new ones, so that their order is kept.
  incoming.swap(held_back_);
  backend_.pump(incoming, screen);
  for (int b = 0; b < 2; ++b)
    if (press_views_left_[b] > 0) ++press_age_[b];
  for (size_t i = 0; i < incoming.size(); ++i) {
    const InputEvent& e = incoming[i];
    // Example: a click arrives whole in one pump. The press is applied and the release held; two
    // button_down polls then answer -1, and the next pump lets the release through.
    if (e.kind == InputEvent::ButtonUp && (e.button == 0 || e.button == 1) && press_views_left_[e.button] > 0 &&
        press_age_[e.button] < kPressHoldPumps) {
      held_back_.assign(incoming.begin() + static_cast<long>(i), incoming.end());
      break;
    }
    events_.push_back(e);
    apply(e);
  }
}

void Layer::apply(const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Keys:
      // Entries are queued byte by byte, so a nearly full queue can take the start of a function
      // key's text and beep for each byte dropped.
      for (char c : e.entries)
        if (!keys.push(static_cast<unsigned char>(c))) sound_.beep();
      break;
    case InputEvent::Move:
      if (e.x >= 0 && e.x < Screen::kWidth && e.row >= 0 && e.row < Screen::kHeight) {
        pointer.x = e.x;
        // One more than the plane's y of the same row: row 0 gives 432 here, while window_row puts
        // y 431 there.
        pointer.y = Screen::kHeight - e.row;
      }
      break;
    case InputEvent::ButtonDown:
    case InputEvent::ButtonUp: {
      if (e.button != 0 && e.button != 1) break;
      const bool down = e.kind == InputEvent::ButtonDown;
      (e.button == 0 ? pointer.left : pointer.right) = down;
      press_views_left_[e.button] = down ? kPressViews : 0;
      press_age_[e.button] = 0;
      break;
    }
    case InputEvent::Expose: {
      // A full repaint: the plane, then every text cell again.
      screen.drop_overlays();
      for (int r = 0; r < Screen::kRows; ++r)
        for (int c = 0; c < Screen::kColumns; ++c) {
          repaint_cell(c, r);
          if (screen.cell(c, r).part == 1) ++c;
        }
      break;
    }
    case InputEvent::Close:
      // Passes out through pump, so any poll, clock read or key wait can end this way.
      throw WindowClosed();
  }
}

void Layer::poll_quietly() {
  if (backend_.idle_poll()) pump();
}

std::string Layer::poll_key() {
  pump();
  // A queued key is answered at once; the backend is allowed to wait only when there is neither a
  // key nor a new event.
  if (keys.empty() && nothing_new()) poll_quietly();
  if (keys.empty()) return {};
  // Break takes effect when it reaches the front of the queue, after the keys typed before it.
  // end_program throws, so no key is returned.
  if (keys.front() == key::kBreak) {
    keys.pop();
    pause_with_message();
    end_program();
  }
  unsigned char e = keys.pop();
  if (e == key::kDelete) e = 127;
  return std::string(1, static_cast<char>(e));
}

int Layer::pointer_x() {
  pump();
  if (nothing_new()) poll_quietly();
  return pointer.x;
}

int Layer::pointer_y() {
  pump();
  if (nothing_new()) poll_quietly();
  return pointer.y;
}

int Layer::button_down(int button) {
  if (button != 0 && button != 1) throw RuntimeError(kIllegalArgument, "button_down");
  pump();
  if (nothing_new()) poll_quietly();
  const bool down = button == 0 ? pointer.left : pointer.right;
  // Counted after the pump, so only a press actually reported to the game uses up a view.
  if (down && press_views_left_[button] > 0) --press_views_left_[button];
  return down ? -1 : 0;
}

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
float Layer::pointer_to_plane(float value) { return std::nearbyint(value); }

uint32_t Layer::clock_ms() {
  pump();
  return backend_.clock();
}

std::string Layer::time_text() {
  TimeOfDay t = backend_.time_of_day();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  return buf;
}

// ---------------------------------------------------------------- stops

void Layer::wait_for_any_key() {
  // Keys typed before the prompt must not answer it, and the clearing at the end keeps the
  // answering key from reaching the game.
  keys.clear();
  for (;;) {
    pump();
    if (!keys.empty()) break;
    if (nothing_new()) backend_.idle_poll();
  }
  keys.clear();
}

void Layer::pause_with_message() {
  static const std::string prompt = to_cp932("任意のキーを押してください");
  new_line();
  print_text(to_cp932("中断しました (Break " + place_ + ")"), Ending::new_line);
  print_text(prompt, Ending::none);
  wait_for_any_key();
  new_line();
}

void Layer::report_error(const RuntimeError& error, bool wait_for_key) {
  static const std::string prompt = to_cp932("任意のキーを押してください");
  // Starts a new row only if the current one is in use, so no blank row precedes the report.
  if (screen.cursor_column != 0) new_line();
  std::string description = error.number == kIllegalArgument ? "引数が範囲外です (Illegal function call)"
                            : error.number == kOverflow       ? "オーバーフローしました (Overflow)"
                            : error.number == kDivisionByZero ? "0 で割りました (Division by zero)"
                                                              : "実行時エラー (Run-time error)";
  print_text(to_cp932("エラー " + std::to_string(error.number) + " : " + error.place), Ending::new_line);
  print_text(to_cp932(description), Ending::new_line);
  print_text(prompt, Ending::none);
  if (wait_for_key) wait_for_any_key();
}

void Layer::beep() { sound_.beep(); }

void Layer::end_program() { throw ProgramEnd(); }

}  // namespace topiary
