// Key codes: translation of keyboard messages, printing ("CtrlF4",
// "Ctrl+F4"), parsing of authors' key texts, and the Windows/Macintosh
// key table.
//
// A key code is 32 bits: bits 0-15 the character, or the virtual-key number
// when bit 16 is set; then Shift, Ctrl, Alt and Caps Lock (toggled).  A
// double-byte character is held as its 16-bit value.
#pragma once
#include <cstdint>

constexpr uint32_t kKeyVirtual = 0x10000;
constexpr uint32_t kKeyShift = 0x20000;
constexpr uint32_t kKeyCtrl = 0x40000;
constexpr uint32_t kKeyAlt = 0x80000;
constexpr uint32_t kKeyCaps = 0x100000;

// A queued key or character event, four 32-bit fields.
struct InputEvent {
    int32_t kind;        // 0 key up, 1 key down, 2 character
    int32_t code;        // key code
    int32_t repeat;      // repeat bit of a key-down
    int32_t character;   // the character of a character event
};

// Where the keyboard state comes from: the virtual key's state as
// GetKeyState gives it (negative while held, bit 0 toggled).  The platform's
// GetKeyState unless replaced; null restores it.
using KeyStateReader = int16_t (*)(int vk);
void key_set_state_reader(KeyStateReader reader);

uint32_t key_from_virtual_key(uint32_t vk, uint32_t modifier_bits);
uint32_t key_get_modifiers();
int key_translate_message(uint32_t message, uintptr_t wparam, intptr_t lparam, InputEvent* out);

// Flag bits of key_get_combo_text.
constexpr int kKeyTextPlus = 1;        // "+" between names, letters upper-cased
constexpr int kKeyTextHighChars = 2;   // codes with bit 7 as their character

int key_get_combo_text(int flags, uint32_t code, char* buffer, int size);
uint32_t key_parse_combo(const char* text);

int key_is_modifier(uint32_t code);
int key_is_printable(uint32_t code);
int key_is_special(uint32_t code);
uint32_t key_get_char_code(uint32_t code);
int key_codes_equal(uint32_t a, uint32_t b);

constexpr int kKeyPlatformWindows = 1;
constexpr int kKeyPlatformMac = 2;
uint32_t key_convert_platform(uint32_t code, int from, int to);
