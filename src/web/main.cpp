// topiary-run in a web page (the browser build's entry point). The page (hosts/web/page.js) calls main with
//   (nothing)                          the game, live
//   --replay FILE --until MS           the script FILE on the virtual clock,
//                                      as topiary-replay --script FILE --until MS
//   --host --relay URL                 a new room on the relay, this page its host
//   --join CODE --relay URL            the guest's seat in room CODE
//   --watch CODE --relay URL           a watcher's
// and talks to the running game through the topiary_* functions below.
#include <emscripten.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "computer/player.h"
#include "inspect/state_dump.h"
#include "machine/font.h"
#include "hosts/headless/headless.h"
#include "hosts/headless/sound_capture.h"
#include "machine/keys.h"
#include "machine/layer.h"
#include "machine/codepage.h"
#include "net/session.h"
#include "hosts/headless/script.h"
#include "hosts/web/backend.h"
#include "hosts/web/frame.h"
#include "hosts/web/browser_sound.h"
#include "runner/script_runner.h"
#include "shell/program.h"
#include "state/state.h"

using namespace topiary;

namespace {

EM_JS(void, web_finished, (int status), { topiaryPage.finished(status); });
EM_JS(void, web_message, (const char* text), { topiaryPage.message(UTF8ToString(text)); });
EM_JS(void, web_replay_frame, (), { topiaryPage.requestFrame(); });
EM_JS(void, web_show_frame, (const uint8_t* rgba, uint32_t bands), { topiaryPage.showFrame(rgba, bands >>> 0); });
// The page's computer control (page.html): asked for its choice when a game
// starts, told where the computer's pointer is.
EM_JS(void, web_computer_choice, (), { if (window.topiaryComputer) topiaryComputer.tell(); });
EM_JS(void, web_computer_pointer, (int visible, int x, int row), {
  if (window.topiaryComputer) topiaryComputer.pointer(visible, x, row);
});
// The room's code, once the relay has given it: the page shows it and the
// link that joins it.
EM_JS(void, web_room, (const char* code), { topiaryPage.room(UTF8ToString(code)); });
EM_JS(void, web_snapshot, (const char* kind, const char* name, const void* bytes, int size), {
  topiaryPage.snapshot(UTF8ToString(kind), UTF8ToString(name), HEAPU8.slice(bytes, bytes + size));
});

// The runner's headless backend as the page sees it: the same answers, and
// now and then the page handed back, so that it shows the frames of the run
// and stays alive.
class YieldingToPage : public Backend {
 public:
  explicit YieldingToPage(HeadlessBackend& headless) : headless_(headless) {}

  void pump(std::vector<InputEvent>& events, const Screen& screen) override {
    screen_ = &screen;
    headless_.pump(events, screen);
    const double now = emscripten_get_now();
    if (now - last_yield_ms_ >= kYieldEveryMs) {
      web_replay_frame();
      yield_to_page();
      last_yield_ms_ = emscripten_get_now();
    }
  }
  uint32_t clock() override { return headless_.clock(); }
  TimeOfDay time_of_day() override { return headless_.time_of_day(); }

  const Screen* screen() const { return screen_; }

 private:
  static constexpr double kYieldEveryMs = 15.0;
  HeadlessBackend& headless_;
  const Screen* screen_ = nullptr;
  double last_yield_ms_ = 0;
};

// What the page's calls reach: the game while it runs.
struct Running {
  computer::PlayerOptions computer;   // the page's choice, kept between games
  computer::Player* player = nullptr;
  WebBackend* live = nullptr;
  BrowserSound* live_sound = nullptr;
  ScriptRunner* replay = nullptr;
  YieldingToPage* replay_view = nullptr;
  Game* game = nullptr;
  CanvasFrame canvas;
  uint32_t frame_bands = 0;  // of the last picture topiary_frame() gave
  std::string last_state;    // the dump and the scores at the end, kept for the page
  std::string last_scores;
  std::string state_text;
  std::string scores_text;
} running;

// Whether the main menu is on the screen: its first item stands in a row of
// the text layer. The game keeps its counts when it goes back to the menu,
// so only the screen tells that a game has been left.
bool menu_shown(const Game& g) {
  const std::string& item = g.MenuText.element[1];
  if (item.empty()) return false;
  const Screen& screen = g.io.screen;
  std::string row(Screen::kColumns, ' ');
  for (int r = 0; r < Screen::kRows; ++r) {
    for (int c = 0; c < Screen::kColumns; ++c) row[static_cast<size_t>(c)] = static_cast<char>(screen.cell(c, r).byte);
    if (row.find(item) != std::string::npos) return true;
  }
  return false;
}

// The few numbers the page's score line shows: [garden, side A's coins,
// side B's, coins per garden, coins found in this garden, 1 at the main
// menu]. Read for every frame, so it must cost next to nothing (the whole
// dump costs milliseconds).
std::string scores_now() {
  if (!running.game) return running.last_scores;
  const Game& g = *running.game;
  auto whole = [](float v) { return std::to_string(static_cast<long long>(v)); };
  return "[" + whole(g.FieldNo) + "," + whole(g.SideScore.element[1]) + "," + whole(g.SideScore.element[2]) + "," +
         whole(g.CoinNumber) + "," + whole(g.CoinsThisField) + "," + (menu_shown(g) ? "1" : "0") + "]";
}

std::string state_now() {
  if (!running.game) return running.last_state;
  if (running.replay) return dump_lines(dump_state(*running.game, running.replay->backend, running.replay->sound));
  nlohmann::json d = dump_game(*running.game);
  d["clock_ms"] = static_cast<uint32_t>(running.live->elapsed_ms());
  d["beeps"] = running.live_sound->beeps;
  nlohmann::json messages = nlohmann::json::array();
  for (const auto& [at, message] : running.live_sound->messages) messages.push_back({at, message});
  d["midi"] = messages;
  return dump_lines(d);
}

// A run's end: the picture and the state as they are, then the status.
int finish(int status) {
  if (running.game) {
    running.last_state = state_now();
    running.last_scores = scores_now();
    const Screen& screen = running.game->io.screen;
    // Only what changed since the canvas last had a frame of this screen
    // (all of it, the first time).
    web_show_frame(running.canvas.take(screen), running.canvas.changed_bands());
  }
  running.live = nullptr;
  running.live_sound = nullptr;
  running.replay = nullptr;
  running.replay_view = nullptr;
  running.game = nullptr;
  web_finished(status);
  return status;
}

int run_live() {
  WebBackend backend;
  BrowserSound sound(backend);
  // The computer sits between the page and the game, where a person's input
  // comes in; it plans within a pump, handing the page back as it goes.
  running.computer.threaded = false;
  running.computer.between_shots = [last = 0.0]() mutable {
    const double now = emscripten_get_now();
    if (now - last < 30) return;
    yield_to_page();
    last = emscripten_get_now();
  };
  running.computer.show_pointer = [](bool visible, int x, int row) { web_computer_pointer(visible ? 1 : 0, x, row); };
  web_computer_choice();
  computer::Player player(backend, running.computer);
  std::unique_ptr<Layer> layer;
  try {
    layer = std::make_unique<Layer>(player, sound);
  } catch (const FontMissing& e) {
    web_message(e.what());
    return finish(1);
  }
  Game g(*layer);
  player.watch(g);
  running.live = &backend;
  running.live_sound = &sound;
  running.game = &g;
  running.player = &player;
  const int status = run_program_in(g);
  running.player = nullptr;
  return finish(status);
}

int run_replay(const std::string& path, const std::string& name, uint64_t until) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  if (file) text << file.rdbuf();
  if (!file) {
    web_message(("topiary-replay: cannot read " + name).c_str());
    return finish(1);
  }
  HeadlessOptions options;
  options.end_ms = until;
  ScriptRunner runner(options);
  YieldingToPage view(runner.backend);
  try {
    runner.load(read_replay_script(text.str()), [](const ReplayStep& s, Game& g) {
      if (s.kind == ReplayStep::shot) {
        web_snapshot("shot", s.file.c_str(), running.canvas.take_rgb(g.io.screen), Screen::kWidth * Screen::kHeight * 3);
      } else {
        const std::string dump = state_now();
        web_snapshot("state", s.file.c_str(), dump.data(), static_cast<int>(dump.size()));
      }
    });
  } catch (const ScriptError& e) {
    web_message((name + ":" + std::to_string(e.line) + ": " + e.reason).c_str());
    return finish(2);
  }
  running.replay = &runner;
  running.replay_view = &view;
  int status = 0;
  try {
    status = runner.run(&view, nullptr, [](Game& g) { running.game = &g; });
  } catch (const FontMissing& e) {
    running.replay = nullptr;
    running.replay_view = nullptr;
    web_message(("topiary-replay: " + std::string(e.what())).c_str());
    return finish(1);
  }
  return finish(status);
}

// The game over the relay: hosted here, or a seat in another's room. The
// session's lines (why the relay cannot be reached, a code no room has, a
// copy out of step) go to stderr, which the page shows.
int run_net(const std::string& role, const std::string& code, const std::string& url) {
  WebBackend backend;
  BrowserSound sound(backend);
  std::unique_ptr<Layer> layer;
  try {
    layer = std::make_unique<Layer>(backend, sound);
  } catch (const FontMissing& e) {
    web_message(e.what());
    return finish(1);
  }
  net::NetOptions options;
  if (!net::parse_relay_url(url, options.relay)) {
    web_message(("topiary-run: not a relay this page can reach: " + url.substr(0, 200)).c_str());
    return finish(2);
  }
  options.on_room = [](const std::string& room) { web_room(room.c_str()); };
  running.live = &backend;
  running.live_sound = &sound;
  options.on_start = [](Game& g, const Screen&) { running.game = &g; };
  // The game and its layer go before the session returns: what the page
  // reads at the end is taken here.
  options.on_end = [](const Game&, const Screen& screen) {
    if (!running.game) return;
    running.last_state = state_now();
    running.last_scores = scores_now();
    web_show_frame(running.canvas.take(screen), running.canvas.changed_bands());
    running.game = nullptr;
  };
  int status = 0;
  try {
    status = role == "host" ? net::host_game(*layer, options, "topiary-run")
                            : net::join_game(*layer, options, net::tidy_code(code), role == "watch", "topiary-run");
  } catch (const std::exception& e) {
    running.game = nullptr;
    web_message(("topiary-run: " + std::string(e.what())).c_str());
    status = 1;
  }
  running.game = nullptr;
  return finish(status);
}

}  // namespace

extern "C" {

// A key by its script name (keys.h); 0 when the name is unknown.
EMSCRIPTEN_KEEPALIVE int topiary_key(const char* name) {
  if (!running.live) return 0;
  std::optional<std::string> entries = key_entries(name);
  if (!entries) return 0;
  InputEvent e;
  e.kind = InputEvent::Keys;
  e.entries = *entries;
  running.live->post(e);
  return 1;
}

// Typed text (UTF-8), as the desktop's text input.
EMSCRIPTEN_KEEPALIVE void topiary_text(const char* utf8) {
  if (!running.live) return;
  InputEvent e;
  e.kind = InputEvent::Keys;
  e.entries = to_cp932(utf8);
  if (!e.entries.empty()) running.live->post(e);
}

// kind 0 move, 1 button down, 2 button up; x and row are canvas pixels.
EMSCRIPTEN_KEEPALIVE void topiary_pointer(int kind, int x, int row, int button) {
  if (!running.live) return;
  InputEvent e;
  e.kind = kind == 0 ? InputEvent::Move : kind == 1 ? InputEvent::ButtonDown : InputEvent::ButtonUp;
  e.x = x;
  e.row = row;
  e.button = button;
  running.live->post(e);
}

// Who plays: a and b 1 for the computer, 0 for a person; level 0 easy,
// 1 normal, 2 hard. From the computer's next turn on.
EMSCRIPTEN_KEEPALIVE void topiary_computer(int a, int b, int level) {
  running.computer.sides = {a != 0, b != 0};
  running.computer.level = level <= 0 ? computer::Level::easy : level == 1 ? computer::Level::normal : computer::Level::hard;
  if (running.player) {
    running.player->set_sides(running.computer.sides);
    running.player->set_level(running.computer.level);
  }
}

EMSCRIPTEN_KEEPALIVE void topiary_close() {
  if (!running.live) return;
  InputEvent e;
  e.kind = InputEvent::Close;
  running.live->post(e);
}

// The picture for the canvas (RGBA), or 0 when there is none yet; then
// topiary_frame_bands() says which of its bands changed since the last.
EMSCRIPTEN_KEEPALIVE const uint8_t* topiary_frame() {
  const uint8_t* picture = nullptr;
  if (running.live && running.game) {
    picture = running.live->frame();
    running.frame_bands = running.live->frame_bands();
  } else if (running.replay_view && running.replay_view->screen()) {
    picture = running.canvas.take(*running.replay_view->screen());
    running.frame_bands = running.canvas.changed_bands();
  }
  return picture;
}

EMSCRIPTEN_KEEPALIVE uint32_t topiary_frame_bands() { return running.frame_bands; }

EMSCRIPTEN_KEEPALIVE const char* topiary_scores() {
  running.scores_text = scores_now();
  return running.scores_text.c_str();
}

// The state dump, as topiary-replay writes it for a "T state" line.
EMSCRIPTEN_KEEPALIVE const char* topiary_state() {
  running.state_text = state_now();
  return running.state_text.c_str();
}

}  // extern "C"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 5 && args[0] == "--replay" && args[3] == "--until")
    return run_replay(args[1], args[2], std::stoull(args[4]));
  if (args.size() == 3 && args[0] == "--host" && args[1] == "--relay") return run_net("host", "", args[2]);
  if (args.size() == 4 && (args[0] == "--join" || args[0] == "--watch") && args[2] == "--relay")
    return run_net(args[0].substr(2), args[1], args[3]);
  return run_live();
}
