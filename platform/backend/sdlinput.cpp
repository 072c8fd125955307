/*
 * Turns SDL mouse, key, quit and window-close events into InputEvents. sdl_translate_event clears
 * the result, fills in the modifier bits and passes buttons, wheel and keys to one helper each; a
 * false return means the event is to be ignored. A key is looked up twice: its virtual-key code
 * comes from the key code first and the position second, while its PC scan code comes from the
 * position alone. Nothing is kept between calls, so each answer depends only on the arguments and
 * the constant tables.
 */
#include "platform/backend/sdlinput.h"

#include <cmath>

#include "platform/backend/scancodes.h"
#include "platform/backend/vkeys.h"

namespace pf {
namespace {

// Several keys may share one virtual-key code: both Shift keys give VK_SHIFT, and Return and
// keypad Enter both give VK_RETURN. The scan code still tells them apart, 0x1C against 0x11C for
// the two Enter keys.
struct KeyVk {
    SDL_Keycode key;
    int vk;
};

// Keys named by their key code.  Letters and digits are handled apart.
constexpr KeyVk kKeys[] = {
    {SDLK_BACKSPACE, VK_BACK},     {SDLK_TAB, VK_TAB},          {SDLK_RETURN, VK_RETURN},
    {SDLK_ESCAPE, VK_ESCAPE},      {SDLK_SPACE, VK_SPACE},      {SDLK_DELETE, VK_DELETE},
    {SDLK_CAPSLOCK, VK_CAPITAL},   {SDLK_PRINTSCREEN, VK_SNAPSHOT}, {SDLK_SCROLLLOCK, VK_SCROLL},
    {SDLK_PAUSE, VK_PAUSE},        {SDLK_INSERT, VK_INSERT},    {SDLK_HOME, VK_HOME},
    {SDLK_PAGEUP, VK_PRIOR},       {SDLK_END, VK_END},          {SDLK_PAGEDOWN, VK_NEXT},
    {SDLK_RIGHT, VK_RIGHT},        {SDLK_LEFT, VK_LEFT},        {SDLK_DOWN, VK_DOWN},
    {SDLK_UP, VK_UP},              {SDLK_NUMLOCKCLEAR, VK_NUMLOCK}, {SDLK_KP_DIVIDE, VK_DIVIDE},
    {SDLK_KP_MULTIPLY, VK_MULTIPLY}, {SDLK_KP_MINUS, VK_SUBTRACT}, {SDLK_KP_PLUS, VK_ADD},
    {SDLK_KP_ENTER, VK_RETURN},    {SDLK_APPLICATION, VK_APPS}, {SDLK_MENU, VK_APPS},
    {SDLK_LCTRL, VK_CONTROL},      {SDLK_RCTRL, VK_CONTROL},    {SDLK_LSHIFT, VK_SHIFT},
    {SDLK_RSHIFT, VK_SHIFT},       {SDLK_LALT, VK_MENU},        {SDLK_RALT, VK_MENU},
    {SDLK_LGUI, VK_LWIN},          {SDLK_RGUI, VK_RWIN},        {SDLK_HELP, VK_HELP},
    {SDLK_SELECT, VK_SELECT},      {SDLK_EXECUTE, VK_EXECUTE},  {SDLK_CLEAR, VK_CLEAR},
    {SDLK_SEMICOLON, VK_OEM_1},    {SDLK_EQUALS, VK_OEM_PLUS},  {SDLK_PLUS, VK_OEM_PLUS},
    {SDLK_COMMA, VK_OEM_COMMA},    {SDLK_MINUS, VK_OEM_MINUS},  {SDLK_PERIOD, VK_OEM_PERIOD},
    {SDLK_SLASH, VK_OEM_2},        {SDLK_BACKQUOTE, VK_OEM_3},  {SDLK_LEFTBRACKET, VK_OEM_4},
    {SDLK_BACKSLASH, VK_OEM_5},    {SDLK_RIGHTBRACKET, VK_OEM_6}, {SDLK_QUOTE, VK_OEM_7},
};

// The keypad: its code with Num Lock on, and the navigation code with it off.
struct PadVk {
    SDL_Keycode key;
    int on, off;
};
constexpr PadVk kPad[] = {
    {SDLK_KP_0, VK_NUMPAD0, VK_INSERT}, {SDLK_KP_1, VK_NUMPAD1, VK_END},
    {SDLK_KP_2, VK_NUMPAD2, VK_DOWN},   {SDLK_KP_3, VK_NUMPAD3, VK_NEXT},
    {SDLK_KP_4, VK_NUMPAD4, VK_LEFT},   {SDLK_KP_5, VK_NUMPAD5, VK_CLEAR},
    {SDLK_KP_6, VK_NUMPAD6, VK_RIGHT},  {SDLK_KP_7, VK_NUMPAD7, VK_HOME},
    {SDLK_KP_8, VK_NUMPAD8, VK_UP},     {SDLK_KP_9, VK_NUMPAD9, VK_PRIOR},
    {SDLK_KP_PERIOD, VK_DECIMAL, VK_DELETE},
};

// Pairs a physical position with its PC code, whatever the layout. Right Ctrl is 0x11D and left
// Ctrl 0x1D: the same low byte, with the 0x100 bit marking the extended key.
struct ScanPc {
    SDL_Scancode scan;
    uint32_t pc;
};

// Key positions with their PC scan codes (0x100: sent with an E0 prefix).
// Letters, digits and F1..F12 are ranges and handled apart.
constexpr ScanPc kScans[] = {
    {SDL_SCANCODE_RETURN, 0x1C},       {SDL_SCANCODE_ESCAPE, 0x01},      {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},          {SDL_SCANCODE_SPACE, 0x39},       {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},       {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_BACKSLASH, 0x2B},    {SDL_SCANCODE_NONUSHASH, 0x2B},   {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},   {SDL_SCANCODE_GRAVE, 0x29},       {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},       {SDL_SCANCODE_SLASH, 0x35},       {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F11, 0x57},          {SDL_SCANCODE_F12, 0x58},         {SDL_SCANCODE_PRINTSCREEN, 0x137},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},   {SDL_SCANCODE_PAUSE, 0x45},       {SDL_SCANCODE_INSERT, 0x152},
    {SDL_SCANCODE_HOME, 0x147},        {SDL_SCANCODE_PAGEUP, 0x149},     {SDL_SCANCODE_DELETE, 0x153},
    {SDL_SCANCODE_END, 0x14F},         {SDL_SCANCODE_PAGEDOWN, 0x151},   {SDL_SCANCODE_RIGHT, 0x14D},
    {SDL_SCANCODE_LEFT, 0x14B},        {SDL_SCANCODE_DOWN, 0x150},       {SDL_SCANCODE_UP, 0x148},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x145}, {SDL_SCANCODE_KP_DIVIDE, 0x135}, {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_KP_MINUS, 0x4A},     {SDL_SCANCODE_KP_PLUS, 0x4E},     {SDL_SCANCODE_KP_ENTER, 0x11C},
    {SDL_SCANCODE_KP_1, 0x4F},         {SDL_SCANCODE_KP_2, 0x50},        {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_4, 0x4B},         {SDL_SCANCODE_KP_5, 0x4C},        {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_7, 0x47},         {SDL_SCANCODE_KP_8, 0x48},        {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_0, 0x52},         {SDL_SCANCODE_KP_PERIOD, 0x53},   {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_APPLICATION, 0x15D}, {SDL_SCANCODE_LCTRL, 0x1D},       {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_LALT, 0x38},         {SDL_SCANCODE_LGUI, 0x15B},       {SDL_SCANCODE_RCTRL, 0x11D},
    {SDL_SCANCODE_RSHIFT, 0x36},       {SDL_SCANCODE_RALT, 0x138},       {SDL_SCANCODE_RGUI, 0x15C},
    {SDL_SCANCODE_F13, 0x64},          {SDL_SCANCODE_F14, 0x65},         {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_F16, 0x67},          {SDL_SCANCODE_F17, 0x68},         {SDL_SCANCODE_F18, 0x69},
    {SDL_SCANCODE_F19, 0x6A},          {SDL_SCANCODE_F20, 0x6B},         {SDL_SCANCODE_F21, 0x6C},
    {SDL_SCANCODE_F22, 0x6D},          {SDL_SCANCODE_F23, 0x6E},         {SDL_SCANCODE_F24, 0x76},
};

// Tries the contiguous ranges first, then the two tables. Letters come out in upper case whatever
// Shift says: SDLK_c is 2 past SDLK_a and gives 'C'.
int vk_from_keycode(SDL_Keycode key, uint16_t mod) {
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
    // A range of its own, because SDL's codes for F13..F24 do not follow straight on from F12.
    if (key >= SDLK_F13 && key <= SDLK_F24) return VK_F13 + (key - SDLK_F13);
    // Num Lock alone picks the column: keypad 7 gives VK_NUMPAD7 with it on and VK_HOME with it
    // off. Shift plays no part.
    for (const PadVk& p : kPad)
        if (p.key == key) return (mod & KMOD_NUM) ? p.on : p.off;
    // No key code is in both tables, so their order does not matter. The keypad's operators and
    // Enter are here because Num Lock does not change them.
    for (const KeyVk& k : kKeys)
        if (k.key == key) return k.vk;
    // Zero tells sdl_vk_from_key to fall back on the key's position.
    return 0;
}

}  // namespace

int sdl_vk_from_key(SDL_Keycode key, SDL_Scancode scan, uint16_t mod) {
    // The layout wins when it yields a known code: on a French keyboard the key at the US Q
    // position sends SDLK_a and becomes 'A', not 'Q'.
    if (int vk = vk_from_keycode(key, mod)) return vk;
    // A layout whose key code is outside our table (another script, or a
    // punctuation character elsewhere on the keyboard): use the position,
    // as a US layout would have it.
    SDL_Keycode by_position = SDL_SCANCODE_TO_KEYCODE(scan);
    // With a Cyrillic layout the key code is outside the tables, so the key at SDL_SCANCODE_Q, 16
    // past A, gives 'Q'.
    if (scan >= SDL_SCANCODE_A && scan <= SDL_SCANCODE_Z) return 'A' + (scan - SDL_SCANCODE_A);
    if (scan >= SDL_SCANCODE_1 && scan <= SDL_SCANCODE_9) return '1' + (scan - SDL_SCANCODE_1);
    // SDL places the 0 position after 9, but the character '0' comes before '1', so the range
    // above cannot cover it.
    if (scan == SDL_SCANCODE_0) return '0';
    switch (scan) {
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_BACKSLASH: return VK_OEM_5;
    case SDL_SCANCODE_NONUSHASH: return VK_OEM_5;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    // The extra key of ISO keyboards has no entry in kKeys, so VK_OEM_102 can only come from here,
    // when the layout's key code is not a known one.
    case SDL_SCANCODE_NONUSBACKSLASH: return VK_OEM_102;
    default: break;
    }
    // Keys whose code SDL derives from the position (the keypad, F keys...).
    return by_position != key ? vk_from_keycode(by_position, mod) : 0;
}

// Zero means that the position has no known PC code; translate_key still delivers such a key if it
// has a virtual-key code.
uint32_t sdl_pc_scancode(SDL_Scancode scan) {
    if (scan >= SDL_SCANCODE_A && scan <= SDL_SCANCODE_Z) return kLetterScanCodes[scan - SDL_SCANCODE_A];
    // 1..9 then 0 sit in order on the number row: 0x02..0x0B.
    if (scan >= SDL_SCANCODE_1 && scan <= SDL_SCANCODE_0) return 0x02 + (scan - SDL_SCANCODE_1);
    // The run ends at F10 with 0x3B + 9 = 0x44. F11 and F12 are not next in the PC numbering and
    // come from kScans as 0x57 and 0x58.
    if (scan >= SDL_SCANCODE_F1 && scan <= SDL_SCANCODE_F10) return 0x3B + (scan - SDL_SCANCODE_F1);
    for (const ScanPc& s : kScans)
        if (s.scan == scan) return s.pc;
    return 0;
}

// Each KMOD mask covers the left and right key, so either one sets the bit. Num Lock is not passed
// on; it only matters in choosing the keypad's codes.
uint32_t sdl_mods(uint16_t mod) {
    uint32_t m = 0;
    if (mod & KMOD_SHIFT) m |= MOD_SHIFT_DOWN;
    if (mod & KMOD_CTRL) m |= MOD_CTRL_DOWN;
    if (mod & KMOD_ALT) m |= MOD_ALT_DOWN;
    if (mod & KMOD_CAPS) m |= MOD_CAPS_ON;
    return m;
}

namespace {

// SDL numbers the buttons left, middle, right, while here right is 1 and middle is 2, so the value
// cannot be had by subtracting one.
bool translate_button(const SDL_MouseButtonEvent& b, InputEvent& out) {
    switch (b.button) {
    case SDL_BUTTON_LEFT: out.button = 0; break;
    case SDL_BUTTON_RIGHT: out.button = 1; break;
    case SDL_BUTTON_MIDDLE: out.button = 2; break;
    default: return false;   // the extra side buttons are not used
    }
    out.kind = b.type == SDL_MOUSEBUTTONDOWN ? InputKind::MouseDown : InputKind::MouseUp;
    out.x = b.x;
    out.y = b.y;
    return true;
}

bool translate_wheel(const SDL_MouseWheelEvent& w, InputEvent& out) {
    // 120 per notch, positive away from the user, as the platform counts.
    float notches = w.preciseY;
    // SDL reports a flipped wheel with its sign reversed; negating it keeps positive meaning away
    // from the user.
    if (w.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
    // The precise value keeps the part notches of smooth wheels and touchpads: 0.25 of a notch
    // gives 30. Rounding to nearest treats both directions alike.
    out.wheel = static_cast<int>(std::lround(notches * 120.0f));
    if (out.wheel == 0) return false;   // a horizontal-only scroll
    out.kind = InputKind::MouseWheel;
    out.x = w.mouseX;
    out.y = w.mouseY;
    return true;
}

bool translate_key(const SDL_KeyboardEvent& k, InputEvent& out) {
    out.vk = sdl_vk_from_key(k.keysym.sym, k.keysym.scancode, k.keysym.mod);
    // Without a virtual-key code the event is dropped here, even if its position has a PC scan
    // code.
    if (out.vk == 0) return false;
    out.kind = k.type == SDL_KEYDOWN ? InputKind::KeyDown : InputKind::KeyUp;
    out.scancode = sdl_pc_scancode(k.keysym.scancode);
    // Replaces the bits set by sdl_translate_event with the state recorded in the key event
    // itself, the same state that chose the keypad code above.
    out.mods = sdl_mods(k.keysym.mod);
    out.repeat = k.repeat != 0;
    return true;
}

}  // namespace

bool sdl_translate_event(const SDL_Event& e, uint16_t mod, InputEvent& out) {
    // Clears whatever the caller's object held, so fields that an event kind does not set keep
    // their defaults. After a false return some fields may already be filled and should not be
    // used.
    out = InputEvent{};
    out.mods = sdl_mods(mod);
    switch (e.type) {
    case SDL_MOUSEMOTION:
        out.kind = InputKind::MouseMove;
        out.x = e.motion.x;
        out.y = e.motion.y;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return translate_button(e.button, out);
    case SDL_MOUSEWHEEL: return translate_wheel(e.wheel, out);
    case SDL_KEYDOWN:
    case SDL_KEYUP: return translate_key(e.key, out);
    case SDL_QUIT: out.kind = InputKind::Quit; return true;
    case SDL_WINDOWEVENT:
        // Of the window events only the close request counts as input; it becomes the same Quit as
        // SDL_QUIT.
        if (e.window.event != SDL_WINDOWEVENT_CLOSE) return false;
        out.kind = InputKind::Quit;
        return true;
    default: return false;
    }
}

}  // namespace pf
