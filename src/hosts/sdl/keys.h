// What a key press of the SDL window puts into the key queue.
//
// Every key has exactly one source, so nothing is queued twice: keys that
// type a character (letters, digits, punctuation, Space, keypad digits with
// Num Lock, input-method text) arrive as text input; the others (Enter, Esc,
// Backspace, Tab, the cursor block, F1..F12, Ctrl+C) as key events, which
// bring no text input.
#pragma once
#include <SDL.h>

#include <string>

namespace topiary {

// The entries of a key event; empty for keys that type text or mean nothing.
std::string key_press_entries(SDL_Keycode key, Uint16 modifiers);

// Alt+Enter (either Enter, either Alt, without Ctrl or the logo key): the
// window's fullscreen switch, which the game never sees.
bool is_fullscreen_toggle(SDL_Keycode key, Uint16 modifiers);

// The entries of a text input event: its UTF-8 text in code page 932 bytes.
std::string text_input_entries(const char* utf8);

}  // namespace topiary
