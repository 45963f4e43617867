// The window's input events as the layer receives them: key presses and
// text input as key-queue entries, pointer positions mapped onto the plane.
#pragma once
#include <SDL.h>

#include <vector>

#include "platform/backend.h"
#include "platform/sdl/view.h"

namespace topiary {

class InputTranslator {
 public:
  // Appends what `event` means to the game (often nothing).
  void translate(const SDL_Event& event, const PictureView& view, std::vector<InputEvent>& out);

 private:
  void move(int px, int py, const PictureView& view, std::vector<InputEvent>& out, bool& inside);
  int last_x_ = -1, last_row_ = -1;
};

}  // namespace topiary
