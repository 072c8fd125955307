// Button definitions on screen: the layout of a state's image and label,
// drawing, hit testing and fitting a box to a label.
#include <algorithm>
#include <cstring>

#include "interact/btn.h"
#include "interact/btnr.h"
#include "platform/gdi/text.h"
#include "present/color.h"
#include "present/eddraw.h"
#include "present/font.h"
#include "present/pigutl.h"
#include "present/symbm.h"
#include "present/txtstyle.h"
#include "shell/str.h"
#include "store/rm.h"

using namespace pf;

namespace {

// Fallback when a label has no usable text style: LabelFont then asks font_get_slot for this
// entry.
constexpr int kDialogFontSlot = 13;
constexpr COLORREF kDisabledGrey = 0x7F7F7F;

// States 4-7 repeat 0-3 for the checked button, so each test names a state and its checked twin: 2
// with 6 here, 3 with 7 below.
bool pressed(int s) { return s == 2 || s == 6; }
bool disabled(int s) { return s == 3 || s == 7; }

// The label's font selected into a DC for one call; a style the file's
// table lacks (or none) is the dialog font of slot 13.
struct LabelFont {
    HDC dc = 0;
    // previous holds what font_select found in the DC, and the destructor needs it to put the DC
    // back.
    FontEntry font, previous;
    uint16_t style = 0;
    // Stays false when the style is 0, has no record, or yields no font handle. draw_label_text
    // reads it to decide whether the style's colour may be used as well.
    bool from_style = false;
    LabelFont(HDC d, uint16_t s, int file, bool no_underline) : dc(d), style(s) {
        if (s && txt_style_record(s, file)) {
            // A caller that draws the underline itself asks for the font without one, or the line
            // would appear twice.
            if (no_underline) ed_font_without_underline(s, file, &font);
            else txt_style_make_font(s, file, &font);
            from_style = font.font != 0;
        }
        if (!from_style) font_get_slot(kDialogFontSlot, &font);
        font_select(&previous, dc, font.font);
    }
    ~LabelFont() {
        // The old font goes back in before the release, because a GDI font must not be freed while
        // a DC still has it selected.
        SelectObject(dc, previous.font);
        font_release(&font);
    }
    // Measures with whatever the DC has selected, so it is right only while this object lives and
    // nobody selects another font.
    int width(const char* text) const { return font_text_width(dc, text, static_cast<int>(std::strlen(text))); }
    // A font entry without a positive line height falls back to ascent plus descent.
    int height() const { return font.line_height > 0 ? font.line_height : font.ascent + font.descent; }
};

// A DC for measuring when the caller has none.
struct MeasureDc {
    // Either the caller's DC or a memory DC made here; own records which, so that only the one
    // made here is deleted.
    HDC dc;
    bool own;
    explicit MeasureDc(HDC given) : dc(given ? given : CreateCompatibleDC(0)), own(!given) {}
    ~MeasureDc() {
        if (own) DeleteDC(dc);
    }
};

// Keeps the size w x h even when r is smaller, and the excess then hangs over both sides. For r
// from 0 to 100, a width of 40 gives 30 to 70, and a width of 120 gives -10 to 110.
RECT centred(const RECT& r, int w, int h) {
    const int l = r.left + ((r.right - r.left) - w) / 2, t = r.top + ((r.bottom - r.top) - h) / 2;
    return {l, t, l + w, t + h};
}

bool empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The lowest image and label offsets over the states, as the shift that
// keeps every state inside the rectangle.
POINT origin_shift(const BtnDef& d) {
    // Starting from 0 means that positive offsets cause no shift. With image_x -3 in one state and
    // a label left of -5 in another, x ends at -5 and the shift is 5, the same for all eight
    // states, so the parts keep their places relative to each other when the state changes.
    int x = 0, y = 0;
    for (const BtnEntry& e : d.state) {
        if (e.flags & BTN_S_IMAGE) x = std::min<int>(x, e.image_x), y = std::min<int>(y, e.image_y);
        if (e.flags & BTN_S_LABEL) x = std::min<int>(x, e.label[0]), y = std::min<int>(y, e.label[1]);
    }
    return {-x, -y};
}

// The layout of one state; the label's font is selected while it is worked out.
void place(const BtnDef& d, HDC dc, const char* label, int state, const RECT& r, int file, int mode,
           BtnLayout* out, uint16_t style = 0) {
    const bool resolve = (mode & BTN_DRAW_RESOLVE) != 0;
    // Image and label are resolved separately, so one state may take its image from one entry and
    // its label from another. Without BTN_DRAW_RESOLVE the state's own entry serves for both.
    out->image_state = resolve ? btn_borrow_state(d, state, BTN_S_BORROW_IMAGE) : state;
    out->label_state = resolve ? btn_borrow_state(d, state, BTN_S_BORROW_LABEL) : state;
    const BtnEntry& ie = d.state[out->image_state];
    const BtnEntry& le = d.state[out->label_state];
    out->has_image = (ie.flags & BTN_S_IMAGE) != 0;
    // A null or empty label counts as no label; its measured width and height are then 0, which
    // the placement below relies on.
    out->has_label = (le.flags & BTN_S_LABEL) && label && *label;
    // A style passed by the caller wins over the entry's own; 0 means none was passed.
    out->style = style ? style : le.style;
    LabelFont font(dc, out->style, file, false);
    const int tw = out->has_label ? font.width(label) : 0, th = out->has_label ? font.height() : 0;
    const int space = font.width(" "), space_h = font.height();
    const bool graphic = (d.flags & BTN_F_GRAPHIC) != 0;
    const bool standard = (d.flags & BTN_F_STANDARD) != 0;
    RECT box = r;
    if (mode & (BTN_DRAW_FIT | BTN_DRAW_FIT_UNSHIFTED)) {
        int w = d.width, h = d.height;
        if (!graphic) {
            w = std::max(32, 6 * space + tw);
            h = std::max(20, th + space_h * 3 / 2);
            // mac_push draws its face 4 pixels inside the box on each side, so kind 2 needs 8 more
            // each way to leave the face the same room.
            if (standard && btnr_map_kind(d.source) == 2) w += 8, h += 8;
        }
        box = centred(r, w, h);
    }
    out->box = box;
    const POINT shift = (mode & BTN_DRAW_FIT_UNSHIFTED) ? POINT{0, 0} : origin_shift(d);
    if (d.flags & BTN_F_BESIDE) {
        // The image at the box's left edge, centred vertically.
        out->image = centred(RECT{box.left, box.top, box.left + d.width, box.bottom}, d.width, d.height);
        out->label = {box.left + d.width + space, box.top, box.right, box.bottom};
    } else if (standard) {
        // A standard button fills the whole box, and its label area is the box less one space's
        // width at either side.
        out->image = box;
        out->label = {box.left + space, box.top, box.right - space, box.bottom};
    } else {
        const int x = box.left + ie.image_x + shift.x, y = box.top + ie.image_y + shift.y;
        out->image = {x, y, x + d.width, y + d.height};
        const RECT stored{le.label[0], le.label[1], le.label[2], le.label[3]};
        // Without a stored rectangle the label is centred on the image. If there is no label text
        // either, tw and th are 0 and the result is an empty rectangle, which btn_hit_test checks
        // for.
        if (empty(stored)) {
            out->label = centred(out->image, tw, th);
        } else {
            out->label = stored;
            OffsetRect(&out->label, box.left + shift.x, box.top + shift.y);
            // The stored rectangle is only a minimum: it grows right and down from its top left
            // corner until the text fits.
            out->label.right = std::max<LONG>(out->label.right, out->label.left + tw);
            out->label.bottom = std::max<LONG>(out->label.bottom, out->label.top + th);
        }
    }
    const RECT& l = out->label;
    // Alignment 1 is left and 2 is right; any other value centres. In a label area from 10 to 110,
    // text 40 wide starts at 10, 70 or 40. Vertically the text is centred in each case.
    const int x = le.align == 1 ? l.left : le.align == 2 ? l.right - tw : l.left + ((l.right - l.left) - tw) / 2;
    const int y = l.top + ((l.bottom - l.top) - th) / 2;
    out->text = {x, y, x + tw, y + th};
}

// Push kinds keep six renderer images, for states 0, 2, 3, 4, 6 and 7.
int renderer_state(int kind, int image) {
    static const int kPush[] = {0, 2, 3, 4, 6, 7};
    const bool push = kind == 1 || kind == 2 || kind == 3;
    // For a push kind the definition's image index counts stored images, not states: image 3 is
    // drawn as state 4. An index past the table gives -1, and draw_image then draws nothing.
    if (push) return image < 6 ? kPush[image] : -1;
    return image < BTN_STATES ? image : -1;
}

void draw_strip(HDC dc, const BtnDef& d, const BtnLayout& lay) {
    int bw = 0, bh = 0;
    // The strip stacks its images vertically, each d.height tall, so row 2 of a strip with height
    // 20 begins at 40. The bitmap's real height is fetched to test that the row lies inside it.
    symbm_get_size(dc, d.source, &bw, &bh);
    const int row = d.state[lay.image_state].image;
    const int top = row * d.height;
    if (d.width <= 0 || d.height <= 0 || top + d.height > bh) return;   // a row outside the strip draws nothing
    const RECT src{0, top, d.width, top + d.height};
    symbm_stretch_masked(dc, d.source, lay.image, src, (d.flags & BTN_F_SHAPES) ? 0 : 3);
}

// Image row i of a graphic, relative to the graphic's placement corner: the
// band i x height down, one pixel lower for rows after the first; false
// when it leaves the graphic.
bool graphic_band(MemHandle block, int file, const BtnDef& d, int row, RECT* band, POINT* corner = nullptr) {
    RECT b{};
    if (!pig_get_bounds(block, static_cast<uint32_t>(file), &b) || d.height <= 0) return false;
    // With a height of 20, row 0 starts at 0, row 1 at 21 and row 2 at 41. The outputs are written
    // only on success, so callers must test the result before using band or corner.
    const int top = row * d.height + (row ? 1 : 0);
    if (top + d.height > b.bottom - b.top) return false;
    *band = {0, top, d.width, top + d.height};
    if (corner) *corner = {b.left, b.top};
    return true;
}

void draw_graphic(HDC dc, const BtnDef& d, const BtnLayout& lay, int file, int mode, const PigGraphicRequest* clip) {
    if (!d.source) return;
    const uint32_t id = rm_make_id(file, d.source);
    MemHandle block = rm_load_object(id);
    // From here on the object is loaded, so the path below has to reach rm_unlock_object whether
    // or not the band was found.
    if (!block) return;
    RECT band;
    POINT corner;
    if (graphic_band(block, file, d, d.state[lay.image_state].image, &band, &corner)) {
        color_select_palette(dc);
        // The walk puts the placement corner at (rect - area): the band's
        // corner then lands on the image's.
        RECT rect = lay.image;
        // For an image at y 10 and a band at 41, rect.top becomes 10 + 10 - 41 = -21. Less the
        // area's top of 10, that puts the graphic's corner at -31, and its row 41 lands on 10. The
        // area passed along is the image rectangle itself.
        OffsetRect(&rect, lay.image.left - band.left, lay.image.top - band.top);
        if (mode & BTN_DRAW_CLIP) pig_draw_object_at(dc, id, lay.image, rect, clip);
        else if (mode & BTN_DRAW_SCALE) pig_draw_stream_stretched(dc, block, static_cast<uint32_t>(file), lay.image, band);
        else pig_draw_stream_at(dc, block, static_cast<uint32_t>(file), lay.image, rect, nullptr);
    }
    rm_unlock_object(id, 0);
}

void draw_image(HDC dc, const BtnDef& d, const BtnLayout& lay, int file, int mode, int in_control,
                const PigGraphicRequest* clip) {
    // The flags are tested in this order, so a definition that carries more than one source flag
    // is drawn by the first that matches.
    if (d.flags & BTN_F_STANDARD) {
        const int s = renderer_state(btnr_map_kind(d.source), d.state[lay.image_state].image);
        if (s >= 0) btnr_draw(dc, d.source, s, lay.image, (mode & BTN_DRAW_DEFAULT) != 0, in_control);
    } else if (d.flags & BTN_F_STRIP) {
        draw_strip(dc, d, lay);
    } else if (d.flags & BTN_F_GRAPHIC) {
        draw_graphic(dc, d, lay, file, mode, clip);
    }
}

void text_at(HDC dc, int x, int y, const char* label, COLORREF c) {
    SetTextColor(dc, c);
    TextOut(dc, x, y, label, static_cast<int>(std::strlen(label)));
}

void draw_label_text(HDC dc, const BtnDef& d, const BtnLayout& lay, const char* label, int state, int file) {
    // Under a double-byte character set the underline is drawn by hand: the font is made without
    // it, and ed_draw_underline adds the line after the text.
    const bool hand_underline = str_dbcs && lay.style && (txt_style_face(lay.style, file) & ED_FACE_UNDERLINE);
    LabelFont font(dc, lay.style, file, hand_underline);
    const TextStyle* style = font.from_style ? txt_style_record(lay.style, file) : nullptr;
    const bool coloured = style && (style->given & TXS_COLOR);
    COLORREF colour = coloured ? (style->color & 0xFFFFFF) : RGB(0, 0, 0);
    int x = lay.text.left, y = lay.text.top;
    // Uses the state asked for, not the one the label was borrowed from, so a label borrowed from
    // the up state still moves by (1, 1) when the button is down.
    if ((d.flags & BTN_F_LABEL_MOVES) && pressed(state)) ++x, ++y;
    // Must follow the font selection, which leaves baseline alignment behind. lay.text gives the
    // top left corner, and the underline further down counts on y being the top when it adds the
    // ascent.
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    SetBkMode(dc, TRANSPARENT);
    const int kind = (d.flags & BTN_F_STANDARD) ? btnr_map_kind(d.source) : 0;
    BtnColors k;
    btn_system_colors(&k);
    if (kind == 3 || kind == 4 || kind == 5) {
        if (!coloured) colour = k.text;
        if (disabled(state)) {   // engraved
            // The highlight copy goes first, one pixel down and right; the shadow copy drawn last
            // covers it where they overlap. A disabled label of these kinds loses its style's
            // colour.
            text_at(dc, x + 1, y + 1, label, k.highlight);
            colour = k.shadow;
        }
    } else if (!(d.flags & BTN_F_GRAPHIC)) {
        if (kind == 2 && pressed(state)) colour = colour == RGB(0, 0, 0) ? RGB(255, 255, 255) : RGB(0, 0, 0);
        else if (disabled(state) && !coloured) colour = kDisabledGrey;
    }
    text_at(dc, x, y, label, colour);
    if (hand_underline)
        ed_draw_underline(dc, colour, RGB(255, 255, 255), x, x + font.width(label), y + font.font.ascent);
}

void draw_label(HDC dc, const BtnDef& d, const BtnLayout& lay, const char* label, int state, int file) {
    // Saved first, so that the font's baseline alignment goes with it.
    const int saved = SaveDC(dc);
    // The font is deselected and released inside this call, before RestoreDC runs, so the restore
    // also undoes the text colour, alignment and background mode.
    draw_label_text(dc, d, lay, label, state, file);
    RestoreDC(dc, saved);
}

bool load(uint32_t ref, BtnDef* d) {
    // The bytes are decoded into d and unlocked at once, unchanged, so callers hold no lock while
    // they measure or draw. On failure d keeps its defaults.
    uint8_t* bytes = btn_lock(ref);
    if (!bytes) return false;
    btn_read_definition(bytes, d);
    btn_unlock(ref, bytes, 0);
    return true;
}

}  // namespace

int btn_layout(HDC dc, uint32_t ref, const char* label, int state, const RECT& r, int file, int mode,
               BtnLayout* out) {
    BtnDef d;
    // The state indexes d.state, so it is checked before anything else; when 0 is returned, out
    // has not been touched.
    if (state < 0 || state >= BTN_STATES || !load(ref, &d)) return 0;
    // A null dc is allowed here, unlike in draw_in: a temporary one does the measuring.
    MeasureDc m(dc);
    place(d, m.dc, label, state, r, file, mode, out);
    return 1;
}

namespace {

// The drawing of btn_draw and btn_paint_control (whose Windows 3.1 push
// button keeps the corner pixels of a dialog control's frame).
void draw_in(HDC dc, uint32_t ref, const char* label, int state, const RECT& r, int file, int mode,
                 const PigGraphicRequest* clip, int in_control, uint16_t style) {
    BtnDef d;
    if (!dc || state < 0 || state >= BTN_STATES || !load(ref, &d)) return;
    BtnLayout lay;
    place(d, dc, label, state, r, file, mode, &lay, style);
    // The image is drawn before the label, since the label usually lies on top of it. draw_label
    // gets the requested state, so pressed and disabled looks apply even when the entry is
    // borrowed.
    if (!(mode & BTN_DRAW_LABEL_ONLY) && lay.has_image) draw_image(dc, d, lay, file, mode, in_control, clip);
    if (lay.has_label) draw_label(dc, d, lay, label, state, file);
}

}  // namespace

void btn_draw(HDC dc, uint32_t ref, const char* label, int state, int left, int top, int right, int bottom, int file,
              int mode, const PigGraphicRequest* clip) {
    draw_in(dc, ref, label, state, RECT{left, top, right, bottom}, file, mode, clip, 0, 0);
}

int btn_hit_test(uint32_t ref, int state, const RECT& r, POINT p) {
    BtnDef d;
    if (state < 0 || state >= BTN_STATES || !load(ref, &d)) return 0;
    if (!PtInRect(&r, p)) return 0;
    // Numbers below 52 belong to the built-in set, and for them the whole rectangle counts as the
    // button.
    if ((ref & 0xFFFF) < BTN_BUILTIN_COUNT) return 1;
    const int file = static_cast<int>(ref >> 16);
    BtnLayout lay;
    MeasureDc m(0);
    // With an empty label nothing is measured, so the label area of a graphic comes from the
    // stored rectangle or the space beside the image, not from the text shown.
    place(d, m.dc, "", state, r, file, BTN_DRAW_RESOLVE, &lay);
    if ((d.flags & BTN_F_GRAPHIC) && !empty(lay.label) && PtInRect(&lay.label, p)) return 1;
    if (!lay.has_image || !PtInRect(&lay.image, p)) return 0;
    // Only a graphic marked BTN_F_SHAPES goes on to the shape test; for the others a point in the
    // image rectangle is enough.
    if (!(d.flags & BTN_F_SHAPES) || !(d.flags & BTN_F_GRAPHIC) || !d.source) return 1;
    // Against the graphic's own shapes at the image's row.
    const uint32_t id = rm_make_id(file, d.source);
    MemHandle block = rm_load_object(id);
    if (!block) return 0;
    RECT band;
    POINT corner;
    int hit = 0;
    if (graphic_band(block, file, d, d.state[lay.image_state].image, &band, &corner)) {
        // Moves the point from the screen into the graphic's coordinates. With the image top at
        // 100, p.y 107, a band top of 21 and a corner at 50, y is 7 + 21 + 50 = 78. The test
        // rectangle is that single pixel.
        const int x = p.x - lay.image.left + band.left + corner.x, y = p.y - lay.image.top + band.top + corner.y;
        hit = pig_hit_test(block, static_cast<uint32_t>(file), 0, 0, RECT{x, y, x + 1, y + 1}, 0) == 13;
    }
    rm_unlock_object(id, 0);
    return hit;
}

RECT btn_fit_rect(uint32_t ref, int state, const char* label, const RECT& r, int /*flags*/) {
    BtnDef d;
    if (state < 0 || state >= BTN_STATES || !load(ref, &d)) return r;
    // Push buttons take the box a label needs; the others their parts.
    const bool push = (d.flags & BTN_F_STANDARD) && !(d.flags & BTN_F_BESIDE);
    // Without BTN_DRAW_FIT the parts are laid out in r as it is, and only their extent is taken.
    const int mode = BTN_DRAW_RESOLVE | (push ? BTN_DRAW_FIT : 0);
    const int file = static_cast<int>(ref >> 16);
    MeasureDc m(0);
    RECT all{};
    bool any = false;
    // Every state is measured, not just the given one, so the box found holds the button in all of
    // them and need not change as the state does.
    for (int s = 0; s < BTN_STATES; ++s) {
        BtnLayout lay;
        place(d, m.dc, label, s, r, file, mode, &lay);
        for (const RECT* part : {lay.has_image ? &lay.image : nullptr, lay.has_label ? &lay.text : nullptr}) {
            if (!part) continue;
            if (!any) all = *part;
            else UnionRect(&all, &all, part);
            any = true;
        }
    }
    // With neither image nor label in any state there is nothing to measure, so the caller's
    // rectangle comes back unchanged.
    if (!any) return r;
    return centred(r, all.right - all.left, all.bottom - all.top);
}

void btn_paint_control(HDC dc, uint32_t ref, const char* label, int state, const RECT& r, int enabled, int checked,
                       uint16_t style) {
    // A drawn state of 4-7 draws checked whatever the checked flag says.
    int s = state & 3;
    const bool is_checked = state >= 4 || checked;
    // Disabled overrides over and down but keeps the check: state 6 with enabled 0 becomes 3, then
    // 7.
    if (!enabled) s = 3;
    if (is_checked) s += 4;
    draw_in(dc, ref, label, s, r, static_cast<int>(ref >> 16), BTN_DRAW_RESOLVE, nullptr, 1, style);
}
