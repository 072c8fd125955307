// The attribute handlers every PIG reader shares, the palette record and
// the colour index map.
#include <algorithm>
#include <cstring>

#include "present/color.h"
#include "present/dib.h"
#include "present/pig.h"

using namespace pf;

namespace {

// Keeps the drawing state of a walk up to date. pig_base_table puts these handlers into a reader's
// table, and pig_run calls them as their records come by; each changes the PigAttributes that the
// stream's attrs points to, for the shapes that follow. The state must be set by pig_init_attrs
// before the walk, and pig_free_attrs releases the palette block that records 84 and 86 may have
// made. A reader adds its own shape handlers after the shared ones.
constexpr uint32_t kPaletteCount = 6, kPaletteEntries = 10;
constexpr uint32_t kMapCount = 6, kMapStamp = 10, kMapIndices = 14;

DrawAttributes& draw(PigStream* s) { return s->attrs->draw; }

uint32_t color_at(const PigStream* s) {
    // The colour is three bytes, red, green and blue, right after the opcode; the rest of the
    // 8-byte record is not read.
    return RGB(s->record[2], s->record[3], s->record[4]);
}

int on_fill_on(PigStream* s) { draw(s).fill_on = 1; return 0; }
int on_fill_off(PigStream* s) { draw(s).fill_on = 0; return 0; }
int on_fill_color(PigStream* s) { draw(s).fill_color = color_at(s); return 0; }
int on_fill_back(PigStream* s) { draw(s).fill_back = color_at(s); return 0; }
// The record's fixed size of 10 is the opcode word and these 8 bytes, so no check is needed.
int on_fill_pattern(PigStream* s) { std::memcpy(draw(s).fill_pattern, s->record + 2, 8); return 0; }
int on_line_on(PigStream* s) { draw(s).line_on = 1; return 0; }
int on_line_off(PigStream* s) { draw(s).line_on = 0; return 0; }
int on_line_color(PigStream* s) { draw(s).line_color = color_at(s); return 0; }
int on_line_back(PigStream* s) { draw(s).line_back = color_at(s); return 0; }
int on_line_pattern(PigStream* s) { std::memcpy(draw(s).line_pattern, s->record + 2, 8); return 0; }
int on_byte2_on(PigStream* s) { draw(s).reserved = 1; return 0; }
int on_byte2_off(PigStream* s) { draw(s).reserved = 0; return 0; }
int on_arrows(PigStream* s) { draw(s).arrows = s->record[2]; return 0; }
int on_no_arrows(PigStream* s) { draw(s).arrows = 0; return 0; }
int on_mode(PigStream* s) { draw(s).mode = s->record[2]; return 0; }
int on_flags(PigStream* s) { draw(s).flag = s->record[2]; return 0; }
int on_nothing(PigStream*) { return 0; }

int on_pen_size(PigStream* s) {
    // The fixed size of 6 covers both words; the casts let a negative size through with its sign.
    draw(s).pen_width = static_cast<int16_t>(pig_u16(s, 2));
    draw(s).pen_height = static_cast<int16_t>(pig_u16(s, 4));
    return 0;
}

// Record 86: n colours (blue, green, red, 0) into the walk's palette block,
// which holds at least 256 entries and grows for a larger palette.
int on_palette(PigStream* s) {
    // A field of size 0 at the entries asks only that the record reaches them, which keeps the
    // subtraction below from wrapping.
    if (!pig_field_ok(s, kPaletteEntries, 0)) return PIG_ERR_DAMAGED;
    const uint32_t n = pig_u32(s, kPaletteCount);
    // Dividing the room avoids multiplying an unchecked n: a record of 1034 bytes holds at most
    // (1034 - 10) / 4 = 256 colours.
    if (n > (s->record_size - kPaletteEntries) / 4) return PIG_ERR_DAMAGED;
    PigAttributes* a = s->attrs;
    // The table holds colours again, so an earlier index map no longer applies.
    a->palette_indices = 0;
    // For 16 colours this is still 40 + 4 * 256 = 1064 bytes; for 300 it is 1240.
    const int32_t need = DIB_HEADER_SIZE + 4 * static_cast<int32_t>(std::max<uint32_t>(n, PIG_PALETTE_ENTRIES));
    if (!a->palette) a->palette = mem_alloc(need, MEM_MOVEABLE | MEM_ZEROINIT);
    else if (mem_get_size(a->palette) < need && !mem_realloc(a->palette, need, MEM_MOVEABLE | MEM_ZEROINIT))
        return PIG_ERR_NO_MEMORY;
    if (!a->palette) return PIG_ERR_NO_MEMORY;
    uint8_t* p = static_cast<uint8_t*>(mem_lock(a->palette));
    BITMAPINFOHEADER h;
    h.biBitCount = 8;
    // Entries past n may remain from an earlier, larger palette; this count tells how many belong
    // to the present one.
    h.biClrUsed = n;
    gdi_write_bih(h, p, DIB_HEADER_SIZE);
    std::memcpy(p + DIB_HEADER_SIZE, s->record + kPaletteEntries, 4 * static_cast<size_t>(n));
    mem_unlock(a->palette);
    a->has_table = 1;
    return 0;
}

// Record 84: on an 8-bit screen whose installed palette carries the
// record's stamp, the colour table becomes n 16-bit palette indices.
int on_index_map(PigStream* s) {
    PigAttributes* a = s->attrs;
    if (!pig_field_ok(s, kMapIndices, 0)) return PIG_ERR_DAMAGED;
    const uint32_t n = pig_u32(s, kMapCount);
    if (n > s->record_size - kMapIndices) return PIG_ERR_DAMAGED;
    const uint32_t stamp = pig_u32(s, kMapStamp);
    // A map that does not fit the screen is no error: the walk goes on with the colours it has. A
    // stamp of 0 matches nothing.
    if (gdi_display_depth() != 8 || !stamp || stamp != color_get_palette_id()) return 0;
    if (!a->palette && a->fresh_table &&
        !(a->palette = mem_alloc(DIB_HEADER_SIZE + 4 * PIG_PALETTE_ENTRIES, MEM_MOVEABLE | MEM_ZEROINIT)))
        return PIG_ERR_NO_MEMORY;
    if (!a->palette) return 0;
    // The block may be smaller than the map needs: 1064 bytes have room for 512 indices of two
    // bytes.
    if (DIB_HEADER_SIZE + 2 * int64_t{n} > mem_get_size(a->palette)) return PIG_ERR_DAMAGED;
    uint8_t* p = static_cast<uint8_t*>(mem_lock(a->palette));
    // Each index byte is widened to a word over the colours themselves: 256 indices overwrite the
    // first 128 quads. The colours come back only with another record 86.
    for (uint32_t i = 0; i < n; ++i) mem_put_u16(p + DIB_HEADER_SIZE + 2 * i, s->record[kMapIndices + i]);
    mem_unlock(a->palette);
    a->palette_indices = 1;
    return 0;
}

}  // namespace

namespace {

// These values hold until a record changes them: filling and outlining on, black on white, with a
// pen of 1 by 1.
constexpr PigAttributes initial_attrs() {
    PigAttributes a;   // its draw record starts as DrawAttributes{}
    DrawAttributes& d = a.draw;
    d.mode = 0;
    d.flag = 1;
    d.fill_on = 1;
    d.fill_color = RGB(0, 0, 0);
    d.fill_back = RGB(255, 255, 255);
    d.line_on = 1;
    d.pen_width = d.pen_height = 1;
    d.line_color = RGB(0, 0, 0);
    d.line_back = RGB(255, 255, 255);
    return a;
}

// Copied whole from a constant: built field by field in place, the record
// was assembled in narrow stores and read back wide, which the processor
// cannot forward, for every graphic drawn.
constexpr PigAttributes kInitialAttrs = initial_attrs();

}  // namespace

// The palette handle is overwritten without being freed, so attributes that have been through a
// walk need pig_free_attrs first.
void pig_init_attrs(PigAttributes* a) { *a = kInitialAttrs; }

void pig_free_attrs(PigAttributes* a) {
    if (a->palette) mem_free(a->palette);
    // With the handle cleared a second call frees nothing. The drawing settings are left as they
    // are.
    a->palette = 0;
    a->has_table = 0;
    a->palette_indices = 0;
    a->fresh_table = 0;
}

void pig_base_table(PigTable* t) {
    // This drops whatever the table held, so a reader's own handlers must be set after this call.
    pig_clear_table(t);
    PigHandler* h = t->slot;
    h[PIG_OP_FILL_ON] = on_fill_on;
    h[PIG_OP_FILL_OFF] = on_fill_off;
    h[PIG_OP_FILL_COLOR] = on_fill_color;
    h[PIG_OP_FILL_PATTERN] = on_fill_pattern;
    h[PIG_OP_FILL_BACK] = on_fill_back;
    h[PIG_OP_LINE_ON] = on_line_on;
    h[PIG_OP_LINE_OFF] = on_line_off;
    h[PIG_OP_PEN_SIZE] = on_pen_size;
    h[PIG_OP_LINE_COLOR] = on_line_color;
    h[PIG_OP_LINE_PATTERN] = on_line_pattern;
    h[PIG_OP_LINE_BACK] = on_line_back;
    h[PIG_OP_BYTE2_ON] = on_byte2_on;
    h[PIG_OP_BYTE2_OFF] = on_byte2_off;
    h[PIG_OP_ARROWS] = on_arrows;
    h[PIG_OP_NO_ARROWS] = on_no_arrows;
    h[PIG_OP_MODE] = on_mode;
    h[PIG_OP_FLAGS] = on_flags;
    // The walk treats an empty slot the same way, passing over the record.
    for (int op : {12, 16, 44, 48}) h[op] = on_nothing;
    h[PIG_OP_INDEX_MAP] = on_index_map;
    h[PIG_OP_PALETTE] = on_palette;
}
