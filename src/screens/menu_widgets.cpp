/*
 * Draws the two menus and moves a highlight through them by keyboard. Both loops wait for a key
 * code, repaint the old item in its resting colour, step the choice with wrap-around and repaint
 * the new one highlighted. They differ in when typed-ahead keys are dropped: before every wait in
 * the vertical list, once before the loop in the row.
 */
#include "screens/menu_widgets.h"

#include <string>

#include "machine/codepage.h"
#include "machine/keys.h"
#include "machine/layer.h"
#include "state/helpers.h"
#include "state/state.h"

namespace topiary {
namespace {

// The code of the one character poll_key returns; waits for it.
int wait_key_code(Layer& io) {
  for (;;) {
    std::string k = io.poll_key();
    // The cast keeps character codes above 127 from turning negative where char is signed.
    if (!k.empty()) return static_cast<unsigned char>(k[0]);
  }
}

void drop_typed_ahead(Layer& io) {
  while (!io.poll_key().empty()) {
  }
}

// One menu item printed again in `colour`; the text colour goes back to 7.
void print_item(Game& g, const float& row, const float& column, const float& item, int colour) {
  g.io.set_text_colour(colour);
  LOCATE1(g, row + item, column);
  g.io.print_text(g.MenuText(item), Ending::new_line);
  g.io.set_text_colour(7);
}

void print_choice(Game& g, const float& column0, const float& row, const float& step, const float& i) {
  // With column0 10 and step 12, choice 3 starts at column 10 + 2 * 12 = 34.
  g.io.set_cursor(to_whole16(column0 + (i - 1) * step), to_whole16(row));
  g.io.print_text(g.ChoiceText(i), Ending::new_line);
}

void highlight_choice(Game& g, const float& column0, const float& row, const float& step, const float& i,
                      int colour) {
  g.io.set_text_colour(colour);
  print_choice(g, column0, row, step, i);
  g.io.set_text_colour(7);
}

}  // namespace

void FMENU1(Game& g, const float& column, const float& row, const float& width, const float& n, float& choice) {
  static const std::string heading = to_cp932("メ ニ ュ");
  Layer& io = g.io;
  io.clear_screen(ClearMode::all);

  // A text cell is 8 by 16 dots, and y falls as the row number grows. With column 10, row 5, width
  // 20 and n 4, the inner box runs from x 72 to 232 and from y 356 down to 240; the outer box
  // drawn first leaves a border of m dots.
  const float m = 4;
  const float x1 = 8 * column - 8;
  const float y1 = 480 - 16 * row + m - 48;
  const float x2 = x1 + 8 * width;
  const float y2 = y1 - 16 * (n + 3) - m;
  io.fill_box(x1 - m, y1 + m, x2 + m, y2 - m, to_whole16(g.ColourMap16(2)));
  io.fill_box(x1, y1, x2, y2, to_whole16(g.ColourMap16(3)));

  io.set_text_colour(1);
  LOCATE1(g, row, column + 15);
  io.print_text(heading, Ending::new_line);
  io.set_text_colour(0);
  for (float i = 1; i <= n; ++i) {
    LOCATE1(g, row + i, column);
    io.print_text(g.MenuText(i), Ending::new_line);
  }
  io.set_text_colour(7);
  // The choice must be a whole number from 1 to n on entry: the wrap tests below compare for
  // equality, so a value outside would step further away.
  print_item(g, row, column, choice, 15);

  for (;;) {
    // Again after every key: keys typed while the last one was handled are lost.
    drop_typed_ahead(io);
    const int k = wait_key_code(io);
    if (k == key::kEnter) return;
    if (k == key::kUp) {
      // Colour 0 is the resting colour of the list, so this takes the highlight off before the
      // choice changes.
      print_item(g, row, column, choice, 0);
      choice = choice == 1 ? n : choice - 1;
    }
    if (k == key::kDown) {
      print_item(g, row, column, choice, 0);
      choice = choice == n ? 1 : choice + 1;
    }
    print_item(g, row, column, choice, 15);
  }
}

void HMENU(Game& g, const float& column0, const float& row, const float& step, const float& n, const float& start,
           float& result) {
  Layer& io = g.io;
  for (float i = 1; i <= n; ++i) print_choice(g, column0, row, step, i);
  result = start;
  highlight_choice(g, column0, row, step, result, 15);

  // Only once: after this every key counts, however fast they come.
  drop_typed_ahead(io);
  for (;;) {
    const int k = wait_key_code(io);
    if (k == key::kEnter) return;
    if (k == key::kLeft) {
      highlight_choice(g, column0, row, step, result, 7);
      result = result == 1 ? n : result - 1;
    }
    if (k == key::kRight) {
      highlight_choice(g, column0, row, step, result, 7);
      result = result == n ? 1 : result + 1;
    }
    highlight_choice(g, column0, row, step, result, 15);
  }
}

}  // namespace topiary
