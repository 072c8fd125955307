// Push buttons: their labels, and where a new button goes (see exbtn.h).
#include <algorithm>
#include <cstring>

#include "interact/btn.h"
#include "interact/exans.h"
#include "interact/exbtn.h"
#include "interact/match.h"
#include "platform/gdi/gdi.h"
#include "present/cmap.h"
#include "present/font.h"
#include "present/scr.h"
#include "script/exeval.h"
#include "script/exvar.h"
#include "script/title.h"

namespace {

// The default area of a response button: centred on (32, 96)-(112, 120).
constexpr int kDefaultWidth = 80, kDefaultHeight = 24, kDefaultCentreX = 72, kDefaultCentreY = 108;
// A wait button without a stored place, and the step between buttons.
constexpr int kWaitLeft = 4, kWaitTop = 24, kCascade = 8;
constexpr uint8_t kMappedCharset = 2;

void copy_text(char* out, int size, const char* text) {
    if (size <= 0) return;
    std::strncpy(out, text ? text : "", static_cast<size_t>(size - 1));
    out[size - 1] = 0;
}

// The piece's wait-button label: attribute 22 of the root icon, mapped
// from the other character set when the root's flag byte 23 says so.
void wait_label(NodeId icon, char* out, int size) {
    const NodeId root = nd_get_root(nd_file_of(icon));
    uint16_t length = 0;
    out[0] = 0;
    if (uint8_t* a = nd_lock_attr(root, EXBTN_ATTR_WAIT_LABEL, &length)) {
        const int n = std::min<int>(length, size - 1);
        std::memcpy(out, a, static_cast<size_t>(n));
        out[n] = 0;
        nd_unlock_attr(root, EXBTN_ATTR_WAIT_LABEL, 0, a);
    }
    uint16_t flag_length = 0;
    uint8_t charset = 0;
    if (uint8_t* f = nd_lock_attr(root, EXBTN_ATTR_LABEL_CHARSET, &flag_length)) {
        if (flag_length >= 1) charset = f[0];
        nd_unlock_attr(root, EXBTN_ATTR_LABEL_CHARSET, 0, f);
    }
    if (charset == kMappedCharset) cmap_translate_str(out, 2, 1);
}

// The rectangle fitted to the label, centred where `r` is; a definition
// of fixed size keeps the larger of each side.
pf::RECT fit(uint32_t ref, const char* label, const pf::RECT& r) {
    pf::RECT f = btn_fit_rect(ref, 0, label, r, 0);
    if (uint8_t* bytes = btn_lock(ref)) {
        const bool fixed = (bytes[0] & BTN_F_GRAPHIC) != 0;
        btn_unlock(ref, bytes, 0);
        if (fixed) {
            const int w = std::max(f.right - f.left, r.right - r.left), h = std::max(f.bottom - f.top, r.bottom - r.top);
            const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
            f = pf::RECT{cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
        }
    }
    return f;
}

pf::RECT at(const pf::RECT& r, int left, int top) {
    return pf::RECT{left, top, left + (r.right - r.left), top + (r.bottom - r.top)};
}

bool inside(const pf::RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

struct Overlap {
    pf::RECT r;
    bool found;
};

int overlaps(uint8_t* record, void* data, void*) {
    auto* o = static_cast<Overlap*>(data);
    if (mem_get_u32(exobj_tail(record) + EXOBJ_T_KIND) != EXBTN_HANDLER) return 1;
    const pf::RECT b = dobj_get_rect(record, DOBJ_OFF_BOUNDS);
    const pf::RECT& r = o->r;
    const bool same = std::memcmp(&b, &r, sizeof b) == 0;
    // Buttons of one size cascade 8 pixels apart: between them only an
    // equal rectangle counts, since a step of 8 always leaves the centre
    // of a taller button inside the next one.
    const bool same_size = b.right - b.left == r.right - r.left && b.bottom - b.top == r.bottom - r.top;
    if (same || (!same_size && (inside(b, (r.left + r.right) / 2, (r.top + r.bottom) / 2) ||
                                inside(r, (b.left + b.right) / 2, (b.top + b.bottom) / 2)))) {
        o->found = true;
        return 0;
    }
    return 1;
}

bool overlaps_a_button(const pf::RECT& r) {
    Overlap o{r, false};
    exobj_for_each(overlaps, &o, nullptr, nullptr);
    return o.found;
}

// A wait button without a stored place: below the window's top-left
// corner, stepped by (8, 8) past every button it would cover, and back to
// (8, 8) when a step takes it out of the window.
pf::RECT cascade(pf::RECT r) {
    const Rect area = scr_get_area();
    r = at(r, area.left + kWaitLeft, area.top + kWaitTop);
    for (int guard = 0; guard < 1000 && overlaps_a_button(r); ++guard) {
        r = at(r, r.left + kCascade, r.top + kCascade);
        if (r.right > area.right || r.bottom > area.bottom) {
            r = at(r, area.left + kCascade, area.top + kCascade);
            break;
        }
    }
    return r;
}

pf::RECT response_place(NodeId icon, uint32_t ref, const char* label, uint16_t flags) {
    pf::RECT area{};
    if (exans_get_response_rect(icon, &area)) return nd_get_area_expr_flag(icon) ? fit(ref, label, area) : area;
    const int ring = (flags & EXBTN_F_DEFAULT) ? 2 : 0;
    const int w = std::max(kDefaultWidth, exbtn_text_width(label, EXBTN_SLOT) + 8 + ring);
    const int h = std::max(kDefaultHeight, exbtn_text_height(EXBTN_SLOT) + 6 + ring);
    return pf::RECT{kDefaultCentreX - w / 2, kDefaultCentreY - h / 2, kDefaultCentreX - w / 2 + w,
                    kDefaultCentreY - h / 2 + h};
}

}  // namespace

void exbtn_get_label(NodeId icon, uint16_t sub, char* out, int size) {
    if (!out || size <= 0) return;
    out[0] = 0;
    if (sub != EXOBJ_SUB_BUTTON) {
        wait_label(icon, out, size);
        return;
    }
    ScriptValue v;
    if (exeval_eval_property(icon, EXBTN_EXPR_LABEL, &v, icon) != EXEVAL_NO_EXPRESSION) {
        // A converted number is a text held by the value's store, not a
        // pointer: it is read through a lock.
        ev_value_convert(&v, EV_STRING);
        copy_text(out, size, exvar_lock_text(&v));
        exvar_unlock_text(&v);
        ev_value_free(&v);
        return;
    }
    ev_value_free(&v);
    title_get_icon_title(icon, out, size);
    match_strip_comment(out);
}

int exbtn_text_width(const char* text, int slot) {
    pf::HDC dc = pf::CreateCompatibleDC(0);
    const int w = font_slot_text_width(dc, slot, text ? text : "", text ? static_cast<int>(std::strlen(text)) : 0);
    pf::DeleteDC(dc);
    return w;
}

int exbtn_text_height(int slot) { return font_slot_ascent(slot) + font_slot_descent(slot); }

int exbtn_stored_place(NodeId icon, pf::RECT* out) {
    uint16_t length = 0;
    uint8_t* a = nd_lock_attr(icon, EXBTN_ATTR_PLACE, &length);
    if (!a) return 0;
    int kind = 0;
    // Fewer than 4 bytes hold no place; nothing past the end is read.
    if (length >= 4) {
        auto i16 = [a](int n) { return static_cast<int16_t>(mem_get_u16(a + 2 * n)); };
        kind = length >= 8 ? 2 : 1;
        *out = kind == 2 ? pf::RECT{i16(0), i16(1), i16(2), i16(3)} : pf::RECT{i16(0), i16(1), i16(0), i16(1)};
    }
    nd_unlock_attr(icon, EXBTN_ATTR_PLACE, 0, a);
    return kind;
}

pf::RECT exbtn_place(NodeId icon, uint16_t sub, uint32_t ref, const char* label, uint16_t flags) {
    if (sub == EXOBJ_SUB_BUTTON) return response_place(icon, ref, label, flags);
    pf::RECT stored{};
    const int kind = exbtn_stored_place(icon, &stored);
    if (kind == 2) return stored;
    const pf::RECT fitted = fit(ref, label, pf::RECT{0, 0, 0, 0});
    if (kind == 1) {
        const pf::POINT origin = scr_get_origin();
        return at(fitted, stored.left + origin.x, stored.top + origin.y);
    }
    return cascade(fitted);
}
