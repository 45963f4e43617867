// The parts of the SDL window that need no display: where the picture sits,
// which plane pixel the pointer is on, what key presses queue, and how the
// two threads hand over input and frames.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "hosts/sdl/backend.h"
#include "hosts/sdl/gl_probe.h"
#include "hosts/sdl/input.h"
#include "hosts/sdl/keys.h"
#include "hosts/sdl/view.h"
#include "machine/layer.h"

using namespace topiary;

namespace {

// ------------------------------------------------------------ picture placement

struct FitCase {
  int out_w, out_h;
  int x, y, w, h;
};

TEST(FitPicture, WholeStepsWhenRoomElseScaledDownAspectKept) {
  const FitCase cases[] = {
      {640, 432, 0, 0, 640, 432},     // the normal window
      {700, 500, 30, 34, 640, 432},   // a bit larger: still 1:1, centred
      {1280, 864, 0, 0, 1280, 864},   // exactly twice
      {1400, 864, 60, 0, 1280, 864},  // bars left and right
      {1920, 1057, 320, 96, 1280, 864},  // maximised on a 1080-line screen: 2, not 2.45
      {320, 216, 0, 0, 320, 216},     // half size
      {320, 400, 0, 92, 320, 216},    // narrow: width limits, bars above and below
      {500, 200, 102, 0, 296, 200},   // low: height limits, 200 * 640 / 432 = 296.3
  };
  for (const FitCase& c : cases) {
    PictureView v = fit_picture(c.out_w, c.out_h, c.out_w, c.out_h);
    EXPECT_EQ((std::array{v.x, v.y, v.w, v.h}), (std::array{c.x, c.y, c.w, c.h})) << c.out_w << "x" << c.out_h;
  }
}

TEST(FitPicture, HiDpiCountsOutputPixelsNotWindowPoints) {
  PictureView v = fit_picture(1280, 864, 640, 432);
  EXPECT_EQ(v.w, 1280);
  EXPECT_EQ(v.pixels_per_point_x, 2.0);
  int x = -1, row = -1;
  ASSERT_TRUE(pointer_to_pixel(v, 100, 50, x, row));  // window point (100, 50) is output pixel (200, 100)
  EXPECT_EQ(x, 100);
  EXPECT_EQ(row, 50);
}

struct PointCase {
  int px, py;
  bool inside;
  int x, row;
};

TEST(PointerToPixel, MapsOntoThePlaneAndDropsTheBars) {
  PictureView one = fit_picture(640, 432, 640, 432);
  PictureView two = fit_picture(1400, 864, 1400, 864);  // picture at x 60..1339
  PictureView half = fit_picture(320, 216, 320, 216);
  const struct {
    const PictureView* view;
    PointCase c;
  } cases[] = {
      {&one, {0, 0, true, 0, 0}},       {&one, {639, 431, true, 639, 431}},
      {&one, {640, 10, false, 0, 0}},   {&one, {10, 432, false, 0, 0}},
      {&one, {-1, 10, false, 0, 0}},    {&two, {59, 10, false, 0, 0}},
      {&two, {60, 0, true, 0, 0}},      {&two, {61, 1, true, 0, 0}},
      {&two, {62, 3, true, 1, 1}},      {&two, {1339, 863, true, 639, 431}},
      {&two, {1340, 400, false, 0, 0}}, {&half, {5, 16, true, 10, 32}},
      {&half, {319, 215, true, 638, 430}},
  };
  for (const auto& [view, c] : cases) {
    int x = -1, row = -1;
    bool inside = pointer_to_pixel(*view, c.px, c.py, x, row);
    EXPECT_EQ(inside, c.inside) << c.px << "," << c.py;
    if (c.inside && inside) {
      EXPECT_EQ(x, c.x) << c.px << "," << c.py;
      EXPECT_EQ(row, c.row) << c.px << "," << c.py;
    }
  }
}

// ------------------------------------------------------------ renderer choice

TEST(GlProbe, RendererNamesTellSoftwareFromHardware) {
  const struct {
    const char* name;
    GlKind kind;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", GlKind::software},
      {"softpipe", GlKind::software},
      {"Mesa X11 Software Rasterizer", GlKind::software},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", GlKind::hardware},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", GlKind::hardware},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", GlKind::hardware},
      {"", GlKind::none},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_gl_renderer(c.name), c.kind) << c.name;
}

// ------------------------------------------------------------ keys

TEST(KeyPress, NamedKeysQueueTheirCodes) {
  const struct {
    SDL_Keycode key;
    Uint16 mod;
    std::string entries;
  } cases[] = {
      {SDLK_RETURN, 0, "\x0d"},   {SDLK_KP_ENTER, 0, "\x0d"},      {SDLK_ESCAPE, 0, "\x1b"},
      {SDLK_BACKSPACE, 0, "\x08"}, {SDLK_TAB, KMOD_LSHIFT, "\x09"}, {SDLK_RIGHT, 0, "\x1c"},
      {SDLK_LEFT, 0, "\x1d"},     {SDLK_UP, 0, "\x1e"},            {SDLK_DOWN, 0, "\x1f"},
      {SDLK_HOME, 0, "\x0b"},     {SDLK_HOME, KMOD_RSHIFT, "\x0c"}, {SDLK_END, 0, "\x15"},
      {SDLK_PAGEUP, 0, "\x13"},   {SDLK_PAGEDOWN, 0, "\x14"},      {SDLK_INSERT, 0, "\x12"},
      {SDLK_DELETE, 0, "\x04"},   {SDLK_CLEAR, 0, "\x0c"},         {SDLK_EXECUTE, 0, "\x0d"},
      {SDLK_F1, 0, "F1"},         {SDLK_F12, 0, "F12"},            {SDLK_c, KMOD_LCTRL, "\x03"},
      // keypad with Num Lock off
      {SDLK_KP_5, 0, "\x0c"},     {SDLK_KP_8, 0, "\x1e"},          {SDLK_KP_PERIOD, 0, "\x04"},
      {SDLK_KP_7, KMOD_LSHIFT, "\x0c"},
  };
  for (const auto& c : cases) EXPECT_EQ(key_press_entries(c.key, c.mod), c.entries) << SDL_GetKeyName(c.key);
}

TEST(KeyPress, KeysThatTypeTextQueueNothingAsKeyEvents) {
  for (SDL_Keycode key : {SDLK_SPACE, SDLK_a, SDLK_c, SDLK_1, SDLK_MINUS, SDLK_F13, SDLK_LSHIFT})
    EXPECT_EQ(key_press_entries(key, 0), "") << SDL_GetKeyName(key);
  EXPECT_EQ(key_press_entries(SDLK_a, KMOD_LSHIFT), "");
  EXPECT_EQ(key_press_entries(SDLK_KP_5, KMOD_NUM), "");  // types "5"
  EXPECT_EQ(key_press_entries(SDLK_KP_8, KMOD_NUM), "");
}

TEST(KeyPress, AltEnterIsTheWindowsFullscreenSwitchAndNothingElseIs) {
  const struct {
    SDL_Keycode key;
    Uint16 mod;
    bool toggles;
  } cases[] = {
      {SDLK_RETURN, KMOD_LALT, true},
      {SDLK_RETURN, KMOD_RALT, true},
      {SDLK_KP_ENTER, KMOD_LALT, true},
      {SDLK_RETURN, KMOD_LALT | KMOD_LSHIFT | KMOD_NUM, true},
      {SDLK_RETURN, 0, false},
      {SDLK_RETURN, KMOD_LALT | KMOD_LCTRL, false},
      {SDLK_RETURN, KMOD_LALT | KMOD_LGUI, false},
      {SDLK_F11, 0, false},
      {SDLK_F4, KMOD_LALT, false},
      {SDLK_a, KMOD_LALT, false},
      {SDLK_TAB, KMOD_LALT, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_fullscreen_toggle(c.key, c.mod), c.toggles) << SDL_GetKeyName(c.key) << " mod " << c.mod;
}

// ------------------------------------------------------------ event translation

SDL_Event key_down(SDL_Keycode key, Uint16 mod = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  e.key.keysym.mod = mod;
  return e;
}

SDL_Event text(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  return e;
}

SDL_Event mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.x = x;
    e.button.y = y;
    e.button.button = button;
  }
  return e;
}

struct Translated {
  PictureView view = fit_picture(640, 432, 640, 432);
  InputTranslator translator;
  std::vector<InputEvent> out;
  Translated& operator<<(const SDL_Event& e) {
    translator.translate(e, view, out);
    return *this;
  }
  std::string keys() const {
    std::string s;
    for (const InputEvent& e : out)
      if (e.kind == InputEvent::Keys) s += e.entries + "|";
    return s;
  }
};

TEST(Translate, EachKeyPressIsQueuedOnceWhateverItsSource) {
  Translated t;
  // What SDL delivers for: Space, a, Enter, Shift+A, Down, Ctrl+C.
  t << key_down(SDLK_SPACE) << text(" ") << key_down(SDLK_a) << text("a") << key_down(SDLK_RETURN)
    << key_down(SDLK_LSHIFT, KMOD_LSHIFT) << key_down(SDLK_a, KMOD_LSHIFT) << text("A") << key_down(SDLK_DOWN)
    << key_down(SDLK_LCTRL, KMOD_LCTRL) << key_down(SDLK_c, KMOD_LCTRL);
  EXPECT_EQ(t.keys(), " |a|\r|A|\x1f|\x03|");
  EXPECT_EQ(t.out.size(), 6u);
}

TEST(Translate, TextInputBecomesCodePage932Bytes) {
  Translated t;
  t << text("あ") << text("ｱ");  // hiragana a: 82 A0; half-width katakana a: B1
  ASSERT_EQ(t.out.size(), 2u);
  EXPECT_EQ(t.out[0].entries, "\x82\xA0");
  EXPECT_EQ(t.out[1].entries, "\xB1");
}

TEST(Translate, PointerMovesAndButtonsInOrder) {
  Translated t;
  t.view = fit_picture(1400, 864, 1400, 864);  // scale 2, bars 60 wide
  t << mouse(SDL_MOUSEMOTION, 260, 100)        // plane (100, 50)
    << mouse(SDL_MOUSEMOTION, 261, 101)        // the same plane pixel: nothing new
    << mouse(SDL_MOUSEBUTTONDOWN, 262, 102)    // a click one pixel on: move, then the press
    << mouse(SDL_MOUSEBUTTONUP, 262, 102) << mouse(SDL_MOUSEMOTION, 30, 100)  // into the bar: dropped
    << mouse(SDL_MOUSEBUTTONDOWN, 30, 100, SDL_BUTTON_RIGHT)  // a press in the bar: dropped
    << mouse(SDL_MOUSEBUTTONUP, 30, 100, SDL_BUTTON_RIGHT)    // a release always counts
    << mouse(SDL_MOUSEBUTTONDOWN, 262, 102, SDL_BUTTON_MIDDLE);  // not a button of the game
  using K = InputEvent::Kind;
  const struct {
    K kind;
    int x, row, button;
  } want[] = {{K::Move, 100, 50, 0}, {K::Move, 101, 51, 0}, {K::ButtonDown, 0, 0, 0},
              {K::ButtonUp, 0, 0, 0}, {K::ButtonUp, 0, 0, 1}};
  ASSERT_EQ(t.out.size(), std::size(want));
  for (size_t i = 0; i < t.out.size(); ++i) {
    EXPECT_EQ(t.out[i].kind, want[i].kind) << i;
    if (want[i].kind == K::Move) {
      EXPECT_EQ(t.out[i].x, want[i].x) << i;
      EXPECT_EQ(t.out[i].row, want[i].row) << i;
    } else {
      EXPECT_EQ(t.out[i].button, want[i].button) << i;
    }
  }
}

TEST(Translate, QuitClosesAndExposeRepaints) {
  Translated t;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_Event exposed{};
  exposed.type = SDL_WINDOWEVENT;
  exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
  SDL_Event moved = exposed;
  moved.window.event = SDL_WINDOWEVENT_MOVED;
  t << exposed << moved << quit;
  ASSERT_EQ(t.out.size(), 2u);
  EXPECT_EQ(t.out[0].kind, InputEvent::Expose);
  EXPECT_EQ(t.out[1].kind, InputEvent::Close);
}

SDL_Event window_event(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

// The window hidden while the left button is held, the button released
// while it is hidden: the release goes elsewhere, and SDL, still thinking the
// button down, drops the next press.
TEST(Translate, AReleaseMissedWhileHiddenCountsAndTheNextPressIsNotLost) {
  Uint32 real = 0, sdl = 0;
  Translated t{.translator = InputTranslator([&] { return real; }, [&] { return sdl; }), .out = {}};
  auto buttons = [&] {
    std::string s;
    for (const InputEvent& e : t.out)
      if (e.kind == InputEvent::ButtonDown || e.kind == InputEvent::ButtonUp)
        s += (e.kind == InputEvent::ButtonDown ? "down" : "up") + std::to_string(e.button) + " ";
    t.out.clear();
    return s;
  };
  real = sdl = SDL_BUTTON_LMASK;
  t << mouse(SDL_MOUSEBUTTONDOWN, 100, 100);
  t << window_event(SDL_WINDOWEVENT_FOCUS_LOST) << window_event(SDL_WINDOWEVENT_HIDDEN);
  EXPECT_EQ(buttons(), "down0 ") << "still held while hidden";
  EXPECT_FALSE(t.translator.watching_buttons());

  real = 0;  // released elsewhere; SDL never heard of it
  t << window_event(SDL_WINDOWEVENT_SHOWN) << window_event(SDL_WINDOWEVENT_EXPOSED);
  EXPECT_EQ(buttons(), "up0 ");
  EXPECT_TRUE(t.translator.watching_buttons());

  t.translator.look_at_buttons(t.out);  // nothing pressed yet
  EXPECT_EQ(buttons(), "");
  real = SDL_BUTTON_LMASK;  // pressed: SDL sends nothing, the window system knows
  t.translator.look_at_buttons(t.out);
  t.translator.look_at_buttons(t.out);
  EXPECT_EQ(buttons(), "down0 ");
  real = sdl = 0;
  t << mouse(SDL_MOUSEBUTTONUP, 100, 100);
  EXPECT_EQ(buttons(), "up0 ");
  EXPECT_FALSE(t.translator.watching_buttons());
}

TEST(Translate, APressSeenLateByAMotionAndConsistentStatesChangeNothing) {
  Uint32 real = 0, sdl = 0;
  Translated t{.translator = InputTranslator([&] { return real; }, [&] { return sdl; }), .out = {}};
  // No button anywhere: window events report nothing.
  t << window_event(SDL_WINDOWEVENT_EXPOSED) << window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_FALSE(t.translator.watching_buttons());
  t.out.clear();
  // The right button's release missed; SDL stale.
  real = sdl = SDL_BUTTON_RMASK;
  t << mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT);
  real = 0;
  t << window_event(SDL_WINDOWEVENT_RESTORED);
  real = SDL_BUTTON_RMASK;
  t << mouse(SDL_MOUSEMOTION, 600, 300);  // a drag after the dropped press
  using K = InputEvent::Kind;
  std::vector<K> kinds;
  for (const InputEvent& e : t.out) kinds.push_back(e.kind);
  EXPECT_EQ(kinds, (std::vector<K>{K::Move, K::ButtonDown, K::ButtonUp, K::Expose, K::Move, K::ButtonDown}));
  EXPECT_EQ(t.out.back().button, 1);
}

// ------------------------------------------------------------ the two threads

// Counts the beeps it is asked for, on whichever thread asks.
struct CountingSound : NoSoundOut {
  std::atomic<int> beeps{0};
  void beep() override { ++beeps; }
};

struct Handover {
  int wakes = 0;
  CountingSound sound;
  SdlBackend backend{[this] { ++wakes; }};
  Screen screen;
  std::vector<InputEvent> pumped;
  void pump() { backend.pump(pumped, screen); }
};

InputEvent keys(const char* entries) {
  InputEvent e;
  e.entries = entries;
  return e;
}

TEST(SdlBackendHandover, ABeepGoesStraightToTheSoundOutput) {
  Handover t;
  Layer layer(t.backend, t.sound);
  layer.beep();
  layer.beep();
  EXPECT_EQ(t.sound.beeps, 2);
  EXPECT_EQ(t.wakes, 0) << "the window thread need not hear of it";
}

TEST(SdlBackendHandover, InputArrivesAtThePumpInOrder) {
  Handover h;
  std::vector<InputEvent> batch{keys("a"), keys("b")};
  h.backend.post_input(batch);
  EXPECT_TRUE(batch.empty());
  batch = {keys("c")};
  h.backend.post_input(batch);
  h.pump();
  ASSERT_EQ(h.pumped.size(), 3u);
  EXPECT_EQ(h.pumped[0].entries + h.pumped[1].entries + h.pumped[2].entries, "abc");
  h.pumped.clear();
  h.pump();
  EXPECT_TRUE(h.pumped.empty());
}

TEST(SdlBackendHandover, OneFramePerRequestAndOnlyWhenTheScreenChanged) {
  Handover h;
  std::vector<Rgb> image;
  h.pump();
  EXPECT_FALSE(h.backend.take_frame(image)) << "no frame before it is asked for";

  h.screen.fill_rect(0, 0, 9, 9, rgb(255, 0, 0));
  h.backend.request_frame();
  h.pump();
  ASSERT_TRUE(h.backend.take_frame(image));
  EXPECT_EQ(h.wakes, 1);
  ASSERT_EQ(image.size(), static_cast<size_t>(Screen::kWidth * Screen::kHeight));
  EXPECT_EQ(image[0], rgb(255, 0, 0));
  EXPECT_EQ(image[10], kBackground);

  h.screen.fill_rect(0, 0, 0, 0, rgb(0, 0, 255));  // changed, but not asked for
  h.pump();
  EXPECT_FALSE(h.backend.take_frame(image));

  h.backend.request_frame();  // asked for: the change goes out
  h.pump();
  ASSERT_TRUE(h.backend.take_frame(image));
  EXPECT_EQ(image[0], rgb(0, 0, 255));

  h.backend.request_frame();  // asked for, unchanged: nothing until it changes
  h.pump();
  EXPECT_FALSE(h.backend.take_frame(image));
  h.screen.fill_rect(1, 0, 1, 0, rgb(0, 255, 0));
  h.pump();
  ASSERT_TRUE(h.backend.take_frame(image));
  EXPECT_EQ(image[1], rgb(0, 255, 0));
  EXPECT_EQ(h.wakes, 3);
}

// A frame asked for at the very end of a wait would make the wait's last
// clock reading late: it is held back and sent when the next wait sleeps.
TEST(SdlBackendHandover, FrameAtTheEndOfAWaitGoesOutWhenTheNextWaitSleeps) {
  bool held = false;
  // The hold needs the pump within 1 ms of the wait's end; a thread switched
  // out for longer (a wake late by that much, on a loaded machine) misses
  // it, so many tries.
  for (int attempt = 0; attempt < 50 && !held; ++attempt) {
    Handover h;
    std::vector<Rgb> image;
    h.pump();
    h.backend.request_frame();
    h.backend.clock();
    h.backend.idle(0);  // the wait is over at the next tick: returns just after it
    h.screen.fill_rect(0, 0, 0, 0, rgb(255, 0, 0));
    h.pump();
    held = !h.backend.take_frame(image);
    if (held) {
      h.backend.clock();
      h.backend.idle(50);  // the next wait: sends the frame before sleeping
      ASSERT_TRUE(h.backend.take_frame(image));
      EXPECT_EQ(image[0], rgb(255, 0, 0));
    }
  }
  EXPECT_TRUE(held);
}

// A long wait ends its sleep when input arrives (the layer must see it).
TEST(SdlBackendHandover, InputWakesALongWait) {
  Handover h;
  h.backend.clock();
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<InputEvent> batch{keys("x")};
    h.backend.post_input(batch);
  });
  auto start = std::chrono::steady_clock::now();
  h.backend.idle(600'000);  // ten minutes
  auto slept = std::chrono::steady_clock::now() - start;
  poster.join();
  EXPECT_LT(slept, std::chrono::seconds(60));
  h.pump();
  ASSERT_EQ(h.pumped.size(), 1u);
}

// A poll that finds nothing sleeps until something arrives, not for a
// moment at a time: nothing is waiting at the key prompt.
TEST(SdlBackendHandover, AnEmptyPollSleepsUntilInputOrAFrameRequest) {
  for (bool input : {true, false}) {
    Handover h;
    std::thread window([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      std::vector<InputEvent> batch{keys("x")};
      if (input)
        h.backend.post_input(batch);
      else
        h.backend.request_frame();
    });
    auto start = std::chrono::steady_clock::now();
    // The reads of one game step never sleep, however many a step makes.
    for (int i = 0; i < Backend::kEmptyPollsBeforeSleep; ++i) {
      h.pump();
      ASSERT_FALSE(h.backend.idle_poll()) << "poll " << i << " slept";
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    h.pump();
    EXPECT_TRUE(h.backend.idle_poll());  // a loop waiting for input: this one sleeps
    auto slept = std::chrono::steady_clock::now() - start;
    window.join();
    EXPECT_GE(slept, std::chrono::milliseconds(140)) << (input ? "input" : "frame request");
    EXPECT_LT(slept, std::chrono::milliseconds(900)) << (input ? "input" : "frame request");
  }
}

// A frame held back at the end of a wait goes out as soon as the game polls
// instead, or the prompt printed right after a wait would never show.
TEST(SdlBackendHandover, FrameHeldAtTheEndOfAWaitGoesOutWhenTheGamePolls) {
  bool held = false;
  for (int attempt = 0; attempt < 50 && !held; ++attempt) {
    Handover h;
    std::vector<Rgb> image;
    h.pump();
    h.backend.request_frame();
    h.backend.clock();
    h.backend.idle(0);
    h.screen.fill_rect(0, 0, 0, 0, rgb(0, 255, 0));
    h.pump();
    held = !h.backend.take_frame(image);
    if (held) {
      for (int i = 0; i < Backend::kEmptyPollsBeforeSleep; ++i) {
        h.backend.idle_poll();
        h.pump();
      }
      std::thread window([&] {  // the sleeping poll ends at the next request
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        h.backend.request_frame();
      });
      h.backend.idle_poll();
      window.join();
      ASSERT_TRUE(h.backend.take_frame(image));
      EXPECT_EQ(image[0], rgb(0, 255, 0));
    }
  }
  EXPECT_TRUE(held);
}

// A frame asked for during a long wait is sent from inside it, and the wait
// sleeps on: going back to the game's wait for it could bring the game back
// within the wait's last tick, which it would spin through.
TEST(SdlBackendHandover, AFrameRequestIsAnsweredWithinALongWait) {
  Handover h;
  h.screen.fill_rect(0, 0, 0, 0, rgb(255, 0, 0));
  h.pump();
  h.backend.clock();
  std::atomic<bool> framed{false}, returned{false};
  std::thread window([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    h.backend.request_frame();
    std::vector<Rgb> image;
    const auto start = std::chrono::steady_clock::now();
    while (!h.backend.take_frame(image) && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    framed = !image.empty() && image[0] == rgb(255, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned) << "the frame request ended the wait";
    std::vector<InputEvent> batch{keys("x")};
    h.backend.post_input(batch);  // ends it
  });
  auto start = std::chrono::steady_clock::now();
  h.backend.idle(600'000);  // ten minutes
  returned = true;
  auto slept = std::chrono::steady_clock::now() - start;
  window.join();
  EXPECT_TRUE(framed) << "no frame, or not the screen's, during the wait";
  EXPECT_GE(slept, std::chrono::milliseconds(60));
  EXPECT_LT(slept, std::chrono::seconds(60));
  EXPECT_EQ(h.wakes, 1);
}

}  // namespace
