// Text-entry fields: the kind handler, the keys and the character rules
// (see extextq.h).
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "flow/exinput.h"
#include "flow/exobj.h"
#include "flow/extextqi.h"
#include "flow/exwind.h"
#include "platform/ui/clipboard.h"
#include "present/edlayout.h"
#include "present/edsel.h"
#include "present/rl.h"
#include "present/scr.h"
#include "present/symbm.h"
#include "script/exbr.h"
#include "script/exeval.h"
#include "shell/mainwnd.h"
#include "shell/str.h"

namespace {

// Answers the display messages of the entry field. What it does not handle goes to extext_proc,
// and for drawing, bounds, marking and freeing it adds the field's own share before or after that
// call. Typing arrives as two messages: key() does the editing keys and looks for an ending key,
// while character() inserts text within the length and height limits. Both can start the judging
// through the installed hook, and both commit changed text so that the entry text follows the
// field. The accepting flag in the record gates presses, drags, keys and characters.
enum : int {
    kDraw = 0, kHit = 1, kMoved = 3, kRelease = 4, kPress = 6, kMarkDraw = 7, kMarkErase = 8, kSetBounds = 11,
    kFree = 12, kGetBounds = 25, kDelete = 27, kKey = 61, kFocus = 62, kChar = 64, kLoad = 67, kMode = 77,
};

ExtextqHooks g_hooks;

NodeId icon_of(const uint8_t* r) { return mem_get_u32(r + EXTEXTQ_OFF_ICON); }
bool accepting(const uint8_t* r) { return mem_get_u32(r + EXTEXTQ_OFF_ACCEPTING) != 0; }
int line_height(const uint8_t* r) { return static_cast<int>(mem_get_u32(r + EXTEXTQ_OFF_LINE_HEIGHT)); }

// Without a key list, Enter alone ends the entry; with one, the any-key value in it makes every
// key an ending key.
bool terminates(const uint8_t* r, uint32_t key) {
    const LongList keys = mem_get_u32(r + EXTEXTQ_OFF_KEYS);
    if (!keys) return key == static_cast<uint32_t>(ED_CR);
    return extextq_keys_have(key, keys) != 0;
}

// Evaluated at each call, so the limit follows its expression while the learner types.
int32_t maximum(NodeId icon) { return exeval_eval_int(icon, EXTEXTQ_EXPR_MAX_LENGTH, EXTEXTQ_NO_MAXIMUM); }

// Only a to z change; accented letters and two-byte codes pass through as they are.
int upper(NodeId icon, int c) {
    return exbr_get_force_caps(icon) && c >= 'a' && c <= 'z' ? std::toupper(c) : c;
}

void judge() {
    if (g_hooks.judge_entry) g_hooks.judge_entry();
}

// What an undone insertion puts back.
struct Before {
    // Text, runs and marks are saved together, because positions in the runs and marks fit only
    // the text they were taken with.
    std::string text;
    std::vector<EdRun> runs;
    std::vector<EdMarkEntry> marks;
    int16_t s, e, a0, a1;
    explicit Before(const EditRecord* x)
        : text(x->text), runs(x->runs), marks(x->marks), s(x->sel_start), e(x->sel_end), a0(x->anchor[0]),
          a1(x->anchor[1]) {}
    void restore(EditRecord* x) const {
        x->text = text;
        x->runs = runs;
        x->marks = marks;
        x->sel_start = s, x->sel_end = e, x->anchor[0] = a0, x->anchor[1] = a1;
        // The layout still describes the undone text, so all of it must be worked out again.
        x->first_dirty = ED_DIRTY_ALL;
    }
};

// The inset frame one pixel outside the field: shadow above and left,
// highlight below and right.
void draw_frame(pf::HDC dc, const pf::RECT& f) {
    auto line = [&](int l, int t, int rr, int b, int colour) {
        const pf::RECT x{l, t, rr, b};
        pf::FillRect(dc, &x, pf::GetSysColorBrush(colour));
    };
    // Later strips win the shared corners: for a field of 10, 10, 50, 30 the pixels at (50, 9) and
    // (9, 30) start as shadow and end as highlight.
    line(f.left - 1, f.top - 1, f.right + 1, f.top, pf::COLOR_BTNSHADOW);
    line(f.left - 1, f.top - 1, f.left, f.bottom + 1, pf::COLOR_BTNSHADOW);
    line(f.left - 1, f.bottom, f.right + 1, f.bottom + 1, pf::COLOR_BTNHIGHLIGHT);
    line(f.right, f.top - 1, f.right + 1, f.bottom + 1, pf::COLOR_BTNHIGHLIGHT);
}

int32_t draw(uint8_t* r, DisplayMessage* m) {
    const EdHandle h = tobj_edit(r);
    const EditRecord* e = ed_record(h);
    const bool caret = e && e->caret_shown;
    extext_proc(r, kDraw, m);
    // Drawing the text took the caret away; it comes back where it was.
    if (caret) ed_update_caret(h, m->dc);
    // Marker and frame belong to the passes with DOBJ_LEVEL2 or DOBJ_LEVEL4 set; on others only
    // the text is drawn.
    if (!h || !m->dc || !(m->word & (DOBJ_LEVEL2 | DOBJ_LEVEL4))) return 0;
    const bool marker = mem_get_u32(r + EXTEXTQ_OFF_MARKER) != 0, frame = mem_get_u32(r + EXTEXTQ_OFF_FRAME) != 0;
    if (!marker && !frame) return 0;
    Rect area = extextq_drawn_area(r);
    scr_cut_to_area(&area);
    if (!rl_select_clip(mem_get_u16(r + DOBJ_OFF_DRAW), &area, m->dc)) return 0;
    pf::RECT field{};
    ed_get_field_rect(h, &field);
    // The marker's hot spot is its tip: it points at the field's left edge.
    if (marker)
        symbm_draw_colored(m->dc, EXTEXTQ_MARKER_SYMBOL, pf::RGB(0, 0, 0), field.left, field.top + line_height(r) / 2);
    if (frame) draw_frame(m->dc, field);
    // Lifts the clip, so that later drawing on the same device context is not cut to this field.
    pf::SelectClipRgn(m->dc, 0);
    return 0;
}

// An accepting field leaves the test to the text member. A passive one still reports a hit
// anywhere in its outer rectangle, right and bottom edges excluded.
int32_t hit(uint8_t* r, DisplayMessage* m) {
    if (accepting(r)) return extext_proc(r, kHit, m);
    pf::RECT o{};
    ed_get_outer_rect(tobj_edit(r), &o);
    if (m->x < o.left || m->x >= o.right || m->y < o.top || m->y >= o.bottom) return 0;
    m->argument = r;
    return -1;
}

int32_t press(uint8_t* r, DisplayMessage* m) {
    if (!accepting(r)) return 0;
    const NodeId icon = icon_of(r);
    const EdHandle h = tobj_edit(r);
    const int shift = (key_get_modifiers() & kKeyShift) ? 1 : 0;
    // The focus activates the text first, so the new selection is drawn
    // against the highlight shown.
    exwind_set_focus(icon, EXOBJ_SUB_ENTRY);
    ed_mouse_down(h, m->dc, m->x, m->y, shift, m->word ? 1 : 0);
    return 1;
}

void changed_area(uint8_t* r, const pf::RECT& a) {
    // An empty rectangle means that the layout changed nothing visible, so nothing is queued.
    if (a.right > a.left && a.bottom > a.top) dobj_invalidate_rect(r, a);
}

// Editing comes before the test for an ending key, so a key that does both has its change
// committed before the judging starts. An accepting field answers 1 for every key, even one
// without effect.
int32_t key(uint8_t* r, DisplayMessage* m) {
    if (!accepting(r)) return 0;
    const EdHandle h = tobj_edit(r);
    const NodeId icon = icon_of(r);
    if (ed_handle_edit_key(h, m->dc, m->key)) {
        pf::RECT a{};
        ed_recalc_layout(h, m->dc, &a, 0, 0, 0);
        changed_area(r, a);
        extextq_commit_entry(icon);
    }
    if (!terminates(r, m->key)) return 1;
    // The character of the ending key itself (Enter's CR) is dropped, so
    // that it does not reach the field of the interaction that comes next.
    InputEvent next{};
    // Peeking first leaves an unrelated event in the queue. For Enter, the low word is 13 and
    // matches the queued CR; a key with bit 0x10000 set never removes an event.
    const auto own = static_cast<int32_t>(m->key & 0xFFFF);
    if (g_hooks.peek_event && g_hooks.peek_event(&next) && next.kind == 2 && next.character == own &&
        !(m->key & 0x10000) && g_hooks.pop_event)
        g_hooks.pop_event(&next);
    judge();
    return 1;
}

// Inserts the character's bytes; false when it was undone because the
// text grew taller than the limit.
bool insert(uint8_t* r, DisplayMessage* m, int c, pf::RECT* area) {
    const EdHandle h = tobj_edit(r);
    EditRecord* e = ed_record(h);
    pf::RECT field{};
    ed_get_field_rect(h, &field);
    // Allows one and a half lines even when the field is shorter: top 150, bottom 168 and line
    // height 20 give the larger of 168 and 180, so a single line always has room to be typed.
    const int limit = std::max<int>(field.bottom, field.top + line_height(r) * 3 / 2);
    // Saved before typing, because only the layout afterwards shows whether the text still fits.
    const Before before(e);
    // A code above 0xFF holds two bytes and the low one is typed first: 0x4182 types 0x82, then
    // 0x41.
    if (c > 0xFF) ed_type_char(h, m->dc, c & 0xFF), ed_type_char(h, m->dc, (c >> 8) & 0xFF);
    else ed_type_char(h, m->dc, c);
    const int bottom = ed_recalc_layout(h, m->dc, area, 0, 0, 0);
    if (bottom <= limit) return true;
    before.restore(e);
    pf::RECT again{};
    ed_recalc_layout(h, m->dc, &again, 0, 1, 0);
    // The area covers both the refused layout and the restored one, since the caller repaints it
    // even when the character is refused.
    pf::UnionRect(area, area, &again);
    ed_update_caret(h, m->dc);
    return false;
}

int32_t character(uint8_t* r, DisplayMessage* m) {
    const auto* event = static_cast<const InputEvent*>(m->argument);
    if (!accepting(r) || !event) return 0;
    const NodeId icon = icon_of(r);
    const EdHandle h = tobj_edit(r);
    const int32_t most = maximum(icon);
    // An event without a character falls back to the low word of its code. Capitals are applied
    // here, so the test for ending keys below sees the changed character.
    const int c = upper(icon, event->character ? event->character : (event->code & 0xFFFF));
    if (c == '\t' || terminates(r, static_cast<uint32_t>(c))) return 0;
    int s = 0, e = 0;
    ed_get_selection(h, &s, &e);
    const EditRecord* rec = ed_record(h);
    // The limit counts characters, not bytes, and applies only to a bare caret, as typing over a
    // selection need not lengthen the text. With a limit of 5 and five characters present, a sixth
    // is refused unless something is selected.
    if (s == e && str_char_count(rec->text.c_str()) >= most) return 0;
    pf::RECT area{};
    const bool taken = insert(r, m, c, &area);
    changed_area(r, area);
    if (!taken) return 0;
    // Counted after the insertion, so the character that reaches the limit starts the judging
    // itself: with a limit of 3, the third one does.
    if (nd_get_prop(icon, EXTEXTQ_PROP_JUDGE_FULL) && str_char_count(ed_record(h)->text.c_str()) >= most)
        judge();
    else
        extextq_commit_entry(icon);
    return 1;
}

int32_t set_bounds(uint8_t* r, DisplayMessage* m) {
    Rect& b = m->rect;
    // Corrects the message's own rectangle before passing it on. With line height 20, a request
    // for top 100 and bottom 110 becomes bottom 122.
    b.bottom = std::max<int>(b.bottom, b.top + line_height(r) + 2);
    b.right = std::max<int>(b.right, b.left + 5);
    return extext_proc(r, kSetBounds, m);
}

// Frees only what the field adds to a text member and zeroes the handles, so the record keeps no
// dead ones when extext_proc gets the same message.
void free_field(uint8_t* r) {
    set_free(mem_get_u32(r + EXTEXTQ_OFF_KEYS));
    mem_put_u32(r + EXTEXTQ_OFF_KEYS, 0);
    if (MemHandle copy = mem_get_u32(r + EXTEXTQ_OFF_COPY)) mem_free(copy);
    mem_put_u32(r + EXTEXTQ_OFF_COPY, 0);
}

}  // namespace

void extextq_set_hooks(const ExtextqHooks* hooks) {
    if (!hooks) {
        g_hooks = ExtextqHooks{};
        return;
    }
    if (hooks->get_entry_keys) g_hooks.get_entry_keys = hooks->get_entry_keys;
    if (hooks->judge_entry) g_hooks.judge_entry = hooks->judge_entry;
    if (hooks->peek_event) g_hooks.peek_event = hooks->peek_event;
    if (hooks->pop_event) g_hooks.pop_event = hooks->pop_event;
}

const ExtextqHooks& extextq_hooks() { return g_hooks; }

int extextq_keys_have(uint32_t key, LongList keys) {
    // A null list holds no key at all; the default of Enter belongs to terminates().
    return keys && (set_contains_long(keys, key) || set_contains_long(keys, EXTEXTQ_ANY_KEY)) ? 1 : 0;
}

Rect extextq_drawn_area(const uint8_t* r) {
    pf::RECT f{};
    ed_get_field_rect(tobj_edit(r), &f);
    // The frame's pixel counts even while the frame is off, so that switching it off repaints the
    // ring it leaves.
    pf::InflateRect(&f, 1, 1);
    if (mem_get_u32(r + EXTEXTQ_OFF_MARKER)) f.left -= EXTEXTQ_MARKER_WIDTH;
    return f;
}

void extextq_paste(uint8_t* r) {
    const EdHandle h = tobj_edit(r);
    EditRecord* e = ed_record(h);
    if (!e) return;
    std::vector<uint8_t> data;
    if (pf::OpenClipboard(main_get_window())) {
        if (!pf::GetClipboardData(pf::CF_TEXT, &data)) data.clear();
        pf::CloseClipboard();
    }
    // The text ends at the first zero byte; without one, all the data is taken.
    std::string text(data.begin(), std::find(data.begin(), data.end(), uint8_t{0}));
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i) {
        lines.push_back(text[i]);
        // CR LF becomes a single CR before the limit is applied, so a line break counts as one
        // character. A lone LF is kept.
        if (text[i] == ED_CR && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    const NodeId icon = icon_of(r);
    // Deleted before the room is measured, so the selection's characters count as free: with a
    // limit of 10 and 3 of 8 characters selected, 5 may be pasted.
    ed_delete_selection(h);
    const int room = std::max(0, maximum(icon) - str_char_count(e->text.c_str()));
    // The room is in characters and is turned into bytes, so the cut does not split a double-byte
    // character.
    const int bytes = str_chars_to_bytes(lines.c_str(), static_cast<int>(lines.size()), room);
    lines.resize(static_cast<size_t>(std::clamp(bytes, 0, static_cast<int>(lines.size()))));
    // Trail bytes of double-byte characters are stepped over, never changed.
    for (const char* p = lines.c_str(); *p; p = str_next_char(p)) {
        char& c = lines[static_cast<size_t>(p - lines.c_str())];
        c = static_cast<char>(upper(icon, static_cast<unsigned char>(c)));
    }
    // Neither layout nor commit happens here; the caller must do both, as ex_sf_clip does.
    if (!lines.empty()) ed_insert_text(h, lines.data(), static_cast<int>(lines.size()));
}

int32_t extextq_proc(uint8_t* r, int code, DisplayMessage* m) {
    DisplayMessage blank;
    // Lets the cases below read and write the message even when the sender gave none.
    if (!m) m = &blank;
    const EdHandle h = tobj_edit(r);
    switch (code) {
    case kDraw: return draw(r, m);
    case kHit: return hit(r, m);
    case kMoved:
        if (accepting(r)) ed_mouse_drag(h, m->dc, m->x, m->y);
        return 1;
    case kRelease:
        ed_update_caret(h, m->dc);
        return 1;
    case kPress: return press(r, m);
    case kMarkDraw:
    case kMarkErase: {
        // Frame and marker lie outside the field's rectangle, so this wider area is queued in
        // addition to what the text member marks.
        Rect a = extextq_drawn_area(r);
        scr_cut_to_area(&a);
        const int list = code == kMarkDraw ? DOBJ_OFF_DRAW : DOBJ_OFF_ERASE;
        dobj_add_update(r, list, a);
        return extext_proc(r, code, m);
    }
    case kSetBounds: return set_bounds(r, m);
    case kFree:
        free_field(r);
        return extext_proc(r, code, m);
    case kGetBounds: {
        const int32_t answer = extext_proc(r, code, m);
        const Rect a = extextq_drawn_area(r);
        pf::UnionRect(&m->rect, &m->rect, &a);
        return answer;
    }
    case kDelete:
        // The caret is taken away while the edit record is still there to hide it.
        ed_hide_caret(h);
        return extext_proc(r, code, m);
    case kKey: return key(r, m);
    case kFocus:
        // A passive field refuses to gain the focus but not to lose it: deactivation clears the
        // accepting flag first and drops the focus afterwards.
        if (!accepting(r) && m->word) return 0;
        ed_activate(h, m->dc, m->word ? 1 : 0);
        return 1;
    case kChar: return character(r, m);
    case kLoad: {
        // The handles in a loaded record are stale, and extextq_load_keys would reuse a nonzero
        // one, so both are cleared first.
        mem_put_u32(r + EXTEXTQ_OFF_KEYS, 0);
        mem_put_u32(r + EXTEXTQ_OFF_COPY, 0);
        extextq_load_keys(r, icon_of(r));
        const int32_t answer = extext_proc(r, code, m);
        mem_put_u32(r + EXTEXTQ_OFF_SCROLL, 0);
        mem_put_u32(r + EXTEXTQ_OFF_SCROLL + 4, 0);
        return answer;
    }
    case kMode: {
        // Mode 4 is turned into 12 and written back to the message, so that extext_proc works with
        // the mode applied here.
        const int mode = m->word == 4 ? 12 : m->word;
        exobj_apply_display_mode(r, mode);
        m->word = static_cast<int16_t>(mode);
        return extext_proc(r, code, m);
    }
    default: return extext_proc(r, code, m);
    }
}
