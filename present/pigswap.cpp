// Byte-order conversion of PIG streams (see pig.h, pig_swap).
//
// The walk converts each record's opcode and length; the handlers below
// convert the payload.  In the other order numbers are big-endian and a
// point is (y, x), so a point is reversed as one u32, which both reverses
// its coordinates and exchanges them; a rect is two points.
//
// A field that locates another part (a count, an offset) must be read in
// this program's order.  So from the other order a record's fixed fields
// are converted first and the parts they locate after; towards it, the
// located parts first and the fixed fields last.  Every count and offset
// is checked against its record before it is used, as the drawing walk
// checks them.
#include <array>
#include <cstring>
#include <vector>

#include "present/color.h"
#include "present/dib.h"
#include "present/edpack.h"
#include "present/oleobj.h"
#include "present/pig.h"
#include "store/swap.h"

using namespace pf;

namespace {

struct SwapState {
    int foreign = 0;     // the stream is in the other order and is turned into ours
    HPALETTE palette = 0;
    uint32_t checksum = 0;
    // The colours of the last palette record, as a DIB header and table.
    std::array<uint8_t, DIB_HEADER_SIZE + 4 * PIG_PALETTE_ENTRIES> dib{};
};

SwapState& state(PigStream* s) { return *static_cast<SwapState*>(s->reader); }
uint8_t* rec(PigStream* s) { return const_cast<uint8_t*>(s->record); }

void rev16(uint8_t* p) { mem_put_u16(p, swap_reverse_u16(mem_get_u16(p))); }
void rev32(uint8_t* p) { mem_put_u32(p, swap_reverse_u32(mem_get_u32(p))); }
void rect(uint8_t* p) { rev32(p), rev32(p + 4); }

// The u32 at `at` as this program reads it, whichever side of its
// conversion the record is on.
uint32_t native_u32(PigStream* s, uint32_t at, bool converted) {
    const uint32_t v = pig_u32(s, at);
    return converted || !state(s).foreign ? v : swap_reverse_u32(v);
}
uint16_t native_u16(PigStream* s, uint32_t at, bool converted) {
    const uint16_t v = pig_u16(s, at);
    return converted || !state(s).foreign ? v : swap_reverse_u16(v);
}

// Fixed fields and located parts in the order of the direction.
template <typename Fixed, typename Parts>
int in_order(PigStream* s, Fixed fixed, Parts parts) {
    if (state(s).foreign) {
        fixed();
        return parts(true);
    }
    const int r = parts(false);
    if (!r) fixed();
    return r;
}

// A DIB header: three u32, two u16, six u32; the bits stay as they are.
void dib_header(uint8_t* p) {
    for (int at : {0, 4, 8}) rev32(p + at);
    rev16(p + 12), rev16(p + 14);
    for (int at = 16; at < DIB_HEADER_SIZE; at += 4) rev32(p + at);
}

// The DIB header `start` bytes into the record, when it lies inside it.
int dib_part(PigStream* s, uint64_t start) {
    if (start + DIB_HEADER_SIZE > s->record_size) return PIG_ERR_DAMAGED;
    dib_header(rec(s) + start);
    return 0;
}

int on_header(PigStream* s) {
    if (!swap_is_enabled()) return 0;
    static const uint8_t kHeader[] = {SWAP_SKIP, 14, SWAP_U32, SWAP_U32, SWAP_SKIP, 4,
                                      SWAP_U32,  SWAP_U32, SWAP_U32, SWAP_U32, SWAP_END};
    return swap_fix_record(rec(s), kHeader, s->record + s->record_size) ? 0 : PIG_ERR_DAMAGED;
}

int on_app(PigStream* s) {
    if (!pig_field_ok(s, 6, 2)) return PIG_ERR_DAMAGED;
    rev16(rec(s) + 6);
    return 0;
}

int on_pen(PigStream* s) {
    rev16(rec(s) + 2), rev16(rec(s) + 4);
    return 0;
}

int on_rect(PigStream* s) { rect(rec(s) + 2); return 0; }
int on_line(PigStream* s) { rev32(rec(s) + 2), rev32(rec(s) + 6); return 0; }
int on_round_rect(PigStream* s) {
    rect(rec(s) + 2);
    rev16(rec(s) + 10), rev16(rec(s) + 12);
    return 0;
}
int on_curve(PigStream* s) {
    rect(rec(s) + 2);
    rev32(rec(s) + 10), rev32(rec(s) + 14);
    return 0;
}

// Record 86: its colours are collected for the colour index maps after it.
int on_palette(PigStream* s) {
    if (!pig_field_ok(s, 10, 0)) return PIG_ERR_DAMAGED;
    const uint32_t n = native_u32(s, 6, false);
    if (n > (s->record_size - 10) / 4) return PIG_ERR_DAMAGED;
    rev32(rec(s) + 6);
    SwapState& st = state(s);
    const uint32_t kept = n < PIG_PALETTE_ENTRIES ? n : PIG_PALETTE_ENTRIES;
    BITMAPINFOHEADER h;
    h.biBitCount = 8;
    h.biClrUsed = kept;
    gdi_write_bih(h, st.dib.data(), DIB_HEADER_SIZE);
    std::memset(st.dib.data() + DIB_HEADER_SIZE, 0, 4 * PIG_PALETTE_ENTRIES);
    std::memcpy(st.dib.data() + DIB_HEADER_SIZE, s->record + 10, 4 * static_cast<size_t>(kept));
    return 0;
}

// Record 84: count and stamp; with a piece palette the indices are made
// anew for it from the collected colours, under its checksum.
int on_index_map(PigStream* s) {
    if (!pig_field_ok(s, 14, 0)) return PIG_ERR_DAMAGED;
    const uint32_t n = native_u32(s, 6, false);
    if (n > s->record_size - 14) return PIG_ERR_DAMAGED;
    rev32(rec(s) + 6), rev32(rec(s) + 10);
    SwapState& st = state(s);
    if (!st.palette) return 0;
    DibView v;
    v.info = st.dib.data();
    v.info_size = st.dib.size();
    if (!gdi_read_bih(v.info, v.info_size, &v.h)) return 0;
    uint8_t mapped[PIG_PALETTE_ENTRIES] = {};
    dib_map_to_palette(v, mapped, st.palette);
    const uint32_t count = n < PIG_PALETTE_ENTRIES ? n : PIG_PALETTE_ENTRIES;
    std::memcpy(rec(s) + 14, mapped, count);
    const uint32_t stamp = st.foreign ? st.checksum : swap_reverse_u32(st.checksum);
    mem_put_u32(rec(s) + 10, stamp);
    return 0;
}

int on_stored_bitmap(PigStream* s) {
    if (!pig_field_ok(s, 54, 0)) return PIG_ERR_DAMAGED;
    uint8_t* p = rec(s);
    auto fixed = [&] {
        for (int at : {6, 10}) rev32(p + at);
        for (int at : {14, 22, 30}) rect(p + at);
        rev16(p + 38), rev16(p + 40);
        for (int at : {42, 46, 50}) rev32(p + at);
    };
    return in_order(s, fixed, [&](bool converted) {
        const uint32_t mask = native_u32(s, 50, converted);
        return mask ? dib_part(s, 54 + uint64_t{mask}) : 0;
    });
}

int on_bitmap(PigStream* s) {
    if (!pig_field_ok(s, 38, 0)) return PIG_ERR_DAMAGED;
    uint8_t* p = rec(s);
    auto fixed = [&] {
        rev32(p + 6);
        rect(p + 10), rect(p + 18);
        rev16(p + 26), rev16(p + 28);
        rev32(p + 30), rev32(p + 34);
    };
    return in_order(s, fixed, [&](bool converted) {
        const uint64_t image = 38 + uint64_t{native_u32(s, 34, converted)};
        const uint32_t mask = native_u32(s, 30, converted);
        const uint64_t mask_at = 34 + uint64_t{mask};
        // Both parts are checked before either is converted.  A mask
        // header starting inside the fields (a mask offset of 1 to 3: in
        // the image's offset) shares bytes with them: one order's offset is
        // not the other's header, so no conversion can give both back.
        if (image + DIB_HEADER_SIZE > s->record_size) return PIG_ERR_DAMAGED;
        if (mask && (mask_at < 38 || mask_at + DIB_HEADER_SIZE > s->record_size)) return PIG_ERR_DAMAGED;
        // A mask lying on the image is the same header: converted once.
        // The other direction converts in the reverse order, so that parts
        // overlapping each other come back unchanged.
        const bool both = mask && mask_at != image;
        if (both && !converted) dib_part(s, mask_at);
        dib_part(s, image);
        if (both && converted) dib_part(s, mask_at);
        return 0;
    });
}

int on_polygon(PigStream* s) {
    if (!pig_field_ok(s, 16, 0)) return PIG_ERR_DAMAGED;
    uint8_t* p = rec(s);
    auto fixed = [&] {
        rect(p + 6);
        rev16(p + 14);
    };
    return in_order(s, fixed, [&](bool converted) {
        const uint32_t n = native_u16(s, 14, converted);
        if (n > (s->record_size - 16) / 4) return PIG_ERR_DAMAGED;
        for (uint32_t i = 0; i < n; ++i) rev32(p + 16 + 4 * i);
        return 0;
    });
}

int on_text(PigStream* s) {
    if (!pig_field_ok(s, 14, 0)) return PIG_ERR_DAMAGED;
    rect(rec(s) + 6);
    return ed_swap_stored_text(rec(s) + 14, static_cast<int32_t>(s->record_size - 14), state(s).foreign);
}

int on_ole(PigStream* s) {
    if (!pig_field_ok(s, 14, 0)) return PIG_ERR_DAMAGED;
    rect(rec(s) + 6);
    return oleobj_swap(rec(s) + 14, s->record_size - 14, state(s).foreign ? SWAP_FROM_OTHER : SWAP_TO_OTHER);
}

int on_picture(PigStream* s) {
    if (!pig_field_ok(s, 16, 8)) return PIG_ERR_DAMAGED;
    rect(rec(s) + 6);
    rev16(rec(s) + 14);
    rect(rec(s) + 16);
    return 0;
}

const PigTable& conversion_table() {
    static const PigTable table = [] {
        PigTable t;
        PigHandler* h = t.slot;
        h[PIG_OP_HEADER] = on_header;
        h[PIG_OP_APP] = on_app;
        h[PIG_OP_PEN_SIZE] = on_pen;
        h[PIG_OP_INDEX_MAP] = on_index_map;
        h[PIG_OP_PALETTE] = on_palette;
        h[PIG_OP_STORED_BITMAP] = on_stored_bitmap;
        h[PIG_OP_BITMAP] = on_bitmap;
        h[PIG_OP_RECT] = h[PIG_OP_ELLIPSE] = on_rect;
        h[PIG_OP_LINE] = on_line;
        h[PIG_OP_ROUND_RECT] = on_round_rect;
        h[PIG_OP_PIE] = h[PIG_OP_ARC] = on_curve;
        h[PIG_OP_POLYGON] = on_polygon;
        h[PIG_OP_TEXT] = on_text;
        h[PIG_OP_OLE] = on_ole;
        h[PIG_OP_PICTURE] = on_picture;
        return t;
    }();
    return table;
}

}  // namespace

int pig_swap_bytes(uint8_t* data, int32_t size, int foreign) {
    constexpr uint32_t kCount = 14, kLength = 18;
    if (!data || size < PIG_HEADER_SIZE || std::memcmp(data + 2, "PIG", 4) != 0) return PIG_ERR_OPEN;
    // The walk starts with the header record, whose fields the walk needs
    // converted; a stream that starts with another record is damaged.
    if (mem_get_u16(data) != PIG_OP_HEADER) return PIG_ERR_DAMAGED;
    PigStream s;
    SwapState st;
    st.foreign = foreign ? 1 : 0;
    s.base = data;
    s.reader = &st;
    // The walk needs the header's count and length in our order now; the
    // header record itself is converted by its handler.
    uint32_t length = mem_get_u32(data + kLength), count = mem_get_u32(data + kCount);
    if (foreign) length = swap_reverse_u32(length), count = swap_reverse_u32(count);
    s.end = length < static_cast<uint32_t>(size) ? length : static_cast<uint32_t>(size);
    s.count = static_cast<int32_t>(count);
    // The count includes the header record: a stream without one cannot be
    // walked, so its header could not be converted either.
    if (s.count <= 0) return PIG_ERR_DAMAGED;
    BITMAPINFOHEADER h;
    h.biBitCount = 8;
    gdi_write_bih(h, st.dib.data(), DIB_HEADER_SIZE);
    st.checksum = color_get_piece_palette(&st.palette);
    const int r = pig_run_ex(&s, &conversion_table(), PIG_LIMIT, 1, st.foreign);
    if (st.palette) DeleteObject(st.palette);
    return r;
}

int pig_swap(MemHandle block, uint32_t, uint32_t, int foreign) {
    auto* p = block ? static_cast<uint8_t*>(mem_lock(block)) : nullptr;
    if (!p) return PIG_ERR_OPEN;
    const int r = pig_swap_bytes(p, mem_get_size(block), foreign);
    mem_unlock(block);
    return r;
}

int pig_swap_converter(uint16_t, uint8_t* data, int32_t length, int direction) {
    return pig_swap_bytes(data, length, direction == SWAP_FROM_OTHER) ? SWAP_ERR_DAMAGED : 0;
}
