/*
 * Turns SDL events into the game's input events and appends them to the caller's list in order.
 * Mouse positions pass through move, which maps them to picture pixels and drops repeats; button
 * then adds the press or release. Two sets of flags tie the mouse handling together: down_ is what
 * the game was last told, stale_ marks a button that SDL still holds though it is up. Window
 * events lead to reconcile, which sends missed releases and sets stale_; look_at_buttons then
 * supplies the press that SDL drops.
 */
#include "hosts/sdl/input.h"

#include <utility>

#include "hosts/sdl/keys.h"

namespace topiary {
namespace {

// Indexed by the game's button number, as are down_ and stale_: 0 is left, 1 is right.
constexpr Uint32 kMask[2] = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK};

InputEvent button_event(InputEvent::Kind kind, int button) {
  InputEvent e;
  e.kind = kind;
  e.button = button;
  return e;
}

// The window events after which a release may have gone elsewhere: the
// window was hidden, shown again, or lost or gained the focus or pointer.
bool may_have_missed_a_release(Uint8 window_event) {
  switch (window_event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_ENTER:
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
      return true;
    default:
      return false;
  }
}

}  // namespace

InputTranslator::InputTranslator()
    : InputTranslator([] { return SDL_GetGlobalMouseState(nullptr, nullptr); },
                      [] { return SDL_GetMouseState(nullptr, nullptr); }) {}

InputTranslator::InputTranslator(ButtonQuery real, ButtonQuery sdl) : real_(std::move(real)), sdl_(std::move(sdl)) {}

void InputTranslator::move(int px, int py, const PictureView& view, std::vector<InputEvent>& out, bool& inside) {
  int x, row;
  inside = pointer_to_pixel(view, px, py, x, row);
  // The last pixel is kept while the pointer is in the bars, so coming back at the same pixel
  // sends no second Move.
  if (!inside || (x == last_x_ && row == last_row_)) return;  // the bars are no part of the plane
  last_x_ = x;
  last_row_ = row;
  InputEvent e;
  e.kind = InputEvent::Move;
  e.x = x;
  e.row = row;
  out.push_back(e);
}

void InputTranslator::button(const SDL_Event& event, const PictureView& view, std::vector<InputEvent>& out) {
  if (event.button.button != SDL_BUTTON_LEFT && event.button.button != SDL_BUTTON_RIGHT) return;
  const int b = event.button.button == SDL_BUTTON_LEFT ? 0 : 1;
  // A click tells where the pointer is, even without a motion before it.
  bool inside = false;
  // Goes first, so that the game has the Move to this pixel before the button event.
  move(event.button.x, event.button.y, view, out, inside);
  if (event.type == SDL_MOUSEBUTTONDOWN) {
    // SDL delivered this press, so its state is in step again; that holds for a press in the bars
    // too.
    stale_[b] = false;
    if (!inside) return;  // a press in the bars is outside the picture
    down_[b] = true;
    out.push_back(button_event(InputEvent::ButtonDown, b));
    return;
  }
  stale_[b] = false;
  // Sent whatever down_ says, so the game can get a ButtonUp without a ButtonDown, as after a
  // press in the bars.
  down_[b] = false;
  out.push_back(button_event(InputEvent::ButtonUp, b));  // a release always counts
}

// Example: the left button is let go while the window is hidden, so `real` lacks it and `sdl`
// still has it. With down_[0] true the game gets its ButtonUp, and stale_[0] starts the watch for
// the next press.
void InputTranslator::reconcile(std::vector<InputEvent>& out) {
  const Uint32 real = real_(), sdl = sdl_();
  for (int b = 0; b < 2; ++b) {
    if (real & kMask[b]) continue;
    if (down_[b]) {
      down_[b] = false;
      out.push_back(button_event(InputEvent::ButtonUp, b));
    }
    // Does not depend on down_: a press that began in the bars was not told to the game, yet SDL
    // may hold it all the same.
    if (sdl & kMask[b]) stale_[b] = true;
  }
}

void InputTranslator::look_at_buttons(std::vector<InputEvent>& out) {
  const Uint32 real = real_();
  for (int b = 0; b < 2; ++b)
    if (stale_[b] && !down_[b] && (real & kMask[b])) {
      // Makes repeated calls report a press once. stale_ stays set until SDL's own event for the
      // button reaches button().
      down_[b] = true;
      out.push_back(button_event(InputEvent::ButtonDown, b));
    }
}

void InputTranslator::translate(const SDL_Event& event, const PictureView& view, std::vector<InputEvent>& out) {
  InputEvent e;
  bool inside = false;
  switch (event.type) {
    case SDL_KEYDOWN:
      e.entries = key_press_entries(event.key.keysym.sym, event.key.keysym.mod);
      if (!e.entries.empty()) out.push_back(e);
      break;
    case SDL_TEXTINPUT:
      e.entries = text_input_entries(event.text.text);
      if (!e.entries.empty()) out.push_back(e);
      break;
    case SDL_MOUSEMOTION:
      move(event.motion.x, event.motion.y, view, out, inside);
      // After move, so a press found here follows the Move to its place.
      if (inside && watching_buttons()) look_at_buttons(out);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      button(event, view, out);
      break;
    case SDL_QUIT:
      e.kind = InputEvent::Close;
      out.push_back(e);
      break;
    case SDL_WINDOWEVENT:
      // Before the Expose below, so a missed release reaches the game ahead of the repaint
      // request.
      if (may_have_missed_a_release(event.window.event)) reconcile(out);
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
