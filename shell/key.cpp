// Key codes.  All key names come from the string table (1408 + index), so a
// translated build names keys in its own language.
#include "shell/key.h"

#include <cstring>

#include "platform/win/win.h"
#include "shell/lmpr.h"
#include "shell/str.h"

namespace {

// Turns keyboard messages into 32-bit key codes, prints codes as text, parses such text back, and
// maps codes between Windows and Macintosh numbers. A message passes through
// key_translate_message, which joins the modifiers from key_get_modifiers with the key in
// key_from_virtual_key. Printing and parsing load their names from the same string group and
// search the same named-key table, so they agree in every language. The replaceable state reader
// is the one piece of changing shared state.
constexpr int kKeyNameBase = 1408;
// These are indexes into the string group, not key codes, so they must stay in step with the
// string table.
enum KeyName {
    kNameShift = 0, kNameOpt = 1, kNameAlt = 2, kNameF = 3, kNameCmd = 24, kNameCtrl = 26,
    kNameControl = 27,
};

// An entry whose code holds the Shift bit stands before the same key without it; otherwise the
// plain entry would match first and the shifted name would not be printed. Code 13 is listed
// twice: printing uses the first name, parsing accepts both.
struct NamedKey {
    uint32_t code;
    int name;
};

// Searched in this order; the first match wins.
const NamedKey kNamedKeys[] = {
    {8, 4},        {9, 5},        {12, 6},       {0x1001B, 10}, {0x10021, 11}, {0x10022, 12},
    {0x10023, 13}, {0x10024, 14}, {0x10025, 15}, {0x10027, 16}, {0x10026, 17}, {0x10028, 18},
    {0x1002D, 20}, {0x1002E, 21}, {0x101, 22},   {13, 7},       {13, 25},      {0x30013, 8},
    {0x10013, 23}, {0x3002A, 19}, {0x1002A, 9},
};

struct Modifier {
    int name;
    uint32_t bits;
};
// Parsing tries these names in order as prefixes, so where one name begins another, the longer
// must stand first. Several names share a bit; printing uses just the first three.
const Modifier kModifiers[6] = {
    {kNameCtrl, kKeyCtrl}, {kNameAlt, kKeyAlt},  {kNameShift, kKeyShift},
    {kNameCmd, kKeyCtrl},  {kNameOpt, kKeyAlt},  {kNameControl, kKeyCtrl},
};

// Paired by index with kMacKeys, and the first match in the source column wins, so the order of
// repeated codes matters. Windows 0xD gives Mac 0x10024, while Mac 0x1004C also leads back to 0xD.
const uint32_t kWindowsKeys[] = {
    8,       9,       0xD,     0xC,     0x7F,    0x10010, 0x10011, 0x10090, 0x10014, 0x1005F, 0x10012,
    0x10025, 0x10027, 0x10026, 0x10028, 0x10024, 0x10023, 0x10021, 0x10022, 0x1002D, 0x1002E, 0x10013,
    0x1001B, 0x1002A, 0x10070, 0x10071, 0x10072, 0x10073, 0x10074, 0x10075, 0x10076, 0x10077, 0x10078,
    0x10079, 0x1007A, 0x1007B, 0x1007C, 0x1007D, 0x1007E, 0xD,     0x101,   0x1001B,
};
const uint32_t kMacKeys[] = {
    0x10033, 0x10030, 0x10024, 0x10047, 0x7F,    0x10038, 0x1003B, 0x10047, 0x10039, 0x10037, 0x1003A,
    0x1007B, 0x1007C, 0x1007E, 0x1007D, 0x10073, 0x10077, 0x10074, 0x10079, 0x10072, 0x10075, 0x30071,
    0x10035, 0x30069, 0x1007A, 0x10078, 0x10063, 0x10076, 0x10060, 0x10061, 0x10062, 0x10064, 0x10065,
    0x1006D, 0x10067, 0x1006F, 0x10069, 0x1006B, 0x10071, 0x1004C, 0x10072, 0x10035,
};
// key_convert_platform walks 42 pairs by number, so a key must be added to both tables and to that
// loop.
static_assert(sizeof kWindowsKeys == sizeof kMacKeys && sizeof kMacKeys / sizeof kMacKeys[0] == 42);

int16_t platform_key_state(int vk) { return pf::GetKeyState(vk); }
KeyStateReader g_key_state = platform_key_state;

bool is_lower(uint32_t c) { return c >= 'a' && c <= 'z'; }
bool is_upper(uint32_t c) { return c >= 'A' && c <= 'Z'; }

// The character of a key on a US keyboard with only Shift considered (the
// keyboard state in which the key is translated).
uint32_t vk_to_ascii(uint32_t vk, bool shift) {
    // Indexed by the digit: Shift with 2 gives "@".
    static const char kDigitsShifted[] = ")!@#$%^&*(";
    struct Oem {
        uint32_t vk;
        char plain, shifted;
    };
    static const Oem kOem[] = {{0xBA, ';', ':'}, {0xBB, '=', '+'}, {0xBC, ',', '<'}, {0xBD, '-', '_'},
                               {0xBE, '.', '>'}, {0xBF, '/', '?'}, {0xC0, '`', '~'}, {0xDB, '[', '{'},
                               {0xDC, '\\', '|'}, {0xDD, ']', '}'}, {0xDE, '\'', '"'}};
    // Letter keys have the numbers of the capital letters, so the unshifted character is 32
    // higher.
    if (vk >= 'A' && vk <= 'Z') return shift ? vk : vk + 32;
    if (vk >= '0' && vk <= '9') return shift ? static_cast<uint32_t>(kDigitsShifted[vk - '0']) : vk;
    for (const Oem& o : kOem)
        if (o.vk == vk) return static_cast<unsigned char>(shift ? o.shifted : o.plain);
    return 0;
}

int load_name(int index, char* buf, int size) { return str_load(buf, size, kKeyNameBase, index); }

}  // namespace

void key_set_state_reader(KeyStateReader reader) { g_key_state = reader ? reader : platform_key_state; }

// The order of the tests matters: characters are picked out first, and the remaining numbers below
// 48 become virtual codes, such as 0x25 giving 0x10025. The caller's modifier bits are added to
// every result except 0.
uint32_t key_from_virtual_key(uint32_t vk, uint32_t bits) {
    if (vk >= 8 && vk <= 13) return vk | bits;
    if (vk == 32) return 0x20 | bits;
    if (vk < 48) return vk | bits | kKeyVirtual;
    // Keypad digits give the same characters as the main row: 97 becomes "1".
    if (vk >= 96 && vk <= 105) return ('0' + (vk - 96)) | bits;
    switch (vk) {
    case 106: return '*' | bits;
    case 107: return '+' | bits;
    case 109: return '-' | bits;
    case 110: return '.' | bits;
    case 111: return '/' | bits;
    default: break;
    }
    if ((vk >= 112 && vk <= 127) || vk == 144) return vk | bits | kKeyVirtual;
    uint32_t ch = vk_to_ascii(vk, (bits & kKeyShift) != 0);
    // A key with no known character gives 0, without its modifiers.
    if (ch == 0) return 0;
    // With Ctrl or Alt held, a letter is stored as a capital whatever Shift and Caps Lock say, so
    // Ctrl with the A key is 0x40041, or 0x60041 with Shift.
    if (bits & (kKeyCtrl | kKeyAlt)) {
        if (is_lower(ch)) ch -= 32;
    } else if (bits & kKeyCaps) {
        if (is_lower(ch))
            ch -= 32;
        else if (is_upper(ch))
            ch += 32;
    }
    return ch | bits;
}

uint32_t key_get_modifiers() {
    uint32_t bits = 0;
    // The sign bit tells that a key is held; Caps Lock below uses bit 0, its toggled state.
    if (g_key_state(0x10) < 0) bits |= kKeyShift;
    if (g_key_state(0x11) < 0) bits |= kKeyCtrl;
    if (g_key_state(0x12) < 0) bits |= kKeyAlt;
    if (g_key_state(0x14) & 1) bits |= kKeyCaps;
    return bits;
}

int key_translate_message(uint32_t message, uintptr_t wparam, intptr_t lparam, InputEvent* out) {
    uint32_t w = static_cast<uint32_t>(wparam);
    switch (message) {
    // Bit 30 of lparam is set when the key was already down, which marks a repeat.
    case 0x100:   // WM_KEYDOWN
        *out = {1, static_cast<int32_t>(key_from_virtual_key(w, key_get_modifiers())),
                static_cast<int32_t>((static_cast<uint64_t>(lparam) >> 30) & 1), 0};
        return 1;
    // A key-up carries no modifier bits, so releasing the A key gives "a" even when its key-down
    // gave a shifted capital.
    case 0x101:   // WM_KEYUP
        *out = {0, static_cast<int32_t>(key_from_virtual_key(w, 0)), 0, 0};
        return 1;
    case 0x102:   // WM_CHAR
        *out = {2, static_cast<int32_t>(w), 0, static_cast<int32_t>(w)};
        return 1;
    default: return 0;
    }
}

namespace {

// Names the base key of a code into name (64 bytes).  Result bits: 1 it has
// a name, 2 the name covers Shift, 4 written as a high character.
int name_base_key(uint32_t code, int flags, char* name) {
    name[0] = 0;
    // Drops the modifiers but keeps the virtual bit, so the character 0x25 and the key 0x10025
    // stay apart.
    uint32_t low = code & 0x1FFFF;
    for (const NamedKey& k : kNamedKeys) {
        // When the table names the shifted key itself, the result tells the caller not to print
        // Shift as well.
        if ((code & kKeyShift) && (low | kKeyShift) == k.code) return load_name(k.name, name, 64), 3;
        if (low == k.code) return load_name(k.name, name, 64), 1;
    }
    if (low >= 0x10070 && low <= 0x1007F) {
        char f[8];
        load_name(kNameF, f, sizeof f);
        // 0x10073 gives 4, and so the text "F4".
        int n = static_cast<int>(low - 0x10070 + 1);
        char num[4];
        lmpr_format(num, sizeof num, "%d", n);
        str_copy(name, f, 64);
        str_append(name, num, 64);
        return 1;
    }
    if ((flags & kKeyTextHighChars) && !str_dbcs && (code & 0x80)) {
        name[0] = static_cast<char>(code & 0xFF);
        name[1] = 0;
        return 7;
    }
    bool kana = str_is_japanese_mode() && low >= 160 && low <= 223;
    if ((low >= 32 && low < 127) || kana) {
        uint32_t c = low;
        if ((flags & kKeyTextPlus) && is_lower(c)) c -= 32;
        name[0] = static_cast<char>(c);
        name[1] = 0;
        // The character already shows the effect of Shift, so code 0x20021 prints as "!" alone.
        return 3;
    }
    return 0;
}

}  // namespace

int key_get_combo_text(int flags, uint32_t code, char* buffer, int size) {
    if (size > 0) buffer[0] = 0;
    char base[64];
    int named = name_base_key(code, flags, base);
    // The answer tells whether the key has a name even when there is no room to write it.
    if (!named || size <= 0) return named ? 1 : 0;
    auto put_modifier = [&](int name_index) {
        char m[16];
        load_name(name_index, m, sizeof m);
        str_append(buffer, m, size);
        if (flags & kKeyTextPlus) str_append(buffer, "+", size);
    };
    // Modifiers are written in the fixed order Ctrl, Alt, Shift: 0x70073 with kKeyTextPlus gives
    // "Ctrl+Shift+F4" with English names.
    if (code & kKeyCtrl) put_modifier(kNameCtrl);
    if (code & kKeyAlt) put_modifier(kNameAlt);
    if ((code & kKeyShift) && !(named & 2)) put_modifier(kNameShift);
    str_append(buffer, base, size);
    return 1;
}

namespace {

// Steps by whole characters so that the second byte of a double-byte character is not changed. The
// length stays the same, which key_parse_combo relies on.
void upper_case(char* s) {
    for (char* p = s; *p; p = const_cast<char*>(str_next_char(p)))
        if (str_is_single_byte(p) && is_lower(static_cast<unsigned char>(*p))) *p = static_cast<char>(*p - 32);
}

// The rest of a key text as a function key or a named key (upper case), 0
// when it is neither.
uint32_t lookup_key_name(const char* rest) {
    char f[8];
    load_name(kNameF, f, sizeof f);
    upper_case(f);
    size_t fl = std::strlen(f);
    if (fl && std::strncmp(rest, f, fl) == 0 && rest[fl]) {
        int n = 0;
        const char* p = rest + fl;
        // Stopping once n passes 16 keeps a long row of digits from overflowing; digits left over
        // then fail the test below.
        for (; *p >= '0' && *p <= '9' && n <= 16; ++p) n = n * 10 + (*p - '0');
        if (!*p && n >= 1 && n <= 16) return 0x10070 + static_cast<uint32_t>(n - 1);
    }
    for (const NamedKey& k : kNamedKeys) {
        char name[64];
        load_name(k.name, name, sizeof name);
        upper_case(name);
        if (std::strcmp(name, rest) == 0) return k.code;
    }
    return 0;
}

}  // namespace

// A text of modifier names alone names no key and parses to 0.
uint32_t key_parse_combo(const char* text) {
    size_t len = std::strlen(text);
    char upper[256];
    if (len == 0 || len >= sizeof upper) return 0;   // no key text is that long
    char last = text[len - 1];
    str_copy(upper, text, sizeof upper);
    upper_case(upper);
    uint32_t bits = 0;
    const char* rest = upper;
    // The table is searched again after each match, so modifiers may come in any order. "CtrlF4"
    // sets 0x40000, leaves "F4", and ends as 0x50073.
    for (bool again = true; again;) {
        again = false;
        for (const Modifier& m : kModifiers) {
            char name[16];
            load_name(m.name, name, sizeof name);
            upper_case(name);
            size_t n = std::strlen(name);
            if (n && std::strncmp(rest, name, n) == 0) {
                bits |= m.bits;
                rest += n;
                again = true;
                break;
            }
        }
    }
    size_t left = std::strlen(rest);
    if (left == 0) return 0;
    // The same place in the text before upper-casing, found by its offset.
    const char* as_written = text + (rest - upper);
    // A double-byte character is held with its first byte in the low half, and the modifier bits
    // are not added.
    if (left == 2 && !str_is_single_byte(as_written))
        return static_cast<unsigned char>(as_written[0]) | (static_cast<unsigned char>(as_written[1]) << 8);
    if (left >= 2) {
        uint32_t code = lookup_key_name(rest);
        // An unknown name gives 0, not the modifiers alone.
        return code ? bits | code : 0;
    }
    uint32_t c = static_cast<unsigned char>(last);
    // Follows the rule of key_from_virtual_key, so a parsed Ctrl letter equals the pressed one.
    if ((bits & (kKeyCtrl | kKeyAlt)) && is_lower(c)) c -= 32;
    return bits | c;
}

int key_is_modifier(uint32_t code) {
    // The Shift key pressed reads 0x30010, because its own modifier bit is set; the mask brings it
    // back to 0x10010.
    uint32_t v = code & 0x1FFFF;
    return v == 0x10010 || v == 0x10011 || v == 0x10012 || v == 0x10014 || v == 0x10090;
}

int key_is_printable(uint32_t code) {
    // The virtual bit is kept, so the key 0x10025 is not taken for the character "%". Space is
    // left out.
    uint32_t v = code & 0x1FFFF;
    return v > 32 && v < 127;
}

int key_is_special(uint32_t code) {
    uint32_t v = code & 0xFFFF;
    return v < 48 || (v >= 112 && v <= 127) || v == 144;
}

// A virtual key has no character, so its low byte is cleared: 0x50073 gives 0x50000. A character
// code comes back whole, with its modifiers.
uint32_t key_get_char_code(uint32_t code) { return (code & kKeyVirtual) ? code & ~0xFFu : code; }

int key_codes_equal(uint32_t a, uint32_t b) {
    if (a == b) return 1;
    uint32_t ca = a & 0xFFFF, cb = b & 0xFFFF;
    bool letters = !(a & kKeyVirtual) && !(b & kKeyVirtual) && (is_lower(ca) || is_upper(ca)) &&
                   (is_lower(cb) || is_upper(cb));
    if (!letters) return 0;
    // Letters match without regard to case, but the modifiers must be the same: 0x20061 equals
    // 0x20041 and differs from 0x41.
    return (ca | 0x20) == (cb | 0x20) && (a & 0xFF0000) == (b & 0xFF0000);
}

uint32_t key_convert_platform(uint32_t code, int from, int to) {
    auto column = [](int p) -> const uint32_t* {
        return p == kKeyPlatformWindows ? kWindowsKeys : (p == kKeyPlatformMac ? kMacKeys : nullptr);
    };
    const uint32_t* src = column(from);
    const uint32_t* dst = column(to);
    // An unknown platform leaves the code as it is.
    if (!src || !dst || from == to) return code;
    // The whole code is compared, so a code with added modifiers, such as 0x4000D, finds no match
    // and comes back unchanged.
    for (int i = 0; i < 42; ++i)
        if (src[i] == code) return dst[i];
    return code;
}
