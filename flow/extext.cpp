// Text members, their embedded values and hot text (see extext.h).
#include "flow/extext.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <vector>

#include "flow/exhylk.h"
#include "present/eddraw.h"
#include "present/edlayout.h"
#include "present/scr.h"
#include "present/txtstyle.h"
#include "script/embed.h"
#include "script/evsf.h"
#include "script/extrig.h"
#include "script/exvars.h"
#include "script/sfsvc.h"
#include "script/svid.h"
#include "shell/str.h"
#include "store/clib.h"
#include "store/open.h"

namespace {

enum : int {
    kMoved = 3, kRelease = 4, kPress = 6, kFree = 12, kRunStart = 38, kRunEnd = 39, kPointer = 47, kSearch = 48,
    kSave = 66, kLoad = 67,
};
constexpr uint32_t kOutOfMemory = 8;

// Both flags are shared by all text members rather than kept in a record. pointer() sets them;
// extext_clear_inside and extext_end_hover take them back.
bool g_inside = false;   // the pointer is over hot text
bool g_fired = false;    // a cursor-within range fired since the pointer entered

NodeId icon_of(const uint8_t* r) { return mem_get_u32(r + EXTEXT_OFF_ICON); }

// The file a member's text belongs to: the one holding the icon's
// content, a library's for a linked icon (0 when its link is unresolved).
// The text's style ids name that file's styles.
int content_file(NodeId icon) {
    if (!nd_is_valid(icon)) return 0;
    const NodeId holder = clib_resolve_icon(icon);
    return holder ? nd_file_of(holder) : 0;
}

// The scope of the click variables; 0 when no file is open.
NodeId root_scope() {
    const int slot = open_current_slot();
    return slot ? nd_get_root(slot) : 0;
}

void set_text(int id, const char* text) { exvar_set_text(root_scope(), id, 0, text); }
void set_int(int id, int32_t value) { exvar_set_int(root_scope(), id, 0, value); }

// Inverts [first, end) of the text through a DC of the presentation window.
void invert(uint8_t* r) {
    EditRecord* e = ed_record(tobj_edit(r));
    const pf::HWND win = scr_get_window();
    const pf::HDC dc = e ? scr_get_dc(win) : 0;
    // Returns before the flag is toggled, so EXTEXT_OFF_HIGHLIGHTED keeps telling what is really
    // on the screen. Inverting the same range a second time restores it.
    if (!dc) return;
    ed_invert_range(e, dc, static_cast<int16_t>(mem_get_u16(r + EXTEXT_OFF_FIRST)),
                    static_cast<int16_t>(mem_get_u16(r + EXTEXT_OFF_END)));
    scr_release_dc(win, dc);
    mem_put_u32(r + EXTEXT_OFF_HIGHLIGHTED, mem_get_u32(r + EXTEXT_OFF_HIGHLIGHTED) ? 0 : 1);
}

// The link of the hot range around a character: HotTextClicked takes the
// range's characters, and a link found in its marks is followed.
void activate(uint8_t* r, int position) {
    const EdHandle h = tobj_edit(r);
    EditRecord* e = ed_record(h);
    if (!e) return;
    int a = position, b = position;
    ed_hot_style_range(h, position, &a, &b);
    // One more than the range for the terminating zero: characters 10 to 15, end excluded, need 6
    // bytes.
    std::vector<char> text(static_cast<size_t>(b - a) + 1, 0);
    ed_get_text(h, a, b, text.data(), static_cast<int>(text.size()));
    // Set before the link is followed, so that whatever the link leads to already finds the
    // clicked text.
    set_text(SVID_HotTextClicked, text.data());
    LinkRecord link;
    if (hyperlk_read_text_link(icon_of(r), e, a, b, &link)) exhylk_follow(&link);
}

// The clicked word, line and paragraph, in the root icon's scope.
void set_clicked(const uint8_t* r, int x, int y) {
    int line = 0, paragraph = 0;
    char word[EXTEXT_WORD_SIZE] = {};
    tobj_word_at_point(r, x, y, &line, &paragraph, word, sizeof word);
    // A zero line or paragraph, or an empty word, means the point hit none. The variables then
    // keep the values of the previous click.
    if (line) {
        set_int(SVID_LineClicked, line);
        set_int(SVID_LastLineClicked, line);
    }
    if (paragraph) {
        set_int(SVID_ParagraphClicked, paragraph);
        set_int(SVID_LastParagraphClicked, paragraph);
    }
    if (word[0]) {
        set_text(SVID_WordClicked, word);
        set_text(SVID_LastWordClicked, word);
    }
}

// The character under a point, with its style's flags and trigger.
struct HotAt {
    int position = -1;
    uint32_t flags = 0;
    // Compared by press with 0 for a single click and 1 for a double click, and by pointer with 2.
    // The -1 matches none of them.
    int trigger = -1;
    uint16_t style = 0;
};

HotAt hot_at(const uint8_t* r, int x, int y) {
    HotAt a;
    const EdHandle h = tobj_edit(r);
    if (!h) return a;
    a.position = ed_hit_test(h, 0, x, y, ED_HIT_EXACT, nullptr);
    // No character lies exactly under the point, so the other fields keep their defaults and must
    // not be read as a style.
    if (a.position < 0) return a;
    // Style ids count within one file, so flags and trigger are looked up in the file the edit
    // record names.
    const int file = ed_get_file_index(h);
    a.style = ed_style_at(h, a.position);
    a.flags = txt_style_flags(a.style, file);
    a.trigger = txt_style_trigger(a.style, file);
    return a;
}

// Step 3 of a press: at once without the highlight flag, else the hot
// range is pressed, tracked and highlighted.
void begin_hot(uint8_t* r, int position, uint32_t flags) {
    if (!(flags & TXS_HIGHLIGHT)) {
        activate(r, position);
        return;
    }
    int a = position, b = position;
    ed_hot_style_range(tobj_edit(r), position, &a, &b);
    mem_put_u16(r + EXTEXT_OFF_FIRST, static_cast<uint16_t>(a));
    mem_put_u16(r + EXTEXT_OFF_END, static_cast<uint16_t>(b));
    mem_put_u32(r + EXTEXT_OFF_TRACKING, 1);
    // The range and a cleared flag must be in the record before invert runs: it reads the range
    // from there and toggles the flag, which ends up as 1.
    mem_put_u32(r + EXTEXT_OFF_HIGHLIGHTED, 0);
    invert(r);
}

bool in_pressed_range(const uint8_t* r, int position) {
    // The end is excluded: with a range of 10 to 15, position 14 is inside and 15 is not. Both
    // ends are stored as signed 16-bit values.
    return position >= static_cast<int16_t>(mem_get_u16(r + EXTEXT_OFF_FIRST)) &&
           position < static_cast<int16_t>(mem_get_u16(r + EXTEXT_OFF_END));
}

int32_t press(uint8_t* r, DisplayMessage* m) {
    if (!tobj_edit(r)) return tobj_handle_message(r, kPress, m);
    // Done before the hot text test, so the click variables are set for a press on plain text too.
    set_clicked(r, m->x, m->y);
    const HotAt at = hot_at(r, m->x, m->y);
    const int double_click = m->word ? 1 : 0;
    // The trigger has to match the kind of click exactly: a double-click range passes a single
    // click on to the general text handler, and the other way round.
    if (at.position < 0 || !(at.flags & TXS_HOT) || at.trigger != double_click)
        return tobj_handle_message(r, kPress, m);
    begin_hot(r, at.position, at.flags);
    return 1;
}

int32_t moved(uint8_t* r, DisplayMessage* m) {
    if (!mem_get_u32(r + EXTEXT_OFF_TRACKING)) return tobj_handle_message(r, kMoved, m);
    const int p = ed_hit_test(tobj_edit(r), 0, m->x, m->y, ED_HIT_EXACT, nullptr);
    const bool inside = p >= 0 && in_pressed_range(r, p);
    // Inverts only when the pointer crosses the edge of the pressed range. Moves that stay inside
    // or outside leave the screen alone.
    if (inside != (mem_get_u32(r + EXTEXT_OFF_HIGHLIGHTED) != 0)) invert(r);
    return 1;
}

int32_t release(uint8_t* r, DisplayMessage* m) {
    if (!mem_get_u32(r + EXTEXT_OFF_TRACKING)) return tobj_handle_message(r, kRelease, m);
    // The highlight is taken off and tracking ended before the link is followed, so no press is
    // pending while the link runs. Letting go outside the pressed range just cancels it.
    if (mem_get_u32(r + EXTEXT_OFF_HIGHLIGHTED)) invert(r);
    mem_put_u32(r + EXTEXT_OFF_TRACKING, 0);
    const int p = ed_hit_test(tobj_edit(r), 0, m->x, m->y, ED_HIT_EXACT, nullptr);
    if (p >= 0 && in_pressed_range(r, p)) activate(r, p);
    return 1;
}

int32_t pointer(uint8_t* r, DisplayMessage* m) {
    if (m->word != 0) return 0;
    const HotAt at = hot_at(r, m->x, m->y);
    if (at.position < 0) return 0;
    const bool hot = at.flags & TXS_HOT;
    if (hot && at.trigger == 2) {
        g_inside = true;
        // A range fires once for each stay of the pointer. g_fired is set before begin_hot, which
        // may follow a link, so that a pointer message arriving meanwhile does not fire it again.
        if (!g_fired) {
            g_fired = true;
            begin_hot(r, at.position, at.flags);
        }
    }
    // The answer for text without a cursor of its own; a hot style with the cursor flag replaces
    // it with the cursor's kind and value.
    m->result = 0xFFFFFFFFu;
    if (hot && (at.flags & TXS_CURSOR)) {
        const CursRef c = txt_style_cursor(at.style, ed_get_file_index(tobj_edit(r)));
        m->result = static_cast<uint32_t>(c.kind);
        m->key = static_cast<uint32_t>(c.value);
    }
    return 1;
}

int32_t save(uint8_t* r, DisplayMessage* m) {
    int32_t size = 0;
    MemHandle block = tobj_pack_text(r, &size);
    if (!block) {
        // The return value is 0 either way, so the caller learns of the failure only from this
        // word.
        m->word = kOutOfMemory;
        return 0;
    }
    // The text is written under the record's id, the same key load asks for. The block is freed
    // right after the call, so the callback must not hold on to it.
    if (m->io) reinterpret_cast<DobjIo>(m->io)(block, 1, m->argument, dml_rec_id(r));
    mem_free(block);
    return 0;
}

// The handle that came back in the group's block belonged to another run:
// it is never read or freed.  A new record is built from the stored text;
// without one the member is deleted.
int32_t load(uint8_t* r, DisplayMessage* m) {
    // Tracking, highlight and search marks belonged to the old edit record as well, so all are
    // cleared before anything can fail.
    mem_put_u32(r + TOBJ_OFF_EDIT, 0);
    mem_put_u32(r + EXTEXT_OFF_TRACKING, 0);
    mem_put_u32(r + EXTEXT_OFF_HIGHLIGHTED, 0);
    mem_put_u32(r + EXTEXT_OFF_SEARCH, 0);
    MemHandle block = m->io ? reinterpret_cast<DobjIo>(m->io)(0, 1, m->argument, dml_rec_id(r)) : 0;
    const int file = content_file(icon_of(r));
    // No stored text, an unresolved library link and a failed build all end here. The block
    // belongs to this function and is freed on both paths. The edit handle is zeroed again because
    // the failed build may have written one, and the deleted record must not carry it.
    if (!block || !file || !tobj_load_text(block, file, scr_get_window(), r)) {
        if (block) mem_free(block);
        mem_put_u32(r + TOBJ_OFF_EDIT, 0);
        m->word = kOutOfMemory;
        dobj_mark_deleted(r);
        return 0;
    }
    mem_free(block);
    tobj_relayout(r, 0);
    return 0;
}

void register_triggers(EditRecord* e, NodeId icon) {
    // Large enough for both ways extext_trigger_tags works: a run of tags yields at most
    // EXTEXT_TAG_SPAN of them, and collecting from the marks yields at most one for each mark.
    std::vector<uint16_t> tags(std::max<size_t>(EXTEXT_TAG_SPAN, e->marks.size()));
    const int n = extext_trigger_tags(e, tags.data(), static_cast<int>(tags.size()));
    for (int i = 0; i < n; ++i) extrig_add(EXTRIG_KIND_DISPLAY, icon, tags[static_cast<size_t>(i)], 0, 0);
}

// ---- search hits ----------------------------------------------------------

// The words and quoted phrases of a search text, without its operators.
std::vector<std::string> search_words(const std::string& text) {
    std::vector<std::string> out;
    const char* ops = "&|!() \t\r\n";
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '"') {
            const size_t end = text.find('"', at + 1);
            // A quote that is never closed ends the scan, and the text after it is dropped. An
            // empty pair of quotes adds nothing.
            if (end == std::string::npos) break;
            if (end > at + 1) out.push_back(text.substr(at + 1, end - at - 1));
            at = end + 1;
            continue;
        }
        // strchr also finds the terminating zero of ops, so a zero byte inside the text counts as
        // a separator.
        if (std::strchr(ops, text[at])) {
            ++at;
            continue;
        }
        // The character here is neither operator nor quote, so the word has at least one character
        // and the scan moves on. Stopping at a quote lets a phrase follow directly: red"big dog"
        // gives red and big dog.
        const size_t first = at;
        while (at < text.size() && !std::strchr(ops, text[at]) && text[at] != '"') ++at;
        out.push_back(text.substr(first, at - first));
    }
    return out;
}

// Marks each occurrence of the search's words at a word start; 1 when one
// was marked.
int mark_words(EdHandle h, const std::string& text, uint32_t colour) {
    const auto wildcard = evsf_services().match_wildcard;
    if (!wildcard) return 0;
    const std::vector<std::string> words = search_words(exhylk_last_search_string());
    const char* base = text.c_str();
    const char* end = base + text.size();
    int marked = 0;
    for (size_t at = 0; at < text.size();) {
        // A match may begin only at the start or after a character that is not alphanumeric, so
        // cat is not marked inside concat. The cast keeps bytes above 127 from reaching isalnum as
        // negative numbers.
        const bool starts = at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]));
        const char* best = nullptr;
        for (const std::string& w : words) {
            const char* e = starts ? wildcard(base + at, end, w.c_str(), 1, 0, 1) : nullptr;
            // The longest match among the words wins. An empty match is refused, because at would
            // then stand still below and the loop would never end.
            if (e && e > base + at && (!best || e > best)) best = e;
        }
        if (best) {
            ed_set_range_mark(h, static_cast<int>(at), static_cast<int>(best - base), 1, colour);
            marked = 1;
            // Goes on behind the match, so marks never overlap.
            at = static_cast<size_t>(best - base);
        } else {
            // A double-byte character is stepped over whole, so that its second byte is not tried
            // as a character of its own.
            at += str_dbcs && str_is_lead_byte(static_cast<unsigned char>(text[at])) ? 2 : 1;
        }
    }
    return marked;
}

}  // namespace

int extext_mark_search_hits(uint8_t* r, int flag, uint32_t colour) {
    const EdHandle h = tobj_edit(r);
    EditRecord* e = ed_record(h);
    if (!e) return 0;
    const int was = mem_get_u32(r + EXTEXT_OFF_SEARCH) != 0;
    // Old marks are removed over the whole text first, so hits of an earlier search do not mix
    // with the new ones. With a flag of 0 this is all that happens to the marks.
    if (was) ed_set_range_mark(h, 0, e->length(), 0, 0);
    mem_put_u32(r + EXTEXT_OFF_SEARCH, 0);
    int marked = 0;
    if (flag) {
        const NodeId icon = icon_of(r);
        const auto index = static_cast<int16_t>(mem_get_u16(r + EXTEXT_OFF_INDEX));
        for (int n = 1; n <= exhylk_found_count(); ++n) {
            SfFoundPage found;
            if (!exhylk_get_found_page(&found, n) || static_cast<NodeId>(found.icon) != icon) continue;
            // A negative ordinal names no single text of the icon, so the search words are looked
            // for in this member's own text. Otherwise the hit counts only for the member with
            // that index.
            if (found.ordinal < 0) {
                marked |= mark_words(h, e->text, colour);
            } else if (found.ordinal == index && found.how != 4) {
                // found.last is the last character of the hit, while the mark's end is excluded: a
                // hit from 4 to 8 is marked as 4 to 9.
                ed_set_range_mark(h, found.first, found.last + 1, 1, colour);
                marked = 1;
            }
        }
        mem_put_u32(r + EXTEXT_OFF_SEARCH, marked ? 1 : 0);
    }
    // Also sent when old marks were just removed; if nothing was marked before or now, no message
    // goes out.
    if (marked || was) {
        DisplayMessage m;
        dobj_send(r, 8, &m);
    }
    return marked;
}

namespace {

}  // namespace

int extext_trigger_tags(EditRecord* e, uint16_t* tags, int size) {
    int lowest = 0, highest = 0;
    if (!embed_tag_range(e, &lowest, &highest) || size <= 0) return 0;
    int n = 0;
    // Tags close together are given as the whole run from lowest to highest: 3 and 6 yield 3, 4, 5
    // and 6, even if no mark carries 4 or 5. Tags spread wider are collected from the marks
    // instead, so the gaps are not filled.
    if (highest - lowest < EXTEXT_TAG_SPAN) {
        for (int t = lowest; t <= highest && n < size; ++t) tags[n++] = static_cast<uint16_t>(t);
        return n;
    }
    std::vector<uint16_t> present;
    for (const EdMarkEntry& m : e->marks)
        if ((m.kind == ED_MARK_KIND_EXPRESSION || m.kind == ED_MARK_KIND_PROPERTY) && (m.data & 0xFFFF))
            present.push_back(static_cast<uint16_t>(m.data));
    // Sorting brings equal tags together for unique, as one tag may sit on several marks. It also
    // means that the lowest tags are kept when the caller's array is too small.
    std::sort(present.begin(), present.end());
    present.erase(std::unique(present.begin(), present.end()), present.end());
    for (uint16_t t : present)
        if (n < size) tags[n++] = t;
    return n;
}

uint32_t extext_create_text_object(MemHandle stored, NodeId icon, int file, uint16_t member_flags,
                                   int register_trig, DisplayList* list, Rect* out, int index) {
    // The record is built on the stack and the list takes a copy. The edit record made by
    // tobj_load_text goes with that copy, so from the append on it belongs to the list.
    uint8_t r[EXTEXT_RECORD_SIZE] = {};
    dobj_init_record(r, EXTEXT_RECORD_SIZE, DOBJ_HANDLER_TEXT, 0, Rect{});
    if (!tobj_load_text(stored, file, scr_get_window(), r)) return 0;
    const EdHandle h = tobj_edit(r);
    EditRecord* e = ed_record(h);
    mem_put_u16(r + EXTEXT_OFF_INDEX, static_cast<uint16_t>(index));
    mem_put_u32(r + EXTEXT_OFF_ICON, icon);
    if (ed_is_scrolling(h)) e->first_dirty = ED_DIRTY_ALL;
    // The values are put in before the layout and the bounds are worked out, since they can change
    // the text's length.
    if (embed_count(e) > 0) {
        embed_update_text(e, icon, EMBED_SHOW);
        if (register_trig) register_triggers(e, icon);
    }
    // A scrolling text is laid out again (its layout keeps the scroll
    // position), and so is a text whose values changed it.
    if (e->first_dirty != ED_DIRTY_NONE) ed_recalc_layout(h, 0, nullptr, 0, 0, 0);
    // Uses the top of the last line entry as the foot of the text, so it has to come after the
    // layout and before the outer rectangle is read.
    if (mem_get_u32(r + TOBJ_OFF_AUTO_HEIGHT)) e->view.bottom = e->lines.back().top;
    pf::RECT outer{};
    ed_get_outer_rect(h, &outer);
    dobj_put_rect(r, DOBJ_OFF_BOUNDS, outer);
    dobj_put_rect(r, DOBJ_OFF_SAVED, outer);
    // Member flags of 0 stand for DOBJ_LEVEL2; DOBJ_DRAWS is added in both cases.
    dobj_set_flags(r, static_cast<uint16_t>((member_flags ? member_flags : DOBJ_LEVEL2) | DOBJ_DRAWS));
    const uint32_t id = dml_append_copy(list, r);
    // Without a copy in the list no one else holds the edit record, so it is destroyed here.
    if (!id) {
        ed_destroy(h);
        return 0;
    }
    if (out) *out = outer;
    return id;
}

int32_t extext_proc(uint8_t* r, int code, DisplayMessage* m) {
    DisplayMessage blank;
    // A null message is replaced by an empty one, so the handlers below can read and write m
    // without a test.
    if (!m) m = &blank;
    switch (code) {
    case kMoved: return moved(r, m);
    case kRelease: return release(r, m);
    case kPress: return press(r, m);
    case kPointer: return pointer(r, m);
    case kSearch: return m ? extext_mark_search_hits(r, m->word, m->key) : 0;
    case kRunStart:
    case kRunEnd:
        // The edit record has the presentation window as owner only during a run. At the end it is
        // set to 0, so no window handle outlives the run. The message still goes on to the general
        // handler.
        ed_set_owner_window(tobj_edit(r), code == kRunStart ? scr_get_window() : 0);
        return tobj_handle_message(r, code, m);
    case kSave: return save(r, m);
    case kLoad: return load(r, m);
    case kFree:
        if (mem_get_u32(r + EXTEXT_OFF_TRACKING)) mem_put_u32(r + EXTEXT_OFF_TRACKING, 0);
        return tobj_handle_message(r, code, m);
    default: return tobj_handle_message(r, code, m);
    }
}

void extext_clear_inside() { g_inside = false; }

void extext_end_hover() {
    // Works as a pair with extext_clear_inside: clear, then the pointer messages, then this call.
    // If none of them found hover text, g_inside is still false and the next entry may fire again.
    if (!g_inside) g_fired = false;
}

// The same handler number that extext_create_text_object writes into its records, which is how
// their messages arrive at extext_proc.
void extext_register() { dobj_set_handler(DOBJ_HANDLER_TEXT, extext_proc); }
