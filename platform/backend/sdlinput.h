// SDL events and keys in the platform's terms: virtual-key codes, PC scan
// codes and InputEvents.  Kept apart from the SDL backend so that the
// translation is tested with hand-made events and no window.
#pragma once
#include <SDL.h>

#include "platform/backend/backend.h"

namespace pf {

// The virtual-key code of a key: by its key code (which follows the user's
// layout, as the platform's codes do), else by its position.  The keypad
// with Num Lock off gives the navigation codes.  0 when the key has none.
int sdl_vk_from_key(SDL_Keycode key, SDL_Scancode scan, uint16_t mod);
// The PC scan code of a key position (0x100 = extended), 0 when unknown.
uint32_t sdl_pc_scancode(SDL_Scancode scan);
// MOD_* bits of an SDL modifier state.
uint32_t sdl_mods(uint16_t mod);
// One SDL event as input; false when it is not input (or a key without a
// virtual-key code).  Mouse events need `mod` for their modifier bits.
bool sdl_translate_event(const SDL_Event& e, uint16_t mod, InputEvent& out);

}  // namespace pf
