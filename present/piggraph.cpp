// Drawing a stored graphic through the bitmap cache (see pigutl.h): the
// cached pass walks the stream with the bitmap records replaced by
// handlers that blit a prepared entry, or prepare one, and with the other
// drawing records counted, so that a graphic made of one bitmap record
// becomes a single entry drawn without opening its stream next time.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "present/cache.h"
#include "present/color.h"
#include "present/dib.h"
#include "present/pigutl.h"
#include "store/rm.h"

using namespace pf;

namespace {

constexpr int32_t kFreshPalette = DIB_HEADER_SIZE + 4 * PIG_PALETTE_ENTRIES;
constexpr DWORD kRopNotXor = 0x00990066;
constexpr int kStretchMask = 2, kStretchColor = 3;

// What an entry remembers of its rendering, in the entry's description.
struct EntryDesc {
    uint8_t mode = 0;
    uint8_t mono = 0;
    uint8_t white0 = 0;   // a monochrome image's entry 0 is white
    COLORREF fill = 0, back = 0;
    Rect dst{};
};

void put_desc(const EntryDesc& d, uint8_t* p) {
    p[0] = d.mode;
    p[1] = d.mono;
    p[2] = d.white0;
    mem_put_u32(p + 3, d.fill);
    mem_put_u32(p + 7, d.back);
    mem_put_u32(p + 11, static_cast<uint32_t>(d.dst.left));
    mem_put_u32(p + 15, static_cast<uint32_t>(d.dst.top));
    mem_put_u32(p + 19, static_cast<uint32_t>(d.dst.right));
    mem_put_u32(p + 23, static_cast<uint32_t>(d.dst.bottom));
}

EntryDesc get_desc(const uint8_t* p) {
    EntryDesc d;
    d.mode = p[0];
    d.mono = p[1];
    d.white0 = p[2];
    d.fill = mem_get_u32(p + 3);
    d.back = mem_get_u32(p + 7);
    d.dst = Rect{static_cast<int32_t>(mem_get_u32(p + 11)), static_cast<int32_t>(mem_get_u32(p + 15)),
                 static_cast<int32_t>(mem_get_u32(p + 19)), static_cast<int32_t>(mem_get_u32(p + 23))};
    return d;
}

// The cache's pair of work dcs: one for images (a 1 x 1 screen bitmap and
// the piece palette), one for masks.
struct WorkDcs {
    HDC image = 0, mask = 0;
    HBITMAP image_bm = 0, mask_bm = 0;
    HGDIOBJ old_image = 0, old_mask = 0;
    HPALETTE old_palette = 0;  // the image dc's own, selected when the piece has none
    bool saved = false;        // both states saved before a preparation
    uint32_t generation = 0;   // the graphics layer's, when the pair was made
};

void work_free(WorkDcs* w) {
    if (w->image) {
        if (w->old_palette && GetCurrentObject(w->image, OBJ_PAL) != w->old_palette)
            SelectPalette(w->image, w->old_palette, TRUE);
        if (w->old_image) SelectObject(w->image, w->old_image);
        DeleteDC(w->image);
    }
    if (w->mask) {
        if (w->old_mask) SelectObject(w->mask, w->old_mask);
        DeleteDC(w->mask);
    }
    if (w->image_bm) DeleteObject(w->image_bm);
    if (w->mask_bm) DeleteObject(w->mask_bm);
    *w = WorkDcs{};
}

// Every graphic drawn needs a pair; a repaint draws hundreds.  A closed
// pair goes back to its state as made and waits here for the next
// graphic.  Blitting a cached entry selects its bitmaps and puts the old
// ones back; only preparing an entry changes more, so the states are saved
// then (work_save) and restored at the close.  The piece palette selected
// at the open stays selected in the waiting pair: the next open finds it
// there and selects only a palette that differs (the piece's new one, or
// the dc's own when the piece has none), so a palette replaced meanwhile
// is let go then (the graphics layer frees a deleted palette once no dc
// holds it).  A pair made before the graphics layer dropped every object
// (a reset) is forgotten when it is taken.
std::vector<WorkDcs> g_spare;

void work_close(WorkDcs* w) {
    bool ready = w->image && w->mask;
    if (ready && w->saved) ready = RestoreDC(w->image, -1) && RestoreDC(w->mask, -1);
    if (ready) {
        w->saved = false;
        g_spare.push_back(*w);
        *w = WorkDcs{};
        return;
    }
    w->saved = false;
    work_free(w);
}

// Before a preparation changes the pair's states.
bool work_save(WorkDcs* w) {
    if (w->saved) return true;
    if (!SaveDC(w->image)) return false;
    if (!SaveDC(w->mask)) {
        RestoreDC(w->image, -1);
        return false;
    }
    w->saved = true;
    return true;
}

bool work_make(WorkDcs* w) {
    HDC screen = GetDC(0);
    w->image = CreateCompatibleDC(screen);
    w->mask = CreateCompatibleDC(screen);
    w->image_bm = CreateCompatibleBitmap(screen, 1, 1);
    w->mask_bm = CreateBitmap(1, 1, 1, 1, nullptr);
    ReleaseDC(0, screen);
    w->generation = gdi_generation();
    if (!w->image || !w->mask || !w->image_bm || !w->mask_bm) {
        work_free(w);
        return false;
    }
    w->old_image = SelectObject(w->image, w->image_bm);
    w->old_mask = SelectObject(w->mask, w->mask_bm);
    w->old_palette = static_cast<HPALETTE>(GetCurrentObject(w->image, OBJ_PAL));
    return true;
}

bool work_open(WorkDcs* w) {
    bool ready = false;
    while (!ready && !g_spare.empty()) {
        *w = g_spare.back();
        g_spare.pop_back();
        ready = w->generation == gdi_generation();
    }
    if (!ready && !work_make(w)) return false;
    const HPALETTE p = color_get_palette();
    const HPALETTE want = p ? p : w->old_palette;
    if (want && GetCurrentObject(w->image, OBJ_PAL) != want) SelectPalette(w->image, want, TRUE);
    return true;
}

PigGraphicState* g_state = nullptr;
WorkDcs* g_work = nullptr;
PigTable g_cached;
bool g_cached_built = false;

int visible_all(const Rect* rect, void*, Rect* out) {
    *out = *rect;
    return 1;
}

PigDrawState& draw_state(PigStream* s) { return *static_cast<PigDrawState*>(s->reader); }

// The entry's image (and mask) selected in `dcs`, blitted at its
// destination: only the part the visibility callback lets through.
void blit_entry(HDC dc, const CacheEntry& e, const CacheDcPair& dcs, PigVisibleFn visible, void* user) {
    const EntryDesc d = get_desc(e.desc);
    Rect vis;
    if (!(visible ? visible : visible_all)(&d.dst, user, &vis)) return;
    if (!IntersectRect(&vis, &vis, &d.dst)) return;
    const int x = vis.left, y = vis.top, w = vis.right - vis.left, h = vis.bottom - vis.top;
    const int sx = vis.left - d.dst.left, sy = vis.top - d.dst.top;
    const COLORREF old_text = GetTextColor(dc), old_back = GetBkColor(dc);
    auto mask_pass = [&](HDC src, COLORREF zero, COLORREF one) {
        SetTextColor(dc, zero);
        SetBkColor(dc, one);
        BitBlt(dc, x, y, w, h, src, sx, sy, SRCPAINT);
    };
    auto image_pass = [&](DWORD rop) {
        SetTextColor(dc, d.fill);
        SetBkColor(dc, d.back);
        BitBlt(dc, x, y, w, h, dcs.image_dc, sx, sy, rop);
    };
    if (d.mode == 2) {
        image_pass(kRopNotXor);
    } else if (d.mono && (d.mode == 1 || d.mode == 3)) {
        // A monochrome image masks itself: its foreground is made white
        // first, so the image's AND leaves the rest as it was.
        const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
        if (d.white0) mask_pass(dcs.image_dc, white, black);
        else mask_pass(dcs.image_dc, black, white);
        if (d.mode == 1) image_pass(SRCAND);
    } else if (e.mask && (d.mode == 0 || d.mode == 1)) {
        mask_pass(dcs.mask_dc, RGB(0, 0, 0), RGB(255, 255, 255));
        image_pass(SRCAND);
    } else if (d.mode == 3) {
        image_pass(MERGEPAINT);
    } else {
        image_pass(SRCCOPY);
    }
    SetTextColor(dc, old_text);
    SetBkColor(dc, old_back);
}

// Blits (graphic, variant) when the cache has it; false when it does not.
bool blit_cached(HDC dc, int16_t variant, PigVisibleFn visible, void* user) {
    CacheDcPair dcs;
    dcs.image_dc = g_work->image;
    dcs.mask_dc = g_work->mask;
    CacheEntry e;
    if (!cache_get(static_cast<int32_t>(g_state->request->object), variant, &dcs, &e)) return false;
    if (dc) blit_entry(dc, e, dcs, visible, user);
    cache_deselect(e, &dcs);
    return true;
}

// The bytes a device bitmap of w x h takes on a screen of `depth` bits.
int64_t device_cost(int64_t w, int64_t h, int depth) {
    const int64_t n = w * h;
    if (depth <= 1) return n / 8;
    if (depth <= 2) return n / 4;
    if (depth <= 4) return n / 2;
    if (depth <= 8) return n;
    if (depth <= 16) return 2 * n;
    return 4 * n;
}

int stretch_into(HDC dc, HBITMAP bm, int w, int h, const PigBitmap& b, const DibView& v, uint8_t* info,
                 size_t info_size, int mode, UINT usage) {
    HGDIOBJ old = SelectObject(dc, bm);
    if (!old) return PIG_ERR_NO_MEMORY;
    SetStretchBltMode(dc, mode);
    const int height = v.h.biHeight < 0 ? -v.h.biHeight : v.h.biHeight;
    const int r = pig_stretch_dib(dc, 0, 0, w, h, b.src.left, height - b.src.bottom, b.src.right - b.src.left,
                                  b.src.bottom - b.src.top, v.bits, v.bits_size, info, info_size, SRCCOPY, usage);
    SelectObject(dc, old);
    return r;
}

// Makes the entry of one bitmap record: 0 made and stored, -1 not made
// (the record is drawn as usual), or 4, 11, 20.
int prepare_entry(PigStream* s, const PigBitmap& b, int16_t variant) {
    PigAttributes* a = s->attrs;
    PigGraphicState& g = *g_state;
    const bool budget = g.request->flags & PIG_GRAPHIC_BUDGET;
    const int w = b.dst.right - b.dst.left, h = b.dst.bottom - b.dst.top;
    if (w <= 0 || h <= 0 || b.src.right <= b.src.left || b.src.bottom <= b.src.top) return -1;
    if (!a->palette) a->palette = mem_alloc(kFreshPalette, MEM_MOVEABLE | MEM_ZEROINIT);
    if (!a->palette) return PIG_ERR_NO_MEMORY;
    DibView img, m;
    if (!gdi_read_bih(b.image, b.image_avail, &img.h) || !dib_header_sane(img.h)) return PIG_ERR_DAMAGED;
    if (b.mask && (dib_view_packed(b.mask, b.mask_avail, &m) || m.h.biBitCount != 1)) return PIG_ERR_DAMAGED;
    img.bits = b.image + DIB_HEADER_SIZE;
    img.bits_size = b.image_avail - DIB_HEADER_SIZE;
    if (img.h.biCompression == DIB_COMP_OPAQUE) return -1;   // nothing to decode
    const bool mono = dib_num_colors(img.h) == 2;
    const bool with_mask = b.mask && (a->draw.mode == 0 || (a->draw.mode == 1 && !mono));
    if (budget) {
        int64_t cost = device_cost(w, h, gdi_display_depth());
        if (with_mask) cost += int64_t{w} * h / 8;
        if (cost > g.budget) return PIG_ERR_BUDGET;
    }
    uint8_t* pal = static_cast<uint8_t*>(mem_lock(a->palette));
    const size_t pal_size = static_cast<size_t>(mem_get_size(a->palette));
    std::memcpy(pal, b.image, DIB_HEADER_SIZE);
    img.info = pal;
    img.info_size = pal_size;
    int r = dib_bits_fit(img) ? 0 : PIG_ERR_DAMAGED;
    if (!r && !a->has_table && img.h.biBitCount != 24) r = PIG_ERR_NO_MEMORY;
    EntryDesc d;
    d.mode = a->draw.mode;
    d.mono = mono;
    d.white0 = mono && pal[40] == 0xFF && pal[41] == 0xFF && pal[42] == 0xFF;
    d.fill = a->draw.fill_color;
    d.back = a->draw.fill_back;
    d.dst = b.dst;
    HBITMAP image = 0, mask = 0;
    if (!r) {
        HDC screen = GetDC(0);
        image = mono ? CreateBitmap(w, h, 1, 1, nullptr) : CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(0, screen);
        if (with_mask) mask = CreateBitmap(w, h, 1, 1, nullptr);
        if (!image || (with_mask && !mask)) r = PIG_ERR_NO_MEMORY;
    }
    if (!r && !work_save(g_work)) r = PIG_ERR_NO_MEMORY;
    if (!r && mono) {
        // 1 bits stay the image's entry 0, drawn later in the fill background.
        DibTwoColours two(pal, RGB(255, 255, 255), RGB(0, 0, 0));
        r = stretch_into(g_work->image, image, w, h, b, img, two.info, sizeof two.info, kStretchMask, DIB_RGB_COLORS);
    } else if (!r) {
        r = stretch_into(g_work->image, image, w, h, b, img, pal, pal_size, kStretchColor,
                         a->palette_indices ? DIB_PAL_COLORS : DIB_RGB_COLORS);
    }
    if (!r && mask) {
        DibTwoColours two(m.info, RGB(0, 0, 0), RGB(255, 255, 255));
        r = stretch_into(g_work->mask, mask, w, h, b, m, two.info, sizeof two.info, kStretchMask, DIB_RGB_COLORS);
    }
    mem_unlock(a->palette);
    if (r) {
        if (image) DeleteObject(image);
        if (mask) DeleteObject(mask);
        return r == PIG_ERR_DAMAGED ? r : PIG_ERR_NO_MEMORY;
    }
    gdi_set_bitmap_discardable(image, TRUE);
    if (mask) gdi_set_bitmap_discardable(mask, TRUE);
    CacheEntry e;
    e.variant = variant;
    e.image = image;
    e.mask = mask;
    put_desc(d, e.desc);
    if (!cache_put(static_cast<int32_t>(g.request->object), e)) {
        DeleteObject(image);
        if (mask) DeleteObject(mask);
        return -1;
    }
    if (budget) {
        int64_t cost = device_cost(w, h, gdi_display_depth());
        if (with_mask) cost += int64_t{w} * h / 8;
        g.budget -= static_cast<int32_t>(cost);
    }
    return 0;
}

// Records 96 and 101 in the cached pass: each is the next variant.
int on_cached_bitmap(PigStream* s) {
    PigGraphicState& g = *g_state;
    PigDrawState& d = draw_state(s);
    const uint16_t op = pig_u16(s, 0);
    const int16_t variant = ++g.variant;
    ++g.counted;
    if (blit_cached(d.dc, variant, d.visible, d.user)) return 0;
    PigBitmap b;
    if (const int r = pig_record_bitmap(s, &b)) return r;
    const bool budget = g.request->flags & PIG_GRAPHIC_BUDGET;
    PigObject o;
    bool loaded = false;
    int32_t charged = 0;
    if (op == PIG_OP_STORED_BITMAP) {
        const uint32_t id = (s->caller_value << 16) | pig_u16(s, 10);
        if (budget) {
            charged = std::max(rm_get_object_size(id, 1), 0);
            if (charged > g.budget) return PIG_ERR_BUDGET;
            g.budget -= charged;
        }
        if (!pig_load_stored(s, &o)) return PIG_ERR_NO_OBJECT;
        loaded = true;
        if (const int r = pig_stored_bitmap(s, o.data, o.size, &b)) {
            pig_release_stored(o);
            return r;
        }
    }
    int made = -1;
    if ((g.request->flags & PIG_GRAPHIC_CACHE) && cache_is_on()) made = prepare_entry(s, b, variant);
    if (loaded) pig_release_stored(o);
    if (made > 0) {
        if (made == PIG_ERR_BUDGET) g.budget += charged;   // as it was before the record
        return made;
    }
    if (made == 0) {
        // The device bitmap holds the picture now: the stored bytes can go.
        if (loaded) {
            rmlru_purge_object(o.id);
            g.budget += charged;
        }
        blit_cached(d.dc, variant, d.visible, d.user);
        return 0;
    }
    return d.dc ? pig_draw_table()->slot[op](s) : 0;
}

// The other drawing records are counted, and drawn when there is a dc.
int on_counted(PigStream* s) {
    ++g_state->counted;
    if (!draw_state(s).dc) return 0;
    PigHandler h = pig_draw_table()->slot[pig_u16(s, 0)];
    return h ? h(s) : 0;
}

}  // namespace

const PigTable* pig_cached_table() {
    if (g_cached_built) return &g_cached;
    g_cached = *pig_draw_table();
    PigHandler* h = g_cached.slot;
    h[PIG_OP_STORED_BITMAP] = on_cached_bitmap;
    h[PIG_OP_BITMAP] = on_cached_bitmap;
    for (int op : {PIG_OP_RECT, PIG_OP_LINE, PIG_OP_ELLIPSE, PIG_OP_ROUND_RECT, PIG_OP_PIE, PIG_OP_ARC,
                   PIG_OP_POLYGON, PIG_OP_TEXT, PIG_OP_OLE, PIG_OP_PICTURE})
        h[op] = on_counted;
    g_cached_built = true;
    return &g_cached;
}

PigGraphicState* pig_graphic_state() { return g_state; }

void pig_graphic_free_work() {
    for (WorkDcs& w : g_spare)
        if (w.generation == gdi_generation()) work_free(&w);
    g_spare.clear();
    g_spare.shrink_to_fit();
}

int pig_draw_graphic(const PigGraphicRequest& q) {
    WorkDcs work;
    if (!work_open(&work)) return PIG_ERR_NO_MEMORY;
    PigGraphicState g;
    g.request = &q;
    g.aux = q.aux ? *q.aux : 0;
    int32_t* budget = (q.flags & PIG_GRAPHIC_BUDGET) ? static_cast<int32_t*>(q.user) : nullptr;
    g.budget = budget ? *budget : INT32_MAX;
    PigGraphicState* outer_state = g_state;
    WorkDcs* outer_work = g_work;
    g_state = &g;
    g_work = &work;
    int result = 0;
    CacheDcPair dcs;
    dcs.image_dc = work.image;
    dcs.mask_dc = work.mask;
    CacheEntry e;
    if (cache_get(static_cast<int32_t>(q.object), 0, &dcs, &e)) {
        // A graphic of one bitmap: blitted without opening its stream.
        if (q.dc) {
            const EntryDesc d = get_desc(e.desc);
            const Point at = q.position ? *q.position : Point{d.dst.left, d.dst.top};
            const POINT saved = gfx_swap_origin(q.dc, d.dst.left - at.x, d.dst.top - at.y);
            blit_entry(q.dc, e, dcs, q.visible, q.user);
            gfx_set_origin(q.dc, saved.x, saved.y);
        } else if (budget) {
            *budget -= e.bytes;
        }
        cache_deselect(e, &dcs);
    } else if (budget && rm_get_object_size(q.object, 1) > *budget) {
        result = PIG_ERR_BUDGET;
    } else {
        if (budget) g.budget -= std::max(rm_get_object_size(q.object, 1), 0);
        const MemHandle block = rm_load_object(q.object);
        if (!block) {
            result = rm_last_error() == 8 ? PIG_ERR_NO_MEMORY : PIG_ERR_NO_OBJECT;
        } else {
            PigDrawRequest r;
            r.dc = q.dc;
            r.block = block;
            r.caller_value = q.object >> 16;
            r.position = q.position;
            r.visible = q.visible;
            r.second = q.second;
            r.word = q.word;
            r.text = q.text;
            r.ole = q.ole;
            r.picture = q.picture;
            r.user = q.user;
            result = pig_draw_with(r, pig_cached_table());
            if (!result && g.counted == 1 && (q.flags & PIG_GRAPHIC_CACHE)) cache_release(static_cast<int32_t>(q.object));
            if (budget) *budget = g.budget;
            rm_unlock_object(q.object, 0);
        }
    }
    g_state = outer_state;
    g_work = outer_work;
    work_close(&work);
    return result;
}
