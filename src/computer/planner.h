// The computer player's thinking: which spot and which drag it chooses for
// a shot, found by playing candidate shots in a copy of the garden with the
// game's own step arithmetic.
//
// The copy sees only what a player sees. Which stones hide the coins is
// never in it: the undug stones are put into the copy in an order of their
// positions alone, and a dug stone counts as a find with the chance that any
// undug stone has (coins left / stones left), the same for all of them.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace topiary {

struct Game;

namespace computer {

enum class Level { easy, normal, hard };

// "easy", "normal", "hard"; false for anything else.
bool parse_level(std::string_view word, Level& level);
const char* level_name(Level level);

// How a level thinks. See docs/design.md for the three.
struct Style {
  int aimed_spots = 0;     // spots tried around each undug stone, aimed at it
  int aimed_stones = 0;    // how many undug stones (nearest the garden's middle first) get them
  int loose_shots = 0;     // shots from a spread of free spots in spread directions
  int kept = 0;            // if more: all rolled for a quarter of the time, the best this many to the end
  float aim_noise = 0;     // the drag's direction off the plan by up to this many degrees
  int lookahead = 0;       // best candidates whose leftovers are weighed for the other side
  int reply_shots = 0;     // candidate replies tried for each of those
  float reply_weight = 0;  // how much the other side's best reply counts against a shot
};
Style style_of(Level level);

// What a player sees of the garden at a shot's start: every object's place
// and size, whether a stone is dug, which snow has melted, the coins left.
// Stones come sorted by place, so nothing in it follows the stones' numbers.
struct View {
  struct Disc {
    float x = 0, y = 0, r = 0;
    float state = 0;  // as ObjState: 0 undug stone, 1 dug, 2 pond or snow, -1 melted
  };
  std::vector<Disc> ponds, stones, snow;  // 5, 50, 45
  float coins_left = 0;
  float side = 0;       // whose shot, 1 or 2
  float time_limit = 0, time_step = 0, rover_radius = 0;
  // The walls and the bounce factors, copied as the game has them.
  float wall_x1[5] = {}, wall_y1[5] = {}, wall_x2[5] = {}, wall_y2[5] = {}, wall_side[5] = {}, wall_bounce[5] = {};
  float mover_bounce = 0;
  float ponds_bounce = 0, stones_bounce = 0, snow_bounce = 0;

  static View of(const Game& g);
  int undug() const;
  uint64_t fingerprint() const;  // a hash of all of it, to seed the level's noise
};

// A shot as the pointer makes it: the rover's spot and the drag's vector,
// whole drawing units (y upward).
struct Shot {
  int x = 0, y = 0;
  int dx = 1, dy = 0;
  bool operator==(const Shot&) const = default;
};

// What one shot does to the garden: the stones it digs, in order (indices
// into View::stones), the snow it leaves, where the rover ends.
struct Outcome {
  std::vector<int> dug;
  std::vector<View::Disc> snow;  // the snow patches afterwards
  float end_x = 0, end_y = 0;
};

struct Plan {
  Shot shot;             // what the pointer will do (noise included)
  Shot intended;         // the best shot found, before the noise
  int digs = 0;          // stones the intended shot digs
  float score = 0;
  int tried = 0;         // shots played in the copy
};

// Plays shots in a garden copy. Making one loads the game's font (the copy
// has a layer of its own, drawn into by nothing but snow melting), so keep
// it. Not thread-safe: one planner per thread.
class Planner {
 public:
  Planner();
  ~Planner();
  Planner(const Planner&) = delete;
  Planner& operator=(const Planner&) = delete;

  // The shot a level chooses. `seed` turns its noise and its loose shots.
  Plan plan(const View& view, Level level, uint64_t seed = 0);
  // A shot from a free spot in a direction drawn at random: the baseline
  // the levels are measured against.
  Shot random_shot(const View& view, uint64_t seed);
  // Plays one shot from the view's garden.
  Outcome play(const View& view, const Shot& shot);
  // Called after every shot a plan tries (the plan stays the same).
  void set_between_shots(std::function<void()> f) { between_ = std::move(f); }

  struct Copy;  // the garden copy with its own layer

 private:
  std::unique_ptr<Copy> copy_;
  std::function<void()> between_;
};

}  // namespace computer
}  // namespace topiary
