// Cursors of the presentation (see curs.h).
#include "present/curs.h"

#include <map>

#include "platform/ui/cursor.h"
#include "platform/win/win.h"
#include "present/curspriv.h"
#include "present/scr.h"
#include "shell/mem.h"
#include "store/nd.h"
#include "store/open.h"
#include "store/rgrp.h"
#include "store/rm.h"

using namespace pf;

namespace {

// The module keeps two references, the cursor last shown and the one the piece asked for, beside a
// hide count and the handles it made. A reference becomes a handle through the built-in table or
// the per-file tables, and a custom one without a handle shows the arrow. Asking changes the
// requested reference; showing changes the current one, so a temporary cursor can be put back from
// the request. curs_init must run before a file's cursors load, and freeing the running file's
// cursors also clears references to them.
constexpr int kBuiltins = 7, kFirstCustom = 51, kHeader = 10, kMaxSide = 256;

struct CursState {
    bool ready = false;
    CursRef current, requested;
    // Stays at 0 or below: hiding counts down, and showing counts up no further than 0.
    int16_t hide = 0;
    HCURSOR builtin[kBuiltins] = {};
    std::map<int, std::map<int, HCURSOR>> files;
};
CursState g;

HCURSOR load_builtin(int n) {
    switch (n) {
    case 0: return LoadCursor(0, IDC_ARROW);
    case 1: return LoadCursor(0, IDC_IBEAM);
    case 2: return curs_make_program_cursor(123);
    case 3: return curs_make_program_cursor(122);
    case 4: return curs_make_program_cursor(120);
    case 5: return LoadCursor(0, IDC_WAIT);
    case 6: return curs_make_program_cursor(121);
    default: return 0;
    }
}

// Another number: a program cursor of that id, else a system one.
HCURSOR load_by_id(int n) {
    if (HCURSOR c = curs_make_program_cursor(n)) return c;
    return LoadCursor(0, n);
}

// Value 0x20003 means file 2, index 3. The lookups use find, so an unknown file or index adds no
// empty entry.
HCURSOR custom_handle(int32_t value) {
    auto f = g.files.find(value >> 16);
    if (f == g.files.end()) return 0;
    auto c = f->second.find(value & 0xFFFF);
    return c == f->second.end() ? 0 : c->second;
}

int running_file() { return open_running_file()->slot; }

void show_ref(const CursRef& r) {
    if (r.kind == 1) curs_set_ref(r.kind, r.value);
    else curs_set_builtin(r.value);
}

}  // namespace

int curs_init() {
    // Releases the handles of an earlier init, so a repeated call starts afresh.
    curs_shutdown();
    for (int i = 0; i < kBuiltins; ++i) g.builtin[i] = load_builtin(i);
    g.current = g.requested = CursRef{};
    g.hide = 0;
    g.ready = true;
    return 1;
}

void curs_shutdown() {
    while (!g.files.empty()) curs_free_file_cursors(g.files.begin()->first);
    // The built-ins go after the file cursors, because freeing the running file's cursors may
    // still show built-in 0.
    for (HCURSOR& c : g.builtin) {
        if (c) DestroyCursor(c);
        c = 0;
    }
    g = CursState{};
}

CursRef curs_make_ref(int file, int number) {
    // Number 53 in file 2 becomes value 0x20003, and curs_ref_to_number turns that back into 53.
    if (number >= kFirstCustom) return CursRef{1, (file << 16) | (number - 50)};
    if (number >= 0 && number < kBuiltins) return CursRef{0, number};
    return CursRef{0, 0};
}

CursRef curs_ref_of_icon(NodeId icon) {
    if (!nd_is_valid(icon)) return CursRef{0, 0};
    const int type = nd_get_response_type(icon);
    if (type != 3 && type != 7 && type != 11) return CursRef{0, 0};
    return curs_make_ref(nd_file_of(icon), static_cast<int>(nd_get_prop(icon, CURS_PROP_RESPONSE_CURSOR)));
}

int curs_ref_to_number(int32_t kind, int32_t value) { return kind == 1 ? (value & 0xFFFF) + 50 : value; }
int curs_ref_equal(const CursRef& a, const CursRef& b) { return a == b ? 1 : 0; }

int curs_set_builtin(int n) {
    const int previous = curs_ref_to_number(g.current.kind, g.current.value);
    if (n >= 0 && n < kBuiltins) {
        if (g.builtin[n]) SetCursor(g.builtin[n]);
    } else if (HCURSOR c = load_by_id(n)) {
        SetCursor(c);
    }
    // Recorded even when n gave no cursor. The hide count is not consulted here, so a caller that
    // honours hiding checks it first.
    g.current = CursRef{0, n};
    return previous;
}

CursRef curs_set_ref(int32_t kind, int32_t value) {
    const CursRef previous = g.current;
    HCURSOR c = kind == 1 ? custom_handle(value) : 0;
    if (c && c != static_cast<HCURSOR>(-1)) SetCursor(c);
    else curs_set_builtin(curs_ref_to_number(kind, value) < kFirstCustom ? curs_ref_to_number(kind, value) : 0);
    // curs_set_builtin has overwritten g.current if it ran, so the asked reference is written
    // last. A missing custom cursor thus shows the arrow but stays current under its own
    // reference.
    g.current = CursRef{kind, value};
    return previous;
}

CursRef curs_get_current() { return g.current; }
CursRef curs_get_requested() { return g.requested; }

CursRef curs_swap_requested(const CursRef& ref) {
    const CursRef previous = g.requested;
    g.requested = ref;
    return previous;
}

void curs_restore_requested() {
    if (g.hide < 0) SetCursor(0);
    else show_ref(g.requested);
}

void curs_hide_once() {
    if (--g.hide < 0) SetCursor(0);
}

void curs_show_once() {
    // Hides nest: after two of them the count is -2, the first show makes it -1 and the second
    // shows the cursor. A show without a hide does nothing.
    if (g.hide < 0 && ++g.hide == 0) show_ref(g.requested);
}

int curs_hide_count() { return g.hide; }

int curs_add_file_cursor(int file, int index, const uint8_t* data, uint32_t length) {
    if (!data || length < kHeader) return 0;
    const int hot_x = static_cast<int16_t>(mem_get_u16(data)), hot_y = static_cast<int16_t>(mem_get_u16(data + 2));
    const int w = static_cast<int16_t>(mem_get_u16(data + 4)), h = static_cast<int16_t>(mem_get_u16(data + 6));
    // A sane size whose two planes lie inside the item.
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || w % 16) return 0;
    // A 32 x 32 cursor has planes of 128 bytes and needs 266 bytes with its header. The side limit
    // keeps the product far from overflow.
    const uint32_t plane = static_cast<uint32_t>(w) * static_cast<uint32_t>(h) / 8;
    if (kHeader + 2 * plane > length) return 0;
    HCURSOR c = CreateCursor(0, hot_x, hot_y, w, h, data + kHeader, data + kHeader + plane, plane);
    if (!c) return 0;
    HCURSOR& slot = g.files[file][index];
    // The old cursor goes once its successor exists, so an item that fails leaves it in place.
    if (slot) DestroyCursor(slot);
    slot = c;
    return 1;
}

void curs_load_file_cursors(int file) {
    if (!g.ready) return;
    g.files[file];   // the file's table, even when no resource makes a cursor
    const uint16_t group = nd_get_header_word(file, CURS_HEADER_WORD);
    if (!group) return;
    // The callback captures nothing, so the file number reaches it through the user pointer.
    rgrp_enumerate(rm_make_id(file, group), [](uint16_t tag, const uint8_t* data, uint16_t length, void* user) {
        curs_add_file_cursor(*static_cast<int*>(user), tag, data, length);
        return 1;
    }, &file);
}

void curs_free_file_cursors(int file) {
    auto f = g.files.find(file);
    if (f == g.files.end()) return;
    for (auto& [index, c] : f->second)
        if (c && c != static_cast<HCURSOR>(-1)) DestroyCursor(c);
    g.files.erase(f);
    if (file != running_file()) return;
    // The piece's cursors are gone: neither the shown nor the requested
    // reference may name them, or the next SetCursor would wait for a
    // restore that shows a destroyed cursor.
    const auto of_file = [file](const CursRef& r) { return r.kind == 1 && (r.value >> 16) == file; };
    if (of_file(g.requested)) g.requested = CursRef{};
    if (of_file(g.current)) {
        g.current = CursRef{};
        // While the count is negative the arrow is recorded but not shown, so the pointer stays
        // hidden.
        if (g.hide >= 0 && g.builtin[0]) SetCursor(g.builtin[0]);
    }
}

int curs_file_cursor_count(int file) {
    auto f = g.files.find(file);
    return f == g.files.end() ? 0 : static_cast<int>(f->second.size());
}

int32_t curs_sf_set_cursor(int32_t number) {
    // While hidden the number is just noted, and the next show brings it up.
    const CursRef before = curs_swap_requested(curs_make_ref(running_file(), number));
    // Another part shows its own cursor now: the new one waits for it.
    if (g.current == before && g.hide >= 0) show_ref(g.requested);
    return 0;
}

int32_t curs_sf_show_cursor(int32_t flag) {
    if (flag) {
        const bool was_hidden = g.hide < 0;
        // Sets the count outright, so one call ends hides of any depth, unlike curs_show_once.
        g.hide = 0;
        // A pointer that was already visible is left alone, as it may be another part's cursor.
        if (was_hidden) show_ref(g.requested);
    } else {
        g.hide = -1;
        SetCursor(0);
    }
    return 0;
}

int32_t curs_sf_move_cursor(int32_t x, int32_t y) {
    POINT p{x, y};
    // Without a window the numbers are taken as screen coordinates.
    if (HWND win = scr_get_window()) {
        scr_point_to_window(&p);
        ClientToScreen(win, &p);
    }
    SetCursorPos(p.x, p.y);
    return 0;
}
