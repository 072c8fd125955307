/*
 * Checks how SDL keys, modifiers and events become the platform's own input values. The first
 * tests run tables through the separate key, scan code and modifier conversions; the later ones
 * pass whole events to sdl_translate_event, which either fills an InputEvent or returns false for
 * an event to be ignored. The events are built by hand and handed over directly, so no window,
 * event queue or started SDL is needed.
 */
#include "platform/backend/sdlinput.h"

#include <gtest/gtest.h>

#include "platform/backend/vkeys.h"

namespace {

using pf::InputEvent;
using pf::InputKind;

// The virtual key follows the key code where that names a known key, and otherwise the physical
// position: 0x0444 matches no Latin letter, so scan code A makes it 'A'. The PC scan code depends
// on the position alone, which is why 'Q' on an AZERTY layout still has 0x1E.
TEST(SdlKeys, VirtualKeyAndScanCodeOfEachKindOfKey) {
    const struct {
        SDL_Keycode key;
        SDL_Scancode scan;
        // Matters for the keypad digits and period: with KMOD_NUM keypad 7 is VK_NUMPAD7, without
        // it VK_HOME, while the scan code stays 0x47. Shift changes nothing, as a letter gives its
        // capital either way.
        Uint16 mod;
        // Left and right Shift share one virtual key, so only their scan codes, 0x2A and 0x36,
        // tell them apart. 0 stands for a key with no translation.
        int vk;
        // Bit 0x100 marks an extended key and separates twins that share the low byte: Return is
        // 0x1C and keypad Enter 0x11C, left Alt 0x38 and right Alt 0x138.
        uint32_t pc;
    } cases[] = {
        {SDLK_a, SDL_SCANCODE_A, KMOD_NONE, 'A', 0x1E},
        {SDLK_z, SDL_SCANCODE_Z, KMOD_SHIFT, 'Z', 0x2C},
        {SDLK_q, SDL_SCANCODE_A, KMOD_NONE, 'Q', 0x1E},          // AZERTY: the layout decides
        {SDLK_0, SDL_SCANCODE_0, KMOD_NONE, '0', 0x0B},
        {SDLK_1, SDL_SCANCODE_1, KMOD_NONE, '1', 0x02},
        {SDLK_9, SDL_SCANCODE_9, KMOD_NONE, '9', 0x0A},
        {SDLK_AMPERSAND, SDL_SCANCODE_1, KMOD_NONE, '1', 0x02},   // AZERTY number row
        {0x0444, SDL_SCANCODE_A, KMOD_NONE, 'A', 0x1E},           // Cyrillic letter
        {SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, pf::VK_RETURN, 0x1C},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NONE, pf::VK_RETURN, 0x11C},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, pf::VK_ESCAPE, 0x01},
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, pf::VK_BACK, 0x0E},
        {SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, pf::VK_TAB, 0x0F},
        {SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE, pf::VK_SPACE, 0x39},
        {SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, pf::VK_F1, 0x3B},
        {SDLK_F10, SDL_SCANCODE_F10, KMOD_NONE, pf::VK_F10, 0x44},
        {SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE, pf::VK_F12, 0x58},
        {SDLK_F13, SDL_SCANCODE_F13, KMOD_NONE, pf::VK_F13, 0x64},
        {SDLK_F24, SDL_SCANCODE_F24, KMOD_NONE, pf::VK_F24, 0x76},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, pf::VK_LEFT, 0x14B},
        {SDLK_UP, SDL_SCANCODE_UP, KMOD_NONE, pf::VK_UP, 0x148},
        {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, KMOD_NONE, pf::VK_PRIOR, 0x149},
        {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_NONE, pf::VK_NEXT, 0x151},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, pf::VK_DELETE, 0x153},
        {SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_NONE, pf::VK_INSERT, 0x152},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, pf::VK_SHIFT, 0x2A},
        {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, KMOD_RSHIFT, pf::VK_SHIFT, 0x36},
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_NONE, pf::VK_CONTROL, 0x11D},
        {SDLK_LALT, SDL_SCANCODE_LALT, KMOD_NONE, pf::VK_MENU, 0x38},
        {SDLK_RALT, SDL_SCANCODE_RALT, KMOD_NONE, pf::VK_MENU, 0x138},
        {SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, KMOD_NONE, pf::VK_CAPITAL, 0x3A},
        {SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_NONE, pf::VK_PAUSE, 0x45},
        {SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, KMOD_NONE, pf::VK_NUMLOCK, 0x145},
        {SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NUM, pf::VK_NUMPAD7, 0x47},
        {SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NONE, pf::VK_HOME, 0x47},   // Num Lock off
        {SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_NONE, pf::VK_CLEAR, 0x4C},
        {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NUM, pf::VK_DECIMAL, 0x53},
        {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NONE, pf::VK_DELETE, 0x53},
        {SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, KMOD_NONE, pf::VK_MULTIPLY, 0x37},
        {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, KMOD_NONE, pf::VK_DIVIDE, 0x135},
        {SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, KMOD_NONE, pf::VK_SUBTRACT, 0x4A},
        {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, KMOD_NONE, pf::VK_ADD, 0x4E},
        {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, KMOD_NONE, pf::VK_OEM_1, 0x27},
        {SDLK_EQUALS, SDL_SCANCODE_EQUALS, KMOD_NONE, pf::VK_OEM_PLUS, 0x0D},
        {SDLK_COMMA, SDL_SCANCODE_COMMA, KMOD_NONE, pf::VK_OEM_COMMA, 0x33},
        {SDLK_MINUS, SDL_SCANCODE_MINUS, KMOD_NONE, pf::VK_OEM_MINUS, 0x0C},
        {SDLK_PERIOD, SDL_SCANCODE_PERIOD, KMOD_NONE, pf::VK_OEM_PERIOD, 0x34},
        {SDLK_SLASH, SDL_SCANCODE_SLASH, KMOD_NONE, pf::VK_OEM_2, 0x35},
        {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, KMOD_NONE, pf::VK_OEM_3, 0x29},
        {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, KMOD_NONE, pf::VK_OEM_4, 0x1A},
        {SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, KMOD_NONE, pf::VK_OEM_5, 0x2B},
        {SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, KMOD_NONE, pf::VK_OEM_6, 0x1B},
        {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, KMOD_NONE, pf::VK_OEM_7, 0x28},
        {SDLK_LESS, SDL_SCANCODE_NONUSBACKSLASH, KMOD_NONE, pf::VK_OEM_102, 0x56},
        {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, KMOD_NONE, 0, 0},
        {SDLK_VOLUMEUP, SDL_SCANCODE_VOLUMEUP, KMOD_NONE, 0, 0},
    };
    for (const auto& c : cases) {
        // All rows fail on the same source line, so the trace is what names the row.
        SCOPED_TRACE(::testing::Message() << "key " << c.key << " scan " << c.scan);
        EXPECT_EQ(pf::sdl_vk_from_key(c.key, c.scan, c.mod), c.vk);
        EXPECT_EQ(pf::sdl_pc_scancode(c.scan), c.pc);
    }
}

TEST(SdlKeys, ModifierBits) {
    // SDL has separate bits for left and right, which merge into one bit per modifier here. Num
    // Lock and the GUI keys have no counterpart and must leave the result 0, not spill into other
    // bits.
    const struct { Uint16 mod; uint32_t bits; } cases[] = {
        {KMOD_NONE, 0},
        {KMOD_LSHIFT, pf::MOD_SHIFT_DOWN},
        {KMOD_RSHIFT, pf::MOD_SHIFT_DOWN},
        {KMOD_RCTRL, pf::MOD_CTRL_DOWN},
        {KMOD_LALT, pf::MOD_ALT_DOWN},
        {KMOD_CAPS, pf::MOD_CAPS_ON},
        {KMOD_NUM | KMOD_GUI, 0},
        {KMOD_LSHIFT | KMOD_RCTRL | KMOD_RALT | KMOD_CAPS,
         pf::MOD_SHIFT_DOWN | pf::MOD_CTRL_DOWN | pf::MOD_ALT_DOWN | pf::MOD_CAPS_ON},
    };
    for (const auto& c : cases) EXPECT_EQ(pf::sdl_mods(c.mod), c.bits) << c.mod;
}

// Builds a mouse button event. SDL_zero comes first so that the fields not set here are 0 and not
// leftover stack contents. which is SDL's number (left 1, middle 2, right 3), not the number
// expected after translation (left 0, right 1, middle 2).
SDL_Event button(Uint32 type, Uint8 which, int x, int y) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.button.button = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// Builds a wheel event. y is the amount turned, in notches; x and yy are the pointer position that
// the translated event should report.
SDL_Event wheel(float y, Uint32 direction, int x = 5, int yy = 6) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEWHEEL;
    // The cast drops fractions, so half a notch is 0 here and survives only in preciseY. The
    // expected 60 for that case can be reached only by reading preciseY.
    e.wheel.y = static_cast<Sint32>(y);
    e.wheel.preciseY = y;
    e.wheel.direction = direction;
    e.wheel.mouseX = x;
    e.wheel.mouseY = yy;
    return e;
}

TEST(SdlEvents, MouseButtonsAndWheel) {
    SDL_Event motion;
    SDL_zero(motion);
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 17;
    motion.motion.y = 23;
    // In rows where taken is false the remaining columns are fillers that the loop never compares.
    const struct {
        const char* what;
        SDL_Event e;
        bool taken;
        InputKind kind;
        // One notch counts 120, positive when turned away from the user: -2 notches give -240,
        // half a notch gives 60, and a flipped direction reverses the sign, so 1 gives -120. An
        // event with no vertical movement is not taken.
        int button, wheel, x, y;
    } cases[] = {
        {"move", motion, true, InputKind::MouseMove, 0, 0, 17, 23},
        {"left down", button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 2), true, InputKind::MouseDown, 0, 0, 1, 2},
        {"right up", button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 3, 4), true, InputKind::MouseUp, 1, 0, 3, 4},
        {"middle down", button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 5, 6), true, InputKind::MouseDown, 2, 0, 5, 6},
        {"side button", button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 5, 6), false, InputKind::MouseDown, 0, 0, 0, 0},
        {"wheel away", wheel(1, SDL_MOUSEWHEEL_NORMAL), true, InputKind::MouseWheel, 0, 120, 5, 6},
        {"wheel toward x2", wheel(-2, SDL_MOUSEWHEEL_NORMAL), true, InputKind::MouseWheel, 0, -240, 5, 6},
        {"flipped", wheel(1, SDL_MOUSEWHEEL_FLIPPED), true, InputKind::MouseWheel, 0, -120, 5, 6},
        {"half notch", wheel(0.5f, SDL_MOUSEWHEEL_NORMAL), true, InputKind::MouseWheel, 0, 60, 5, 6},
        {"horizontal only", wheel(0, SDL_MOUSEWHEEL_NORMAL), false, InputKind::MouseWheel, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InputEvent ev;
        // SDL's mouse events hold no modifier state, so the caller passes it as the second
        // argument. Left Ctrl is given for every row and must come out in ev.mods.
        ASSERT_EQ(pf::sdl_translate_event(c.e, KMOD_LCTRL, ev), c.taken);
        // Nothing is promised about ev when the event is refused, so its fields are not looked at.
        if (!c.taken) continue;
        EXPECT_EQ(ev.kind, c.kind);
        EXPECT_EQ(ev.button, c.button);
        EXPECT_EQ(ev.wheel, c.wheel);
        EXPECT_EQ(ev.x, c.x);
        EXPECT_EQ(ev.y, c.y);
        EXPECT_EQ(ev.mods, pf::MOD_CTRL_DOWN);   // mouse events carry the modifier state
    }
}

TEST(SdlEvents, KeysCloseAndOthers) {
    SDL_Event key;
    SDL_zero(key);
    key.type = SDL_KEYUP;
    key.key.keysym.sym = SDLK_F5;
    key.key.keysym.scancode = SDL_SCANCODE_F5;
    key.key.keysym.mod = KMOD_LALT;
    key.key.repeat = 0;
    InputEvent ev;
    // The argument says that no modifier is down while the event itself says left Alt, so the Alt
    // bit expected below can have come only from the event.
    ASSERT_TRUE(pf::sdl_translate_event(key, KMOD_NONE, ev));
    EXPECT_EQ(ev.kind, InputKind::KeyUp);
    EXPECT_EQ(ev.vk, pf::VK_F5);
    // The function keys run on from F1 at 0x3B, so F5 is 0x3B + 4 = 0x3F.
    EXPECT_EQ(ev.scancode, 0x3Fu);
    EXPECT_EQ(ev.mods, pf::MOD_ALT_DOWN);   // the key's own modifier state
    EXPECT_FALSE(ev.repeat);

    SDL_Event e;
    SDL_zero(e);
    // A window event means something only together with its sub-type: closing the window becomes
    // Quit, the same as SDL_QUIT further down, while an exposed window is no input at all.
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    ASSERT_TRUE(pf::sdl_translate_event(e, KMOD_NONE, ev));
    EXPECT_EQ(ev.kind, InputKind::Quit);
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    EXPECT_FALSE(pf::sdl_translate_event(e, KMOD_NONE, ev));
    // Only the type changes, and the window fields keep their old values. The type alone has to
    // decide, or the leftover EXPOSED would get this event refused.
    e.type = SDL_QUIT;
    ASSERT_TRUE(pf::sdl_translate_event(e, KMOD_NONE, ev));
    EXPECT_EQ(ev.kind, InputKind::Quit);
    // Text events are refused, so a key press reaches the program once, as its key event, and not
    // a second time as text.
    e.type = SDL_TEXTINPUT;
    EXPECT_FALSE(pf::sdl_translate_event(e, KMOD_NONE, ev));
}

}  // namespace
