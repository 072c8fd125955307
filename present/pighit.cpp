// Hit testing PIG streams: the shapes through the hit geometry with the
// walk's fill and effective pen (the pen size while the line is on, 0
// while off), and bitmaps by their pixels.  Pies and arcs have no slot, so
// they are never hit.
//
// A bitmap is first tested as a filled rectangle; then the mode's chain of
// pixel tests runs, and the first test that can be made decides.  Pixels
// are decoded by the platform, so every compression it reads hits alike;
// compression 4 reads as opaque.
#include <algorithm>
#include <cstring>
#include <vector>

#include "present/dib.h"
#include "present/hit.h"
#include "present/pigdraw.h"

using namespace pf;

namespace {

// The state of one walk, which the handlers reach through s->reader. Attribute records change it
// and the shape and bitmap records after them are tested with it, so a result depends on the order
// of the records in the stream.
struct HitState {
    int32_t ox = 0, oy = 0;
    Rect probe{};
    int16_t fill_on = 1, line_on = 1;
    // pen remembers the last size set and eff is what the tests use. A size of 3 by 3 set while
    // the line is off leaves eff at 0 by 0; the next line-on record copies pen and makes it 3 by
    // 3.
    HitPen pen{1, 1}, eff{1, 1};
    int mode = 0;
    int skip_text = 0;
};

PigTable g_hit;
bool g_hit_built = false;

// Returned by a test that cannot be made, which sends run_chain on to the next letter. It must
// differ from 0, PIG_HIT and the error codes, since those end the chain.
constexpr int kCannot = -1;

HitState& hs(PigStream* s) { return *static_cast<HitState*>(s->reader); }

int verdict(bool hit) { return hit ? PIG_HIT : 0; }

int on_fill_on(PigStream* s) { hs(s).fill_on = 1; return 0; }
int on_fill_off(PigStream* s) { hs(s).fill_on = 0; return 0; }
int on_line_on(PigStream* s) { hs(s).line_on = 1; hs(s).eff = hs(s).pen; return 0; }
int on_line_off(PigStream* s) { hs(s).line_on = 0; hs(s).eff = HitPen{0, 0}; return 0; }
// The mode is read as a signed byte, so 0xFF becomes -1, for which chain has no tests and
// on_bitmap reports a miss.
int on_mode(PigStream* s) { hs(s).mode = static_cast<int8_t>(s->record[2]); return 0; }

int on_pen(PigStream* s) {
    hs(s).pen = HitPen{pig_u16(s, 2), pig_u16(s, 4)};
    if (hs(s).line_on) hs(s).eff = hs(s).pen;
    return 0;
}

int on_rect(PigStream* s) { return verdict(hit_rect(hs(s).probe, pig_rect(s, 2), hs(s).eff, hs(s).fill_on)); }
int on_ellipse(PigStream* s) { return verdict(hit_ellipse(hs(s).probe, pig_rect(s, 2), hs(s).eff, hs(s).fill_on)); }

int on_line(PigStream* s) {
    // Half the pen width, rounded up: width 3 gives 2, width 1 gives 1 and width 0 gives 0. Both
    // ends move right and down by it, and the pen's height plays no part.
    const int32_t d = (hs(s).eff.width + 1) / 2;
    const Point a{pig_i16(s, 2) + d, pig_i16(s, 4) + d}, b{pig_i16(s, 6) + d, pig_i16(s, 8) + d};
    return verdict(hit_segment(hs(s).probe, a, b, hs(s).eff.width));
}

int on_polygon(PigStream* s) {
    if (!pig_field_ok(s, 16, 0)) return PIG_ERR_DAMAGED;
    const int n = pig_u16(s, 14);
    // The first check makes the count readable, this one the points: 3 points need 12 bytes from
    // offset 16. Without it a large count would read past the record.
    if (!pig_field_ok(s, 16, 4u * n)) return PIG_ERR_DAMAGED;
    std::vector<Point> pts;
    for (int i = 0; i < n; ++i) pts.push_back(Point{pig_i16(s, 16 + 4 * i), pig_i16(s, 18 + 4 * i)});
    int edge;
    return verdict(hit_polygon(hs(s).probe, n, pts.data(), pig_rect(s, 6), hs(s).eff, hs(s).fill_on, &edge));
}

int on_embedded(PigStream* s) {
    if (!pig_field_ok(s, 6, 8)) return PIG_ERR_DAMAGED;
    // Skipped text counts as a miss rather than an error, but its fields are checked first, so a
    // damaged text record is reported either way.
    if (pig_u16(s, 0) == PIG_OP_TEXT && hs(s).skip_text) return 0;
    return verdict(hit_rect(hs(s).probe, pig_rect(s, 6), hs(s).eff, 1));
}

// ---- pixel tests ----

// Whether any pixel of the DIB inside `area` (closed, DIB coordinates, top
// row 0) is opaque (not pure white); 11 when the bits cannot be read.
int scan_pixels(const DibView& v, Rect area) {
    const int w = v.h.biWidth, h = v.h.biHeight < 0 ? -v.h.biHeight : v.h.biHeight;
    // The area is closed, hence w - 1 and h - 1. With a width of 10, columns 8 to 12 become 8 to
    // 9, while 12 to 15 become 12 to 9, which is empty and a miss.
    area.left = std::max(area.left, 0);
    area.top = std::max(area.top, 0);
    area.right = std::min(area.right, w - 1);
    area.bottom = std::min(area.bottom, h - 1);
    if (area.left > area.right || area.top > area.bottom) return 0;
    // Tested after the cut, so that an area outside the bitmap still misses although its pixels
    // are never decoded.
    if (v.h.biCompression == DIB_COMP_OPAQUE) return PIG_HIT;
    std::vector<uint32_t> px;
    if (!dib_decode(v, DIB_RGB_COLORS, &px)) return PIG_ERR_DAMAGED;
    for (int y = area.top; y <= area.bottom; ++y)
        for (int x = area.left; x <= area.right; ++x)
            if (px[static_cast<size_t>(y) * w + x] != 0xFFFFFFu) return PIG_HIT;
    return 0;
}

// The probe mapped from the destination onto the source, cut to it.
Rect source_area(const HitState& st, const Rect& dst, const Rect& src) {
    Rect r = st.probe;
    rect_map(&r, dst, src, 0);
    r.left = std::max(r.left, src.left);
    r.top = std::max(r.top, src.top);
    // src excludes its right and bottom edges while the result includes them, so a source from 0
    // to 10 ends at column 9. An area wholly outside comes out reversed, and scan_pixels takes
    // that as empty.
    r.right = std::min(r.right, src.right - 1);
    r.bottom = std::min(r.bottom, src.bottom - 1);
    return r;
}

// A mask test: entry 0 reads white (transparent), entry 1 black.
int mask_test(const HitState& st, const Rect& dst, const Rect& src, const uint8_t* mask, size_t avail,
              const Rect* covers) {
    if (!mask) return kCannot;
    DibView v;
    if (dib_view_packed(mask, avail, &v) || v.h.biBitCount != 1) return PIG_ERR_DAMAGED;
    // The header is copied so that the two colours can be replaced without writing to the record.
    // Whatever table the mask carries, its 1 bits then decode to black and count as opaque.
    uint8_t info[DIB_HEADER_SIZE + 8];
    std::memcpy(info, mask, DIB_HEADER_SIZE);
    dib_set_rgbquad(RGB(255, 255, 255), info + 40);
    dib_set_rgbquad(RGB(0, 0, 0), info + 44);
    v.info = info;
    v.info_size = sizeof info;
    Rect area = source_area(st, dst, src);
    // The record's own mask starts at the corner of covers, not at the source's origin: with
    // covers at left 20, source column 25 is mask column 5.
    if (covers) crect_offset(&area, -covers->left, -covers->top);
    return scan_pixels(v, area);
}

bool image_header(const uint8_t* image, size_t avail, BITMAPINFOHEADER* h) {
    return gdi_read_bih(image, avail, h) && dib_header_sane(*h);
}

int image_test(const PigStream* s, const HitState& st, const PigBitmap& b) {
    DibView v;
    if (!image_header(b.image, b.image_avail, &v.h)) return PIG_ERR_DAMAGED;
    const size_t table = static_cast<size_t>(dib_palette_size(v.h));
    const MemHandle pal = s->attrs->palette;
    // Indexed pixels mean nothing without the colours of an earlier palette record. As the image
    // is the last test of its chains, run_chain then reports a hit.
    if (v.h.biBitCount <= 8 && (!pal || !s->attrs->has_table)) return kCannot;
    std::vector<uint8_t> info(DIB_HEADER_SIZE + table);
    std::memcpy(info.data(), b.image, DIB_HEADER_SIZE);
    if (table) {
        const uint8_t* p = static_cast<const uint8_t*>(mem_lock(pal));
        // Too small a palette block is not copied; the table keeps its zero entries, which are
        // black, so the pixels read as opaque.
        if (p && mem_get_size(pal) >= static_cast<int32_t>(info.size())) std::memcpy(info.data() + DIB_HEADER_SIZE, p + DIB_HEADER_SIZE, table);
        if (p) mem_unlock(pal);
    }
    v.info = info.data();
    v.info_size = info.size();
    v.bits = b.image + DIB_HEADER_SIZE;
    v.bits_size = b.image_avail - DIB_HEADER_SIZE;
    if (!dib_bits_fit(v)) return PIG_ERR_DAMAGED;
    return scan_pixels(v, source_area(st, b.dst, b.src));
}

bool mono_image(const PigBitmap& b) {
    BITMAPINFOHEADER h;
    return image_header(b.image, b.image_avail, &h) && dib_num_colors(h) == 2;
}

// The tests of a mode, in order; letters: r the record's own mask (96),
// m the bitmap's mask, M the mask unless the image is monochrome, i the image.
const char* chain(int mode, bool stored) {
    switch (mode) {
    case 0: return stored ? "rm" : "m";
    case 1: return stored ? "rMi" : "Mi";
    case 2: case 3: return stored ? "ri" : "i";
    default: return nullptr;
    }
}

// A miss decides as well as a hit: under "Mi" a mask that misses ends the chain and the image is
// never looked at. When no test can be made the answer is a hit, since the probe already touches
// the rectangle. record_mask may be null only when tests has no r.
int run_chain(PigStream* s, const char* tests, const PigBitmap& b, const PigBitmap* record_mask, const Rect* covers) {
    const HitState& st = hs(s);
    for (const char* t = tests; *t; ++t) {
        int r = kCannot;
        if (*t == 'r') r = mask_test(st, b.dst, b.src, record_mask->mask, record_mask->mask_avail, covers);
        else if (*t == 'm' || (*t == 'M' && !mono_image(b))) r = mask_test(st, b.dst, b.src, b.mask, b.mask_avail, nullptr);
        else if (*t == 'i') r = image_test(s, st, b);
        if (r != kCannot) return r;
    }
    return PIG_HIT;
}

int on_bitmap(PigStream* s) {
    HitState& st = hs(s);
    PigBitmap b;
    int r = pig_record_bitmap(s, &b);
    if (r) return r;
    crect_offset(&b.dst, st.ox, st.oy);
    // The rectangle comes first because it is cheap: a probe outside it never causes a stored
    // object to be loaded.
    if (!hit_rect(st.probe, b.dst, st.eff, 1)) return 0;
    if (st.mode >= 4 && st.mode <= 6) return PIG_HIT;
    const bool stored = pig_u16(s, 0) == PIG_OP_STORED_BITMAP;
    const char* tests = chain(st.mode, stored);
    if (!tests) return 0;
    if (!stored) return run_chain(s, tests, b, nullptr, nullptr);
    PigBitmap own;
    Rect covers;
    if ((r = pig_record_mask(s, &own, &covers))) return r;
    PigObject o;
    if (!pig_load_stored(s, &o)) return PIG_ERR_NO_OBJECT;
    r = pig_stored_bitmap(s, o.data, o.size, &b);
    if (!r) r = run_chain(s, tests, b, &own, &covers);
    // Released only after the chain has run, because b was filled from the object's data, and on
    // the error path too.
    pig_release_stored(o);
    return r;
}

void build_table() {
    PigTable base;
    pig_base_table(&base);
    pig_clear_table(&g_hit);
    PigHandler* h = g_hit.slot;
    h[PIG_OP_FILL_ON] = on_fill_on;
    h[PIG_OP_FILL_OFF] = on_fill_off;
    h[PIG_OP_LINE_ON] = on_line_on;
    h[PIG_OP_LINE_OFF] = on_line_off;
    h[PIG_OP_PEN_SIZE] = on_pen;
    h[PIG_OP_MODE] = on_mode;
    // The one handler taken from the base table: image_test needs the palette attributes of the
    // stream to be kept up to date.
    h[PIG_OP_PALETTE] = base.slot[PIG_OP_PALETTE];
    h[PIG_OP_STORED_BITMAP] = on_bitmap;
    h[PIG_OP_BITMAP] = on_bitmap;
    h[PIG_OP_RECT] = on_rect;
    // Rounded corners are ignored, so a probe in the cut-off corner of a round rect still hits.
    h[PIG_OP_ROUND_RECT] = on_rect;
    h[PIG_OP_LINE] = on_line;
    h[PIG_OP_ELLIPSE] = on_ellipse;
    h[PIG_OP_POLYGON] = on_polygon;
    h[PIG_OP_TEXT] = on_embedded;
    h[PIG_OP_OLE] = on_embedded;
    h[PIG_OP_PICTURE] = on_embedded;
    g_hit_built = true;
}

}  // namespace

int pig_hit_test(MemHandle block, uint32_t caller_value, int32_t offset_x, int32_t offset_y, const Rect& probe,
                 int skip_text) {
    if (!g_hit_built) build_table();
    HitState st;
    st.ox = offset_x;
    st.oy = offset_y;
    st.probe = probe;
    st.skip_text = skip_text;
    PigAttributes attrs;
    pig_init_attrs(&attrs);
    PigStream s;
    const int r0 = pig_open(block, caller_value, &s);
    if (r0) return r0 == PIG_ERR_NO_BLOCK ? PIG_ERR_OPEN : r0;
    // Both must be set before the walk, as the handlers use them unchecked. They point to locals
    // of this call, so the stream must not outlive it.
    s.attrs = &attrs;
    s.reader = &st;
    const int r = pig_run(&s, &g_hit, PIG_LIMIT);
    pig_close(&s, nullptr);
    pig_free_attrs(&attrs);
    return r;
}
