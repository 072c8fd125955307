// Text styles: attribute queries, overlaying and comparing styles, and the
// fonts they make.
#include <algorithm>

#include "present/fname.h"
#include "present/txtstyle.h"

using namespace pf;

namespace {

// Stands in for a style that is not there: its given bits are 0 and its values zero, so the
// queries below need no null check.
const TextStyle kNone{};

// Yields the live record or the shared blank one. Code that changes a style calls txt_style_record
// itself and tests for null, because the blank record must stay blank.
const TextStyle& get(uint16_t style, int file) {
    const TextStyle* s = txt_style_record(style, file);
    return s ? *s : kNone;
}

// Copies a font record of the style with its face bits as the style word.
bool style_font(uint16_t style, int file, FontRecord* out) {
    const TextStyle& s = get(style, file);
    // Font id 0 means the style has no font. A record from tfont_get is paired with tfont_release,
    // so it is copied first and the copy alone gets the face bits.
    FontRecord* r = s.font_id ? tfont_get(s.font_id) : nullptr;
    if (!r) return false;
    *out = *r;
    tfont_release();
    font_record_set_style(out, s.face);
    return true;
}

}  // namespace

uint32_t txt_style_flags(uint16_t style, int file) { return get(style, file).given; }
uint32_t txt_style_color(uint16_t style, int file) { return get(style, file).color; }
uint32_t txt_style_number_format(uint16_t style, int file) { return get(style, file).number_format; }
uint16_t txt_style_face(uint16_t style, int file) { return get(style, file).face; }
int txt_style_size(uint16_t style, int file) { return get(style, file).size; }
int txt_style_trigger(uint16_t style, int file) { return get(style, file).trigger; }
int txt_style_alignment(uint16_t style, int file) { return get(style, file).alignment; }
int txt_style_indent(uint16_t style, int file) { return get(style, file).indent; }
int txt_style_left_margin(uint16_t style, int file) { return get(style, file).left; }
int txt_style_right_margin(uint16_t style, int file) { return get(style, file).right; }

// The pointer leads into the record's own vector and holds only until its tabs change. A missing
// style or one without tabs gives null and a count of 0.
const int32_t* txt_style_tabs(uint16_t style, int file, int* count) {
    const TextStyle& s = get(style, file);
    *count = static_cast<int>(s.tabs.size());
    return s.tabs.empty() ? nullptr : s.tabs.data();
}

uint16_t txt_style_linked_icon(uint16_t style, int file) {
    const TextStyle& s = get(style, file);
    // The stored icon counts only while its given bit is set; size, colour and the margins are
    // returned without that test.
    return (s.given & TXS_LINK) ? s.linked_icon : 0;
}

CursRef txt_style_cursor(uint16_t style, int file) {
    const TextStyle& s = get(style, file);
    return curs_make_ref(file, (s.given & TXS_CURSOR) ? s.cursor : 0);
}

uint16_t txt_style_font_id(uint16_t style, int file) {
    const TextStyle& s = get(style, file);
    return (s.given & TXS_FONT) ? s.font_id : 0;
}

void txt_style_font_name(uint16_t style, int file, char* buffer, int size) {
    fname_get(get(style, file).font_name_id, FNAME_THIS, buffer, size);
}

void txt_style_set_face(uint16_t style, int file, uint16_t mask, uint16_t bits) {
    TextStyle* s = txt_style_record(style, file);
    if (!s) return;
    // Cutting the mask to the seven face bits keeps a caller from setting other given flags. With
    // face 0x01, mask 0x03 and bits 0x02 the face becomes 0x02, and both bits count as given, one
    // of them explicitly off.
    mask &= TXS_FACE_MASK;
    s->face = static_cast<uint16_t>((s->face & ~mask) | (bits & mask));
    s->given |= mask;
}

void txt_style_clear_attrs(uint16_t style, int file, uint32_t flags) {
    TextStyle* s = txt_style_record(style, file);
    if (!s) return;
    s->given &= ~flags;
    if (flags & TXS_TABS) {
        s->tabs.clear();
        s->tab_count = 0;
    }
    // Most values may stay behind once their given bit is gone, but the font functions test
    // font_id and not the bit, so a leftover id would still produce a font.
    if (flags & TXS_FONT) s->font_name_id = s->font_id = 0;
}

void txt_style_overlay(uint16_t source, uint16_t target, int file) {
    const TextStyle* src = txt_style_record(source, file);
    TextStyle* t = txt_style_record(target, file);
    if (!src || !t || src == t) return;
    const uint32_t g = src->given;
    // A font id goes with a name and a size together, so it is copied only when the source gives
    // both. A source giving just size 10 changes the target's size, keeps its name and sets its
    // font id to 0, after which txt_style_make_font yields no font.
    if ((g & TXS_FONT) && (g & TXS_SIZE))
        t->font_id = src->font_id;
    else if (g & (TXS_FONT | TXS_SIZE))
        t->font_id = 0;
    if (g & TXS_FONT) t->font_name_id = src->font_name_id;
    if (g & TXS_SIZE) t->size = src->size;
    if (g & TXS_HOT) t->trigger = src->trigger;
    if (g & TXS_NUMBER) t->number_format = src->number_format;
    if (g & TXS_COLOR) t->color = src->color;
    if (g & TXS_ALIGN) t->alignment = src->alignment;
    if (g & TXS_INDENT) t->indent = src->indent;
    if (g & TXS_LEFT) t->left = src->left;
    if (g & TXS_RIGHT) t->right = src->right;
    if (g & TXS_CURSOR) t->cursor = src->cursor;
    if (g & TXS_LINK) t->linked_icon = src->linked_icon;
    if (g & TXS_TABS) {
        t->tabs = src->tabs;
        t->tab_count = static_cast<int16_t>(t->tabs.size());
    }
    // Faces merge bit by bit: a target face of 0x03 under a source that gives only bit 0x01, and
    // has it off, becomes 0x02.
    const uint16_t mask = static_cast<uint16_t>(g & TXS_FACE_MASK);
    t->face = static_cast<uint16_t>((t->face & ~mask) | (src->face & mask));
    t->given |= g;
}

void txt_style_overlay_set(KeySet styles, uint16_t target, int file) {
    const int32_t n = styles ? set_get_count(styles) : 0;
    // Set members count from 1. They are applied in order, so where two styles give the same
    // attribute the later one wins.
    for (int32_t i = 1; i <= n; ++i) txt_style_overlay(set_get(styles, i), target, file);
}

uint32_t txt_style_differences(uint16_t a_id, int file_a, uint16_t b_id, int file_b) {
    const TextStyle& a = get(a_id, file_a);
    const TextStyle& b = get(b_id, file_b);
    const uint32_t both = a.given & b.given;
    // An attribute only one side gives differs whatever its value; one that both give differs only
    // if the values do. Given 0x4200 against 0x4000 yields 0x200, and unequal colours add 0x4000.
    uint32_t d = a.given ^ b.given;
    auto differ = [&](uint32_t bit, bool unequal) {
        if ((both & bit) && unequal) d |= bit;
    };
    differ(TXS_FONT, a.font_name_id != b.font_name_id);
    differ(TXS_SIZE, a.size != b.size);
    differ(TXS_HOT, a.trigger != b.trigger);
    differ(TXS_NUMBER, a.number_format != b.number_format);
    differ(TXS_COLOR, a.color != b.color);
    differ(TXS_ALIGN, a.alignment != b.alignment);
    differ(TXS_INDENT, a.indent != b.indent);
    differ(TXS_LEFT, a.left != b.left);
    differ(TXS_RIGHT, a.right != b.right);
    differ(TXS_CURSOR, a.cursor != b.cursor);
    differ(TXS_TABS, a.tabs != b.tabs);
    d |= (a.face ^ b.face) & both & TXS_FACE_MASK;
    if (file_a != file_b && (both & TXS_LINK)) d &= ~TXS_LINK;
    return d;
}

// Returns the lowest other id that matches, or 0 when there is none or the style itself is
// missing.
uint16_t txt_find_same_style(uint16_t style, int file) {
    const TextStyle* s = txt_style_record(style, file);
    if (!s) return 0;
    const int n = txt_style_count(file);
    for (int i = 1; i <= n; ++i) {
        const uint16_t id = static_cast<uint16_t>(i);
        const TextStyle& o = get(id, file);
        // An id without a record reads as the blank style, which lacks the in-use flag and so
        // drops out here. Equal given bits are required, which leaves only values for the
        // comparison below.
        if (id == style || id == txt_default_style(file) || !(o.record_flags & TXS_IN_USE) ||
            (o.record_flags & TXS_TEMPORARY) || o.kind != s->kind || o.given != s->given)
            continue;
        if (txt_style_differences(style, file, id, file) == 0) return id;
    }
    return 0;
}

void txt_style_make_font(uint16_t style, int file, FontEntry* out) {
    *out = FontEntry{};
    // The entry was blanked first, so a style without a font record leaves its font null.
    FontRecord r;
    if (style_font(style, file, &r)) font_create(&r, out);
}

int txt_style_text_width(HDC dc, uint16_t style, int file, const char* text, int length) {
    FontEntry f, previous;
    txt_style_make_font(style, file, &f);
    // Without a font of its own, the style is measured in whatever font the DC has selected.
    if (!f.font) return font_text_width(dc, text, length);
    font_select(&previous, dc, f.font);
    const int width = font_text_width(dc, text, length);
    // The old font goes back first, because GDI must not delete a font that is still selected into
    // a DC.
    SelectObject(dc, previous.font);
    font_release(&f);
    return width;
}

namespace {

// A style without a font -- its file has no style table, or the style or
// its font record is missing -- is drawn in the DC's own font: it measures
// as that font does.  Measured as a line of no height, its text would
// never show, and the learner would lose it without a word.
FontEntry dc_font_metrics() {
    FontEntry e;
    // A fresh memory DC carries the system's default font. If none can be made, the entry keeps
    // its initial values.
    if (HDC dc = CreateCompatibleDC(0)) {
        font_get_dc_metrics(dc, &e);
        DeleteDC(dc);
    }
    return e;
}

// Shared by the three metrics below: the function measures the font record, and the member pointer
// picks the matching field of the DC font when there is no record. In that case the set argument
// plays no part.
template <typename Metric>
int style_metric(uint16_t style, int file, int set, Metric metric, int FontEntry::*fallback) {
    const TextStyle& s = get(style, file);
    FontRecord* r = s.font_id ? tfont_get(s.font_id) : nullptr;
    if (!r) return dc_font_metrics().*fallback;
    const int v = metric(r, set);
    tfont_release();
    return v;
}

}  // namespace

int txt_style_ascent(uint16_t style, int file, int set) {
    return style_metric(style, file, set, font_record_ascent, &FontEntry::ascent);
}
int txt_style_descent(uint16_t style, int file, int set) {
    return style_metric(style, file, set, font_record_descent, &FontEntry::descent);
}
int txt_style_leading(uint16_t style, int file, int set) {
    return style_metric(style, file, set, font_record_leading, &FontEntry::leading);
}

int txt_style_needs_char_mapping(uint16_t style, int file, int fallback) {
    const TextStyle& s = get(style, file);
    // Both ids are needed for an answer from the font map; otherwise the caller's fallback is
    // returned unchanged.
    if (!s.font_id || !s.font_name_id) return fallback;
    return (fname_flags(s.font_name_id) & FNAME_CHARMAP) ? 1 : 0;
}
