// The PIG tables' start-up, and the common ways of drawing a graphic:
// at a rect inside an area, stretched, as a silhouette, into a bitmap or
// a DIB; the media-error map; loading a graphic's data ahead (see
// pigutl.h).  The cached pass itself is in piggraph.cpp.
#include <algorithm>
#include <cstring>
#include <vector>

#include "present/dib.h"
#include "present/eddraw.h"
#include "present/edlayout.h"
#include "present/edpack.h"
#include "present/scr.h"
#include "present/tobj.h"
#include "present/oleobj.h"
#include "present/pigutl.h"
#include "store/clib.h"
#include "store/rm.h"
#include "store/swap.h"

using namespace pf;

namespace {

PigTable g_silhouette;
// The icon and embedded-value mode of the texts of the stream being drawn.
uint32_t g_text_icon = 0;
int g_text_mode = 0;
bool g_silhouette_built = false;

constexpr COLORREF kWhite = RGB(255, 255, 255);

PigDrawState& draw_state(PigStream* s) { return *static_cast<PigDrawState*>(s->reader); }

// A shape drawn with the attributes of an outline: inverted, filled black
// on white, with its line.
int on_silhouette_shape(PigStream* s) {
    // The stream's own attributes are put back after each shape, also when its handler fails, so
    // the changes made here never reach the next record.
    const DrawAttributes kept = s->attrs->draw;
    DrawAttributes& a = s->attrs->draw;
    a.mode = 2;
    a.fill_on = 1;
    a.fill_color = RGB(0, 0, 0);
    a.fill_back = kWhite;
    std::memset(a.fill_pattern, 0, sizeof a.fill_pattern);
    a.line_on = 1;
    // The handler must come from the ordinary draw table. The silhouette table holds this very
    // function for these opcodes, and looking there would recurse without end.
    PigHandler h = pig_draw_table()->slot[pig_u16(s, 0)];
    const int r = h ? h(s) : 0;
    s->attrs->draw = kept;
    return r;
}

// Text, OLE and picture records: their rect, drawn as a shape.
int on_silhouette_rect(PigStream* s) {
    if (!pig_field_ok(s, 6, 8)) return PIG_ERR_DAMAGED;
    const DrawAttributes kept = s->attrs->draw;
    DrawAttributes& a = s->attrs->draw;
    a.mode = 2;
    a.fill_on = a.line_on = 1;
    a.fill_color = RGB(0, 0, 0);
    a.fill_back = kWhite;
    std::memset(a.fill_pattern, 0, sizeof a.fill_pattern);
    const Rect r = pig_rect(s, 6);
    Rect vis;
    if (draw_state(s).visible(&r, draw_state(s).user, &vis))
        gfx_draw_rect(draw_state(s).dc, a, r.left, r.top, r.right, r.bottom, kWhite);
    s->attrs->draw = kept;
    return 0;
}

// Bitmaps invert what is under their opaque pixels: through the mask when
// there is one (opaque white, the rest black), else through a table whose
// entry 0 is black and every other entry white.
int silhouette_blit(PigStream* s, const PigBitmap& b) {
    Rect vis;
    PigDrawState& d = draw_state(s);
    if (!d.visible(&b.dst, d.user, &vis)) return 0;
    DibView v;
    std::vector<uint8_t> info;
    if (b.mask) {
        if (dib_view_packed(b.mask, b.mask_avail, &v)) return PIG_ERR_DAMAGED;
        info.assign(v.info, v.info + DIB_HEADER_SIZE);
        info.resize(DIB_HEADER_SIZE + 8);
        // Offset 32 of the header is biClrUsed, set to match the two entries written behind the 40
        // header bytes.
        mem_put_u32(info.data() + 32, 2);
        dib_set_rgbquad(RGB(0, 0, 0), info.data() + 40);
        // The blit is an exclusive or: white source pixels invert the destination and black ones
        // leave it alone. So the mask's 1 bits must be white here, the opposite of the table used
        // for hit testing.
        dib_set_rgbquad(kWhite, info.data() + 44);
    } else {
        if (!gdi_read_bih(b.image, b.image_avail, &v.h) || !dib_header_sane(v.h)) return PIG_ERR_DAMAGED;
        v.bits = b.image + DIB_HEADER_SIZE;
        v.bits_size = b.image_avail - DIB_HEADER_SIZE;
        const int n = dib_num_colors(v.h);
        if (n == 0) {
            // No table to recolour: the whole rect is opaque.
            PatBlt(d.dc, b.dst.left, b.dst.top, b.dst.right - b.dst.left, b.dst.bottom - b.dst.top, DSTINVERT);
            return 0;
        }
        info.assign(b.image, b.image + DIB_HEADER_SIZE);
        // Four bytes for each colour follow the header: 16 colours give 40 + 64 = 104 bytes. The
        // image's bits follow its header directly, so the table has to be supplied here.
        info.resize(DIB_HEADER_SIZE + 4u * static_cast<size_t>(n));
        mem_put_u32(info.data() + 32, static_cast<uint32_t>(n));
        mem_put_u32(info.data() + 16, 0);
        for (int i = 0; i < n; ++i) dib_set_rgbquad(i ? kWhite : RGB(0, 0, 0), info.data() + 40 + 4 * i);
        v.info = info.data();
        v.info_size = info.size();
        if (!dib_bits_fit(v)) return PIG_ERR_DAMAGED;
    }
    const int height = v.h.biHeight < 0 ? -v.h.biHeight : v.h.biHeight;
    // The source rect counts rows from the top, the blit from the bottom. With a height of 100,
    // rows 10 to 30 start at 100 - 30 = 70.
    return pig_stretch_dib(d.dc, b.dst.left, b.dst.top, b.dst.right - b.dst.left, b.dst.bottom - b.dst.top,
                           b.src.left, height - b.src.bottom, b.src.right - b.src.left, b.src.bottom - b.src.top,
                           v.bits, v.bits_size, info.data(), info.size(), SRCINVERT, DIB_RGB_COLORS);
}

int on_silhouette_bitmap(PigStream* s) {
    PigBitmap b;
    if (const int r = pig_record_bitmap(s, &b)) return r;
    if (pig_u16(s, 0) != PIG_OP_STORED_BITMAP) return silhouette_blit(s, b);
    PigObject o;
    if (!pig_load_stored(s, &o)) return PIG_ERR_NO_OBJECT;
    int r = pig_stored_bitmap(s, o.data, o.size, &b);
    if (!r) r = silhouette_blit(s, b);
    // The blit reads from the object's data, so the release has to follow it; it also runs when
    // the object could not be read as a bitmap.
    pig_release_stored(o);
    return r;
}

const PigTable* silhouette_table() {
    if (g_silhouette_built) return &g_silhouette;
    // Starting from a copy of the draw table keeps the handlers of attribute records, so the walk
    // still follows the stream's state; only the opcodes below draw differently.
    g_silhouette = *pig_draw_table();
    PigHandler* h = g_silhouette.slot;
    for (int op : {PIG_OP_RECT, PIG_OP_LINE, PIG_OP_ELLIPSE, PIG_OP_ROUND_RECT, PIG_OP_PIE, PIG_OP_ARC,
                   PIG_OP_POLYGON})
        h[op] = on_silhouette_shape;
    h[PIG_OP_STORED_BITMAP] = h[PIG_OP_BITMAP] = on_silhouette_bitmap;
    h[PIG_OP_TEXT] = h[PIG_OP_OLE] = h[PIG_OP_PICTURE] = on_silhouette_rect;
    g_silhouette_built = true;
    return &g_silhouette;
}

// The stream's bounds (at 26 of the header); false when it cannot be read.
bool stream_bounds(MemHandle block, uint32_t caller_value, Rect* out) {
    PigStream s;
    if (pig_open(block, caller_value, &s)) return false;
    *out = s.bounds;
    pig_close(&s, nullptr);
    // Empty or reversed bounds also count as unreadable, so the callers never ask for a bitmap
    // without width or height.
    return out->right > out->left && out->bottom > out->top;
}

// On success the caller owns both the bitmap and the dc, and must select old back before deleting
// them. On failure 0 is returned and nothing is left to free.
HBITMAP white_bitmap(int w, int h, HDC* mem, HGDIOBJ* old) {
    HDC screen = GetDC(0);
    // The bitmap is made to match the screen, because a new memory dc holds a monochrome bitmap
    // and one made to match that would lose the colours.
    HBITMAP bm = CreateCompatibleBitmap(screen, w, h);
    *mem = bm ? CreateCompatibleDC(screen) : 0;
    ReleaseDC(0, screen);
    if (!bm || !*mem) {
        if (bm) DeleteObject(bm);
        return 0;
    }
    *old = SelectObject(*mem, bm);
    PatBlt(*mem, 0, 0, w, h, WHITENESS);
    return bm;
}

// The stored object of a record 96, when it is one.
PigMediaHooks g_media;
// The hook's icon and the error it gave travel beside the scan, since a handler is passed only the
// stream. pig_preload_media sets both before it runs the scan.
uint32_t g_preload_icon = 0;
int g_picture_error = 0;

int on_prefetch_picture(PigStream* s) {
    if (!g_media.preload) return 0;
    const int e = g_media.preload(s, g_preload_icon);
    g_picture_error = e ? pig_map_media_error(e) : 0;
    return g_picture_error;
}

int on_prefetch_bitmap(PigStream* s) {
    if (!pig_field_ok(s, 10, 2)) return PIG_ERR_DAMAGED;
    // The object id has the caller value in its high half and the record's number in the low:
    // caller value 3 and number 0x0102 give 0x00030102.
    const uint32_t id = (s->caller_value << 16) | pig_u16(s, 10);
    return rm_prefetch_object(id) ? 0 : PIG_ERR_DAMAGED;
}

}  // namespace

int pig_text_record(PigStream* s) {
    constexpr uint32_t kStoredAt = 14;
    PigDrawState& d = draw_state(s);
    if (!d.dc || s->record_size <= kStoredAt) return 0;
    // The record is copied: unpacking converts it in place.
    std::vector<uint8_t> stored(s->record + kStoredAt, s->record + s->record_size);
    const EdHandle h = ed_unpack_record(stored.data(), static_cast<int32_t>(stored.size()),
                                        static_cast<int>(s->caller_value), scr_get_window());
    // A text that cannot be unpacked is passed over without an error, so the rest of the graphic
    // is still drawn.
    if (!h) return 0;
    const TobjEmbedOps* embed = tobj_embed_ops();
    // Embedded values are filled in before the layout, which has to measure the final text.
    // Without an icon the mode is 2, whatever g_text_mode holds.
    if (embed->update_text) embed->update_text(ed_record(h), g_text_icon, g_text_icon ? g_text_mode : 2);
    ed_recalc_layout(h, d.dc, nullptr, 0, 0, 0);
    RECT view{};
    ed_get_outer_rect(h, &view);
    Rect seen;
    // The outer rect is known only after the layout. Without a visibility callback the text is
    // always drawn.
    if (!d.visible || d.visible(&view, d.user, &seen)) ed_draw(h, d.dc, nullptr);
    ed_destroy(h);
    return 0;
}

int pig_ole_record(PigStream* s) {
    if (!pig_field_ok(s, 6, 8)) return PIG_ERR_DAMAGED;
    uint8_t record[OLE_RECORD_SIZE];
    // The record is initialised before loading, and once loaded it is freed below whether or not
    // it was visible.
    oleobj_init(record, 0);
    if (!oleobj_load_record(s->record + 14, s->record_size - 14, record)) return PIG_ERR_NO_MEMORY;
    PigDrawState& d = draw_state(s);
    const Rect r = pig_rect(s, 6);
    Rect vis;
    if (d.dc && d.visible(&r, d.user, &vis)) ole_draw_object(record, d.dc, r);
    ole_free_object(record);
    return 0;
}

// The hooks are copied, so the caller's struct need not stay alive. Null clears them, after which
// picture records are neither drawn nor preloaded.
void pig_set_media_hooks(const PigMediaHooks* hooks) { g_media = hooks ? *hooks : PigMediaHooks{}; }
const PigMediaHooks& pig_media_hooks() { return g_media; }

int pig_picture_record(PigStream* s) {
    PigDrawState& d = draw_state(s);
    // Without a hook or a dc the picture is left out and the walk goes on; otherwise the hook's
    // own result becomes that of the record.
    if (!g_media.draw || !d.dc || !pig_field_ok(s, 6, 8)) return 0;
    const Rect r = pig_rect(s, 6);
    Rect vis;
    if (!d.visible(&r, d.user, &vis)) return 0;
    return g_media.draw(s, d.dc, g_text_icon);
}

int pig_draw_stream_into(MemHandle block, uint32_t caller_value, HDC dc, uint32_t word, uint32_t icon, int text_mode,
                         const Point* position) {
    // The record callbacks receive only the stream, so icon and mode reach them through globals.
    // Saving the old values lets a drawing started from within another one return without
    // disturbing the outer one.
    const uint32_t saved_icon = g_text_icon;
    const int saved_mode = g_text_mode;
    g_text_icon = icon;
    g_text_mode = text_mode;
    PigDrawRequest q;
    q.dc = dc;
    q.block = block;
    q.caller_value = caller_value;
    q.word = word;
    q.position = position;
    q.text = pig_text_record;
    q.ole = pig_ole_record;
    q.picture = pig_picture_record;
    const int r = pig_draw(q);
    g_text_icon = saved_icon;
    g_text_mode = saved_mode;
    return r;
}

int pig_utl_init(PigMemoryFn release) {
    pig_set_memory_callback(release);
    // These three calls are made only to build their tables now instead of at the first drawing.
    pig_draw_table();
    pig_cached_table();
    silhouette_table();
    // Graphics of pieces written in the other byte order are converted as they load.
    swap_set_external(SWAP_EXT_GRAPHICS, pig_swap_converter);
    return 1;
}

void pig_utl_exit() {
    pig_graphic_free_work();
    swap_set_external(SWAP_EXT_GRAPHICS, nullptr);
    pig_set_memory_callback(nullptr);
}

// Without the caller's visibility callback the drawing is clipped to the
// area by the dc's clip, set in the dc's own coordinates before the walk
// moves the origin (a callback would see the graphic's coordinates).
template <class Draw>
int clipped_to(HDC dc, const Rect& area, bool clip, Draw draw) {
    // Saving the dc's state is what lets the narrower clip be undone; the restore follows the
    // drawing whatever its result.
    const int saved = clip ? SaveDC(dc) : 0;
    if (clip) IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    const int r = draw();
    if (clip) RestoreDC(dc, saved);
    return r;
}

int pig_draw_stream_at(HDC dc, MemHandle block, uint32_t caller_value, const Rect& area, const Rect& rect,
                       const PigDrawRequest* request) {
    PigDrawRequest q = request ? *request : PigDrawRequest{};
    // The position is relative to the area: an area at left 100 and a rect at left 130 give 30. at
    // is a local that q only points to, so the drawing must finish before this function returns.
    const Point at{rect.left - area.left, rect.top - area.top};
    q.dc = dc;
    q.block = block;
    q.caller_value = caller_value;
    q.position = &at;
    const bool clip = !q.visible;
    return clipped_to(dc, area, clip, [&] { return pig_draw(q); });
}

int pig_draw_object_at(HDC dc, uint32_t object, const Rect& area, const Rect& rect, const PigGraphicRequest* request) {
    // The request is copied, so the caller's own keeps its dc, object and position. Its visibility
    // callback, if set, turns the clipping off.
    PigGraphicRequest q = request ? *request : PigGraphicRequest{};
    const Point at{rect.left - area.left, rect.top - area.top};
    q.dc = dc;
    q.object = object;
    q.position = &at;
    const bool clip = !q.visible;
    return clipped_to(dc, area, clip, [&] { return pig_draw_graphic(q); });
}

int pig_draw_stream_stretched(HDC dc, MemHandle block, uint32_t caller_value, const Rect& dest, const Rect& source) {
    Rect b;
    if (!stream_bounds(block, caller_value, &b)) return PIG_ERR_NO_MEMORY;
    HDC mem;
    HGDIOBJ old;
    HBITMAP bm = white_bitmap(b.right - b.left, b.bottom - b.top, &mem, &old);
    if (!bm) return PIG_ERR_NO_MEMORY;
    PigDrawRequest q;
    // The graphic is drawn unscaled at the bitmap's corner, so source is measured from the
    // graphic's top left, not in the stream's coordinates.
    const Point at{0, 0};
    q.dc = mem;
    q.block = block;
    q.caller_value = caller_value;
    q.position = &at;
    int r = pig_draw(q);
    // A failed drawing is never copied, which leaves dc as it was.
    if (!r) {
        const int old_mode = SetStretchBltMode(dc, 3);
        StretchBlt(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, mem, source.left,
                   source.top, source.right - source.left, source.bottom - source.top, SRCCOPY);
        SetStretchBltMode(dc, old_mode);
    }
    // A bitmap cannot be deleted properly while selected into a dc, so the old one goes back
    // first.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bm);
    return r;
}

int pig_set_map_mode_scaled(HDC dc, const Rect& dest, const Rect& source) {
    if (dest.right <= dest.left || dest.bottom <= dest.top || source.right <= source.left ||
        source.bottom <= source.top)
        return 0;
    // The viewport is in device units: the destination's corners as the
    // dc maps them now (its origins may be moved).
    POINT corners[2] = {{dest.left, dest.top}, {dest.right, dest.bottom}};
    // The corners must be converted before the mapping changes, as afterwards the same logical
    // points would give other device units. Under a plain mapping, a destination 200 wide and a
    // source 100 wide make each source unit cover two pixels.
    if (!LPtoDP(dc, corners, 2)) return 0;
    // The mode has to be set before the extents, which have no effect under MM_TEXT.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, source.left, source.top, nullptr);
    SetWindowExtEx(dc, source.right - source.left, source.bottom - source.top, nullptr);
    SetViewportOrgEx(dc, corners[0].x, corners[0].y, nullptr);
    SetViewportExtEx(dc, corners[1].x - corners[0].x, corners[1].y - corners[0].y, nullptr);
    return 1;
}

void pig_set_map_mode_text(HDC dc) {
    // Both origins go to 0, not to earlier values, so a caller that had moved them must restore
    // them itself.
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
}

int pig_draw_silhouette(HDC dc, MemHandle block, uint32_t caller_value, int x, int y) {
    // The background takes no dc: it is shared by all drawing, so the old colour must be put back
    // before returning.
    const COLORREF old_background = pig_set_draw_background(kWhite);
    const POINT saved = gfx_get_origin(dc);
    gfx_offset_origin(dc, -x, -y);
    PigDrawRequest q;
    q.dc = dc;
    // The origin was moved above by x and y, and this tells the drawing to leave it to the caller.
    q.caller_sets_origin = 1;
    q.block = block;
    q.caller_value = caller_value;
    const int r = pig_draw_with(q, silhouette_table());
    gfx_set_origin(dc, saved.x, saved.y);
    pig_set_draw_background(old_background);
    return r;
}

HBITMAP pig_render_to_bitmap(MemHandle block, uint32_t caller_value, uint32_t icon, int text_mode, HPALETTE palette) {
    Rect b;
    if (!stream_bounds(block, caller_value, &b)) return 0;
    HDC mem;
    HGDIOBJ old;
    HBITMAP bm = white_bitmap(b.right - b.left, b.bottom - b.top, &mem, &old);
    if (!bm) return 0;
    // The palette must be selected before anything is drawn, and is taken out again before the dc
    // is deleted so that the caller can go on using it.
    HPALETTE old_palette = palette ? SelectPalette(mem, palette, TRUE) : 0;
    if (palette) RealizePalette(mem);
    const Point at{0, 0};
    const int r = pig_draw_stream_into(block, caller_value, mem, 0, icon, text_mode, &at);
    if (old_palette) SelectPalette(mem, old_palette, TRUE);
    SelectObject(mem, old);
    DeleteDC(mem);
    // The bitmap is out of the dc by now and can be deleted; a partly drawn one is never returned.
    // On success it belongs to the caller.
    if (r) {
        DeleteObject(bm);
        return 0;
    }
    return bm;
}

MemHandle pig_render_to_dib(MemHandle block, uint32_t caller_value, uint32_t icon, int text_mode, HPALETTE palette) {
    HBITMAP bm = pig_render_to_bitmap(block, caller_value, icon, text_mode, palette);
    if (!bm) return 0;
    const MemHandle dib = dib_from_bitmap(bm, 0, 0, palette);
    // The bitmap is only a step on the way and is deleted whether or not the conversion succeeded.
    DeleteObject(bm);
    return dib;
}

MemHandle pig_render_to_metafile(MemHandle, uint32_t, uint32_t, int) { return 0; }

int pig_map_media_error(int media_error) {
    switch (media_error) {
    case 8008: return 23;
    case 8009: return 24;
    case 8011: return 25;
    case 2: return 26;
    // Codes without an entry are reported as PIG_ERR_NO_MEMORY, so a new media error needs a case
    // here to be told apart.
    default: return PIG_ERR_NO_MEMORY;
    }
}

// An icon without a library link is its own library icon: its content id
// is read directly, not through a second look-up of the link it was just
// found not to have (every Display draw asks this).
uint32_t pig_graphic_object(NodeId icon) {
    const bool linked = nd_get_library_ref(icon) != 0;
    const NodeId library_icon = linked ? clib_get_linked_icon(icon) : icon;
    if (!library_icon) return 0;
    const uint16_t content = linked ? clib_get_content_id(library_icon) : nd_get_content_id(icon);
    // The file number comes from the library icon, as the content id counts within that icon's
    // file: file 2 and content 0x15 give 0x00020015. 0 means that there is no graphic.
    return content ? (static_cast<uint32_t>(nd_file_of(library_icon)) << 16) | content : 0;
}

int pig_preload_media(NodeId icon) {
    const uint32_t object = pig_graphic_object(icon);
    // An icon without a graphic has nothing to load, which is success.
    if (!object) return 0;
    const MemHandle block = rm_load_object(object);
    if (!block) return PIG_ERR_DAMAGED;
    PigScan scan;
    int r = pig_scan_open(&scan, block, object >> 16);
    if (!r) {
        scan.table.slot[PIG_OP_STORED_BITMAP] = on_prefetch_bitmap;
        scan.table.slot[PIG_OP_PICTURE] = on_prefetch_picture;
        const uint32_t saved = g_preload_icon;
        g_preload_icon = icon;
        // Cleared so that an error left by an earlier preload cannot be taken for one of this
        // scan.
        g_picture_error = 0;
        const int run = pig_scan_run(&scan);
        g_preload_icon = saved;
        // A picture's mapped error says more than the failed scan, so it wins; other failures
        // count as damage.
        r = run == 0 ? 0 : g_picture_error ? g_picture_error : PIG_ERR_DAMAGED;
        pig_scan_close(&scan);
    } else {
        r = PIG_ERR_DAMAGED;
    }
    // Pairs with rm_load_object on each path after the load, including a scan that did not open.
    rm_unlock_object(object, 0);
    return r;
}

int pig_draw_stored(HDC dc, MemHandle block, uint32_t caller_value, uint32_t object, int dx, int dy) {
    // A block passed in stays the caller's, with its caller value. Only one loaded here takes its
    // caller value from the object's high half, and is unlocked at the end.
    const bool own = !block;
    if (own) {
        block = rm_load_object(object);
        if (!block) return rm_last_error() == 8 ? PIG_ERR_NO_MEMORY : PIG_ERR_NO_OBJECT;
        caller_value = object >> 16;
    }
    Rect place{};
    pig_get_bounds(block, caller_value, &place);
    // dx and dy move the graphic from its own place rather than set an absolute one: bounds at
    // left 40 with dx 5 draw at 45.
    const Point at{place.left + dx, place.top + dy};
    PigDrawRequest q;
    q.dc = dc;
    q.block = block;
    q.caller_value = caller_value;
    q.position = &at;
    const int r = pig_draw(q);
    if (own) rm_unlock_object(object, 0);
    return r;
}

int pig_prefetch_graphic(NodeId icon) {
    const uint32_t object = pig_graphic_object(icon);
    // Only the graphic itself is requested; the bitmaps and pictures its records refer to are the
    // work of pig_preload_media.
    if (!object || rm_prefetch_object(object)) return 0;
    return rm_last_error() == 8 ? PIG_ERR_NO_MEMORY : PIG_ERR_NO_OBJECT;
}
