/*
 * Builds JSON objects from a Game and lays them out as text. dump_game starts from the screen's
 * text layer and adds chosen members and the stored layouts; dump_state adds the clock, beeps and
 * MIDI messages of a run to that. dump_every_field is separate and takes its listed members whole,
 * through the whole() overloads. dump_lines turns a finished object into text. The Game is only
 * read.
 */
#include "inspect/state_dump.h"

#include "inspect/snapshot.h"
#include "hosts/headless/headless.h"
#include "hosts/headless/sound_capture.h"
#include "machine/layer.h"
#include "state/state.h"

namespace topiary {
namespace {

// Widening changes no value, it only shows the float's exact one: 0.1f is written as
// 0.10000000149011612.
double wide(float v) { return static_cast<double>(v); }

// Every kind of member a Game has, as JSON; floats widened as above.
double whole(float v) { return wide(v); }
// Integers pass through unwidened, so they print without a decimal point. These scalar overloads
// must stand above the table templates: whole(v) inside a template finds an overload for float or
// an integer type only if it is declared before the template.
int32_t whole(int32_t v) { return v; }
uint32_t whole(uint32_t v) { return v; }
const std::string& whole(const std::string& v) { return v; }
template <class T, size_t N>
nlohmann::json whole(const Table<T, N>& t) {
  // Starting from an explicit array makes a table without elements come out as [] and not as null.
  nlohmann::json out = nlohmann::json::array();
  // Walks the storage itself and not the game's indices, so list position n is element n,
  // beginning with element 0.
  for (const T& v : t.element) out.push_back(whole(v));
  return out;
}
template <class T, size_t N1, size_t N2>
nlohmann::json whole(const Table2<T, N1, N2>& t) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& row : t.element) {
    // One inner list for each row of the storage, so out[a][b] is element[a][b], with row 0 and
    // column 0 included.
    nlohmann::json r = nlohmann::json::array();
    for (const T& v : row) r.push_back(whole(v));
    out.push_back(r);
  }
  return out;
}

}  // namespace

nlohmann::json dump_layouts(const Game& g) {
  // A game's three gardens, whether or not they have been laid out yet.
  nlohmann::json layouts = nlohmann::json::array();
  // The tables are indexed with floats here. Whole numbers this small are exact in a float, so the
  // loop counts 1, 2, 3 without drift. Indices start at 1 but list positions at 0: garden 1,
  // object 1 is layouts[0][0].
  for (float field = 1; field <= 3; ++field) {
    nlohmann::json garden = nlohmann::json::array();
    for (float i = 1; i <= 100; ++i)
      garden.push_back({{"x", wide(g.LayoutX(field, i))},
                        {"y", wide(g.LayoutY(field, i))},
                        {"r", wide(g.LayoutR(field, i))},
                        {"colour", wide(g.LayoutColour(field, i))}});
    layouts.push_back(garden);
  }
  return layouts;
}

nlohmann::json dump_game(const Game& g) {
  // The text layer's keys and the game's share this one object, so a new key must differ from
  // text_rows, text_colours, cursor, text_colour and palette, or it would overwrite that entry.
  nlohmann::json d = dump_text_layer(g.io.screen);
  d["MenuChoice"] = wide(g.MenuChoice);
  d["CoinNumber"] = wide(g.CoinNumber);
  d["CoinChoice"] = wide(g.CoinChoice);
  d["TimeChoice"] = wide(g.TimeChoice);
  d["TimeLimit"] = wide(g.TimeLimit);
  d["SpeedChoice"] = wide(g.SpeedChoice);
  d["StepDelayMs"] = g.StepDelayMs;

  d["FieldNo"] = wide(g.FieldNo);
  d["Side"] = wide(g.Side);
  // Three numbers in braces become a JSON array, with the score of index 0 first.
  d["SideScore"] = {wide(g.SideScore(0)), wide(g.SideScore(1)), wide(g.SideScore(2))};
  d["CoinsThisField"] = wide(g.CoinsThisField);
  d["MidiReady"] = wide(g.MidiReady);

  // Only index 1 of the mover tables is written here; dump_every_field holds the tables in full.
  d["MoverX"] = wide(g.MoverX(1));
  d["MoverY"] = wide(g.MoverY(1));
  d["MoverR"] = wide(g.MoverR(1));
  d["MoverVX"] = wide(g.MoverVX(1));
  d["MoverVY"] = wide(g.MoverVY(1));
  d["MoverActive"] = wide(g.MoverActive(1));
  d["ShotClock"] = wide(g.ShotClock);

  nlohmann::json objects = nlohmann::json::array();
  for (int k = 1; k <= 100; ++k) {
    // `k` stays an integer so that it prints as 1 and not 1.0, while the tables get the same
    // number as a float. Writing it into each entry spares the reader the shift between object 1
    // and list position 0.
    const auto i = static_cast<float>(k);
    objects.push_back({{"k", k},
                       {"ObjX", wide(g.ObjX(i))},
                       {"ObjY", wide(g.ObjY(i))},
                       {"ObjR", wide(g.ObjR(i))},
                       {"ObjColour", wide(g.ObjColour(i))},
                       {"ObjState", wide(g.ObjState(i))}});
  }
  d["objects"] = objects;

  d["layouts"] = dump_layouts(g);
  return d;
}

nlohmann::json dump_every_field(const Game& g) {
  nlohmann::json d;
// The key is made from the member's own name, so the two cannot drift apart, and whole() is chosen
// by the member's type. A member left off the list raises no error; it is just absent from the
// dump.
#define TOPIARY_FIELD(name) d[#name] = whole(g.name)
  TOPIARY_FIELD(ColourMap16);
  TOPIARY_FIELD(ColourMap8);
  TOPIARY_FIELD(TreeColour);
  TOPIARY_FIELD(TreeRadius);
  TOPIARY_FIELD(NoteTable);
  TOPIARY_FIELD(SnowRadius);
  TOPIARY_FIELD(MenuText);
  TOPIARY_FIELD(MenuChoice);
  TOPIARY_FIELD(CoinNumber);
  TOPIARY_FIELD(CoinChoice);
  TOPIARY_FIELD(TimeChoice);
  TOPIARY_FIELD(TimeLimit);
  TOPIARY_FIELD(SpeedChoice);
  TOPIARY_FIELD(StepDelayMs);
  TOPIARY_FIELD(TitleDelayMs);
  TOPIARY_FIELD(DemoDelayMs);
  TOPIARY_FIELD(TimeStep);
  TOPIARY_FIELD(TitleColour);
  TOPIARY_FIELD(FieldCount);
  TOPIARY_FIELD(ObjectTotal);
  TOPIARY_FIELD(MoverCount);
  TOPIARY_FIELD(RoverRadius);
  TOPIARY_FIELD(UnitBounce);
  TOPIARY_FIELD(ObjBounce);
  TOPIARY_FIELD(WallBounce);
  TOPIARY_FIELD(BackColour);
  TOPIARY_FIELD(FieldLeft);
  TOPIARY_FIELD(FieldBottom);
  TOPIARY_FIELD(FieldWidth);
  TOPIARY_FIELD(FieldHeight);
  TOPIARY_FIELD(WallCount);
  TOPIARY_FIELD(WallX1);
  TOPIARY_FIELD(WallY1);
  TOPIARY_FIELD(WallX2);
  TOPIARY_FIELD(WallY2);
  TOPIARY_FIELD(WallSide);
  TOPIARY_FIELD(LayoutX);
  TOPIARY_FIELD(LayoutY);
  TOPIARY_FIELD(LayoutR);
  TOPIARY_FIELD(LayoutColour);
  TOPIARY_FIELD(ObjX);
  TOPIARY_FIELD(ObjY);
  TOPIARY_FIELD(ObjR);
  TOPIARY_FIELD(ObjColour);
  TOPIARY_FIELD(ObjState);
  TOPIARY_FIELD(ObjectCount);
  TOPIARY_FIELD(SnowCount);
  TOPIARY_FIELD(ZoneRadius);
  TOPIARY_FIELD(ZoneX);
  TOPIARY_FIELD(ZoneY);
  TOPIARY_FIELD(ZoneItemX);
  TOPIARY_FIELD(ZoneItemY);
  TOPIARY_FIELD(MoverX);
  TOPIARY_FIELD(MoverY);
  TOPIARY_FIELD(MoverR);
  TOPIARY_FIELD(WorkColour);
  TOPIARY_FIELD(MoverColour);
  TOPIARY_FIELD(MoverVX);
  TOPIARY_FIELD(MoverVY);
  TOPIARY_FIELD(MoverActive);
  TOPIARY_FIELD(MoverBounce);
  TOPIARY_FIELD(FieldNo);
  TOPIARY_FIELD(Side);
  TOPIARY_FIELD(SideScore);
  TOPIARY_FIELD(CoinsThisField);
  TOPIARY_FIELD(PlaceResult);
  TOPIARY_FIELD(LaunchVX);
  TOPIARY_FIELD(LaunchVY);
  TOPIARY_FIELD(ShotClock);
  TOPIARY_FIELD(WallContact);
  TOPIARY_FIELD(WallContactD2);
  TOPIARY_FIELD(ObjContact);
  TOPIARY_FIELD(ObjContactD2);
  TOPIARY_FIELD(HitKind);
  TOPIARY_FIELD(HitMover);
  TOPIARY_FIELD(HitIndex);
  TOPIARY_FIELD(NearestD2);
  TOPIARY_FIELD(ContactX);
  TOPIARY_FIELD(ContactY);
  TOPIARY_FIELD(BounceDX);
  TOPIARY_FIELD(BounceDY);
  TOPIARY_FIELD(BounceDist);
  TOPIARY_FIELD(ChoiceText);
  TOPIARY_FIELD(Pick);
  TOPIARY_FIELD(MidiReady);
  TOPIARY_FIELD(MidiHandle);
#undef TOPIARY_FIELD
  return d;
}

// `backend` is not const because Backend::clock() is not a const method. The work is left to the
// overload below, so both forms give the same keys.
nlohmann::json dump_state(const Game& g, HeadlessBackend& backend, const SoundCapture& sound) {
  // Reading the headless clock does not advance it.
  return dump_state(g, backend.clock(), sound.beeps, sound.messages);
}

nlohmann::json dump_state(const Game& g, uint32_t clock_ms, const std::vector<uint64_t>& beeps,
                          const std::vector<std::pair<uint64_t, uint32_t>>& midi) {
  nlohmann::json d = dump_game(g);
  d["clock_ms"] = clock_ms;
  d["beeps"] = beeps;
  nlohmann::json messages = nlohmann::json::array();
  // Each pair becomes an inner array: time 1500 with message 7 is appended as [1500,7].
  for (const auto& [at, message] : midi) messages.push_back({at, message});
  d["midi"] = messages;
  return d;
}

// Expects an object, whose keys become the fields. Only the first two levels are broken into
// lines; anything deeper stays on its element's line, so a whole garden of `layouts` takes one
// line.
std::string dump_lines(const nlohmann::json& dump) {
  std::string out = "{";
  // The separator is written before each field and gains its comma only after the first, so no
  // comma trails the last field and the result is still valid JSON. `sep` does the same for the
  // elements of a list.
  const char* comma = "\n ";
  for (const auto& [key, value] : dump.items()) {
    // Dumping the key as a JSON string adds its quotes and any escapes.
    out += comma + nlohmann::json(key).dump() + ": ";
    comma = ",\n ";
    // The first element decides for the whole list, and the empty test must come before value[0].
    // A cursor of [3,5] stays on one line, an empty list prints as [], and `midi` pairs get a line
    // each.
    bool rows = value.is_array() && !value.empty() && !value[0].is_number();
    if (!rows) {
      out += value.dump();
      continue;
    }
    const char* sep = "[\n  ";
    for (const auto& element : value) {
      out += sep + element.dump();
      sep = ",\n  ";
    }
    out += "\n ]";
  }
  return out + "\n}\n";
}

}  // namespace topiary
