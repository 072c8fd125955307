// Bitmap-frame movies: opening (the header checked against chunk 1),
// closing, loading ahead, the play state and the start-up probe.
#include "media/fmint.h"

#include <algorithm>

#include "shell/util.h"
#include "store/chunk.h"
#include "store/rm.h"

using namespace pf;

namespace fmi {

// Keeps the state of a movie in one memory block and provides the calls that fill, read and
// release it. Opening checks the movie record, takes the chunk list and chunk 1, creates the
// bitmaps and tables, and only then writes the State into a new block. Later calls unpack the
// block into a local State and work on that copy, and a block whose header handle is 0 is turned
// away as closed. The mask kind, the sound poll and the work counters are shared by all movies;
// opening reads the mask kind, so the probe belongs before the first open.
FmStats g_stats;
void (*g_sound_poll)() = nullptr;

namespace {

// Signed fields travel as u32 bits: a last drawn frame of -1 is stored as 0xFFFFFFFF and comes
// back as -1.
int32_t get_i32(const uint8_t* p) { return static_cast<int32_t>(mem_get_u32(p)); }

}  // namespace

// Fills *s only when the block is large enough, carries the movie kind and has a header handle. On
// false *s is untouched, so callers must not use it.
bool read_state(MemHandle movie, State* s) {
    if (!movie || mem_get_size(movie) < kBlockSize) return false;
    const auto* p = static_cast<const uint8_t*>(mem_lock(movie));
    if (!p) return false;
    const bool ours = mem_get_u16(p + FM_REC_KIND) == FM_KIND && mem_get_u32(p + kHeader) != 0;
    if (ours) {
        // Size and wrap come from the copy of the movie record at the block's start, which is why
        // write_state does not store them.
        s->width = mem_get_u16(p + FM_REC_WIDTH);
        s->height = mem_get_u16(p + FM_REC_HEIGHT);
        s->wrap = mem_get_u16(p + FM_REC_WRAP);
        s->icon = mem_get_u32(p + kIcon);
        s->current = get_i32(p + kCurrent);
        s->last_index = get_i32(p + kLastIndex);
        s->last_drawn = get_i32(p + kLastDrawn);
        s->draw_mode = mem_get_u16(p + kDrawMode);
        s->flags = mem_get_u16(p + kFlags);
        s->color_mode = mem_get_u16(p + kColorMode);
        s->entry_size = mem_get_u16(p + kEntrySize);
        s->colors = mem_get_u16(p + kColors);
        s->bit_count = mem_get_u16(p + kBitCount);
        s->picture = mem_get_u32(p + kPicture);
        s->mask = mem_get_u32(p + kMask);
        s->bits_tables = mem_get_u32(p + kBitsTables);
        s->mask_tables = mem_get_u32(p + kMaskTables);
        s->header = mem_get_u32(p + kHeader);
        s->chunks = mem_get_u32(p + kChunks);
        s->table_count = mem_get_u16(p + kTableCount);
        s->table_stride = mem_get_u16(p + kTableStride);
        s->frame_table = mem_get_u32(p + kFrameTable);
        s->bitmap_header = mem_get_u32(p + kBitmapHeader);
        s->color_tables = mem_get_u32(p + kColorTables);
        s->mapped = mem_get_u32(p + kMapped);
        s->palette = mem_get_u32(p + kPalette);
        s->header_size = mem_get_u32(p + kHeaderSize);
    }
    mem_unlock(movie);
    return ours;
}

// Stores the whole play state without checking the kind or the header handle, so the block must be
// one of at least kBlockSize bytes. Writing a header of 0 is how a movie becomes closed.
void write_state(MemHandle movie, const State& s) {
    auto* p = static_cast<uint8_t*>(mem_lock(movie));
    if (!p) return;
    mem_put_u32(p + kIcon, s.icon);
    mem_put_u32(p + kCurrent, static_cast<uint32_t>(s.current));
    mem_put_u32(p + kLastIndex, static_cast<uint32_t>(s.last_index));
    mem_put_u32(p + kLastDrawn, static_cast<uint32_t>(s.last_drawn));
    mem_put_u16(p + kDrawMode, s.draw_mode);
    mem_put_u16(p + kFlags, s.flags);
    mem_put_u16(p + kColorMode, s.color_mode);
    mem_put_u16(p + kEntrySize, s.entry_size);
    mem_put_u16(p + kColors, s.colors);
    mem_put_u16(p + kBitCount, s.bit_count);
    mem_put_u32(p + kPicture, s.picture);
    mem_put_u32(p + kMask, s.mask);
    mem_put_u32(p + kBitsTables, s.bits_tables);
    mem_put_u32(p + kMaskTables, s.mask_tables);
    mem_put_u32(p + kHeader, s.header);
    mem_put_u32(p + kChunks, s.chunks);
    mem_put_u16(p + kTableCount, s.table_count);
    mem_put_u16(p + kTableStride, s.table_stride);
    mem_put_u32(p + kFrameTable, s.frame_table);
    mem_put_u32(p + kBitmapHeader, s.bitmap_header);
    mem_put_u32(p + kColorTables, s.color_tables);
    mem_put_u32(p + kMapped, s.mapped);
    mem_put_u32(p + kPalette, s.palette);
    mem_put_u32(p + kHeaderSize, s.header_size);
    mem_unlock(movie);
}

// Takes any number, in range or not; range_of and read_frame do the range checks when the frame is
// used.
void write_current(MemHandle movie, int32_t current) {
    auto* p = static_cast<uint8_t*>(mem_lock(movie));
    if (!p) return;
    mem_put_u32(p + kCurrent, static_cast<uint32_t>(current));
    mem_unlock(movie);
}

// The decoder calls this only after its walk has reached the target. A walk that fails halfway
// leaves the old number, so the next decode does not take the picture for finished.
void write_last_drawn(MemHandle movie, int32_t frame) {
    auto* p = static_cast<uint8_t*>(mem_lock(movie));
    if (!p) return;
    mem_put_u32(p + kLastDrawn, static_cast<uint32_t>(frame));
    mem_unlock(movie);
}

bool read_frame(const State& s, int32_t f, Frame* out) {
    // A wrapping movie has one entry more: with 10 frames last_index is 9 and f may be 0 to 10,
    // where 10 is the step back to the first picture.
    if (f < 0 || f > s.last_index + (s.wrap ? 1 : 0)) return false;
    const auto* h = static_cast<const uint8_t*>(mem_lock(s.header));
    if (!h) return false;
    const uint8_t* e = h + s.frame_table + static_cast<uint32_t>(f) * FM_FRAME_ENTRY;   // checked at open
    out->flags = mem_get_u16(e);
    // The coordinates are signed 16-bit values, so an edge may be negative; fm_changed_rect clips
    // the result to the movie.
    out->rect = Rect{static_cast<int16_t>(mem_get_u16(e + 2)), static_cast<int16_t>(mem_get_u16(e + 4)),
                     static_cast<int16_t>(mem_get_u16(e + 6)), static_cast<int16_t>(mem_get_u16(e + 8))};
    out->table = mem_get_u16(e + 10);
    out->bits_chunk = mem_get_u16(e + 12);
    out->bits_at = mem_get_u32(e + 14);
    out->bits_size = mem_get_u32(e + 18);
    out->mask_chunk = mem_get_u16(e + 22);
    out->mask_at = mem_get_u32(e + 24);
    out->mask_size = mem_get_u32(e + 28);
    mem_unlock(s.header);
    return true;
}

}  // namespace fmi

using namespace fmi;

namespace {

bool g_mono_masks = false;

// Subtracts instead of adding at + bytes, so large offsets cannot wrap around. With size 100, at
// 90 passes for 10 bytes and fails for 11; at 100 passes only for 0 bytes.
bool inside(uint64_t at, uint64_t bytes, uint64_t size) { return at <= size && bytes <= size - at; }

// The header's fields, each region checked to lie inside chunk 1.  The
// mapped tables count only when they were made for the palette in use.
int read_header(State* s, uint32_t frames, uint32_t palette_id) {
    const auto* h = static_cast<const uint8_t*>(mem_lock(s->header));
    if (!h) return FM_ERR_DAMAGED;
    const uint64_t size = s->header_size;
    int rc = 0;
    // The last field read is the u32 at 30, which ends at 34, so a shorter block cannot hold the
    // fixed fields.
    if (size < FM_HEADER_MIN) {
        rc = FM_ERR_DAMAGED;
    } else {
        s->table_count = mem_get_u16(h + 4);
        s->table_stride = mem_get_u16(h + 6);
        s->frame_table = mem_get_u32(h + 8);
        s->bitmap_header = mem_get_u32(h + 16);
        s->color_tables = mem_get_u32(h + 20);
        const uint32_t stored_id = mem_get_u32(h + 26), mapped = mem_get_u32(h + 30);
        const uint64_t entries = static_cast<uint64_t>(frames) + (s->wrap ? 1 : 0);
        // Multiplied in 64 bits so that the product cannot overflow. The mapped tables need half
        // of it: 3 tables of stride 1024 take 3072 bytes, their mapped form 1536.
        const uint64_t tables = static_cast<uint64_t>(s->table_count) * s->table_stride;
        if (!inside(s->frame_table, entries * FM_FRAME_ENTRY, size) || !inside(s->bitmap_header, 40, size) ||
            !inside(s->color_tables, tables, size) || (stored_id && !inside(mapped, tables / 2, size))) {
            rc = FM_ERR_DAMAGED;
        } else {
            // Every frame has the movie's size and 8 (or 4) bits a pixel.
            const uint8_t* b = h + s->bitmap_header;
            const int32_t w = static_cast<int32_t>(mem_get_u32(b + 4)), ht = static_cast<int32_t>(mem_get_u32(b + 8));
            s->bit_count = mem_get_u16(b + 14);
            // Sizes must match the record because the bitmaps are created from the record's size.
            // A negative height, which marks a top-down bitmap, never matches and is refused.
            if (w != s->width || ht != s->height || (s->bit_count != 8 && s->bit_count != 4)) rc = FM_ERR_DAMAGED;
            s->mapped = s->color_mode && stored_id && stored_id == palette_id ? mapped : 0;
        }
    }
    mem_unlock(s->header);
    return rc;
}

// Call it straight after a failed load, while rm_last_error still tells of that load; whatever is
// not a memory shortage counts as damage.
int load_error() { return rm_last_error() == FM_ERR_MEMORY ? FM_ERR_MEMORY : FM_ERR_DAMAGED; }

// Chunk 1, the bitmaps and the tables; on failure what was taken stays in
// *s for fm_close.
int open_parts(State* s, const FmOpenArgs& a, uint32_t frames) {
    s->chunks = chunk_get_node_list(a.icon);
    // An icon with a chunk list whose copy failed is short of memory.
    if (!s->chunks) return nd_get_attr_size_bytes(a.icon, ND_ATTR_CHUNKS) ? FM_ERR_MEMORY : FM_ERR_DAMAGED;
    if (chunk_get_count(s->chunks) < 1) return FM_ERR_DAMAGED;
    s->header = chunk_load(s->chunks, 1);
    if (!s->header) return load_error();
    s->header_size = static_cast<uint32_t>(std::max(0, mem_get_size(s->header)));
    const HDC screen = GetDC(0);
    const HDC caps = a.dc ? a.dc : screen;
    // Must be set before read_header, which keeps the mapped tables only for a palette device.
    s->color_mode = (GetDeviceCaps(caps, RASTERCAPS) & RC_PALETTE) ? 1 : 0;
    s->entry_size = s->color_mode ? 2 : 4;
    // The palette is borrowed from the caller or the dc, so release_parts does not delete it.
    s->palette = a.palette ? a.palette : static_cast<HPALETTE>(GetCurrentObject(caps, OBJ_PAL));
    s->draw_mode = static_cast<uint16_t>(nd_get_prop(a.icon, FM_PROP_DRAW_MODE));
    if (nd_get_prop(a.icon, FM_PROP_BLACK_KEY) == 1) s->flags |= kFlagBlackKey;
    int rc = read_header(s, frames, a.palette_id);
    if (!rc) {
        s->picture = CreateCompatibleBitmap(screen, s->width, s->height);
        if (!s->picture) rc = FM_ERR_MEMORY;
    }
    if (!rc && uses_mask(*s)) {
        // One plane of one bit when the probe allows it; otherwise the mask has the screen's
        // colour format like the picture.
        s->mask = g_mono_masks ? CreateBitmap(s->width, s->height, 1, 1, nullptr)
                               : CreateCompatibleBitmap(screen, s->width, s->height);
        if (!s->mask) rc = FM_ERR_MEMORY;
    }
    ReleaseDC(0, screen);
    return rc ? rc : prepare_tables(s);
}

// Works on a half-filled State, since each handle is tested first. The header is unlocked before
// the list is freed because the unlock goes through that list.
void release_parts(State* s) {
    if (s->picture) DeleteObject(s->picture);
    if (s->mask) DeleteObject(s->mask);
    free_tables(s);
    if (s->header) chunk_unlock(s->chunks, 1);
    if (s->chunks) chunk_free_list(s->chunks);
    *s = State{};
}

// Chunk number 0 means none. A failed load is ignored here, as the decoder loads the chunk again
// and reports the error then.
void touch(LongList chunks, uint16_t n) {
    if (n && chunk_load(chunks, n)) chunk_unlock(chunks, n);
}

}  // namespace

// Builds the State on the stack and allocates the block last, so every failure after the record
// check leaves through one clean-up path.
int fm_open(const FmOpenArgs& a, MemHandle* movie, int* error) {
    int rc = 0;
    *movie = 0;
    if (!a.record || a.record_size < FM_RECORD_SIZE || mem_get_u16(a.record + FM_REC_KIND) != FM_KIND) {
        rc = FM_ERR_DAMAGED;
    } else if (mem_get_u32(a.record + FM_REC_FRAMES) == 0) {
        if (error) *error = 0;   // nothing to show
        return 0;
    }
    State s;
    if (!rc) {
        s.width = mem_get_u16(a.record + FM_REC_WIDTH);
        s.height = mem_get_u16(a.record + FM_REC_HEIGHT);
        s.wrap = mem_get_u16(a.record + FM_REC_WRAP);
        const uint32_t frames = mem_get_u32(a.record + FM_REC_FRAMES);
        // As int16_t, 0 and 32768 to 65535 all fail. The frame limit leaves room for the wrap
        // frame and one more step: at most 2147483646 frames give a last index of 2147483645, and
        // adding 2 still fits int32_t.
        if (static_cast<int16_t>(s.width) <= 0 || static_cast<int16_t>(s.height) <= 0 || frames > INT32_MAX - 1)
            rc = FM_ERR_DAMAGED;
        s.icon = a.icon;
        s.last_index = static_cast<int32_t>(frames - 1);
        if (!rc) rc = open_parts(&s, a, frames);
    }
    MemHandle block = rc ? 0 : mem_alloc(kBlockSize, MEM_ZEROINIT);
    auto* p = block ? static_cast<uint8_t*>(mem_lock(block)) : nullptr;
    if (!rc && !p) rc = FM_ERR_MEMORY;
    if (rc) {
        if (block) mem_free(block);
        release_parts(&s);
        if (error) *error = rc;
        return 0;
    }
    // Puts the kind, size and wrap where read_state looks for them; without this copy the block
    // would not be recognised.
    for (int i = 0; i < FM_RECORD_SIZE; ++i) p[i] = a.record[i];
    mem_unlock(block);
    s.current = 0;
    // With -1 frame 0 differs from the last drawn one, so the first draw decodes it.
    s.last_drawn = -1;
    write_state(block, s);
    *movie = block;
    if (error) *error = 0;
    // Needs the state already in the block. The current frame is 0, so this loads the chunks of
    // frame 1.
    fm_touch_next(block);
    return 1;
}

// A second close does nothing, since read_state refuses the block once its header handle is 0.
void fm_close(MemHandle movie) {
    State s;
    if (!read_state(movie, &s)) return;
    release_parts(&s);
    write_state(movie, s);   // the header handle 0 marks it closed
}

void fm_touch_next(MemHandle movie) {
    State s;
    if (!read_state(movie, &s)) return;
    const int32_t last = s.last_index + (s.wrap ? 1 : 0);
    // In a wrapping movie of 10 frames, frame 9 is followed by 10, the closing step. Without wrap
    // nothing follows frame 9.
    int32_t next = s.current + 1;
    if (next > last) {
        if (!s.wrap) return;
        // The closing step shows the first picture again, so the walk goes on at frame 1 and not
        // at 0.
        next = 1;
    }
    Frame f;
    if (!read_frame(s, next, &f)) return;
    touch(s.chunks, f.bits_chunk);
    // Only draw mode 1 reads a stored mask image; mode 0 makes its mask from the picture's bits.
    if (s.draw_mode == 1) touch(s.chunks, f.mask_chunk);
}

NodeId fm_get_icon(MemHandle movie) {
    State s;
    return read_state(movie, &s) ? s.icon : 0;
}

int32_t fm_get_last_drawn(MemHandle movie) {
    State s;
    return read_state(movie, &s) ? s.last_drawn : -1;
}

// The bitmap stays the movie's and is deleted by fm_close, so the caller must neither delete it
// nor keep it longer.
HBITMAP fm_get_picture(MemHandle movie) {
    State s;
    return read_state(movie, &s) ? s.picture : 0;
}

HBITMAP fm_get_mask(MemHandle movie) {
    State s;
    return read_state(movie, &s) ? s.mask : 0;
}

int fm_probe_rle() {
    // 16 x 16 pixels of colours 0..255 through a table of alternating
    // black and white, one run a pixel and an end of line every 16: a
    // driver that takes RLE8 into a monochrome bitmap gives 0x55 bytes.
    uint8_t info[40 + 256 * 4] = {};
    BITMAPINFOHEADER h;
    h.biWidth = 16;
    h.biHeight = 16;
    h.biPlanes = 1;
    h.biBitCount = 8;
    h.biCompression = BI_RLE8;
    // 256 runs of 2 bytes and 16 line ends of 2 bytes: 512 + 32 = 544.
    h.biSizeImage = 544;
    h.biClrUsed = h.biClrImportant = 256;
    gdi_write_bih(h, info, sizeof info);
    for (int i = 0; i < 256; ++i) {
        // Odd colours are white and even ones black, so each row reads 01010101 in bits, which is
        // 0x55.
        const uint8_t v = (i & 1) ? 0xFF : 0;
        info[40 + i * 4] = info[41 + i * 4] = info[42 + i * 4] = v;
    }
    uint8_t rle[544];
    int at = 0;
    for (int n = 0; n < 256; ++n) {
        // A run is a count and a colour: 1, n paints a single pixel of colour n.
        rle[at++] = 1;
        rle[at++] = static_cast<uint8_t>(n);
        if (n % 16 == 15) {
            rle[at++] = 0;
            rle[at++] = 0;
        }
    }
    rle[543] = 1;   // the last end of line becomes the end of the bitmap
    bool passed = false;
    if (const HBITMAP bm = CreateBitmap(16, 16, 1, 1, nullptr)) {
        uint8_t back[32] = {};
        // Each row of 16 pixels fills 2 bytes without padding, so all 16 rows come back as exactly
        // 32 bytes.
        if (SetDIBits(0, bm, 0, 16, rle, sizeof rle, info, sizeof info, DIB_RGB_COLORS) &&
            GetBitmapBits(bm, sizeof back, back) == sizeof back) {
            passed = true;
            for (uint8_t b : back) passed = passed && b == 0x55;
        }
        DeleteObject(bm);
    }
    // A pass counts only where util_is_nt is false; elsewhere masks keep the screen's format.
    g_mono_masks = passed && !util_is_nt();
    return 1;
}

int fm_mono_masks() { return g_mono_masks ? 1 : 0; }
// Affects the masks of movies opened afterwards; a mask that already exists keeps its kind.
void fm_set_mono_masks(int on) { g_mono_masks = on != 0; }
void fm_shutdown() {}
// The decoder polls after each mask and each picture it writes, so a long catch-up over many
// frames does not hold up the sound until its end.
void fm_set_sound_poll(void (*poll)()) { g_sound_poll = poll; }
FmStats fm_get_stats() { return g_stats; }
void fm_reset_stats() { g_stats = FmStats{}; }
