/*
 * Maps SDL key codes to key-queue entries and typed text to code page 932 bytes. A key press is
 * tried as a function key, then against the fixed keys, and last as a keypad key if Num Lock is
 * off. An empty string means that the press queues nothing. The functions keep no state; Shift,
 * Ctrl and Num Lock are read from the modifiers passed in.
 */
#include "hosts/sdl/keys.h"

#include "machine/codepage.h"
#include "machine/keys.h"

namespace topiary {
namespace {

// The count makes the string one byte long whatever the code, even 0; the cast keeps the bits of
// codes above 127.
std::string entry(unsigned char code) { return std::string(1, static_cast<char>(code)); }

// The keypad's second meanings, used while Num Lock is off (with Num Lock on
// these keys type their digits as text).
std::string keypad_without_num_lock(SDL_Keycode key, bool shift) {
  switch (key) {
    case SDLK_KP_8: return entry(key::kUp);
    case SDLK_KP_2: return entry(key::kDown);
    case SDLK_KP_4: return entry(key::kLeft);
    case SDLK_KP_6: return entry(key::kRight);
    case SDLK_KP_7: return entry(shift ? key::kShiftHome : key::kHome);
    case SDLK_KP_1: return entry(key::kEnd);
    case SDLK_KP_9: return entry(key::kPageUp);
    case SDLK_KP_3: return entry(key::kPageDown);
    case SDLK_KP_0: return entry(key::kInsert);
    case SDLK_KP_PERIOD: return entry(key::kDelete);
    case SDLK_KP_5: return entry(key::kClear);
    default: return {};
  }
}

}  // namespace

std::string key_press_entries(SDL_Keycode key, Uint16 modifiers) {
  const bool shift = modifiers & KMOD_SHIFT;
  // SDL numbers F1 to F12 consecutively, so the difference gives the key's number: F3 is 2 past
  // F1, and 2 + 1 = 3.
  if (key >= SDLK_F1 && key <= SDLK_F12) return function_key_text(static_cast<int>(key - SDLK_F1) + 1);
  switch (key) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
    case SDLK_EXECUTE: return entry(key::kEnter);
    case SDLK_ESCAPE: return entry(key::kEsc);
    case SDLK_BACKSPACE: return entry(key::kBackspace);
    case SDLK_TAB: return entry(key::kTab);
    case SDLK_RIGHT: return entry(key::kRight);
    case SDLK_LEFT: return entry(key::kLeft);
    case SDLK_UP: return entry(key::kUp);
    case SDLK_DOWN: return entry(key::kDown);
    case SDLK_HOME: return entry(shift ? key::kShiftHome : key::kHome);
    case SDLK_END: return entry(key::kEnd);
    case SDLK_PAGEUP: return entry(key::kPageUp);
    case SDLK_PAGEDOWN: return entry(key::kPageDown);
    case SDLK_INSERT: return entry(key::kInsert);
    case SDLK_DELETE: return entry(key::kDelete);
    case SDLK_CLEAR:
    case SDLK_KP_CLEAR: return entry(key::kClear);
    // A plain c returns empty because its text input event brings the letter; an entry here would
    // queue it twice.
    case SDLK_c:
      // Ctrl+C brings no text input (its character is a control code).
      return modifiers & KMOD_CTRL ? entry(key::kBreak) : std::string();
    default: break;
  }
  // Keypad Enter and Clear were handled above, so they work the same with Num Lock on or off.
  if (!(modifiers & KMOD_NUM)) return keypad_without_num_lock(key, shift);
  return {};
}

bool is_fullscreen_toggle(SDL_Keycode key, Uint16 modifiers) {
  // The window loop asks this before translating the key: key_press_entries ignores Alt and would
  // queue an Enter. The modifier masks cover the left and right keys.
  return (key == SDLK_RETURN || key == SDLK_KP_ENTER) && (modifiers & KMOD_ALT) && !(modifiers & (KMOD_CTRL | KMOD_GUI));
}

std::string text_input_entries(const char* utf8) { return to_cp932(utf8); }

}  // namespace topiary
