/*
 * Turns SDL events into the game's input events, appending zero or more for each one. Motions and
 * clicks share move, which maps window coordinates to picture pixels and remembers the last one
 * reported, so a Move is sent only when the pixel changes.
 */
#include "platform/sdl/input.h"

#include "platform/sdl/keys.h"

namespace topiary {

void InputTranslator::move(int px, int py, const PictureView& view, std::vector<InputEvent>& out, bool& inside) {
  int x, row;
  inside = pointer_to_pixel(view, px, py, x, row);
  // The last pixel is kept while the pointer is in the bars, so coming back onto that same pixel
  // sends no Move.
  if (!inside || (x == last_x_ && row == last_row_)) return;  // the bars are no part of the plane
  last_x_ = x;
  last_row_ = row;
  InputEvent e;
  e.kind = InputEvent::Move;
  e.x = x;
  e.row = row;
  out.push_back(e);
}

void InputTranslator::translate(const SDL_Event& event, const PictureView& view, std::vector<InputEvent>& out) {
  InputEvent e;
  bool inside = false;
  switch (event.type) {
    case SDL_KEYDOWN:
      // The key cases set only the entries and rely on the kind a new InputEvent starts with.
      e.entries = key_press_entries(event.key.keysym.sym, event.key.keysym.mod);
      if (!e.entries.empty()) out.push_back(e);
      break;
    case SDL_TEXTINPUT:
      e.entries = text_input_entries(event.text.text);
      if (!e.entries.empty()) out.push_back(e);
      break;
    case SDL_MOUSEMOTION:
      move(event.motion.x, event.motion.y, view, out, inside);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (event.button.button != SDL_BUTTON_LEFT && event.button.button != SDL_BUTTON_RIGHT) break;
      // A click tells where the pointer is, even without a motion before it.
      move(event.button.x, event.button.y, view, out, inside);
      bool down = event.type == SDL_MOUSEBUTTONDOWN;
      // A button pressed in the picture and let go in the bars still sends its ButtonUp, so the
      // game does not go on seeing it held.
      if (down && !inside) break;  // a press in the bars is outside the picture; a release always counts
      e.kind = down ? InputEvent::ButtonDown : InputEvent::ButtonUp;
      e.button = event.button.button == SDL_BUTTON_LEFT ? 0 : 1;
      out.push_back(e);
      break;
    }
    case SDL_QUIT:
      e.kind = InputEvent::Close;
      out.push_back(e);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_RESTORED) {
        e.kind = InputEvent::Expose;
        out.push_back(e);
      }
      break;
    default:
      break;
  }
}

}  // namespace topiary
