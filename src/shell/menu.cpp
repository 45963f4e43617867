/*
 * Runs the menu as an endless loop: FMENU1 leaves the chosen row in MenuChoice and the switch acts
 * on it. The three setting functions share one pattern: fill the first entries of ChoiceText, let
 * HMENU set Pick, then copy Pick into the remembered choice and derive the game's value from it.
 * ChoiceText and Pick are shared between them, so each fills its own texts first and reads Pick
 * right after HMENU.
 */
#include "shell/menu.h"

#include <cmath>
#include <string>

#include "garden/layout.h"
#include "palette/palettes.h"
#include "machine/codepage.h"
#include "machine/layer.h"
#include "screens/menu_widgets.h"
#include "shell/play.h"
#include "state/helpers.h"
#include "state/state.h"

namespace topiary {
namespace {

enum Item { kStart = 1, kCoins = 2, kTime = 3, kLayout = 4, kSpeed = 5, kEnd = 6 };

void coin_number(Game& g) {
  const char* const texts[] = {"  1  ", "  2  ", "  3  ", "  4  ", "  5  "};
  // The entries count from 1 but the array from 0: i = 1 takes texts[0], i = 5 takes texts[4].
  for (float i = 1; i <= 5; ++i) g.ChoiceText(i) = texts[to_whole16(i - 1)];
  const float column0 = 24, row = 13, step = 6, n = 5;
  HMENU(g, column0, row, step, n, g.CoinChoice, g.Pick);
  g.CoinChoice = g.Pick;
  g.CoinNumber = g.Pick;
  // Also when the number is the same: every coin choice deals new gardens.
  SETFD(g, g.FieldCount, g.ObjectCount);
}

void time_limit(Game& g) {
  g.ChoiceText(1) = "  100 ";
  g.ChoiceText(2) = "  200 ";
  const float column0 = 31, row = 13, step = 6, n = 2;
  HMENU(g, column0, row, step, n, g.TimeChoice, g.Pick);
  g.TimeChoice = g.Pick;
  // Pick 1 gives 100 * 2^0 = 100 and pick 2 gives 100 * 2^1 = 200, in step with the two texts
  // above.
  g.TimeLimit = 100 * std::pow(2.0f, g.Pick - 1);
}

void animation_speed(Game& g) {
  static const std::string legend = to_cp932("( Fast <-----> Slow )");
  LOCATE1(g, 13, 28);
  g.io.print_text(legend, Ending::new_line);
  g.ChoiceText(1) = " 1 ";
  g.ChoiceText(2) = " 2 ";
  g.ChoiceText(3) = " 3 ";
  const float column0 = 32, row = 14, step = 4, n = 3;
  HMENU(g, column0, row, step, n, g.SpeedChoice, g.Pick);
  g.SpeedChoice = g.Pick;
  g.StepDelayMs = to_whole32(5 + 3 * (g.Pick - 2));  // 2, 5 or 8 ms
}

}  // namespace

void main_menu(Game& g) {
  const float column = 19, row = 3, width = 39, items = 6;
  for (;;) {
    PALET0(g);
    g.io.set_place("in the menu");
    FMENU1(g, column, row, width, items, g.MenuChoice);
    // The break's place: the menu row being set, as the menu names it.
    static const char* const rows[] = {"", "", "Gold Coin Number", "Time Limit", "Change Layout", "Animation Speed"};
    // Only rows 2 to 5 have a name, and the test keeps the index inside the table.
    if (int item = to_whole16(g.MenuChoice); item > kStart && item < kEnd)
      g.io.set_place(std::string("in the menu, ") + rows[item]);
    switch (to_whole16(g.MenuChoice)) {
      case kStart:
        play_game(g);
        break;
      case kCoins:
        coin_number(g);
        break;
      case kTime:
        time_limit(g);
        break;
      case kLayout:
        SETFD(g, g.FieldCount, g.ObjectCount);
        break;
      case kSpeed:
        animation_speed(g);
        break;
      case kEnd:
        // The loop has no exit of its own: this leaves by throwing ProgramEnd, which
        // run_program_in catches.
        g.io.end_program();
    }
  }
}

}  // namespace topiary
