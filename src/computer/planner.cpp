#include "computer/planner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "garden/contacts.h"
#include "garden/objects.h"
#include "machine/draws_nothing.h"
#include "machine/layer.h"
#include "screens/steering.h"
#include "state/numbering.h"
#include "state/state.h"

namespace topiary::computer {
namespace {

// splitmix64: small, and the same on every machine.
struct Noise {
  uint64_t s;
  explicit Noise(uint64_t seed) : s(seed) {}
  uint64_t next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // In [0, 1), from 24 bits: exact in a float.
  float unit() { return static_cast<float>(next() >> 40) / 16777216.0f; }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
};

uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h;
}

uint64_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

constexpr float kPi = 3.14159265f;
// Drags this long: a whole-unit vector of this length points within a
// quarter of a degree of any direction, and it fits in the window from the
// garden's every spot.
constexpr float kDragLength = 120;

Shot towards(int x, int y, float angle) {
  Shot s;
  s.x = x;
  s.y = y;
  s.dx = static_cast<int>(std::lround(kDragLength * std::cos(angle)));
  s.dy = static_cast<int>(std::lround(kDragLength * std::sin(angle)));
  return s;
}

}  // namespace

bool parse_level(std::string_view word, Level& level) {
  if (word == "easy") level = Level::easy;
  else if (word == "normal") level = Level::normal;
  else if (word == "hard") level = Level::hard;
  else return false;
  return true;
}

const char* level_name(Level level) {
  switch (level) {
    case Level::easy: return "easy";
    case Level::normal: return "normal";
    case Level::hard: return "hard";
  }
  return "?";
}

Style style_of(Level level) {
  Style s;
  switch (level) {
    case Level::easy:
      // A few straight shots at the stones nearest the middle, and a shaky hand.
      s.aimed_spots = 1;
      s.aimed_stones = 3;
      s.loose_shots = 1;
      s.aim_noise = 14;
      break;
    case Level::normal:
      s.aimed_spots = 1;
      s.aimed_stones = 8;
      s.loose_shots = 6;
      s.aim_noise = 3;
      break;
    case Level::hard:
      s.aimed_spots = 2;
      s.aimed_stones = 28;
      s.loose_shots = 24;
      s.kept = 14;
      s.aim_noise = 0;
      s.lookahead = 2;
      s.reply_shots = 8;
      s.reply_weight = 0.5f;
      break;
  }
  return s;
}

namespace {
// Shots of 200 clock units take twice as long to roll in the copy as those
// of 100: the breadth shrinks with them, so the think time stays.
Style scaled(Style s, float time_limit) {
  if (time_limit <= 100) return s;
  const float f = 100 / time_limit;
  auto shrink = [f](int& n) { n = n > 0 ? std::max(1, static_cast<int>(static_cast<float>(n) * f)) : 0; };
  shrink(s.aimed_stones);
  shrink(s.loose_shots);
  shrink(s.reply_shots);
  shrink(s.kept);
  return s;
}
}  // namespace

// ---------------------------------------------------------------- the view

View View::of(const Game& g) {
  View v;
  auto disc = [&](float k) { return Disc{g.ObjX(k), g.ObjY(k), g.ObjR(k), g.ObjState(k)}; };
  for (float k = 1; k <= kLastPond; ++k) v.ponds.push_back(disc(k));
  for (float k = kFirstStone; k <= kLastStone; ++k) v.stones.push_back(disc(k));
  for (float k = kFirstSnow; k <= kLastObject; ++k) v.snow.push_back(disc(k));
  // By place alone: the stones' numbers are what tells the coin stones.
  std::sort(v.stones.begin(), v.stones.end(), [](const Disc& a, const Disc& b) {
    return std::tie(a.x, a.y, a.state) < std::tie(b.x, b.y, b.state);
  });
  v.coins_left = g.CoinNumber - g.CoinsThisField;
  v.side = g.Side;
  v.time_limit = g.TimeLimit;
  v.time_step = g.TimeStep;
  v.rover_radius = g.RoverRadius;
  for (int j = 1; j <= 4; ++j) {
    const float f = static_cast<float>(j);
    v.wall_x1[j] = g.WallX1(f), v.wall_y1[j] = g.WallY1(f), v.wall_x2[j] = g.WallX2(f), v.wall_y2[j] = g.WallY2(f);
    v.wall_side[j] = g.WallSide(f), v.wall_bounce[j] = g.WallBounce(f);
  }
  v.mover_bounce = g.MoverBounce(1);
  v.ponds_bounce = g.ObjBounce(1);
  v.stones_bounce = g.ObjBounce(kFirstStone);
  v.snow_bounce = g.ObjBounce(kFirstSnow);
  return v;
}

int View::undug() const {
  int n = 0;
  for (const Disc& d : stones) n += d.state == 0;
  return n;
}

uint64_t View::fingerprint() const {
  uint64_t h = 0x5EED;
  for (const auto* list : {&ponds, &stones, &snow})
    for (const Disc& d : *list) h = mix(mix(mix(mix(h, bits(d.x)), bits(d.y)), bits(d.r)), bits(d.state));
  return mix(mix(mix(h, bits(coins_left)), bits(side)), bits(time_limit));
}

// ---------------------------------------------------------------- the copy

struct Planner::Copy {
  DrawsNothing quiet;
  NoSoundOut silence;
  Layer layer{quiet, silence};
  Game g{layer};
  void load(const View& v) {
    g.MoverCount = 1;
    g.ObjectCount = 100;
    g.WallCount = 4;
    g.CoinNumber = 0;  // nothing in the copy is a coin
    g.TimeLimit = v.time_limit;
    g.TimeStep = v.time_step;
    g.RoverRadius = v.rover_radius;
    g.MoverR(1) = v.rover_radius;
    g.MoverBounce(1) = v.mover_bounce;
    for (int j = 1; j <= 4; ++j) {
      const float f = static_cast<float>(j);
      g.WallX1(f) = v.wall_x1[j], g.WallY1(f) = v.wall_y1[j], g.WallX2(f) = v.wall_x2[j], g.WallY2(f) = v.wall_y2[j];
      g.WallSide(f) = v.wall_side[j], g.WallBounce(f) = v.wall_bounce[j];
    }
    float k = 1;
    auto put = [&](const std::vector<View::Disc>& list, float bounce) {
      for (const View::Disc& d : list) {
        g.ObjX(k) = d.x, g.ObjY(k) = d.y, g.ObjR(k) = d.r, g.ObjState(k) = d.state;
        g.ObjColour(k) = 13;
        g.ObjBounce(k) = bounce;
        k = k + 1;
      }
    };
    put(v.ponds, v.ponds_bounce);
    put(v.stones, v.stones_bounce);
    put(v.snow, v.snow_bounce);
  }
  // The shot as the play loop runs it, step for step, with the game's own
  // move, contact and bounce arithmetic; only the drawing, the sounds, the
  // waits and the coins are left out.
  void shoot(const Shot& s, Outcome& out, int steps = -1) {
    g.MoverX(1) = static_cast<float>(s.x);
    g.MoverY(1) = static_cast<float>(s.y);
    launch_velocity(static_cast<float>(s.dx), static_cast<float>(s.dy), g.LaunchVX, g.LaunchVY);
    g.MoverVX(1) = g.LaunchVX / 10;
    g.MoverVY(1) = g.LaunchVY / 10;
    g.MoverActive(1) = 1;
    for (g.ShotClock = 0; g.ShotClock <= g.TimeLimit && steps-- != 0; g.ShotClock = g.ShotClock + g.TimeStep) {
      move_figure(g, 1);
      find_contacts(g);
      g.HitKind = 0;
      choose_contact(g);
      if (g.HitKind == 1) wall_bounce(g, g.HitMover, g.HitIndex);
      if (g.HitKind != 2) continue;
      const float k = g.HitIndex;
      object_bounce(g, g.HitMover, k);
      if (g.ObjState(k) == 2 && is_snow(k)) DSTONE(g, k);
      if (g.ObjState(k) == 0) {
        g.ObjState(k) = 1;
        out.dug.push_back(static_cast<int>(k - kFirstStone));
      }
    }
    out.end_x = g.MoverX(1);
    out.end_y = g.MoverY(1);
    out.snow.clear();
    for (float k = kFirstSnow; k <= kLastObject; ++k) out.snow.push_back({g.ObjX(k), g.ObjY(k), g.ObjR(k), g.ObjState(k)});
  }

  bool fits(int x, int y) const { return rover_fits(g, static_cast<float>(x), static_cast<float>(y)); }

  // No object but stone `k` near the rover's straight run from (x, y) to it.
  bool clear_run(float x, float y, float k) const {
    const float tx = g.ObjX(k), ty = g.ObjY(k);
    const float lx = tx - x, ly = ty - y, len2 = lx * lx + ly * ly;
    for (float i = 1; i <= 100; ++i) {
      if (i == k || g.ObjState(i) < 0) continue;
      float u = ((g.ObjX(i) - x) * lx + (g.ObjY(i) - y) * ly) / len2;
      u = std::fmax(0.0f, std::fmin(1.0f, u));
      const float px = x + u * lx - g.ObjX(i), py = y + u * ly - g.ObjY(i);
      const float s = g.ObjR(i) + g.RoverRadius;
      if (px * px + py * py < s * s) return false;
    }
    return true;
  }

  // Free spots on a grid over the garden, in a fixed order.
  std::vector<std::pair<int, int>> free_spots(int pitch) const {
    std::vector<std::pair<int, int>> spots;
    const int r = static_cast<int>(g.RoverRadius);
    for (int y = static_cast<int>(g.WallY1(1)) + r + 2; y <= static_cast<int>(g.WallY2(2)) - r - 2; y += pitch)
      for (int x = static_cast<int>(g.WallX1(1)) + r + 2; x <= static_cast<int>(g.WallX2(2)) - r - 2; x += pitch)
        if (fits(x, y)) spots.emplace_back(x, y);
    return spots;
  }
};

Planner::Planner() : copy_(std::make_unique<Copy>()) {}
Planner::~Planner() = default;

Outcome Planner::play(const View& view, const Shot& shot) {
  copy_->load(view);
  Outcome out;
  copy_->shoot(shot, out);
  return out;
}

Shot Planner::random_shot(const View& view, uint64_t seed) {
  copy_->load(view);
  Noise noise(mix(seed, view.fingerprint()));
  // Anywhere the rover fits, any direction.
  const int left = static_cast<int>(view.wall_x1[1] + view.rover_radius), right = static_cast<int>(view.wall_x2[2] - view.rover_radius);
  const int bottom = static_cast<int>(view.wall_y1[1] + view.rover_radius), top = static_cast<int>(view.wall_y2[2] - view.rover_radius);
  for (;;) {
    const int x = left + noise.below(right - left + 1), y = bottom + noise.below(top - bottom + 1);
    if (copy_->fits(x, y)) return towards(x, y, 2 * kPi * noise.unit());
  }
}

namespace {

struct Candidate {
  Shot shot;
  int digs = 0;
  float score = 0;
  bool weighed = false;
};

// Aimed shots at the undug stones: spots around each with a clear run to
// it, the drag straight at it and, for more than one spot, cut a little to
// either side so that the rover glances on to further stones.
void aimed_shots(const Planner::Copy& c, const View& v, const Style& st, Noise& noise, std::vector<Shot>& out) {
  std::vector<float> undug;
  for (size_t i = 0; i < v.stones.size(); ++i)
    if (v.stones[i].state == 0) undug.push_back(kFirstStone + static_cast<float>(i));
  // Nearest the garden's middle first: those have the most to glance on to.
  const float mx = (c.g.WallX1(1) + c.g.WallX2(2)) / 2, my = (c.g.WallY1(1) + c.g.WallY2(2)) / 2;
  std::stable_sort(undug.begin(), undug.end(), [&](float a, float b) {
    const float da = std::hypot(c.g.ObjX(a) - mx, c.g.ObjY(a) - my), db = std::hypot(c.g.ObjX(b) - mx, c.g.ObjY(b) - my);
    return da < db;
  });
  if (static_cast<int>(undug.size()) > st.aimed_stones) undug.resize(static_cast<size_t>(st.aimed_stones));
  static const float kCuts[] = {0, 0.35f, -0.35f, 0.7f, -0.7f};
  for (float k : undug) {
    const float sx = c.g.ObjX(k), sy = c.g.ObjY(k);
    int found = 0;
    const float turn = 2 * kPi * noise.unit();
    for (float dist : {34.0f, 52.0f, 80.0f, 120.0f}) {
      for (int a = 0; a < 16 && found < st.aimed_spots; ++a) {
        const float angle = turn + static_cast<float>(a) * (2 * kPi / 16);
        const int x = static_cast<int>(std::lround(sx + dist * std::cos(angle)));
        const int y = static_cast<int>(std::lround(sy + dist * std::sin(angle)));
        if (!c.fits(x, y) || !c.clear_run(static_cast<float>(x), static_cast<float>(y), k)) continue;
        const float at = std::atan2(sy - static_cast<float>(y), sx - static_cast<float>(x));
        // A cut of (r + R) / d radians grazes the stone's edge.
        const float graze = (c.g.ObjR(k) + c.g.RoverRadius) / dist;
        out.push_back(towards(x, y, at + kCuts[found % 5] * graze));
        ++found;
      }
      if (found >= st.aimed_spots) break;
    }
  }
}

void loose_shots(const Planner::Copy& c, int count, Noise& noise, std::vector<Shot>& out) {
  if (count <= 0) return;
  const auto spots = c.free_spots(12);
  if (spots.empty()) return;
  for (int n = 0; n < count; ++n) {
    const auto& [x, y] = spots[static_cast<size_t>(noise.below(static_cast<int>(spots.size())))];
    out.push_back(towards(x, y, 2 * kPi * noise.unit()));
  }
}

Shot with_noise(const Shot& s, float degrees, Noise& noise) {
  if (degrees <= 0) return s;
  const float off = (2 * noise.unit() - 1) * degrees * kPi / 180;
  return towards(s.x, s.y, std::atan2(static_cast<float>(s.dy), static_cast<float>(s.dx)) + off);
}

}  // namespace

Plan Planner::plan(const View& view, Level level, uint64_t seed) {
  Copy& c = *copy_;
  const Style st = scaled(style_of(level), view.time_limit);
  Noise noise(mix(mix(seed, view.fingerprint()), static_cast<uint64_t>(level)));
  c.load(view);
  std::vector<Shot> shots;
  aimed_shots(c, view, st, noise, shots);
  loose_shots(c, st.loose_shots, noise, shots);
  if (shots.empty()) loose_shots(c, 1, noise, shots);
  Plan plan;
  if (shots.empty()) return plan;  // no free spot at all: nothing to plan

  const float undug = static_cast<float>(view.undug());
  const float chance = undug > 0 ? view.coins_left / undug : 0;
  // Many shots: each rolled a quarter of its time first, and only those
  // that dug the most so far to the end.
  if (st.kept > 0 && static_cast<int>(shots.size()) > st.kept) {
    const int quarter = static_cast<int>(view.time_limit / view.time_step / 4);
    std::vector<std::pair<int, size_t>> early;
    for (size_t i = 0; i < shots.size(); ++i) {
      c.load(view);
      Outcome out;
      c.shoot(shots[i], out, quarter);
      if (between_) between_();
      early.push_back({-static_cast<int>(out.dug.size()), i});
      ++plan.tried;
    }
    std::stable_sort(early.begin(), early.end());
    std::vector<Shot> best;
    for (int n = 0; n < st.kept; ++n) best.push_back(shots[early[static_cast<size_t>(n)].second]);
    shots.swap(best);
  }
  std::vector<Candidate> tried;
  for (const Shot& s : shots) {
    c.load(view);
    Outcome out;
    c.shoot(s, out);
    if (between_) between_();
    const int digs = static_cast<int>(out.dug.size());
    tried.push_back({s, digs, static_cast<float>(digs) * chance});
  }
  plan.tried += static_cast<int>(tried.size());

  bool weighed_any = false;
  // Thinking ahead: the best few are weighed against the best reply the
  // other side finds in what they leave.
  if (st.lookahead > 0 && undug > 1) {
    std::vector<size_t> order(tried.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return tried[a].score > tried[b].score; });
    Style reply = st;
    reply.aimed_spots = 1;
    reply.aimed_stones = st.reply_shots;
    reply.loose_shots = 0;
    for (size_t n = 0; n < order.size() && n < static_cast<size_t>(st.lookahead); ++n) {
      Candidate& cand = tried[order[n]];
      if (cand.digs == 0) break;
      cand.weighed = weighed_any = true;
      View after = view;
      {
        c.load(view);
        Outcome out;
        c.shoot(cand.shot, out);
        for (int d : out.dug) after.stones[static_cast<size_t>(d)].state = 1;
        after.snow = out.snow;
      }
      const float left = undug - static_cast<float>(cand.digs);
      if (left <= 0) continue;
      const float coins_after = std::fmax(0.0f, view.coins_left - cand.score);
      c.load(after);
      std::vector<Shot> replies;
      aimed_shots(c, after, reply, noise, replies);
      int best = 0;
      for (const Shot& r : replies) {
        c.load(after);
        Outcome out;
        c.shoot(r, out);
        if (between_) between_();
        best = std::max(best, static_cast<int>(out.dug.size()));
        ++plan.tried;
      }
      cand.score -= st.reply_weight * static_cast<float>(best) * coins_after / left;
    }
  }

  // With thinking ahead only the shots weighed for it compete: the others'
  // scores have nothing taken off yet.
  const Candidate* best = nullptr;
  for (const Candidate& cand : tried)
    if ((!weighed_any || cand.weighed) && (!best || cand.score > best->score)) best = &cand;
  plan.intended = best->shot;
  plan.digs = best->digs;
  plan.score = best->score;
  plan.shot = with_noise(best->shot, st.aim_noise, noise);
  return plan;
}

}  // namespace topiary::computer
