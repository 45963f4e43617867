#include "player.h"

#include <string>

#include "aiming.h"
#include "machine/codepage.h"
#include "machine/screen.h"
#include "run_one.h"
#include "script_from_bytes.h"
#include "state/state.h"

namespace topiary::fuzz {
namespace {

bool text_at(const Screen& s, int row, int column, const std::string& cp932) {
  for (size_t i = 0; i < cp932.size(); ++i)
    if (s.cell(column + static_cast<int>(i), row).byte != static_cast<unsigned char>(cp932[i])) return false;
  return true;
}

bool prompt_showing(const Screen& s) { return text_at(s, 22, 29, "* Push any key *"); }
bool menu_showing(const Screen& s) {
  static const std::string title = to_cp932("メ ニ ュ");
  return text_at(s, 3, 33, title);
}
// The score panel's side letters: a garden is on the screen.
bool garden_showing(const Screen& s) { return s.cell(72, 7).byte == 'A' && s.cell(72, 8).byte == 'B'; }

void at(HeadlessBackend& b, uint64_t t, const std::string& what) { b.load_script(std::to_string(t) + " " + what); }
// Graphics y counts up from the bottom; the script's rows count down.
void move_to(HeadlessBackend& b, uint64_t t, int x, int y) {
  at(b, t, "move " + std::to_string(x) + " " + std::to_string(Screen::kHeight - y));
}

}  // namespace

void FuzzPlayer::random_events(HeadlessBackend& backend, uint64_t now) {
  uint8_t bytes[3] = {next(), next(), next()};
  backend.load_script(script_from_bytes(bytes, sizeof bytes, now + 1).text);
}

void FuzzPlayer::shot(HeadlessBackend& backend, const Game& g, uint64_t now) {
  const uint8_t how = next();
  if (how < 6) {  // give up the game
    at(backend, now + 1, "down right");
    at(backend, now + 30, "up right");
    return;
  }
  test::Aim aim;
  if (how < 40) {  // anywhere, any way
    aim.x = 80 + next() * 460 / 255;
    aim.y = 20 + next() * 390 / 255;
    aim.drag_x = next() * 640 / 255;
    aim.drag_y = next() * 432 / 255;
  } else {
    aim = test::choose_aim(g, next());
    // Not every launch is exact: a few pixels off at the end of the drag.
    const int miss = next() % 16;
    aim.drag_x += miss % 4 - 2;
    aim.drag_y += miss / 4 - 2;
  }
  move_to(backend, now + 1, aim.x, aim.y);
  at(backend, now + 2, "down left");
  at(backend, now + 40, "up left");
  move_to(backend, now + 1300, 320, 216);
  at(backend, now + 1301, "down left");
  move_to(backend, now + 1340, aim.drag_x, aim.drag_y);
  at(backend, now + 1380, "up left");
}

void FuzzPlayer::plan(HeadlessBackend& backend, const Game& g, const Screen& screen) {
  const uint64_t now = backend.elapsed();
  if (!more()) {
    if (!closing_) at(backend, now + kGraceMs, "close");
    closing_ = true;
    return;
  }
  if (g.MoverActive(1) == 1) placing_ = false;
  if (backend.events_pending()) return;
  if (now >= next_random_) {
    next_random_ = now + 300 + static_cast<uint64_t>(next()) * 16;
    if (next() < 48) {
      random_events(backend, now);
      return;
    }
  }
  if (prompt_showing(screen)) {
    // Not at once: the prompt throws away keys typed before it.
    const uint8_t k = next();
    at(backend, now + 5, k < 224 ? "key Enter" : "key " + std::string(1, static_cast<char>('a' + k % 26)));
    return;
  }
  if (menu_showing(screen)) {
    placing_ = false;
    if (menu_since_ == 0) menu_since_ = now;
    if (now - menu_since_ < 20) return;  // the menu's first poll throws away type-ahead
    menu_since_ = 0;
    if (next() < 200) {  // from the highlighted item up to Start, and Start
      uint64_t t = now + 1;
      for (float item = g.MenuChoice; item > 1; --item) at(backend, t++, "key Up");
      at(backend, t, "key Enter");
    } else {
      random_events(backend, now);
    }
    return;
  }
  menu_since_ = 0;
  if (!garden_showing(screen) || g.MoverActive(1) != 0) return;
  // A placement of ours the game did not take (a busy spot, a click it
  // threw away) is tried again after a while.
  if (placing_ && now - placed_at_ < 5000) return;
  placing_ = true;
  placed_at_ = now;
  shot(backend, g, now);
}

}  // namespace topiary::fuzz
