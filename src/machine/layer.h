// The screen, input and timing layer: every operation the game calls to draw,
// print, read the keyboard and pointer, tell the time and draw random numbers.
// Game code sees only this class; the window system behind it is a Backend.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/backend.h"
#include "machine/convert.h"
#include "machine/font.h"
#include "machine/keys.h"
#include "machine/random.h"
#include "machine/screen.h"
#include "machine/sound_out.h"

namespace topiary {

enum class ClearMode { all, text_only };
enum class Ending { new_line, none };

struct Pointer {
  int x = 0, y = 0;  // y upward: 432 on the top row, 1 on the bottom row
  bool left = false, right = false;
};

struct LayerOptions {
  std::string font_path = kDefaultFontPath;
};

class Layer {
 public:
  // The host's two halves: the window (input, picture, clock) and the sound.
  Layer(Backend& backend, SoundOut& sound, const LayerOptions& options = {});

  // --- screen ---
  void clear_screen(ClearMode mode);
  void set_cursor(int column, int row);
  void set_text_colour(int colour);
  void print_text(std::string_view text, Ending ending = Ending::new_line);  // code page 932
  void print_formatted(std::string_view picture, std::initializer_list<double> values);
  void print_formatted(std::string_view picture, const std::vector<double>& values);
  void fill_box(float x1, float y1, float x2, float y2, int colour);
  void draw_ellipse(float x, float y, float r, int colour, float aspect, bool filled);
  void set_palette_rgb(int n, int red, int green, int blue);
  void set_palette_code(int n, int code);

  // --- keyboard, pointer, clock ---
  std::string poll_key();
  int pointer_x();
  int pointer_y();
  int button_down(int button);  // -1 while held, else 0
  float pointer_to_plane(float value);  // the same on both axes
  uint32_t clock_ms();
  std::string time_text();

  // --- random numbers ---
  float next_random() { return random.next(); }
  void stir_random(uint32_t n) { random.stir(n); }

  // --- the program's own stops ---
  // Where the player is, in their words ("in the menu", "in garden 2"): the
  // place the pause's message names.
  void set_place(std::string place) { place_ = std::move(place); }
  const std::string& place() const { return place_; }
  void pause_with_message();
  // A game's result, for what is around the game (a window's title, standard
  // output); the empty text when a game starts. Nothing on the screen changes.
  void on_result(std::function<void(const std::string&)> listener) { result_listener_ = std::move(listener); }
  void announce_result(const std::string& text) {
    if (result_listener_) result_listener_(text);
  }
  void beep();
  [[noreturn]] void end_program();

  // A run-time error report: from a new row, the place and number, the
  // description, and the key prompt; then, if asked, the key wait.
  void report_error(const struct RuntimeError& error, bool wait_for_key);

  // For waits: the caller will spin until `remaining_ms` more have passed.
  void idle(uint32_t remaining_ms) { backend_.idle(remaining_ms); }

  // Handles waiting window events (done by every clock read and poll).
  void pump();

  Screen screen;
  KeyQueue keys;
  Pointer pointer;
  Random random;
  Backend& backend() { return backend_; }

  // The game's notes and beeps go here.
  SoundOut& sound() { return sound_; }

 private:
  void put_char(unsigned code, int width);
  void new_line();
  void repaint_cell(int column, int row);
  void wait_for_any_key();
  void apply(const InputEvent& e);
  // After a poll that found nothing new: lets the backend wait, then looks again.
  void poll_quietly();
  bool nothing_new() const { return events_.empty() && held_back_.empty(); }

  Backend& backend_;
  std::string place_ = "at the start";
  std::function<void(const std::string&)> result_listener_;
  SoundOut& sound_;
  Font font_;
  std::vector<InputEvent> events_;
  // A press and its release can come in one pump (a tap on a touchpad, a
  // quick click). The release, and everything after it, waits until
  // button_down polls of that button have seen the press kPressViews times
  // (FMVEL1 reads the right button once to end its wait and once more to
  // choose), or kPressHoldPumps pumps have gone by for a game that does not
  // look at the button.
  static constexpr int kPressViews = 2;
  static constexpr int kPressHoldPumps = 8;
  std::vector<InputEvent> held_back_;
  int press_views_left_[2] = {0, 0};
  int press_age_[2] = {0, 0};
};

}  // namespace topiary
