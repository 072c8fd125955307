// Key codes: printing, parsing, translation and the platform table.
#include <gtest/gtest.h>

#include <string>

#include "shell/key.h"
#include "shell/str.h"

namespace {

std::string print(uint32_t code, int flags = 0) {
    char buf[64];
    return key_get_combo_text(flags, code, buf, sizeof buf) ? buf : "<none>";
}

TEST(Key, ParseTable) {
    // Modifier names are taken from the front and one key name must use up the rest, so "Tabx"
    // fails. Ctrl turns a letter into upper case while Shift leaves it as typed: "Ctrla" ends in
    // 0x41, "Shifta" in 0x61. "Pause" brings its own Shift bit, as 0x30013 is 0x10013 with Shift.
    struct Case {
        const char* text;
        uint32_t code;
    } cases[] = {
        {"CtrlF4", 0x40000 | 0x10073},
        {"ctrlf4", 0x40000 | 0x10073},
        {"Ctrl+F4", 0},          // "+" is no separator for the parser
        {"a", 0x61},
        {"Ctrla", 0x40000 | 0x41},
        {"ShiftA", 0x20000 | 0x41},
        {"Shifta", 0x20000 | 0x61},
        {"Enter", 13},
        {"Return", 13},
        {"F16", 0x1007F},
        {"F17", 0},
        {"F0", 0},
        {"AltShiftHome", 0x80000 | 0x20000 | 0x10024},
        {"ControlOptEsc", 0x40000 | 0x80000 | 0x1001B},
        {"CmdPause", 0x40000 | 0x30013},
        {"Ctrl", 0},             // modifiers alone name no key
        {"", 0},
        {"Tabx", 0},
        {"+", '+'},
    };
    for (const Case& c : cases) EXPECT_EQ(key_parse_combo(c.text), c.code) << c.text;
    // Overlong text is refused with 0, not cut down to a key that happens to match.
    EXPECT_EQ(key_parse_combo(std::string(300, 'a').c_str()), 0u);
}

TEST(Key, PrintTable) {
    // Modifiers print in the order Ctrl, Alt, Shift. kKeyTextPlus adds the separators and also
    // prints the letter in upper case, and the parser does not read that form back.
    struct Case {
        uint32_t code;
        int flags;
        const char* want;
    } cases[] = {
        {13, 0, "Enter"},
        {0x30013, 0, "Pause"},   // the name covers Shift
        {0x10013, 0, "Break"},
        {0x3002A, 0, "Print"},
        {0x40000 | 0x80000 | 0x20000 | 0x10070, kKeyTextPlus, "Ctrl+Alt+Shift+F1"},
        {0x40000 | 0x80000 | 0x20000 | 0x10070, 0, "CtrlAltShiftF1"},
        {0x40000 | 0x10073, 0, "CtrlF4"},
        {0x1007F, 0, "F16"},
        {0x40000 | 'a', 0, "Ctrla"},
        {0x40000 | 'a', kKeyTextPlus, "Ctrl+A"},
        {0x20000 | 'A', 0, "A"},      // a character covers Shift
        {0x100000 | 'x', 0, "x"},     // Caps Lock is not printed
        {0x1005D, 0, "<none>"},
        {0xE9, 0, "<none>"},
        {0xE9, kKeyTextHighChars, "\xe9"},
        {0x10010, 0, "<none>"},
    };
    for (const Case& c : cases) EXPECT_EQ(print(c.code, c.flags), c.want) << std::hex << c.code;
    char small[6];
    // "CtrlF4" needs seven bytes with its terminator. The result is still 1, so a caller cannot
    // tell from it that the text was cut.
    EXPECT_EQ(key_get_combo_text(0, 0x40000 | 0x10073, small, sizeof small), 1);
    EXPECT_STREQ(small, "CtrlF");   // cut to the buffer
}

TEST(Key, PrintParseRoundTrip) {
    const uint32_t codes[] = {8, 9, 12, 13, 0x1001B, 0x10021, 0x10022, 0x10023, 0x10024, 0x10025,
                              0x10026, 0x10027, 0x10028, 0x1002D, 0x1002E, 0x101, 0x30013, 0x10013,
                              0x3002A, 0x1002A, 0x10070, 0x10079, 0x1007F, 'a', '5', '['};
    const uint32_t mods[] = {0, kKeyCtrl, kKeyAlt, kKeyCtrl | kKeyAlt, kKeyShift | kKeyCtrl};
    for (uint32_t code : codes) {
        for (uint32_t m : mods) {
            // Control characters such as 13, and codes from 0x80 up, fall outside this range and
            // are tried with Shift as well.
            bool character = code > 32 && code < 0x80;
            if (character && (m & kKeyShift)) continue;   // a character's name covers Shift
            uint32_t k = code | m;
            // The expected code has to match what the parser will build: 'a' with Ctrl is 0x61 -
            // 32 = 0x41 plus the Ctrl bit.
            if (character && (m & (kKeyCtrl | kKeyAlt)) && code >= 'a' && code <= 'z')
                k = (code - 32) | m;   // the parser upper-cases letters with Ctrl or Alt
            EXPECT_EQ(key_parse_combo(print(k).c_str()), k) << print(k);
        }
    }
}

TEST(Key, FromVirtualKey) {
    // Letters come out in lower case unless Shift, Ctrl or Caps Lock is on; Shift and Caps Lock
    // together cancel out to 'a'. The modifier bits stay in the code either way.
    struct Case {
        uint32_t vk, bits, want;
    } cases[] = {
        {8, 0, 8},
        {13, kKeyShift, 13 | kKeyShift},
        {32, 0, 32},
        {0x1B, kKeyCtrl, 0x1B | kKeyVirtual | kKeyCtrl},
        {101, 0, '5'},                   // keypad 5 is the character
        {107, 0, '+'},
        {0x70, 0, 0x10070},
        {144, 0, 0x10090},
        {'A', 0, 'a'},
        {'A', kKeyShift, kKeyShift | 'A'},
        {'A', kKeyCtrl, kKeyCtrl | 'A'},
        {'A', kKeyCaps, kKeyCaps | 'A'},
        {'A', kKeyCaps | kKeyShift, kKeyCaps | kKeyShift | 'a'},
        {'1', kKeyShift, kKeyShift | '!'},
        {0xBA, 0, ';'},
        {0xE5, 0, 0},                    // no character
    };
    for (const Case& c : cases) EXPECT_EQ(key_from_virtual_key(c.vk, c.bits), c.want) << c.vk;
}

// Key states as Windows reports them: a negative value means the key is down, and the lowest bit
// means it is toggled on.
int16_t g_state[256];
int16_t fake_state(int vk) { return vk >= 0 && vk < 256 ? g_state[vk] : 0; }

TEST(Key, TranslateMessagesWithHeldModifiers) {
    key_set_state_reader(fake_state);
    g_state[0x10] = -128;   // Shift held
    g_state[0x14] = 1;      // Caps Lock toggled
    InputEvent e{9, 9, 9, 9};
    EXPECT_EQ(key_get_modifiers(), kKeyShift | kKeyCaps);
    // Bit 30 of the last number marks a repeat. Shift and Caps Lock are both on, so the letter is
    // lower case while both bits stay in the code.
    ASSERT_EQ(key_translate_message(0x100, 'B', 1 << 30, &e), 1);
    EXPECT_EQ(e.kind, 1);
    EXPECT_EQ(static_cast<uint32_t>(e.code), kKeyShift | kKeyCaps | 'b');
    EXPECT_EQ(e.repeat, 1);
    // This message yields a plain 'b' with no modifier bits, although the reader still reports
    // Shift and Caps Lock.
    ASSERT_EQ(key_translate_message(0x101, 'B', 0, &e), 1);
    EXPECT_EQ(e.kind, 0);
    EXPECT_EQ(e.code, 'b');
    ASSERT_EQ(key_translate_message(0x102, 0xE9, 0, &e), 1);
    EXPECT_EQ(e.kind, 2);
    EXPECT_EQ(e.code, 0xE9);
    EXPECT_EQ(e.character, 0xE9);
    InputEvent same{7, 7, 7, 7};
    // A message that is no key event returns 0; the 7 in the event shows that its kind was not
    // overwritten.
    EXPECT_EQ(key_translate_message(0x200, 1, 1, &same), 0);
    EXPECT_EQ(same.kind, 7);
    g_state[0x10] = g_state[0x14] = 0;
    // Takes the fake reader out again, so that later tests do not get their modifiers from
    // g_state.
    key_set_state_reader(nullptr);
}

TEST(Key, Classes) {
    EXPECT_EQ(key_is_modifier(0x10010 | kKeyCtrl), 1);
    EXPECT_EQ(key_is_modifier(0x10090), 1);
    EXPECT_EQ(key_is_modifier(0x10013), 0);
    EXPECT_EQ(key_is_printable('a'), 1);
    EXPECT_EQ(key_is_printable(' '), 0);
    EXPECT_EQ(key_is_printable(0x10041), 0);
    EXPECT_EQ(key_is_special(13), 1);
    EXPECT_EQ(key_is_special(0x10070), 1);
    EXPECT_EQ(key_is_special('a'), 0);
    // A virtual key has no character, so its marker bit alone is returned, without the key number.
    EXPECT_EQ(key_get_char_code(0x10070), 0x10000u);
    EXPECT_EQ(key_get_char_code('a'), static_cast<uint32_t>('a'));
    EXPECT_EQ(key_codes_equal('a', 'A'), 1);
    EXPECT_EQ(key_codes_equal('a' | kKeyCtrl, 'A'), 0);
    EXPECT_EQ(key_codes_equal('a' | kKeyCtrl, 'A' | kKeyCtrl), 1);
    EXPECT_EQ(key_codes_equal('a', 'b'), 0);
    // Case is ignored for characters alone: these two numbers also differ by 0x20 but are
    // different virtual keys.
    EXPECT_EQ(key_codes_equal(0x10041, 0x10061), 0);
}

TEST(Key, PlatformTable) {
    EXPECT_EQ(key_convert_platform(8, kKeyPlatformWindows, kKeyPlatformMac), 0x10033u);
    EXPECT_EQ(key_convert_platform(0x10013, kKeyPlatformWindows, kKeyPlatformMac), 0x30071u);
    EXPECT_EQ(key_convert_platform(0x10047, kKeyPlatformMac, kKeyPlatformWindows), 0xCu);   // first row wins
    EXPECT_EQ(key_convert_platform(0xD, kKeyPlatformWindows, kKeyPlatformMac), 0x10024u);
    EXPECT_EQ(key_convert_platform(0x1007E, kKeyPlatformWindows, kKeyPlatformMac), 0x10071u);
    EXPECT_EQ(key_convert_platform(0x101, kKeyPlatformWindows, kKeyPlatformMac), 0x10072u);
    EXPECT_EQ(key_convert_platform(0x10035, kKeyPlatformMac, kKeyPlatformWindows), 0x1001Bu);
    EXPECT_EQ(key_convert_platform('q', kKeyPlatformWindows, kKeyPlatformMac), static_cast<uint32_t>('q'));
    EXPECT_EQ(key_convert_platform(8, kKeyPlatformWindows, kKeyPlatformWindows), 8u);
    // An unknown platform number leaves the code unchanged, just as a code without a table row
    // does.
    EXPECT_EQ(key_convert_platform(8, kKeyPlatformWindows, 3), 8u);
}

TEST(Key, DoubleByteCharacterParses) {
    str_set_code_page(932);
    str_init(0, 7);
    // The lead byte 0x88 sits in the low byte and the trail byte 0x9F above it, and the Ctrl
    // prefix is read but dropped.
    EXPECT_EQ(key_parse_combo("Ctrl\x88\x9f"), 0x9F88u);   // no modifier bits
    EXPECT_EQ(print(0xB1), "\xb1");                        // half-width katakana in Japanese mode
    str_set_code_page(1252);
    str_init(0, 7);
    EXPECT_EQ(print(0xB1), "<none>");
}

}  // namespace
