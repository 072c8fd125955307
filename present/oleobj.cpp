// OLE display objects and their stored form (see oleobj.h).
#include "present/oleobj.h"

#include <cstring>

#include "present/curs.h"
#include "present/scr.h"
#include "store/swap.h"

using namespace pf;

// Handles the messages of OLE display records and converts their objects to and from one flat
// stored block. oleobj_proc links the record to the OLE code, then draws, tests, moves, frees,
// saves or loads it. Saving deactivates the object, builds the block with oleobj_make_stored and
// hands it to the message's callback; loading passes the block read back through oleobj_load_block
// to oleobj_load_record, which recreates the object. oleobj_swap converts a stored block's byte
// order in place, outside that path.
static_assert(OLE_REC_WRAPPER == DOBJ_HEADER_SIZE, "the OLE kind data follows the header");

namespace {

enum : int { kDraw = 0, kHit = 1, kPress = 6, kSetBounds = 11, kFree = 12, kDeactivate = 39, kSave = 66, kLoad = 67 };

constexpr int16_t kOutOfMemory = 8, kCancelled = 1223;
constexpr int kDamaged = 5000;
constexpr int kWaitCursor = 5;

// Added in 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32 bits and seem to
// fit.
bool fits(uint64_t offset, uint64_t length, uint64_t total) { return offset + length <= total; }

bool inside(const uint8_t* r, const DisplayMessage* m) {
    const Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    return m->x >= b.left && m->x < b.right && m->y >= b.top && m->y < b.bottom;
}

void draw(uint8_t* r, DisplayMessage* m) {
    if (!mem_get_u32(r + OLE_REC_WRAPPER) || !m->dc) return;
    // Nothing is drawn unless the message's word has bit 2 or 4 or the record carries DOBJ_LEVEL8.
    if (!(m->word & (2 | 4)) && !(dobj_flags(r) & DOBJ_LEVEL8)) return;
    Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    scr_cut_to_area(&b);
    if (!rl_select_clip(mem_get_u16(r + DOBJ_OFF_DRAW), &b, m->dc)) return;
    // The cut rect serves only for clipping; the object is drawn with its full bounds, so cutting
    // does not change its scale.
    ole_draw_object(r, m->dc, dobj_get_rect(r, DOBJ_OFF_BOUNDS));
    SelectClipRgn(m->dc, 0);
}

void save(uint8_t* r, DisplayMessage* m) {
    // A refused deactivation counts only if there is an object; then nothing is written and the
    // word reports kCancelled.
    if (!ole_deactivate_object(r) && mem_get_u32(r + OLE_REC_WRAPPER)) {
        m->word = kCancelled;
        return;
    }
    const MemHandle stored = oleobj_make_stored(r);
    if (!stored) {
        m->word = kOutOfMemory;
        return;
    }
    if (m->io) reinterpret_cast<DobjIo>(m->io)(stored, 1, m->argument, dml_rec_id(r));
    mem_free(stored);
}

// The handles read back with the record belonged to another run: they
// are forgotten, never freed, and rebuilt from the saved form.
void load(uint8_t* r, DisplayMessage* m) {
    mem_put_u32(r + OLE_REC_WRAPPER, 0);
    mem_put_u32(r + OLE_REC_PICTURE, 0);
    const MemHandle stored = m->io ? reinterpret_cast<DobjIo>(m->io)(0, 1, m->argument, dml_rec_id(r)) : 0;
    if (!stored || !oleobj_load_block(stored, r)) {
        m->word = kOutOfMemory;
        // A record that could not be rebuilt stays in its list but is marked deleted.
        dobj_set_flags(r, static_cast<uint16_t>(dobj_flags(r) | DOBJ_DELETED));
    }
    if (stored) mem_free(stored);
}

}  // namespace

namespace {

void send_to(uint8_t* r, int code) { dobj_send(r, code, nullptr); }
// Writes the record only. Sending kSetBounds instead would call back into the OLE code through
// ole_set_object_rect.
void set_bounds(uint8_t* r, const Rect& bounds) { dobj_put_rect(r, DOBJ_OFF_BOUNDS, bounds); }

}  // namespace

void oleobj_connect() {
    OleDisplayHooks hooks;
    hooks.send = send_to;
    hooks.set_bounds = set_bounds;
    ole_set_display_hooks(&hooks);
}

int32_t oleobj_proc(uint8_t* r, int code, DisplayMessage* m) {
    // Done before each message is handled, so the OLE code is given the record's present address.
    ole_link_display_object(r);
    DisplayMessage blank;
    if (!m) m = &blank;
    switch (code) {
    case kDraw: draw(r, m); return 0;
    case kHit:
        // An active object does not answer hits.
        if (!inside(r, m) || ole_is_active(r)) return 0;
        m->argument = r;
        return -1;
    case kPress: {
        // Trigger 1 goes with a zero word and trigger 2 with a nonzero one; the press is answered
        // with 1 only on a match inside the bounds, and otherwise goes to the default handler.
        const int trigger = ole_get_trigger(r);
        // No object can be activated while OLE is off: the press goes on.
        if (mem_get_u32(r + OLE_REC_WRAPPER) && inside(r, m) && ole_is_up() &&
            ((trigger == 1 && m->word == 0) || (trigger == 2 && m->word != 0)))
            return 1;
        return dobj_default_proc(r, code, m);
    }
    case kSetBounds:
        // The record and the OLE object each keep the rect, so both are set together.
        dobj_put_rect(r, DOBJ_OFF_BOUNDS, m->rect);
        ole_set_object_rect(r, m->rect);
        return 0;
    case kFree:
        // Either handle alone is reason enough to free: a picture can be there without a wrapper.
        if (mem_get_u32(r + OLE_REC_WRAPPER) || mem_get_u32(r + OLE_REC_PICTURE)) ole_free_object(r);
        return dobj_default_proc(r, code, m);
    case kDeactivate:
        // Takes no record, so it acts on whichever object is active, not necessarily this one.
        ole_deactivate_active();
        return dobj_default_proc(r, code, m);
    case kSave: save(r, m); return 0;
    case kLoad: load(r, m); return 0;
    default: return dobj_default_proc(r, code, m);
    }
}

void oleobj_init(uint8_t* out, uint16_t flags) {
    dobj_init_record(out, OLE_RECORD_SIZE, DOBJ_HANDLER_OLE, flags, Rect{});
    std::memset(out + DOBJ_HEADER_SIZE, 0, OLE_RECORD_SIZE - DOBJ_HEADER_SIZE);
}

// Returns nonzero when the object was recreated, and the record then holds its own copy of the
// picture. The caller keeps the source bytes. A block refused by the checks leaves the record
// untouched.
int oleobj_load_record(const uint8_t* p, size_t size, uint8_t* r) {
    if (size < OLE_STORED_HEADER) return 0;
    const uint32_t total = mem_get_u32(p);
    const uint32_t pic_off = mem_get_u32(p + 26), pic_len = mem_get_u32(p + 30);
    const uint32_t data_off = mem_get_u32(p + 34), data_len = mem_get_u32(p + 38);
    // Both parts must lie after the header and end within the stated total, which must itself fit
    // the bytes given. The picture's offset is ignored when its length is 0.
    if (total < OLE_STORED_HEADER || total > size || data_off < OLE_STORED_HEADER || !fits(data_off, data_len, total) ||
        (pic_len && (pic_off < OLE_STORED_HEADER || !fits(pic_off, pic_len, total))))
        return 0;
    // Kept so that success and failure alike put the cursor back at the end.
    const int saved_cursor = curs_set_builtin(kWaitCursor);
    const MemHandle data = mem_alloc_copy(p + data_off, static_cast<int32_t>(data_len));
    const MemHandle picture = pic_len ? mem_alloc_copy(p + pic_off, static_cast<int32_t>(pic_len)) : 0;
    // Going through int16_t restores negative coordinates: 0xFFF6 comes back as -10 and not 65526.
    const Rect bounds{static_cast<int16_t>(mem_get_u16(p + 10)), static_cast<int16_t>(mem_get_u16(p + 12)),
                      static_cast<int16_t>(mem_get_u16(p + 14)), static_cast<int16_t>(mem_get_u16(p + 16))};
    dobj_put_rect(r, DOBJ_OFF_BOUNDS, bounds);
    std::memcpy(r + OLE_REC_SETTINGS, p + 18, 8);
    // Creation is tried only when the copies needed were made.
    int ok = data && (picture || !pic_len) && ole_create_object(r, data);
    if (data) mem_free(data);
    if (ok) {
        ole_set_object_rect(r, bounds);
        // The picture enters the record only after creation worked; on failure it is freed here,
        // where ole_free_object cannot find it in the record and free it again.
        mem_put_u32(r + OLE_REC_PICTURE, picture);
    } else {
        if (picture) mem_free(picture);
        ole_free_object(r);
    }
    curs_set_builtin(saved_cursor);
    return ok;
}

int oleobj_load_block(MemHandle stored, uint8_t* r) {
    const auto* p = static_cast<const uint8_t*>(stored ? mem_lock(stored) : nullptr);
    if (!p) return 0;
    const int ok = oleobj_load_record(p, static_cast<size_t>(mem_get_size(stored)), r);
    mem_unlock(stored);
    return ok;
}

// Lays out the header, then the object's data, then the picture: 100 bytes of data and 40 of
// picture put the picture at header + 100 and make the total header + 140. The caller frees the
// block. 0 means no object, no data or no memory.
MemHandle oleobj_make_stored(uint8_t* r) {
    if (!mem_get_u32(r + OLE_REC_WRAPPER)) return 0;
    const MemHandle data = ole_copy_object_data(r);
    if (!data) return 0;
    const MemHandle pic = mem_get_u32(r + OLE_REC_PICTURE);
    const uint32_t data_len = static_cast<uint32_t>(mem_get_size(data));
    const uint32_t pic_len = pic ? static_cast<uint32_t>(mem_get_size(pic)) : 0;
    const uint64_t total = uint64_t{OLE_STORED_HEADER} + data_len + pic_len;
    // The total is formed in 64 bits and limited here because mem_alloc takes a signed 32-bit
    // size.
    MemHandle out = total < 0x7FFFFFFF ? mem_alloc(static_cast<int32_t>(total), MEM_MOVEABLE | MEM_ZEROINIT) : 0;
    auto* p = static_cast<uint8_t*>(out ? mem_lock(out) : nullptr);
    if (p) {
        const Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
        mem_put_u32(p, static_cast<uint32_t>(total));
        mem_put_u16(p + 10, static_cast<uint16_t>(b.left));
        mem_put_u16(p + 12, static_cast<uint16_t>(b.top));
        mem_put_u16(p + 14, static_cast<uint16_t>(b.right));
        mem_put_u16(p + 16, static_cast<uint16_t>(b.bottom));
        std::memcpy(p + 18, r + OLE_REC_SETTINGS, 8);
        mem_put_u32(p + 26, pic_len ? OLE_STORED_HEADER + data_len : 0);
        mem_put_u32(p + 30, pic_len);
        mem_put_u32(p + 34, OLE_STORED_HEADER);
        mem_put_u32(p + 38, data_len);
        if (const void* d = mem_lock(data)) {
            std::memcpy(p + OLE_STORED_HEADER, d, data_len);
            mem_unlock(data);
        }
        if (pic_len)
            if (const void* q = mem_lock(pic)) {
                std::memcpy(p + OLE_STORED_HEADER + data_len, q, pic_len);
                mem_unlock(pic);
            }
        mem_unlock(out);
    } else if (out) {
        // Allocated but not lockable: the block is given up and the caller sees 0.
        mem_free(out);
        out = 0;
    }
    mem_free(data);
    return out;
}

namespace {

// The header's fields: u32, u16, u32, four i16, four u16, four u32.
void swap_header(uint8_t* p) {
    swap_reverse_u32_array(p, 1);
    swap_reverse_u16_array(p + 4, 1);
    swap_reverse_u32_array(p + 6, 1);
    // Eight words from 10 to 25 cover the four bounds and the 8 settings bytes.
    swap_reverse_u16_array(p + 10, 8);
    swap_reverse_u32_array(p + 26, 4);
}

// A DIB header: three u32, two u16, six u32.
void swap_dib_header(uint8_t* p) {
    swap_reverse_u32_array(p, 3);
    swap_reverse_u16_array(p + 12, 2);
    swap_reverse_u32_array(p + 16, 6);
}

}  // namespace

// Converts the stored header and the picture's DIB header in place; the object's data and the rest
// of the picture keep their bytes. Returns 0, or kDamaged before anything is changed.
int oleobj_swap(uint8_t* p, size_t size, int direction) {
    if (size < OLE_STORED_HEADER) return kDamaged;
    // The picture's place is read in our order: after converting the header
    // when it comes from the other order, before converting it when it goes.
    const bool from = direction == SWAP_FROM_OTHER;
    uint32_t off = mem_get_u32(p + 26), len = mem_get_u32(p + 30);
    // Only the local values are reversed here, so the range check can run before the block is
    // touched.
    if (from) off = swap_reverse_u32(off), len = swap_reverse_u32(len);
    // A picture must lie after the header: one over it would be converted
    // twice, and the two ways would not undo each other.
    if (len && (len < 40 || off < OLE_STORED_HEADER || !fits(off, len, size))) return kDamaged;   // nothing changed
    if (from) swap_header(p);
    if (len) swap_dib_header(p + off);
    if (!from) swap_header(p);
    return 0;
}
