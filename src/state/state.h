// Everything the game remembers while it runs. One Game is made for each run
// of the program, so every run (and every test) starts from zeros; the
// start-up sequence then fills the tables and settings (state/tables.h).
//
// The game's procedures are free functions taking the Game and their
// parameters by reference, named as the game names them (SETFD, KAO, ...).
// Numbers are single-precision unless a member says otherwise.
#pragma once
#include <cfloat>
#include <cstdint>
#include <string>

#include "state/table.h"

// The same seed must give the same gardens everywhere: every float step is
// rounded to single precision, never carried in wider registers.
static_assert(FLT_EVAL_METHOD == 0, "single-precision arithmetic must not be evaluated in a wider type");

namespace topiary {

class Layer;

struct Game {
  explicit Game(Layer& layer) : io(layer) {}
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  Layer& io;  // the screen, input and timing layer

  // ------------------------------------------------ constant tables
  Table<float, 16> ColourMap16;   // colour code -> palette register
  Table<float, 8> ColourMap8;     // colour code -> fixed colour code
  Table<float, 51> TreeColour;    // colour of the k-th tree
  Table<float, 51> TreeRadius;    // radius of the k-th tree
  Table<float, 101> NoteTable;    // semitones above middle C, per object
  Table<float, 101> SnowRadius;   // radius of the k-th snow patch
  Table<std::string, 11> MenuText;  // main-menu rows, code page 932

  // ------------------------------------------------ settings
  float MenuChoice = 0;   // main-menu item highlighted when the menu shows
  float CoinNumber = 0;   // gold coins per garden, 1..5
  float CoinChoice = 0;   // always equal to CoinNumber
  float TimeChoice = 0;   // 1 or 2
  float TimeLimit = 0;    // clock units per shot, 100 or 200
  float SpeedChoice = 0;  // 1..3
  int32_t StepDelayMs = 0;   // wait in every simulation step
  int32_t TitleDelayMs = 0;  // between frames of the title animation
  int32_t DemoDelayMs = 0;   // per step of the demonstration
  float TimeStep = 0;     // clock advance per simulation step
  float TitleColour = 0;
  float FieldCount = 0;   // gardens per game, and layouts SETFD prepares
  float ObjectTotal = 0;  // objects per garden
  float MoverCount = 0;   // moving figures in play (only the rover)
  float RoverRadius = 0;
  float UnitBounce = 0;   // start-up value of every bounce factor
  Table<float, 101> ObjBounce;
  Table<float, 21> WallBounce;
  Table<float, 21> BackColour;  // element 1: the play screen's backdrop

  // ------------------------------------------------ garden rectangle, walls
  float FieldLeft = 0, FieldBottom = 0, FieldWidth = 0, FieldHeight = 0;
  float WallCount = 0;
  Table<float, 21> WallX1, WallY1, WallX2, WallY2;
  Table<float, 21> WallSide;  // sign of the wall's outward direction

  // ------------------------------------------------ stored layouts (garden, object)
  Table2<float, 5, 101> LayoutX, LayoutY, LayoutR;
  Table2<float, 8, 101> LayoutColour;

  // ------------------------------------------------ the garden being played
  Table<float, 101> ObjX, ObjY, ObjR, ObjColour;
  Table<float, 101> ObjState;  // 0 stone, 1 dug stone, 2 pond/snow, -1 melted
  float ObjectCount = 0;
  float SnowCount = 0;

  // ------------------------------------------------ pond zone
  Table<float, 41> ZoneRadius, ZoneX, ZoneY;
  Table<float, 21> ZoneItemX, ZoneItemY;

  // ------------------------------------------------ moving figures
  // MoverX, MoverY, MoverR (and WorkColour) are also the work list in which
  // SETFD builds each garden, hence their room for 0..101.
  Table<float, 102> MoverX, MoverY, MoverR;
  Table<float, 102> WorkColour;
  Table<float, 21> MoverColour, MoverVX, MoverVY, MoverActive, MoverBounce;

  // ------------------------------------------------ one game
  float FieldNo = 0;  // garden being played, 1..FieldCount
  float Side = 0;     // 1 side A, 2 side B
  Table<float, 3> SideScore;
  float CoinsThisField = 0;

  // ------------------------------------------------ one shot and one step
  float PlaceResult = 0;
  float LaunchVX = 0, LaunchVY = 0;
  float ShotClock = 0;
  Table2<float, 2, 5> WallContact, WallContactD2;    // (figure, wall)
  Table2<float, 2, 101> ObjContact, ObjContactD2;    // (figure, object)
  float HitKind = 0, HitMover = 0, HitIndex = 0;
  float NearestD2 = 0;
  float ContactX = 0, ContactY = 0;
  float BounceDX = 0, BounceDY = 0, BounceDist = 0;

  // ------------------------------------------------ menus
  Table<std::string, 11> ChoiceText;
  float Pick = 0;

  // ------------------------------------------------ music
  float MidiReady = 0;      // 1 with a MIDI output, -1 without
  uint32_t MidiHandle = 0;  // 32-bit handle
};

}  // namespace topiary
