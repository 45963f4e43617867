// The window's input events as the layer receives them: key presses and
// text input as key-queue entries, pointer positions mapped onto the plane.
#pragma once
#include <SDL.h>

#include <functional>
#include <vector>

#include "machine/backend.h"
#include "hosts/sdl/view.h"

namespace topiary {

class InputTranslator {
 public:
  // Which mouse buttons are held (SDL_BUTTON masks): `real` as the window
  // system knows it now, `sdl` as SDL's own state has it. By default
  // SDL_GetGlobalMouseState and SDL_GetMouseState; tests pass their own.
  using ButtonQuery = std::function<Uint32()>;
  InputTranslator();
  InputTranslator(ButtonQuery real, ButtonQuery sdl);

  // Appends what `event` means to the game (often nothing).
  void translate(const SDL_Event& event, const PictureView& view, std::vector<InputEvent>& out);

  // True after a release was missed while the window had no grab (it was
  // hidden with a button held): SDL still thinks the button is down and so
  // drops the next press. Until that press's release comes, the window loop
  // calls look_at_buttons often, which reports the press from the window
  // system's own button state.
  bool watching_buttons() const { return stale_[0] || stale_[1]; }
  void look_at_buttons(std::vector<InputEvent>& out);

 private:
  void move(int px, int py, const PictureView& view, std::vector<InputEvent>& out, bool& inside);
  void button(const SDL_Event& event, const PictureView& view, std::vector<InputEvent>& out);
  void reconcile(std::vector<InputEvent>& out);

  ButtonQuery real_, sdl_;
  int last_x_ = -1, last_row_ = -1;
  bool down_[2] = {false, false};   // as told to the game: left, right
  bool stale_[2] = {false, false};
};

}  // namespace topiary
