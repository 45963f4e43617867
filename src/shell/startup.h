// The start-up sequence, run once when the program starts: the tables and
// settings, the MIDI output, the title screen and the first layouts, in that
// order, then the main menu, which never returns here.
#pragma once

namespace topiary {

struct Game;

// Runs the whole sequence on a fresh Game and enters the main menu; leaves
// only by ending the program (ProgramEnd, through the menu's End item).
void start_up(Game& g);

// The sequence up to the main menu: MOPEN, the values before the title, the
// title screen, the values after it, the layouts, a cleared screen and
// MenuChoice = 1.
void start_up_before_menu(Game& g);

// The title screen alone: the zoom with the title word, the version, the
// demonstration ring and the credit line with its circle; a second later
// the screen is cleared. Needs ColourMap16 and the pace settings.
void title_screen(Game& g);

// The credit line of the title screen, printed from column 24 of row 20;
// its character in column 35 is the one the small circle goes round.
inline constexpr const char* kCreditLine = "Welcome to Topiary-Run, a garden game for two sides";

}  // namespace topiary
