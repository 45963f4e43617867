#include "inspect/state_dump.h"

#include "inspect/snapshot.h"
#include "platform/headless/headless.h"
#include "platform/headless/midi.h"
#include "platform/layer.h"
#include "state/state.h"

namespace topiary {
namespace {

double wide(float v) { return static_cast<double>(v); }

}  // namespace

nlohmann::json dump_game(const Game& g) {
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
  d["SideScore"] = {wide(g.SideScore(0)), wide(g.SideScore(1)), wide(g.SideScore(2))};
  d["CoinsThisField"] = wide(g.CoinsThisField);
  d["MidiReady"] = wide(g.MidiReady);

  d["MoverX"] = wide(g.MoverX(1));
  d["MoverY"] = wide(g.MoverY(1));
  d["MoverR"] = wide(g.MoverR(1));
  d["MoverVX"] = wide(g.MoverVX(1));
  d["MoverVY"] = wide(g.MoverVY(1));
  d["MoverActive"] = wide(g.MoverActive(1));
  d["ShotClock"] = wide(g.ShotClock);

  nlohmann::json objects = nlohmann::json::array();
  for (int k = 1; k <= 100; ++k) {
    const auto i = static_cast<float>(k);
    objects.push_back({{"k", k},
                       {"ObjX", wide(g.ObjX(i))},
                       {"ObjY", wide(g.ObjY(i))},
                       {"ObjR", wide(g.ObjR(i))},
                       {"ObjColour", wide(g.ObjColour(i))},
                       {"ObjState", wide(g.ObjState(i))}});
  }
  d["objects"] = objects;

  // A game's three gardens, whether or not they have been laid out yet.
  nlohmann::json layouts = nlohmann::json::array();
  for (float field = 1; field <= 3; ++field) {
    nlohmann::json garden = nlohmann::json::array();
    for (float i = 1; i <= 100; ++i)
      garden.push_back({{"x", wide(g.LayoutX(field, i))},
                        {"y", wide(g.LayoutY(field, i))},
                        {"r", wide(g.LayoutR(field, i))},
                        {"colour", wide(g.LayoutColour(field, i))}});
    layouts.push_back(garden);
  }
  d["layouts"] = layouts;
  return d;
}

nlohmann::json dump_state(const Game& g, HeadlessBackend& backend, const HeadlessMidi& midi) {
  // Reading the headless clock does not advance it.
  return dump_state(g, backend.clock(), backend.beeps, midi.messages);
}

nlohmann::json dump_state(const Game& g, uint32_t clock_ms, const std::vector<uint64_t>& beeps,
                          const std::vector<std::pair<uint64_t, uint32_t>>& midi) {
  nlohmann::json d = dump_game(g);
  d["clock_ms"] = clock_ms;
  d["beeps"] = beeps;
  nlohmann::json messages = nlohmann::json::array();
  for (const auto& [at, message] : midi) messages.push_back({at, message});
  d["midi"] = messages;
  return d;
}

std::string dump_lines(const nlohmann::json& dump) {
  std::string out = "{";
  const char* comma = "\n ";
  for (const auto& [key, value] : dump.items()) {
    out += comma + nlohmann::json(key).dump() + ": ";
    comma = ",\n ";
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
