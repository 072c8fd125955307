// Bitmap-frame movies: the prepared colour tables.  Each stored colour
// table becomes a ready BITMAPINFO for the frame bits (palette indexes or
// RGB colours) and one for the mask, made for the first five tables at
// opening and for the others when a frame first uses them.
#include "media/fmint.h"

#include <algorithm>

using namespace pf;

namespace fmi {

namespace {

constexpr int kPreparedAtOpen = 5;
constexpr int kBlack = 0, kWhite = 255;   // mask indexes in palette mode

// A mask entry: black or white as an RGBQUAD or as its palette index.
void put_mask_entry(const State& s, uint8_t* e, bool white) {
    if (s.color_mode) {
        mem_put_u16(e, white ? kWhite : kBlack);
        return;
    }
    const uint8_t v = white ? 0xFF : 0;
    e[0] = e[1] = e[2] = v;
    e[3] = 0;
}

void fill_bits(const State& s, const uint8_t* h, uint16_t t, uint8_t* out) {
    const int n = std::min(s.table_stride / 4, 256);
    const uint8_t* colors = h + s.color_tables + static_cast<uint32_t>(t) * s.table_stride;
    if (s.color_mode && s.mapped) {
        // Indexes stored for the palette in use: copied, nothing searched.
        const uint8_t* idx = h + s.mapped + static_cast<uint32_t>(t) * (s.table_stride / 2);
        for (int i = 0; i < n; ++i) mem_put_u16(out + 2 * i, mem_get_u16(idx + 2 * i));
        return;
    }
    for (int i = 0; i < n; ++i) {
        const uint8_t* q = colors + 4 * i;
        if (s.color_mode) {
            const UINT near = GetNearestPaletteIndex(s.palette, RGB(q[2], q[1], q[0]));
            ++g_stats.nearest_searches;
            mem_put_u16(out + 2 * i, static_cast<uint16_t>(near == CLR_INVALID ? 0 : near));
        } else {
            out[4 * i] = q[0];
            out[4 * i + 1] = q[1];
            out[4 * i + 2] = q[2];
            out[4 * i + 3] = 0;
        }
    }
}

// Draw mode 0: where the stored colour is the transparent colour K the
// mask takes the opposite of K, elsewhere K.  Draw mode 1: the separate
// mask images use index 0 (transparent) and 255 (opaque).
void fill_mask(const State& s, const uint8_t* h, uint16_t t, uint8_t* out) {
    const bool black_key = (s.flags & kFlagBlackKey) != 0;
    if (s.draw_mode == 1) {
        put_mask_entry(s, out, black_key);
        put_mask_entry(s, out + 255 * s.entry_size, !black_key);
        return;
    }
    const int n = std::min(s.table_stride / 4, 256);
    const uint8_t* colors = h + s.color_tables + static_cast<uint32_t>(t) * s.table_stride;
    const uint32_t key = black_key ? 0 : 0xFFFFFF;
    for (int i = 0; i < n; ++i) {
        const uint8_t* q = colors + 4 * i;
        const uint32_t c = q[0] | (q[1] << 8) | (static_cast<uint32_t>(q[2]) << 16);
        const bool white = c == key ? black_key : !black_key;
        put_mask_entry(s, out + i * s.entry_size, white);
    }
}

MemHandle make_table(const State& s, bool mask, uint16_t t) {
    const MemHandle block = mem_alloc(table_bytes(s), MEM_ZEROINIT);
    auto* out = block ? static_cast<uint8_t*>(mem_lock(block)) : nullptr;
    const auto* h = out ? static_cast<const uint8_t*>(mem_lock(s.header)) : nullptr;
    if (!h) {
        if (out) mem_unlock(block);
        mem_free(block);
        return 0;
    }
    BITMAPINFOHEADER bih;
    bih.biWidth = s.width;
    bih.biHeight = s.height;
    bih.biBitCount = s.bit_count;
    bih.biClrUsed = s.colors;
    gdi_write_bih(bih, out, 40);
    if (mask) fill_mask(s, h, t, out + 40);
    else fill_bits(s, h, t, out + 40);
    mem_unlock(s.header);
    mem_unlock(block);
    ++g_stats.tables_made;
    return block;
}

MemHandle slot_array(uint16_t count) {
    return mem_alloc(std::max<int32_t>(4, static_cast<int32_t>(count) * 4), MEM_ZEROINIT);
}

void free_array(MemHandle array) {
    if (!array) return;
    const int32_t n = mem_get_size(array) / 4;
    if (auto* p = static_cast<uint8_t*>(mem_lock(array))) {
        for (int32_t i = 0; i < n; ++i)
            if (MemHandle t = mem_get_u32(p + 4 * i)) mem_free(t);
        mem_unlock(array);
    }
    mem_free(array);
}

}  // namespace

int32_t table_bytes(const State& s) { return 40 + 256 * s.entry_size; }

MemHandle table_for(const State& s, bool mask, uint16_t t, int* error) {
    const MemHandle array = mask ? s.mask_tables : s.bits_tables;
    if (t >= s.table_count || !array) {
        *error = FM_ERR_DAMAGED;
        return 0;
    }
    auto* p = static_cast<uint8_t*>(mem_lock(array));
    if (!p) {
        *error = FM_ERR_MEMORY;
        return 0;
    }
    MemHandle table = mem_get_u32(p + 4 * t);
    if (!table) {
        table = make_table(s, mask, t);
        mem_put_u32(p + 4 * t, table);
        if (!table) *error = FM_ERR_MEMORY;
    }
    mem_unlock(array);
    return table;
}

int prepare_tables(State* s) {
    s->bits_tables = slot_array(s->table_count);
    if (!s->bits_tables) return FM_ERR_MEMORY;
    if (s->mask) {
        s->mask_tables = slot_array(s->table_count);
        if (!s->mask_tables) return FM_ERR_MEMORY;
    }
    int error = 0;
    for (uint16_t t = 0; t < std::min<int>(kPreparedAtOpen, s->table_count); ++t) {
        if (!table_for(*s, false, t, &error)) return error;
        if (s->mask && !table_for(*s, true, t, &error)) return error;
    }
    return 0;
}

void free_tables(State* s) {
    free_array(s->bits_tables);
    free_array(s->mask_tables);
    s->bits_tables = s->mask_tables = 0;
}

}  // namespace fmi
