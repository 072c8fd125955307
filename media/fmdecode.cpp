// Bitmap-frame movies: which frames bring the picture to the current one,
// writing them into the off-screen picture and mask, and copying the
// result to the window in the icon's draw mode.
#include "media/fmint.h"

#include <algorithm>

#include "store/chunk.h"
#include "store/rm.h"

using namespace pf;
using namespace fmi;

namespace {

bool is_key(const State& s, int32_t f) {
    Frame e;
    return read_frame(s, f, &e) && (e.flags & FM_FRAME_KEY);
}

// From the current frame back to the nearest key frame or to the frame
// after the last drawn one.  A wrapping movie that came down to frame 0
// after drawing goes on from the last drawn frame around the end instead.
bool range_of(const State& s, FmRange* r) {
    if (s.current < 0 || s.current > s.last_index || s.current == s.last_drawn) return false;
    int32_t start = s.current;
    while (start > 0 && !is_key(s, start) && start != s.last_drawn + 1) --start;
    r->target = s.current;
    r->last = s.last_index + (s.wrap ? 1 : 0);
    if (start == 0 && s.wrap && s.last_drawn > 0) {
        start = s.last_drawn + 1;
        if (r->target == 0) r->target = r->last;
    }
    r->start = start;
    return true;
}

int32_t next_of(const FmRange& r, int32_t f) { return f + 1 > r.last ? 1 : f + 1; }

// The frame's bits or mask, checked to lie inside their chunk; the chunk
// stays loaded until `release`.
struct ChunkBytes {
    LongList chunks = 0;
    uint16_t n = 0;
    MemHandle block = 0;
    const uint8_t* p = nullptr;
    int take(LongList list, uint16_t chunk, uint32_t at, uint32_t size) {
        chunks = list;
        n = chunk;
        block = chunk ? chunk_load(list, chunk) : 0;
        if (!block) return rm_last_error() == FM_ERR_MEMORY ? FM_ERR_MEMORY : FM_ERR_DAMAGED;
        p = static_cast<const uint8_t*>(mem_lock(block));
        const uint64_t have = static_cast<uint64_t>(std::max(0, mem_get_size(block)));
        if (!p || size == 0 || at > have || size > have - at) return FM_ERR_DAMAGED;
        p += at;
        return 0;
    }
    ~ChunkBytes() {
        if (!block) return;
        if (p) mem_unlock(block);
        chunk_unlock(chunks, n);
    }
};

// SetDIBits of stored bits through a prepared table, whose header takes
// the compression and size of this write.
int write_bits(const State& s, HDC dc, HBITMAP bm, MemHandle table, const uint8_t* bits, uint32_t size, bool rle) {
    auto* info = static_cast<uint8_t*>(mem_lock(table));
    if (!info) return FM_ERR_MEMORY;
    mem_put_u32(info + 16, rle ? (s.bit_count == 8 ? BI_RLE8 : BI_RLE4) : BI_RGB);
    mem_put_u32(info + 20, size);
    const int lines = SetDIBits(dc, bm, 0, s.height, bits, size, info, static_cast<size_t>(table_bytes(s)),
                                s.color_mode ? DIB_PAL_COLORS : DIB_RGB_COLORS);
    mem_unlock(table);
    return lines ? 0 : FM_ERR_DAMAGED;
}

// One frame: the mask (draw mode 1 from the frame's mask image, draw
// mode 0 from its bits through the mask table), then the picture.
int apply(const State& s, HDC dc, int32_t f) {
    Frame e;
    if (!read_frame(s, f, &e) || e.table >= s.table_count) return FM_ERR_DAMAGED;
    ChunkBytes bits;
    int rc = bits.take(s.chunks, e.bits_chunk, e.bits_at, e.bits_size);
    if (rc) return rc;
    if (s.mask) {
        const MemHandle mt = table_for(s, true, e.table, &rc);
        if (!mt) return rc;
        if (s.draw_mode == 1) {
            ChunkBytes mask;
            rc = mask.take(s.chunks, e.mask_chunk, e.mask_at, e.mask_size);
            if (!rc) rc = write_bits(s, dc, s.mask, mt, mask.p, e.mask_size, (e.flags & FM_FRAME_MASK_RLE) != 0);
        } else {
            rc = write_bits(s, dc, s.mask, mt, bits.p, e.bits_size, (e.flags & FM_FRAME_RLE) != 0);
        }
        if (rc) return rc;
        poll_sound();
    }
    const MemHandle bt = table_for(s, false, e.table, &rc);
    if (!bt) return rc;
    SetStretchBltMode(dc, COLORONCOLOR);
    rc = write_bits(s, dc, s.picture, bt, bits.p, e.bits_size, (e.flags & FM_FRAME_RLE) != 0);
    if (rc) return rc;
    ++g_stats.frames_applied;
    poll_sound();
    return 0;
}

// A memory DC with the movie's palette, for writing and copying frames.
struct MemDc {
    HDC dc = 0;
    HPALETTE old_palette = 0;
    explicit MemDc(const State& s, HDC like) {
        dc = CreateCompatibleDC(like);
        if (dc && s.palette) old_palette = SelectPalette(dc, s.palette, FALSE);
    }
    ~MemDc() {
        if (!dc) return;
        if (old_palette) SelectPalette(dc, old_palette, FALSE);
        DeleteDC(dc);
    }
};

// 0 with *applied set when frames were written.
int decode(MemHandle movie, const State& s, HDC dc, bool* applied) {
    *applied = false;
    if (s.current == s.last_drawn) return 0;
    FmRange r;
    if (!range_of(s, &r)) return FM_ERR_DAMAGED;
    *applied = true;
    MemDc mem(s, dc);
    if (!mem.dc) return FM_ERR_MEMORY;
    // The walk never takes more steps than there are frames.
    int32_t f = r.start;
    for (int32_t steps = 0; steps <= r.last; ++steps) {
        if (const int rc = apply(s, mem.dc, f)) return rc;
        if (f == r.target) {
            write_last_drawn(movie, s.current);
            return 0;
        }
        f = next_of(r, f);
    }
    return FM_ERR_DAMAGED;
}

void blit(HDC dc, const Rect& b, int w, int h, HDC src, HBITMAP bm, DWORD rop) {
    const HGDIOBJ old = SelectObject(src, bm);
    BitBlt(dc, b.left, b.top, w, h, src, 0, 0, rop);
    SelectObject(src, old);
}

// Modes 0 and 1 put the mask down first (black text on white for a
// monochrome mask), then the picture with the other operation.
void copy_out(const State& s, HDC dc, const Rect& b) {
    MemDc mem(s, dc);
    if (!mem.dc) return;
    const int w = s.width, h = s.height;
    if (uses_mask(s) && s.mask) {
        const bool black_key = (s.flags & kFlagBlackKey) != 0;
        const COLORREF text = SetTextColor(dc, RGB(0, 0, 0)), back = SetBkColor(dc, RGB(255, 255, 255));
        const int mode = SetBkMode(dc, OPAQUE);
        blit(dc, b, w, h, mem.dc, s.mask, black_key ? SRCAND : SRCPAINT);
        SetTextColor(dc, text);
        SetBkColor(dc, back);
        SetBkMode(dc, mode);
        blit(dc, b, w, h, mem.dc, s.picture, black_key ? SRCPAINT : SRCAND);
    } else {
        blit(dc, b, w, h, mem.dc, s.picture, s.draw_mode == 3 ? SRCCOPY : 0x00990066);
    }
}

}  // namespace

bool fm_decode_range(MemHandle movie, FmRange* out) {
    State s;
    return read_state(movie, &s) && range_of(s, out);
}

int fm_decode_to_current(MemHandle movie, HDC dc, int* error) {
    State s;
    bool applied = false;
    const int rc = read_state(movie, &s) ? decode(movie, s, dc, &applied) : FM_ERR_DAMAGED;
    if (error) *error = rc;
    if (!rc && applied) fm_touch_next(movie);
    return rc ? 0 : 1;
}

void fm_changed_rect(MemHandle movie, Rect* out) {
    *out = Rect{};
    State s;
    FmRange r;
    if (!read_state(movie, &s) || !range_of(s, &r)) return;
    int32_t f = r.start;
    for (int32_t steps = 0; steps <= r.last; ++steps) {
        Frame e;
        if (read_frame(s, f, &e) && e.rect.left < e.rect.right && e.rect.top < e.rect.bottom) {
            if (out->left >= out->right) *out = e.rect;
            else UnionRect(out, out, &e.rect);
        }
        if (f == r.target) break;
        f = next_of(r, f);
    }
    const Rect whole{0, 0, s.width, s.height};
    if (!IntersectRect(out, out, &whole)) *out = Rect{};
}

bool fm_frame_rect(MemHandle movie, int32_t frame, Rect* out) {
    State s;
    if (!read_state(movie, &s)) return false;
    write_current(movie, frame);
    fm_changed_rect(movie, out);
    return true;
}

int fm_draw(MemHandle movie, int32_t frame, HDC dc, const Rect& bounds) {
    State s;
    if (!read_state(movie, &s)) return 0;
    if (frame != s.current) write_current(movie, frame);
    s.current = frame;
    if (frame < 0 || frame > s.last_index) return 0;   // nothing shown yet
    int error = 0;
    if (!fm_decode_to_current(movie, dc, &error)) return error;
    copy_out(s, dc, bounds);
    return 0;
}
