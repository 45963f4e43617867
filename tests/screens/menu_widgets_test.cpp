// The framed menu and the choice row: drawing, the keys they take, wrap-around
// and what happens to keys typed ahead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "garden_fixture.h"
#include "machine/codepage.h"
#include "machine/errors.h"
#include "screens/menu_widgets.h"

using namespace topiary;

namespace {

// The code-page-932 bytes of `n` cells of a text row.
std::string cells(const Screen& s, int row, int column, int n) {
  std::string out;
  for (int c = column; c < column + n; ++c) out += static_cast<char>(s.cell(c, row).byte);
  return out;
}

bool all_colour(const Screen& s, int row, int column, int n, int colour) {
  for (int c = column; c < column + n; ++c)
    if (s.cell(c, row).colour != colour) return false;
  return true;
}

// A guard at the end of every script: a widget still waiting then fails the
// test instead of hanging it.
std::string guarded(const std::string& script) { return script + "60000 close\n"; }

struct MenuRun {
  MenuRun() { t.g.ChoiceText(1) = "  1  "; }
  test::GameOnHeadless t;
  const Screen& screen() const { return t.h.layer.screen; }

  float fmenu(const std::string& script, float n, float choice) {
    t.h.backend.load_script(guarded(script));
    try {
      FMENU1(t.g, 19, 3, 39, n, choice);
    } catch (const WindowClosed&) {
      ADD_FAILURE() << "FMENU1 still waiting at the end of the script";
    }
    return choice;
  }

  float hmenu(const std::string& script, float n, float start) {
    const char* const texts[] = {"", "  1  ", "  2  ", "  3  ", "  4  ", "  5  "};
    for (float i = 1; i <= n; ++i) t.g.ChoiceText(i) = texts[static_cast<int>(i)];
    float result = -1;
    t.h.backend.load_script(guarded(script));
    try {
      HMENU(t.g, 24, 13, 6, n, start, result);
    } catch (const WindowClosed&) {
      ADD_FAILURE() << "HMENU still waiting at the end of the script";
    }
    return result;
  }
};

// The first poll of a widget happens 1 ms in: a key at time 1 was typed
// before the widget came up.
struct KeyCase {
  const char* what;
  std::string script;
  float n, start, fmenu_result, hmenu_result;
};

}  // namespace

TEST(MenuWidgets, KeysMoveTheHighlightWithWrapAroundAndIgnoreTheRest) {
  // FMENU1 moves with Up/Down, HMENU with Left/Right; the other widget's
  // arrows, letters and Esc are ignored by each.
  const std::vector<KeyCase> cases = {
      {"Enter at once", "10 key Enter\n", 5, 3, 3, 3},
      {"back past the first", "10 key Up\n20 key Left\n30 key Enter\n", 5, 1, 5, 5},
      {"on past the last", "10 key Down\n20 key Right\n30 key Enter\n", 5, 5, 1, 1},
      {"two steps on", "10 key Down\n20 key Down\n30 key Right\n40 key Right\n50 key Enter\n", 5, 2, 4, 4},
      {"letters and Esc", "10 key a\n20 key B\n30 key Esc\n40 key Space\n50 key Enter\n", 5, 4, 4, 4},
      {"one item", "10 key Up\n20 key Down\n30 key Left\n40 key Right\n50 key Up\n60 key Enter\n", 1, 1, 1, 1},
      {"typed before the widget", "1 key Down\n1 key Right\n1 key Enter\n10 key Enter\n", 5, 2, 2, 2},
      // Keys that arrive together: FMENU1 takes the first and drops the rest,
      // HMENU takes each in turn. A key that comes while FMENU1 is still
      // dropping (1 ms after the last) is dropped too; one later counts.
      {"keys at once", "10 key Down\n10 key Down\n10 key Right\n10 key Right\n20 key Enter\n", 5, 1, 2, 3},
      {"keys in the drop", "10 key Down\n11 key Down\n11 key Right\n20 key Enter\n", 5, 1, 2, 2},
      {"keys after the drop", "10 key Down\n10 key Right\n15 key Down\n15 key Right\n20 key Enter\n", 5, 1, 3,
       3},
      {"Enter right behind an arrow", "10 key Up\n10 key Left\n10 key Enter\n20 key Enter\n", 5, 3, 2, 2},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    MenuRun f;
    EXPECT_EQ(f.fmenu(c.script, c.n, c.start), c.fmenu_result) << "FMENU1";
    MenuRun h;
    EXPECT_EQ(h.hmenu(c.script, c.n, c.start), c.hmenu_result) << "HMENU";
  }
}

TEST(MenuWidgets, FramedMenuDrawsPanelHeadingAndItemsAndLeavesOneHighlight) {
  MenuRun m;
  m.t.h.layer.print_text("old text");  // cleared away
  EXPECT_EQ(m.fmenu("10 key Down\n20 key Down\n30 key Up\n40 key Enter\n", 6, 1), 2);
  const Screen& s = m.screen();
  const auto& palette = s.palette;

  // The frame (register 9) 4 pixels round the panel (register 11), which
  // spans x 144..456, y 240..388 (y up).
  EXPECT_EQ(m.t.h.plane_at(140, 392), palette[9]);
  EXPECT_EQ(m.t.h.plane_at(460, 236), palette[9]);
  EXPECT_EQ(m.t.h.plane_at(143, 300), palette[9]);
  EXPECT_EQ(m.t.h.plane_at(144, 388), palette[11]);
  EXPECT_EQ(m.t.h.plane_at(456, 240), palette[11]);
  EXPECT_EQ(m.t.h.plane_at(139, 300), kBackground);
  EXPECT_EQ(m.t.h.plane_at(461, 300), kBackground);
  EXPECT_EQ(m.t.h.plane_at(300, 393), kBackground);
  EXPECT_EQ(m.t.h.plane_at(300, 235), kBackground);

  EXPECT_EQ(cells(s, 0, 0, 8), "        ");
  EXPECT_EQ(cells(s, 3, 33, 8), to_cp932("メ ニ ュ"));
  EXPECT_TRUE(all_colour(s, 3, 33, 8, 1));
  for (int item = 1; item <= 6; ++item) {
    SCOPED_TRACE(item);
    EXPECT_EQ(cells(s, 3 + item, 18, 39), m.t.g.MenuText(static_cast<float>(item)));
    EXPECT_TRUE(all_colour(s, 3 + item, 18, 39, item == 2 ? 15 : 0));
  }
  EXPECT_EQ(s.text_colour, 7);
}

TEST(MenuWidgets, ChoiceRowStandsAtItsColumnsOverTheScreenAndKeepsOneHighlight) {
  MenuRun m;
  m.t.h.layer.set_cursor(0, 2);
  m.t.h.layer.print_text("kept");
  EXPECT_EQ(m.hmenu("10 key Right\n20 key Right\n30 key Right\n40 key Left\n50 key Enter\n", 5, 2), 4);
  const Screen& s = m.screen();
  EXPECT_EQ(cells(s, 2, 0, 4), "kept");
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    const int column = 24 + (i - 1) * 6;
    EXPECT_EQ(cells(s, 13, column, 5), "  " + std::to_string(i) + "  ");
    EXPECT_TRUE(all_colour(s, 13, column, 5, i == 4 ? 15 : 7));
  }
  EXPECT_EQ(cells(s, 13, 54, 4), "    ");
  EXPECT_EQ(s.text_colour, 7);
}
