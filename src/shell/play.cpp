/*
 * Plays a game as nested loops: gardens, shots within a garden, and time steps within a shot.
 * play_game has the player place and launch mover 1, then run_steps repeats simulation_step until
 * the clock passes TimeLimit or the garden is complete. A step moves the active movers, collects
 * contacts, waits, and answers at most one contact, which passes from choose_contact to the
 * respond functions through HitKind, HitMover and HitIndex. garden_complete goes by reference from
 * play_game down to respond_to_object, which alone sets it true.
 */
#include "shell/play.h"

#include <cstdint>
#include <string>

#include "garden/holes.h"
#include "garden/objects.h"
#include "garden/rover.h"
#include "music/notes.h"
#include "machine/codepage.h"
#include "machine/layer.h"
#include "screens/play_screen.h"
#include "screens/steering.h"
#include "garden/contacts.h"
#include "shell/end_garden.h"
#include "shell/game_start.h"
#include "state/helpers.h"
#include "state/numbering.h"
#include "state/state.h"

namespace topiary {
namespace {

const int32_t kLaunchPause = 1000, kDigPause = 400, kOutOfTimePause = 500;

void print_counts(Game& g) {
  static const std::string count = to_cp932("##");
  LOCATE1(g, 7, 75);
  g.io.print_formatted(count, {g.SideScore(1)});
  LOCATE1(g, 8, 75);
  g.io.print_formatted(count, {g.SideScore(2)});
}

void respond_to_wall(Game& g, const float& i, const float& j) {
  static const int16_t middle_c = 0;
  if (g.MidiReady == 1) MON(g, middle_c);
  wall_bounce(g, i, j);
}

void respond_to_object(Game& g, const float& i, const float& k, bool& garden_complete) {
  if (g.MidiReady == 1) {
    const int16_t note = to_whole16(g.NoteTable(k));
    MON(g, note);
  }
  object_bounce(g, i, k);
  if (g.ObjState(k) == 2 && is_snow(k)) DSTONE(g, k);
  // Only an object in state 0 goes on to be dug, so a coin stone scores once however often it is
  // hit later.
  if (g.ObjState(k) != 0) return;
  // The first bounce off a stone digs it.
  g.ObjState(k) = 1;
  WAIT1(g, kDigPause);
  if (is_coin_stone(g, k)) {
    g.CoinsThisField = g.CoinsThisField + 1;
    g.SideScore(g.Side) = g.SideScore(g.Side) + 1;
    print_counts(g);
    TAKARA(g, k);
    g.io.beep();
    // CoinsThisField counts both sides together, unlike SideScore: with CoinNumber 3, two coins by
    // side 1 and one by side 2 complete the garden.
    if (g.CoinsThisField == g.CoinNumber) garden_complete = true;
  } else {
    ANA(g, k);
  }
}

}  // namespace

void start_shot(Game& g) {
  static const std::string side_a = to_cp932(" A "), side_b = to_cp932(" B ");
  static const std::string time = to_cp932("Time ####");
  // The turn passes on every shot, also after one that found a coin. It must change before the
  // panel is drawn below, which marks the new side.
  g.Side = g.Side == 2 ? 1 : 2;
  const float movers = g.MoverCount;
  for (float i = 1; i <= movers; ++i) {
    g.MoverVX(i) = 0;
    g.MoverVY(i) = 0;
    g.MoverActive(i) = 0;
  }
  // The drawings stay until FRESH1 paints over them.
  g.io.clear_screen(ClearMode::text_only);
  FRESH1(g);
  SCORE(g);
  // The side whose shot it is stands reversed in the panel.
  g.io.set_text_colour(15);
  if (g.Side == 1) {
    LOCATE1(g, 7, 72);
    g.io.print_text(side_a, Ending::new_line);
  }
  if (g.Side == 2) {
    LOCATE1(g, 8, 72);
    g.io.print_text(side_b, Ending::new_line);
  }
  g.io.set_text_colour(7);
  LOCATE1(g, 17, 70);
  g.io.print_formatted(time, {g.TimeLimit});
}

void step_before_wait(Game& g) {
  static const std::string remaining = to_cp932("####");
  LOCATE1(g, 17, 75);
  // ShotClock counts up, so the print counts down: limit 100 at clock 40 shows 60.
  g.io.print_formatted(remaining, {g.TimeLimit - g.ShotClock});
  const float movers = g.MoverCount;
  for (float i = 1; i <= movers; ++i) {
    if (g.MoverActive(i) != 1) continue;
    DKAO(g);
    move_figure(g, i);
    KAO(g);
  }
  find_contacts(g);
}

void step_after_wait(Game& g, bool& garden_complete) {
  // Without this, a step in which no contact is chosen could answer the previous step's contact
  // again.
  g.HitKind = 0;
  choose_contact(g);
  // One contact per step; the others wait for later steps if they still hold.
  if (g.HitKind == 1) respond_to_wall(g, g.HitMover, g.HitIndex);
  if (g.HitKind == 2) respond_to_object(g, g.HitMover, g.HitIndex, garden_complete);
}

void simulation_step(Game& g, bool& garden_complete) {
  step_before_wait(g);
  WAIT1(g, g.StepDelayMs);
  step_after_wait(g, garden_complete);
}

void run_steps(Game& g, bool& garden_complete) {
  garden_complete = false;
  // Single precision on purpose: 100 clock units are 1667 steps of 0.06.
  for (g.ShotClock = 0; g.ShotClock <= g.TimeLimit; g.ShotClock = g.ShotClock + g.TimeStep) {
    simulation_step(g, garden_complete);
    if (garden_complete) return;
  }
}

void play_game(Game& g) {
  start_game(g);
  for (;;) {
    start_garden(g);
    bool garden_complete = false;
    while (!garden_complete) {
      start_shot(g);
      FMVEL1(g, g.PlaceResult);
      if (g.PlaceResult == -1) return;  // abandoned: back to the menu
      WAIT1(g, kLaunchPause);
      FMVEL2(g, g.LaunchVX, g.LaunchVY);
      // The mover gets a tenth of the launch velocity: a LaunchVX of 30 starts it at 3 per clock
      // unit or step, as move_figure applies it. start_shot has already put the other movers to
      // rest.
      g.MoverVX(1) = g.LaunchVX / 10;
      g.MoverVY(1) = g.LaunchVY / 10;
      g.MoverActive(1) = 1;
      run_steps(g, garden_complete);
      if (!garden_complete) WAIT1(g, kOutOfTimePause);
    }
    end_garden(g);
    if (last_garden(g)) return;
  }
}

}  // namespace topiary
