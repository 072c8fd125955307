// Scripted input: the script is read whole at the start (so a bad line is
// told at once), then played a line at a time when the queue asks.
#include "platform/backend/inscript.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/backend/scancodes.h"
#include "platform/backend/vkeys.h"
#include "platform/sys/clock.h"

namespace pf {
namespace {

// Turns text commands into synthetic mouse and keyboard events for the headless backend. Loading
// parses each line into a Line and stores the good ones in g_script. After that the caller
// alternates inscript_wait_ms and inscript_step, and each step hands one Line to act, which calls
// a hook, starts a wait or sends events through push. g_script also carries the held modifiers and
// the last mouse position from line to line, so later events depend on earlier ones. Loading or
// resetting clears all of that but leaves the hooks in place.
enum class Op { Move, Down, Up, Click, DoubleClick, Drag, Key, KeyDown, KeyUp, Type, Wait, Snap, Close };

// A key with the modifiers held around it.
struct Stroke {
    int vk = 0;
    uint32_t scan = 0;
    uint32_t mods = 0;   // MOD_* held while the key goes down
};

// One parsed command. Only the fields its op uses are filled; the rest keep these defaults, which
// is how an unnamed button becomes 0 and a drag without STEPS gets 4.
struct Line {
    Op op = Op::Move;
    // Counted from 1 over the whole text, blank and comment lines included, so messages match what
    // an editor shows.
    int number = 0;
    int button = 0;
    int x = 0, y = 0, x2 = 0, y2 = 0, steps = 4;
    Stroke key;
    std::string text;   // type TEXT, snap NAME
    uint32_t ms = 0;
};

// Playback state, replaced as a whole on load and reset. No key-up is sent for modifiers still
// held at that moment; their bits are simply forgotten.
struct Script {
    std::vector<Line> lines;
    size_t next = 0;
    bool waiting = false;
    // A GetTickCount value that may have wrapped past zero, so it is compared by signed difference
    // and never directly.
    uint32_t wait_end = 0;
    uint32_t mods = 0;   // modifiers held by keydown lines
    POINT mouse{-1, -1};   // where the script last put the mouse (screen)
} g_script;

// Kept outside Script so that loading a new script does not lose them. Each pointer may be null
// and is tested before it is called.
InscriptHooks g_hooks;

struct KeyName {
    const char* name;
    int vk;
    uint32_t scan;
};

// Besides looking up names, stroke_down and stroke_up walk this table to find modifier keys, so
// its order decides that Alt goes before Ctrl and Ctrl before Shift, both down and up. The second
// name for Control does no harm there: the first entry has already changed the held bit, so the
// second is passed over.
constexpr KeyName kKeys[] = {
    {"Return", VK_RETURN, 0x1C},  {"Enter", VK_RETURN, 0x1C},      {"Tab", VK_TAB, 0x0F},
    {"Escape", VK_ESCAPE, 0x01},  {"Esc", VK_ESCAPE, 0x01},        {"Space", VK_SPACE, 0x39},
    {"Backspace", VK_BACK, 0x0E}, {"Delete", VK_DELETE, 0x153},    {"Insert", VK_INSERT, 0x152},
    {"Home", VK_HOME, 0x147},     {"End", VK_END, 0x14F},          {"PageUp", VK_PRIOR, 0x149},
    {"PageDown", VK_NEXT, 0x151}, {"Left", VK_LEFT, 0x14B},        {"Right", VK_RIGHT, 0x14D},
    {"Up", VK_UP, 0x148},         {"Down", VK_DOWN, 0x150},        {"Alt", VK_MENU, 0x38},
    {"Ctrl", VK_CONTROL, 0x1D},   {"Control", VK_CONTROL, 0x1D},   {"Shift", VK_SHIFT, 0x2A},
    {"F11", VK_F11, 0x57},        {"F12", VK_F12, 0x58},           {"Pause", VK_PAUSE, 0x45},
};

// Characters of the US layout that are not letters or digits: the key and
// whether Shift makes it.
struct CharKey {
    char ch;
    int vk;
    uint32_t scan;
    bool shift;
};
constexpr CharKey kChars[] = {
    {' ', VK_SPACE, 0x39, false},     {'\t', VK_TAB, 0x0F, false},      {';', VK_OEM_1, 0x27, false},
    {':', VK_OEM_1, 0x27, true},      {'=', VK_OEM_PLUS, 0x0D, false},  {'+', VK_OEM_PLUS, 0x0D, true},
    {',', VK_OEM_COMMA, 0x33, false}, {'<', VK_OEM_COMMA, 0x33, true},  {'-', VK_OEM_MINUS, 0x0C, false},
    {'_', VK_OEM_MINUS, 0x0C, true},  {'.', VK_OEM_PERIOD, 0x34, false}, {'>', VK_OEM_PERIOD, 0x34, true},
    {'/', VK_OEM_2, 0x35, false},     {'?', VK_OEM_2, 0x35, true},      {'`', VK_OEM_3, 0x29, false},
    {'~', VK_OEM_3, 0x29, true},      {'[', VK_OEM_4, 0x1A, false},     {'{', VK_OEM_4, 0x1A, true},
    {'\\', VK_OEM_5, 0x2B, false},    {'|', VK_OEM_5, 0x2B, true},      {']', VK_OEM_6, 0x1B, false},
    {'}', VK_OEM_6, 0x1B, true},      {'\'', VK_OEM_7, 0x28, false},    {'"', VK_OEM_7, 0x28, true},
};
// The index of a character is the digit whose key makes it with Shift: ')' is at 0 and '(' at 9.
constexpr char kShiftedDigits[] = ")!@#$%^&*(";

// Ignores case, so "TAB" and "tab" both match. Command and button words are compared exactly
// instead.
bool same_name(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// The digit row runs 1 to 9 and then 0: '1' gives 0x02, '9' gives 0x0A and '0' gives 0x0B.
uint32_t digit_scan(char d) { return d == '0' ? 0x0B : static_cast<uint32_t>(0x02 + (d - '1')); }

// One key without modifiers: a name, a function key, a letter or a digit.
bool parse_key_name(const std::string& name, Stroke* out) {
    for (const KeyName& k : kKeys)
        if (same_name(name, k.name)) {
            out->vk = k.vk;
            out->scan = k.scan;
            return true;
        }
    // Letters and digits use their upper-case character code as the virtual key, so 'q' and 'Q'
    // give the same stroke here; only char_stroke adds Shift for a capital.
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        out->vk = c;
        out->scan = std::isdigit(static_cast<unsigned char>(c)) ? digit_scan(c) : kLetterScanCodes[c - 'A'];
        return true;
    }
    if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
        char* end = nullptr;
        long n = std::strtol(name.c_str() + 1, &end, 10);
        // The whole rest of the word must be a number, so "F1x" and "F25" fall through to false.
        if (*end == 0 && n >= 1 && n <= 24) {
            out->vk = VK_F1 + static_cast<int>(n) - 1;
            // F1 to F10 are consecutive: F10 gives 0x3B + 9 = 0x44. Above F12 the scan code is 0
            // and only the virtual key tells the keys apart.
            out->scan = n <= 10 ? static_cast<uint32_t>(0x3B + n - 1) : n <= 12 ? 0x57 + static_cast<uint32_t>(n - 11) : 0;
            return true;
        }
    }
    return false;
}

// Returns 0 for a key that is no modifier; the callers use that both as a test and as a mask that
// changes nothing.
uint32_t modifier_bit(int vk) {
    return vk == VK_MENU ? MOD_ALT_DOWN : vk == VK_CONTROL ? MOD_CTRL_DOWN : vk == VK_SHIFT ? MOD_SHIFT_DOWN : 0;
}

// "Alt+Space", "Ctrl+Shift+Tab", "F10": modifiers, then the key.
bool parse_stroke(const std::string& text, Stroke* out) {
    *out = Stroke{};
    size_t start = 0;
    for (;;) {
        size_t plus = text.find('+', start);
        // A trailing "+" names the key itself (Shift++ is not asked for).
        std::string part = text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        Stroke k;
        // An empty part matches no key, so "Ctrl+" is rejected.
        if (!parse_key_name(part, &k)) return false;
        if (plus == std::string::npos) {
            out->vk = k.vk;
            out->scan = k.scan;
            return true;
        }
        // Every part before the last must be a modifier. "Ctrl+Shift+Tab" collects two bits and
        // then takes Tab as the key, while "Tab+A" fails here. A lone "Ctrl" never gets this far:
        // it is the key itself, with no mods.
        uint32_t bit = modifier_bit(k.vk);
        if (!bit) return false;
        out->mods |= bit;
        start = plus + 1;
    }
}

bool parse_button(const std::string& word, int* button) {
    static const char* const names[] = {"left", "right", "middle"};
    // The position in the list is the button number put in the events: left 0, right 1, middle 2.
    for (int i = 0; i < 3; ++i)
        if (word == names[i]) {
            *button = i;
            return true;
        }
    return false;
}

bool parse_int(const std::string& word, int* out) {
    if (word.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(word.c_str(), &end, 10);
    // Trailing characters such as "12x" are refused. A number too big for strtol comes back as its
    // largest or smallest long, which the range test refuses too.
    if (*end || v < -100000000 || v > 100000000) return false;
    *out = static_cast<int>(v);
    return true;
}

bool parse_mouse(Op op, const std::vector<std::string>& w, Line* line) {
    size_t i = 1;
    // A button is looked for only when there are four words. If the second is no button name, i
    // stays 1 and the count test below fails, so "move left 3 4" and "click foo 3 4" are both
    // rejected.
    if (op != Op::Move && w.size() == 4 && parse_button(w[1], &line->button)) i = 2;
    return w.size() == i + 2 && parse_int(w[i], &line->x) && parse_int(w[i + 1], &line->y) && (line->op = op, true);
}

bool parse_drag(const std::vector<std::string>& w, Line* line) {
    if (w.size() != 5 && w.size() != 6) return false;
    if (!parse_int(w[1], &line->x) || !parse_int(w[2], &line->y) || !parse_int(w[3], &line->x2) ||
        !parse_int(w[4], &line->y2))
        return false;
    // At least one step is required because drag divides by the count.
    if (w.size() == 6 && (!parse_int(w[5], &line->steps) || line->steps < 1 || line->steps > 1000)) return false;
    line->op = Op::Drag;
    return true;
}

// Expects the leading blanks to be gone already. On false the Line may be partly filled, and the
// caller must drop it.
bool parse_line(const std::string& raw, Line* line) {
    std::istringstream in(raw);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    const std::string& c = w[0];
    struct Named {
        const char* word;
        Op op;
    };
    static const Named mouse[] = {{"move", Op::Move}, {"down", Op::Down}, {"up", Op::Up},
                                  {"click", Op::Click}, {"dclick", Op::DoubleClick}};
    for (const Named& m : mouse)
        if (c == m.word) return parse_mouse(m.op, w, line);
    if (c == "drag") return parse_drag(w, line);
    static const Named keys[] = {{"key", Op::Key}, {"keydown", Op::KeyDown}, {"keyup", Op::KeyUp}};
    for (const Named& k : keys)
        if (c == k.word) return w.size() == 2 && parse_stroke(w[1], &line->key) && (line->op = k.op, true);
    if (c == "type") {
        // The text is the rest of the line after "type ", spaces and all.
        line->op = Op::Type;
        // Cut from the raw line rather than the split words to keep inner and trailing spaces.
        // Only the one space after the command is removed, so "type  a" types a space and then an
        // a.
        line->text = raw.size() > 5 && raw[4] == ' ' ? raw.substr(5) : "";
        return !line->text.empty();
    }
    if (c == "wait") {
        int ms = 0;
        if (w.size() != 2 || !parse_int(w[1], &ms) || ms < 0) return false;
        line->op = Op::Wait;
        line->ms = static_cast<uint32_t>(ms);
        return true;
    }
    if (c == "snap") {
        line->op = Op::Snap;
        line->text = w.size() == 2 ? w[1] : "";
        return w.size() == 2;
    }
    // An unknown command also ends up here; the op it leaves behind does not matter, since false
    // is returned.
    line->op = Op::Close;
    return c == "close" && w.size() == 1;
}

// ---- playing ----

void push(InputEvent ev) {
    // Without a headless backend the event is dropped, yet the callers still update the held
    // modifiers and mouse position.
    HeadlessBackend* h = backend_headless();
    if (!h) return;
    // Modifiers are added at this single point, so mouse events carry them too: a click between
    // "keydown Ctrl" and "keyup Ctrl" is a Ctrl+click.
    ev.mods |= g_script.mods;
    h->push_input(ev);
}

POINT to_screen(int x, int y) {
    POINT at{0, 0};
    // Worked out when a line acts, not when it is loaded, so coordinates follow a window that has
    // moved since. A failed hook may have written to the point, hence the reset to 0, 0.
    if (!g_hooks.client_origin || !g_hooks.client_origin(&at)) at = POINT{0, 0};
    return POINT{at.x + x, at.y + y};
}

void mouse(InputKind kind, POINT p, int button) {
    InputEvent ev;
    ev.kind = kind;
    ev.x = p.x;
    ev.y = p.y;
    ev.button = button;
    push(ev);
    g_script.mouse = p;
}

// Presses and releases go where the mouse is: it moves there first.
void mouse_at(InputKind kind, POINT p, int button) {
    // No move is sent when the mouse is already there, so a second click on the same spot gives
    // just a press and a release.
    if (!(p == g_script.mouse)) mouse(InputKind::MouseMove, p, 0);
    mouse(kind, p, button);
}

void key(InputKind kind, int vk, uint32_t scan) {
    InputEvent ev;
    ev.kind = kind;
    ev.vk = vk;
    ev.scancode = scan;
    ev.x = g_script.mouse.x;
    ev.y = g_script.mouse.y;
    push(ev);
}

// The stroke's modifiers go down first and up last; each is held (in the
// events' modifier bits) from its own key-down to its own key-up.  The
// modifiers pressed here (not those a keydown line holds already).
uint32_t stroke_down(const Stroke& s) {
    uint32_t pressed = 0;
    for (const KeyName& k : kKeys) {
        uint32_t bit = modifier_bit(k.vk);
        // A modifier held by an earlier keydown is neither pressed again nor reported as pressed,
        // so the matching stroke_up leaves it down. After "keydown Shift", "key Shift+Tab" sends
        // Tab alone.
        if (!(s.mods & bit) || (g_script.mods & bit)) continue;
        g_script.mods |= bit;
        pressed |= bit;
        key(InputKind::KeyDown, k.vk, k.scan);
    }
    // When the key is itself a modifier, its bit is set before its own key-down event. It is not
    // part of the returned mask, because stroke_up releases the key by itself.
    g_script.mods |= modifier_bit(s.vk);
    key(InputKind::KeyDown, s.vk, s.scan);
    return pressed;
}

// Releases the key, then the modifiers of `release` still held.
void stroke_up(const Stroke& s, uint32_t release) {
    // Cleared before the event is sent, so a modifier's key-up no longer carries its own bit.
    g_script.mods &= ~modifier_bit(s.vk);
    key(InputKind::KeyUp, s.vk, s.scan);
    for (const KeyName& k : kKeys) {
        uint32_t bit = modifier_bit(k.vk);
        if (!(release & bit) || !(g_script.mods & bit)) continue;
        g_script.mods &= ~bit;
        key(InputKind::KeyUp, k.vk, k.scan);
    }
}

bool char_stroke(char ch, Stroke* s) {
    *s = Stroke{};
    unsigned char u = static_cast<unsigned char>(ch);
    if (std::isalpha(u)) {
        parse_key_name(std::string(1, ch), s);
        if (std::isupper(u)) s->mods = MOD_SHIFT_DOWN;
        return true;
    }
    if (std::isdigit(u)) return parse_key_name(std::string(1, ch), s);
    // strchr also finds the terminating zero of the string, so a zero character has to be
    // excluded. '#' is at index 3, which makes it Shift with the 3 key.
    if (const char* d = std::strchr(kShiftedDigits, ch); d && ch) {
        parse_key_name(std::string(1, static_cast<char>('0' + (d - kShiftedDigits))), s);
        s->mods = MOD_SHIFT_DOWN;
        return true;
    }
    for (const CharKey& c : kChars)
        if (c.ch == ch) {
            *s = Stroke{c.vk, c.scan, c.shift ? MOD_SHIFT_DOWN : 0u};
            return true;
        }
    return false;
}

void type_text(const std::string& text, int number) {
    for (char ch : text) {
        Stroke s;
        if (!char_stroke(ch, &s)) {
            std::fprintf(stderr, "L6_INPUT_SCRIPT line %d: no key types '%c'; skipped\n", number, ch);
            continue;
        }
        // The argument is evaluated first, so the key goes down before it comes up. Each character
        // is a complete stroke: "AB" presses and releases Shift twice.
        stroke_up(s, stroke_down(s));
    }
}

void drag(const Line& l) {
    // Both ends are converted before the press, so a window that moves in response to the drag
    // does not shift its target.
    POINT a = to_screen(l.x, l.y), b = to_screen(l.x2, l.y2);
    mouse_at(InputKind::MouseDown, a, 0);
    for (int i = 1; i <= l.steps; ++i)
        mouse(InputKind::MouseMove, POINT{a.x + (b.x - a.x) * i / l.steps, a.y + (b.y - a.y) * i / l.steps}, 0);
    // The last move, with i equal to steps, lands exactly on b, so no further move is needed
    // before the release. From x 10 to 20 in 4 steps the moves go to 12, 15, 17 and 20.
    mouse(InputKind::MouseUp, b, 0);
}

void act(const Line& l) {
    POINT p = to_screen(l.x, l.y);
    switch (l.op) {
    case Op::Move: mouse(InputKind::MouseMove, p, 0); break;
    case Op::Down: mouse_at(InputKind::MouseDown, p, l.button); break;
    case Op::Up: mouse_at(InputKind::MouseUp, p, l.button); break;
    // Sends a full press and release, then falls into Click for the second pair. No event is
    // marked as a double click.
    case Op::DoubleClick:
        mouse_at(InputKind::MouseDown, p, l.button);
        mouse(InputKind::MouseUp, p, l.button);
        [[fallthrough]];
    case Op::Click:
        mouse_at(InputKind::MouseDown, p, l.button);
        mouse(InputKind::MouseUp, p, l.button);
        break;
    case Op::Drag: drag(l); break;
    case Op::Key: stroke_up(l.key, stroke_down(l.key)); break;
    // The returned mask is dropped on purpose of holding: the key and its modifiers stay down
    // across lines until a keyup names them.
    case Op::KeyDown: stroke_down(l.key); break;
    // Releases the modifiers this line names, if held. After "keydown Ctrl+A", "keyup A" leaves
    // Ctrl down.
    case Op::KeyUp: stroke_up(l.key, l.key.mods); break;
    case Op::Type: type_text(l.text, l.number); break;
    case Op::Wait:
        // Only notes the end time and returns at once; inscript_wait_ms then holds back the next
        // line.
        g_script.waiting = true;
        g_script.wait_end = GetTickCount() + l.ms;
        break;
    case Op::Snap:
        if (!g_hooks.snap || !g_hooks.snap(l.text.c_str()))
            std::fprintf(stderr, "L6_INPUT_SCRIPT line %d: snapshot \"%s\" not written\n", l.number, l.text.c_str());
        break;
    case Op::Close:
        if (g_hooks.close) g_hooks.close();
        break;
    }
}

}  // namespace

void inscript_set_hooks(const InscriptHooks& hooks) { g_hooks = hooks; }
InscriptHooks inscript_get_hooks() { return g_hooks; }

int inscript_load_text(const std::string& text) {
    g_script = Script{};
    std::istringstream in(text);
    int number = 0, rejected = 0;
    for (std::string raw; std::getline(in, raw);) {
        ++number;
        // Files are read in binary, so lines ending in CR LF still have the CR here; left in, it
        // would become part of a typed text.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        size_t first = raw.find_first_not_of(" \t");
        if (first == std::string::npos || raw[first] == '#') continue;
        Line line;
        line.number = number;
        // Leading blanks are cut off because the type command finds its text at a fixed offset.
        if (parse_line(raw.substr(first), &line)) {
            g_script.lines.push_back(line);
        } else {
            std::fprintf(stderr, "L6_INPUT_SCRIPT line %d: cannot read \"%s\"; skipped\n", number, raw.c_str());
            ++rejected;
        }
    }
    return rejected;
}

int inscript_load_file(const char* path) {
    std::ifstream f(path ? path : "", std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "L6_INPUT_SCRIPT: cannot read \"%s\"\n", path ? path : "");
        g_script = Script{};
        return -1;
    }
    std::ostringstream all;
    all << f.rdbuf();
    // The count of rejected lines is not passed on: a file that could be read gives 0 even if some
    // of its lines were skipped.
    inscript_load_text(all.str());
    return 0;
}

int inscript_load_from_environment() {
    const char* path = std::getenv("L6_INPUT_SCRIPT");
    // With the variable unset or empty, the current script is left as it is.
    return path && *path ? inscript_load_file(path) : 0;
}

int inscript_wait_ms() {
    if (g_script.waiting) {
        // The signed difference stays right when the tick count wraps: an end of 0x10 seen at
        // 0xFFFFFFF0 gives 32 ms left. This needs waits below 2^31 ms, which the limit in
        // parse_int ensures.
        int32_t left = static_cast<int32_t>(g_script.wait_end - GetTickCount());
        if (left > 0) return left;
        g_script.waiting = false;
    }
    // Reached only when no wait is running, so a wait on the last line still counts down before -1
    // is reported.
    return g_script.next < g_script.lines.size() ? 0 : -1;
}

bool inscript_step() {
    // Covers both a running wait and a finished script, and so guarantees that next is a valid
    // index below.
    if (inscript_wait_ms() != 0) return false;
    // Taken before it acts: a line whose hook waits (a snapshot that
    // flushes the screen) never takes itself again.
    const Line line = g_script.lines[g_script.next++];
    // Works on a copy, so the line stays valid even if a hook replaces the script meanwhile.
    act(line);
    return true;
}

void inscript_reset() { g_script = Script{}; }

}  // namespace pf
