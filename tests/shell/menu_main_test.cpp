// The main menu loop: every item, the settings it stores, new layouts, the
// item it reopens on, and End.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "garden/layout.h"
#include "garden_fixture.h"
#include "palette/palettes.h"
#include "machine/codepage.h"
#include "machine/errors.h"
#include "shell/menu.h"

using namespace topiary;

namespace {

// Keys 100 ms apart from 100 ms after `start` on; "+" waits out a layout
// (its one second).
std::string keys(uint64_t start, const std::vector<std::string>& names) {
  std::string script;
  uint64_t t = start + 100;
  for (const std::string& k : names) {
    if (k == "+") {
      t += 1500;
      continue;
    }
    script += std::to_string(t) + " key " + k + "\n";
    t += 100;
  }
  return script;
}

std::string cells(const Screen& s, int row, int column, int n) {
  std::string out;
  for (int c = column; c < column + n; ++c) out += static_cast<char>(s.cell(c, row).byte);
  return out;
}

enum class Ended { by_end, still_waiting };

// The menu as start-up enters it, with its gardens laid out once before.
struct Menu {
  Menu() {
    SETFD(t.g, t.g.FieldCount, t.g.ObjectCount);
    layouts_before = t.g.LayoutX.element;
  }
  // Runs the menu on `script`; a script that does not choose End ends with
  // the window closed 1.5 s after its last key, the menu still waiting.
  Ended run(const std::vector<std::string>& names) {
    start = t.h.backend.elapsed();
    t.h.backend.load_script(keys(start, names) +
                            std::to_string(start + 300 + 1500 * names.size()) + " close\n");
    try {
      main_menu(t.g);
    } catch (const WindowClosed&) {
      return Ended::still_waiting;
    } catch (const ProgramEnd&) {
      return Ended::by_end;
    }
    ADD_FAILURE() << "the menu returned";
    return Ended::still_waiting;
  }
  bool relaid() const { return t.g.LayoutX.element != layouts_before; }
  // The main-menu item shown highlighted, 0 if none or more than one.
  int highlighted_item() const {
    int found = 0;
    for (int item = 1; item <= 6; ++item)
      if (t.h.layer.screen.cell(18, 3 + item).colour == 15) found = found ? -1 : item;
    return found < 0 ? 0 : found;
  }
  test::GameOnHeadless t;
  decltype(Game::LayoutX.element) layouts_before;
  uint64_t start = 0;  // virtual time the menu is entered at
};

}  // namespace

TEST(MainMenu, SettingsStoreTheirValuesAndOnlyCoinsAndLayoutDealNewGardens) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;  // each ends by choosing End
    float coins, time_choice, time_limit, speed;
    int32_t step_ms;
    bool relaid;
  };
  const std::vector<Case> cases = {
      {"End at once", {"Up", "Enter"}, 3, 1, 100, 2, 5, false},
      {"coins 2", {"Down", "Enter", "Left", "Enter", "+", "Down", "Down", "Down", "Down", "Enter"}, 2, 1, 100, 2, 5,
       true},
      {"coins 3 again", {"Down", "Enter", "Enter", "+", "Up", "Up", "Enter"}, 3, 1, 100, 2, 5, true},
      {"coins past 5 to 1", {"Down", "Enter", "Right", "Right", "Right", "Enter", "+", "Up", "Up", "Enter"}, 1, 1,
       100, 2, 5, true},
      {"time 200", {"Down", "Down", "Enter", "Right", "Enter", "Up", "Up", "Up", "Enter"}, 3, 2, 200, 2, 5, false},
      {"time 200 then 100", {"Down", "Down", "Enter", "Left", "Enter", "Enter", "Right", "Enter", "Up", "Up", "Up",
                             "Enter"},
       3, 1, 100, 2, 5, false},
      {"change layout", {"Down", "Down", "Down", "Enter", "+", "Down", "Down", "Enter"}, 3, 1, 100, 2, 5, true},
      {"speed 1", {"Up", "Down", "Up", "Up", "Enter", "Left", "Enter", "Down", "Enter"}, 3, 1, 100, 1, 2,
       false},
      {"speed 3", {"Up", "Up", "Enter", "Right", "Enter", "Down", "Enter"}, 3, 1, 100, 3, 8, false},
      {"speed 3 then back to 2", {"Up", "Up", "Enter", "Right", "Enter", "Enter", "Left", "Enter", "Down", "Enter"},
       3, 1, 100, 2, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Menu m;
    ASSERT_EQ(m.run(c.keys), Ended::by_end);
    const Game& g = m.t.g;
    EXPECT_EQ(g.CoinNumber, c.coins);
    EXPECT_EQ(g.CoinChoice, c.coins);
    EXPECT_EQ(g.TimeChoice, c.time_choice);
    EXPECT_EQ(g.TimeLimit, c.time_limit);
    EXPECT_EQ(g.SpeedChoice, c.speed);
    EXPECT_EQ(g.StepDelayMs, c.step_ms);
    EXPECT_EQ(m.relaid(), c.relaid);
    EXPECT_EQ(g.MenuChoice, 6);
    EXPECT_EQ(g.ObjectCount, 100);
  }
}

TEST(MainMenu, EndStopsAtOnceWithTheMenuStillShowing) {
  Menu m;
  ASSERT_EQ(m.run({"Down", "Down", "Down", "Down", "Down", "Enter"}), Ended::by_end);
  EXPECT_EQ(m.t.h.backend.elapsed(), m.start + 600) << "no screen after End";
  EXPECT_EQ(m.highlighted_item(), 6);
  EXPECT_EQ(cells(m.t.h.layer.screen, 3, 33, 8), to_cp932("メ ニ ュ"));
}

// The screen as it stands while the menu waits after the keys: the menu
// reopened on the item just used, or a choice row opened on its current
// value.
TEST(MainMenu, ReopensOnTheItemUsedAndOpensEachRowOnItsCurrentChoice) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    int item;                // the menu item highlighted
    bool row_open;           // a choice row is waiting over the menu
    int row, column, width;  // the choice shown highlighted
    const char* text;
  };
  const std::vector<Case> cases = {
      {"after coins", {"Down", "Enter", "Right", "Enter", "+"}, 2, false, 0, 0, 0, ""},
      {"after time", {"Down", "Down", "Enter", "Enter"}, 3, false, 0, 0, 0, ""},
      {"after layout", {"Up", "Up", "Up", "Enter", "+"}, 4, false, 0, 0, 0, ""},
      {"after speed", {"Up", "Up", "Enter", "Left", "Enter"}, 5, false, 0, 0, 0, ""},
      {"coin row at start-up", {"Down", "Enter"}, 2, true, 13, 36, 5, "  3  "},
      {"coin row after 5", {"Down", "Enter", "Left", "Left", "Left", "Enter", "+", "Enter"}, 2, true, 13, 48, 5, "  5  "},
      {"time row at start-up", {"Down", "Down", "Enter"}, 3, true, 13, 31, 6, "  100 "},
      {"time row after 200", {"Down", "Down", "Enter", "Right", "Enter", "Enter"}, 3, true, 13, 37, 6, "  200 "},
      {"speed row at start-up", {"Up", "Up", "Enter"}, 5, true, 14, 36, 3, " 2 "},
      {"speed row after 3", {"Up", "Up", "Enter", "Right", "Enter", "Enter"}, 5, true, 14, 40, 3, " 3 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Menu m;
    ASSERT_EQ(m.run(c.keys), Ended::still_waiting);
    const Screen& s = m.t.h.layer.screen;
    EXPECT_EQ(m.highlighted_item(), c.item);
    EXPECT_EQ(m.t.g.MenuChoice, static_cast<float>(c.item));
    if (!c.row_open) {
      for (int row : {13, 14}) EXPECT_EQ(cells(s, row, 0, 80), std::string(80, ' ')) << "a choice row stayed";
      continue;
    }
    EXPECT_EQ(cells(s, c.row, c.column, c.width), c.text);
    for (int i = 0; i < c.width; ++i) EXPECT_EQ(s.cell(c.column + i, c.row).colour, 15);
  }
}

TEST(MainMenu, SpeedRowStandsUnderItsLegend) {
  Menu m;
  ASSERT_EQ(m.run({"Up", "Up", "Enter"}), Ended::still_waiting);
  const Screen& s = m.t.h.layer.screen;
  EXPECT_EQ(cells(s, 13, 27, 21), "( Fast <-----> Slow )");
  EXPECT_EQ(cells(s, 14, 32, 11), " 1   2   3 ");
}

TEST(MainMenu, PaletteOfTheMenuRestoresTheBrightsBeforeThePanelIsDrawn) {
  Menu m;
  PALET2(m.t.g);
  PALETM(m.t.g);  // as a game leaves it after garden 3
  ASSERT_EQ(m.run({}), Ended::still_waiting);
  const auto& palette = m.t.h.layer.screen.palette;
  EXPECT_EQ(m.t.h.plane_at(140, 300), rgb(0, 255, 0)) << "the frame in register 9, green again";
  EXPECT_EQ(m.t.h.plane_at(300, 300), rgb(0, 255, 255)) << "the panel in register 11, cyan again";
  EXPECT_EQ(palette[4], rgb(255, 55, 0)) << "the garden's other registers stay";
  EXPECT_EQ(palette[12], rgb(255, 255, 0));
}

// A right click while the rover is being placed gives the game up; the menu
// comes back on Start, the garden palette still in the registers it leaves.
TEST(MainMenu, StartPlaysAGameAndComesBackToTheMenu) {
  Menu m;
  const uint64_t t0 = m.t.h.backend.elapsed();
  auto at = [t0](uint64_t ms) { return std::to_string(t0 + ms); };
  m.t.h.backend.load_script(at(100) + " key Enter\n" + at(3000) + " down right\n" + at(3100) + " up right\n" +
                            at(5000) + " key Up\n" + at(5100) + " key Enter\n");
  try {
    main_menu(m.t.g);
    ADD_FAILURE() << "the menu returned";
  } catch (const WindowClosed&) {
    ADD_FAILURE() << "never back to the menu's End";
  } catch (const ProgramEnd&) {
  }
  EXPECT_EQ(m.t.h.backend.elapsed(), t0 + 5100);
  EXPECT_EQ(m.t.g.FieldNo, 1) << "garden 1 was begun";
  EXPECT_EQ(m.t.h.layer.screen.palette[8], rgb(250, 200, 250)) << "garden 1's pink, which PALET0 leaves";
  EXPECT_EQ(m.highlighted_item(), 6);
  EXPECT_FALSE(m.relaid()) << "a game never lays out new gardens";
}
