#include "shell/startup.h"

#include <string>

#include "garden/layout.h"
#include "music/notes.h"
#include "machine/codepage.h"
#include "machine/layer.h"
#include "screens/title.h"
#include "shell/game_start.h"
#include "shell/menu.h"
#include "state/helpers.h"
#include "state/state.h"

namespace topiary {

void title_screen(Game& g) {
  static const std::string title = to_cp932("Hedgerow");
  static const std::string version = to_cp932("Version " TOPIARY_VERSION);
  static const std::string credit = to_cp932(kCreditLine);
  Layer& io = g.io;
  io.set_place("in the title");
  FZMMS(g, g.TitleColour, title);
  LOCATE1(g, 15, 33);
  io.print_text(version, Ending::new_line);
  DEMOS(g);
  LOCATE1(g, 20, 25);
  io.print_text(credit, Ending::new_line);
  // Round the character in column 35 of row 20: that cell's middle.
  io.draw_ellipse(284, 63, 8, to_whole16(g.TitleColour), 1, false);
  const int32_t one_second = 1000;
  WAIT1(g, one_second);
  io.clear_screen(ClearMode::all);
}

void start_up_before_menu(Game& g) {
  // The play loop's contact tables are fixed-size members of Game: there is
  // nothing to create for them here.
  MOPEN(g);  // may print "midi---no"; the clear below removes it
  set_values_before_title(g);
  g.io.clear_screen(ClearMode::all);
  title_screen(g);
  set_values_after_title(g);
  SETFD(g, g.FieldCount, g.ObjectCount);
  g.io.clear_screen(ClearMode::all);
  g.MenuChoice = 1;
}

void start_up(Game& g) {
  start_up_before_menu(g);
  main_menu(g);
}

}  // namespace topiary
