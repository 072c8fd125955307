// Typed characters, the movement and editing keys, and word boundaries of
// edit records (see edsel.h).
#include <algorithm>
#include <cctype>

#include "present/eddraw.h"
#include "present/edlayout.h"
#include "present/edscroll.h"
#include "present/edselint.h"
#include "shell/str.h"

using namespace pf;

namespace {

// Turns typed bytes and editing keys into changes of a record's text and selection. ed_type_char
// inserts characters, holding a lead byte in g_held until its trail byte arrives;
// ed_handle_edit_key sends movement keys to move and deletions to erase. move asks new_position
// for the target, which uses the word, line and page helpers and, for Up and Down, the hit testing
// of positions and points. The anchors in the record carry the fixed end of a Shift selection from
// one key to the next.
void (*g_hide_pointer)() = nullptr;

// A double-byte lead byte typed and waiting for its trail byte.
struct HeldLead {
    int byte = -1;
} g_held;

int16_t i16(int v) { return static_cast<int16_t>(v); }

const char* text_of(const EditRecord* r) { return r->text.c_str(); }

int next_char(const EditRecord* r, int p) {
    if (p >= r->length()) return r->length();
    return std::min(static_cast<int>(str_next_char(text_of(r) + p) - text_of(r)), r->length());
}

// The walk back starts at `from`, which must be the start of a character, or double-byte pairs
// would be split wrongly.
int prev_char(const EditRecord* r, int p, int from) {
    if (p <= 0) return 0;
    return static_cast<int>(str_prev_char(text_of(r) + from, text_of(r) + p, 0) - text_of(r));
}

// A byte is a lead byte when the system's character step over it and a
// plain trail byte advances two.
bool is_lead(int byte) {
    const char pair[3] = {static_cast<char>(byte), 0x60, 0};
    return str_dbcs && str_next_char(pair) == pair + 2;
}

int line_of(const EditRecord* r, int p) { return ed_line_of_position(r, p); }
int line_first(const EditRecord* r, int line) { return r->lines[static_cast<size_t>(line)].first; }

// Ctrl+Left: back over the spaces before the position, then to the start
// of the word there.
int word_left(const EditRecord* r, int p) {
    if (str_dbcs) return ed_step_word_back(text_of(r), p, r->length(), 0, 0);
    // In "ab cd  ef" from 7, this steps to 6, the loop passes both spaces to 4, and the boundary
    // search ends at 3, the start of "cd".
    p = prev_char(r, p, 0);
    while (p > 0 && static_cast<unsigned char>(r->text[static_cast<size_t>(p)]) <= 0x20) --p;
    return ed_word_boundary(r, p, 0, ED_WORD_SPACES);
}

// Ctrl+Right: to the start of the next word, or the end of the text.
int word_right(const EditRecord* r, int p) {
    const int n = r->length();
    if (str_dbcs) {
        const int q = ed_step_word(text_of(r), p, n, ED_STEP_SPACES_AFTER);
        return q == p ? n : q;
    }
    // Reaching the end on the way forwards ends there.
    int q = ed_word_boundary(r, std::min(p + 1, n), 1, ED_WORD_SPACES);
    if (q < n) q = ed_word_boundary(r, q, 1, ED_WORD_SPACES);
    if (q >= n) return n;
    q = ed_word_boundary(r, q, 0, ED_WORD_SPACES);
    return q == p ? n : q;
}

// Up and Down: the nearest character at the same x on the line above or
// below.
int vertical(EditRecord* r, int p, int step) {
    RECT at{};
    ed_point_of_position(r, p, &at, 0);
    // Clamping keeps Up on the first line and Down on the last on their own line. The x is taken
    // from the position anew for each key; no column is remembered.
    const int line = std::clamp(line_of(r, p) + step, 0, std::max(r->line_count() - 1, 0));
    const int y = r->lines[static_cast<size_t>(line)].top;
    return std::clamp(ed_hit_test(r->handle, r->op_dc, at.left, y, ED_HIT_NEAREST, nullptr), 0, r->length());
}

// Page Up and Down scroll a page and take the first character of the first
// line now shown; the selection and anchors stay as they were.
int page(EditRecord* r, int p, int direction) {
    if (!r->scroll) return p;
    const int16_t s = r->sel_start, e = r->sel_end, a0 = r->anchor[0], a1 = r->anchor[1];
    ed_scroll_page(r, direction);
    // ed_scroll_page leaves its answer in sel_start, so it is read before the saved selection is
    // put back.
    const int q = r->sel_start;
    r->sel_start = s, r->sel_end = e, r->anchor[0] = a0, r->anchor[1] = a1;
    return q;
}

int new_position(EditRecord* r, uint32_t vk, bool ctrl, int p) {
    const int n = r->length();
    switch (vk) {
    case ED_VK_HOME: return ctrl ? 0 : line_first(r, line_of(r, p));
    case ED_VK_END: {
        if (ctrl) return n;
        const int line = line_of(r, p);
        // The first position of the next line would belong to that line, so End stops one before
        // it: with the next line starting at 6 it gives 5.
        return line + 1 < r->line_count() ? line_first(r, line + 1) - 1 : n;
    }
    case ED_VK_LEFT: return ctrl ? word_left(r, p) : prev_char(r, p, 0);
    case ED_VK_RIGHT: return ctrl ? word_right(r, p) : next_char(r, p);
    case ED_VK_UP: return vertical(r, p, -1);
    case ED_VK_DOWN: return vertical(r, p, 1);
    case ED_VK_PRIOR: return page(r, p, -1);
    case ED_VK_NEXT: return page(r, p, 1);
    default: return p;
    }
}

void scroll_to(EditRecord* r, int p) {
    if (!r->scroll || !r->scrolling) return;
    RECT at{};
    ed_point_of_position(r, p, &at, 0);
    ed_scroll_to_y(r, at.top);
}

void move(EditRecord* r, uint32_t key) {
    const uint32_t vk = key & 0xFFFF;
    const bool ctrl = key & ED_KEY_CTRL;
    if (!(key & ED_KEY_SHIFT)) {
        // A selection collapses from the side the key points to: with 3 to 7 selected, Right goes
        // to 8 and Left to 2.
        const int p = new_position(r, vk, ctrl, vk == ED_VK_RIGHT ? r->sel_end : r->sel_start);
        ed_set_selection(r->handle, 0, p, p);
        return;
    }
    // The end matching its anchor stays and the other moves. With 3 to 7 selected and the anchors
    // at 7, Shift+Left gives 2 to 7. Both anchors are then set to the fixed end, so the next key
    // finds it again even after the moving end has crossed over.
    int fixed = r->sel_start;
    if (r->anchor[0] == r->sel_start)
        fixed = r->anchor[0];
    else if (r->anchor[1] == r->sel_end)
        fixed = r->anchor[1];
    const int moving = fixed == r->sel_start ? r->sel_end : r->sel_start;
    const int p = new_position(r, vk, ctrl, moving);
    r->anchor[0] = r->anchor[1] = i16(fixed);
    scroll_to(r, p);
    ed_set_selection(r->handle, 0, std::min(fixed, p), std::max(fixed, p));
}

// A bare caret is first widened by one character, so both cases delete a selection. At the end of
// the text going forwards, or at 0 going back, it stays empty and the answer is 0.
int erase(EditRecord* r, bool forward) {
    if (r->sel_start == r->sel_end) {
        if (forward)
            r->sel_end = i16(next_char(r, r->sel_end));
        else if (r->sel_start > 0)
            r->sel_start = i16(prev_char(r, r->sel_start, str_dbcs ? line_first(r, line_of(r, r->sel_start)) : 0));
    }
    if (r->sel_start == r->sel_end) return 0;
    if (r->scrolling) ed_scroll_caret_into_view(r);
    ed_delete_selection(r->handle);
    ed_update_caret_of(r);
    return 1;
}

}  // namespace

int match_is_punct(const char* text) {
    if (!text) return 0;
    if (!str_dbcs) return std::ispunct(static_cast<unsigned char>(*text)) ? 1 : 0;
    const unsigned half = str_char_to_halfwidth(text, kWidthLetters | kWidthDigits | kWidthPunct);
    // std::ispunct is only defined for unsigned char values and EOF, so larger codes are ruled out
    // first.
    return half < 256 && std::ispunct(static_cast<int>(half)) ? 1 : 0;
}

// With ED_WORD_SPACES only bytes up to 32 part words; other kinds also stop at punctuation. In
// "ab, cd" from 1, forwards gives 3 with ED_WORD_SPACES and 2 otherwise.
int ed_word_boundary(const EditRecord* r, int p, int forward, int kind) {
    const int n = r->length();
    const char* t = text_of(r);
    p = std::clamp(p, 0, n);
    if (str_dbcs) {
        // A hit rounded up names the character after the one pointed at, so the search steps back
        // to it. This depends on the latest hit test, whichever record it was for.
        const int from = ed_last_hit_rounded_up() && p > 0 ? prev_char(r, p, 0) : p;
        const int flags = kind == ED_WORD_SPACES ? 0x28 : 0x08;
        if (!forward) return ed_step_word_back(t, from, n, 0, flags | ED_STEP_WORD_START);
        return ed_step_word(t, from, n, flags | ED_STEP_STOP_AT_SPACES);
    }
    auto word = [&](int q) {
        const auto c = static_cast<unsigned char>(t[q]);
        return c > 32 && (kind == ED_WORD_SPACES || !match_is_punct(t + q));
    };
    if (!forward) {
        if (p < n && !word(p)) return p > 0 && !word(p - 1) ? p - 1 : p;
        while (p > 0 && word(p - 1)) --p;
        return p;
    }
    if (p >= n) return n;
    if (!word(p)) return p + 1;
    while (p < n && word(p)) ++p;
    return p;
}

int ed_type_char(EdHandle handle, HDC dc, int byte) {
    EditRecord* r = ed_record(handle);
    byte &= 0xFF;
    if (!r || ((byte < 32 || byte == 127) && byte != '\t' && byte != ED_CR)) return 0;
    EdCallDc call(r, dc);
    ed_hide_pointer();
    char bytes[2] = {static_cast<char>(byte), 0};
    int length = 1;
    // A held lead byte is checked first, so a trail byte that could itself be a lead completes the
    // pair instead of being held.
    if (g_held.byte >= 0) {
        bytes[0] = static_cast<char>(g_held.byte);
        bytes[1] = static_cast<char>(byte);
        length = 2;
        g_held.byte = -1;
    } else if (is_lead(byte)) {
        g_held.byte = byte;
        return 1;
    }
    ed_replace_selection(handle, bytes, length);
    // ed_recalc_layout brings the caret of an active scrolling record into view only while this is
    // set.
    if (r->scroll) r->scroll->changed = 1;
    return 1;
}

void ed_reset_typing() { g_held.byte = -1; }

// Answers 1 only when text was deleted; movement and keys not taken here both give 0.
int ed_handle_edit_key(EdHandle handle, HDC dc, uint32_t key) {
    EditRecord* r = ed_record(handle);
    if (!r) return 0;
    const bool virtual_key = key & ED_KEY_VIRTUAL;
    const uint32_t code = key & 0xFFFF;
    if (!virtual_key && code >= 32) return 0;
    EdCallDc call(r, dc);
    // A Shift selection starting from a bare caret takes the caret as its fixed end, replacing
    // anchors from an earlier one.
    if ((key & ED_KEY_SHIFT) && r->sel_start == r->sel_end) r->anchor[0] = r->anchor[1] = r->sel_start;
    int deleted = 0;
    if (virtual_key && code >= ED_VK_PRIOR && code <= ED_VK_DOWN) {
        move(r, key);
    } else if ((!virtual_key && code == ED_BACKSPACE) || (virtual_key && code == ED_VK_DELETE)) {
        // Backspace arrives as a character and Delete as a virtual key, so the flag doubles as the
        // direction.
        deleted = erase(r, virtual_key);
    } else {
        return 0;
    }
    ed_hide_pointer();
    if (r->scrolling && ed_scroll_caret_into_view(r)) ed_update_caret_of(r);
    return deleted;
}

void ed_set_hide_pointer(void (*hide)()) { g_hide_pointer = hide; }

void ed_hide_pointer() {
    if (g_hide_pointer) g_hide_pointer();
}
