// Byte-order conversion of stored text records, and the upgrade of
// version 9 records (see edpack.h).
#include <cstring>

#include "present/edpack.h"
#include "store/swap.h"

namespace {

// The header, field by field; each rectangle is two u32 because the other
// order stores it top, left, bottom, right.
const uint8_t kHeader[] = {SWAP_U32, SWAP_2U32, SWAP_2U32, SWAP_U16, SWAP_U16, SWAP_U16, SWAP_U32, SWAP_U32, SWAP_U32,
                           SWAP_U32, SWAP_U32,  SWAP_U16,  SWAP_U16,  SWAP_U16, SWAP_U16, SWAP_U16, SWAP_U16, SWAP_U16,
                           SWAP_U32, SWAP_U32,  SWAP_U32,  SWAP_SKIP, 2,        SWAP_U16, SWAP_END};

// Needs the header in this program's order. Byte 72 is the origin and byte 73 the flags that
// unpacking reads, so an old record counts as origin 1 without flags. A second call changes
// nothing, as the version is no longer 9.
void upgrade_v9(uint8_t* rec) {
    if (mem_get_u32(rec) != 9) return;
    mem_put_u32(rec, ED_STORED_VERSION);
    rec[72] = 1;
    rec[73] = 0;
}

void reverse2(uint8_t* p) { std::swap(p[0], p[1]); }
void reverse4(uint8_t* p) {
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
}

// The parts of a record whose header is in this program's order.
int swap_parts(uint8_t* rec, int32_t size, int to_native, int32_t* parts_size) {
    const uint32_t runs = mem_get_u32(rec + 26), lines = mem_get_u32(rec + 60), marks = mem_get_u32(rec + 64);
    const uint32_t reserved = mem_get_u32(rec + 68), text = mem_get_u32(rec + 38);
    // Summed in 64 bits, so that five large 32-bit sizes cannot wrap round to a small total.
    const uint64_t parts = uint64_t{runs} + lines + marks + reserved + text;
    if (parts + ED_STORED_HEADER > static_cast<uint64_t>(size)) return SWAP_ERR_DAMAGED;
    if (parts_size) *parts_size = static_cast<int32_t>(parts);
    // The size of the parts has been reported by now, so a caller gets it even when nothing needs
    // swapping.
    if (mem_get_u32(rec) != ED_STORED_VERSION || reserved != 0 || !swap_is_enabled()) return 0;
    uint8_t* p = rec + ED_STORED_HEADER;
    if (runs) {
        if (runs < 2) return SWAP_ERR_DAMAGED;
        // On the way in this word is still in the other order, so a copy is turned for the test:
        // 0x0800 read becomes 8. The record itself is changed only after the check, which leaves a
        // refused record's parts as they were.
        uint16_t entry = mem_get_u16(p);
        if (to_native) entry = swap_reverse_u16(entry);
        // Only the one entry size there is: another would divide by a stored value.
        if (entry != ED_STORED_RUN_SIZE) return SWAP_ERR_DAMAGED;
        reverse2(p);
        // Entries start after the two-byte entry size, and each is four 16-bit words.
        for (uint32_t at = 2; at + ED_STORED_RUN_SIZE <= runs; at += ED_STORED_RUN_SIZE)
            for (int k = 0; k < 4; ++k) reverse2(p + at + 2 * k);
    }
    p += runs;
    for (uint32_t at = 0; at + ED_STORED_LINE_SIZE <= lines; at += ED_STORED_LINE_SIZE)
        for (int k = 0; k < 4; ++k) reverse2(p + at + 2 * k);
    p += lines;
    for (uint32_t at = 0; at + ED_STORED_MARK_SIZE <= marks; at += ED_STORED_MARK_SIZE) {
        reverse2(p + at);
        reverse2(p + at + 2);
        // The kind is a single byte and readable in either order. Marks of the options kind keep
        // their four data bytes as stored.
        if (p[at + 8] != ED_MARK_KIND_OPTIONS) reverse4(p + at + 4);
    }
    return 0;
}

}  // namespace

int ed_swap_stored_text(uint8_t* rec, int32_t size, int to_native, int32_t* parts) {
    if (parts) *parts = 0;
    if (!rec || size < ED_STORED_HEADER) return SWAP_ERR_DAMAGED;
    // The part sizes stand in the header, so it has to be in this program's order whenever the
    // parts are walked. Coming in, the header is swapped first; going out, it is swapped last, and
    // not at all when the parts are refused.
    if (to_native) {
        if (!swap_fix_record(rec, kHeader, rec + size)) return SWAP_ERR_DAMAGED;
        upgrade_v9(rec);
        return swap_parts(rec, size, 1, parts);
    }
    upgrade_v9(rec);
    if (int rc = swap_parts(rec, size, 0, parts)) return rc;
    swap_fix_record(rec, kHeader, rec + size);
    return 0;
}

// Finds the text without building an edit record. The result points into the caller's buffer, so
// it lasts only as long as that does, and its end is given by the length. The buffer must be
// writable, because a version 9 header is upgraded in place.
const char* ed_stored_text_chars(uint8_t* rec, int32_t size, int* length) {
    *length = 0;
    if (!rec || size < ED_STORED_HEADER) return nullptr;
    upgrade_v9(rec);
    const uint64_t before = uint64_t{mem_get_u32(rec + 26)} + mem_get_u32(rec + 60) + mem_get_u32(rec + 64) + mem_get_u32(rec + 68);
    const uint32_t text = mem_get_u32(rec + 38);
    if (ED_STORED_HEADER + before + text > static_cast<uint64_t>(size) || text > ED_MAX_TEXT) return nullptr;
    *length = static_cast<int>(text);
    return reinterpret_cast<const char*>(rec + ED_STORED_HEADER + before);
}
