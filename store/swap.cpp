// Byte-order conversion: the switches, the primitives, the descriptor
// interpreter, stored values and tagged lists.
#include "store/swap.h"

#include "shell/mem.h"

namespace {

// Gates the swap_fix_ functions and swap_walk_tagged. The swap_reverse_ primitives and
// swap_call_external do not look at it.
int g_enabled = 0;
// Steers mirror_word, since reversing bytes is its own inverse but mirroring fields is not.
// Functions with a direction parameter do not set this, so the two have to agree; swap_record
// ensures that through SwapScope.
int g_direction = SWAP_FROM_OTHER;
SwapConverter g_external[SWAP_EXT_COUNT] = {};

// Swaps from both ends inwards, so p needs no alignment, and n of 0 or 1 changes nothing.
void reverse_bytes(uint8_t* p, int n) {
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        uint8_t t = p[i];
        p[i] = p[j];
        p[j] = t;
    }
}

// Mirrors one bit-field word of `bits` bits whose field widths are
// widths[0..count).  Reading: the stored bytes are reversed, fields are
// taken from the most significant end and placed from the least
// significant end.  Writing does the opposite and reverses last.
void mirror_word(uint8_t* p, int bits, const uint8_t* widths, int count) {
    int bytes = bits / 8;
    uint32_t word = bits == 16 ? mem_get_u16(p) : mem_get_u32(p);
    // A zero word looks the same in either order and layout, so nothing needs storing.
    if (word == 0) return;
    uint32_t out = 0;
    // With widths 4 and 12, a reversed word of 0x1234 gives field 1, placed at bit 0, then 0x234,
    // placed at bit 4: 0x2341. The other branch turns 0x2341 back into 0x1234 before its final
    // reversal. The widths must add up to the word, as bits outside them come out zero.
    if (g_direction == SWAP_FROM_OTHER) {
        word = bits == 16 ? swap_reverse_u16(static_cast<uint16_t>(word)) : swap_reverse_u32(word);
        int from = bits, to = 0;
        for (int i = 0; i < count; ++i) {
            int w = widths[i];
            from -= w;
            // Shifting a 32-bit value by 32 is undefined, so a field filling the whole word gets
            // its mask directly.
            uint32_t mask = w >= 32 ? 0xFFFFFFFFu : ((1u << w) - 1);
            out |= ((word >> from) & mask) << to;
            to += w;
        }
    } else {
        int from = 0, to = bits;
        for (int i = 0; i < count; ++i) {
            int w = widths[i];
            to -= w;
            uint32_t mask = w >= 32 ? 0xFFFFFFFFu : ((1u << w) - 1);
            out |= ((word >> from) & mask) << to;
            from += w;
        }
        out = bits == 16 ? swap_reverse_u16(static_cast<uint16_t>(out)) : swap_reverse_u32(out);
    }
    if (bytes == 2)
        mem_put_u16(p, static_cast<uint16_t>(out));
    else
        mem_put_u32(p, out);
}

// Collects the field widths of one bit-field word starting at `d` (an
// opcode 16 or 32): pairs of the same kind until the word's bits are
// covered.  Returns the descriptor position after them.
const uint8_t* take_fields(const uint8_t* d, uint8_t widths[32], int* count) {
    // The opcode doubles as the word's size in bits.
    uint8_t kind = d[0];
    int bits = kind, covered = 0;
    *count = 0;
    // Stopping at full coverage keeps two adjacent words of the same kind apart: sixteen covered
    // bits end the first, and the next pair opens a new one.
    while (d[0] == kind && covered < bits) {
        int w = d[1];
        // Each stored width is at least 1, so a 32-bit word yields at most 32 entries and fits the
        // caller's array.
        if (w == 0 || covered + w > bits) w = bits - covered;   // a field never leaves its word
        widths[(*count)++] = static_cast<uint8_t>(w);
        covered += w;
        d += 2;
    }
    return d;
}

// Walks one record of the descriptor; converts when `p` is not null.
// Returns the bytes covered.
int32_t walk_desc(uint8_t* p, const uint8_t* d) {
    // Measuring and converting share this walk, so the size and the bytes touched cannot drift
    // apart. It checks no bounds; callers compare the measured size with the space first.
    int32_t at = 0;
    for (;;) {
        switch (d[0]) {
        case SWAP_SKIP:
            at += d[1];
            d += 2;
            // The operand is already consumed, so this bypasses the ++d that steps over
            // single-byte opcodes.
            continue;
        case SWAP_U16:
            if (p) reverse_bytes(p + at, 2);
            at += 2;
            break;
        case SWAP_2U32:
            if (p) {
                reverse_bytes(p + at, 4);
                reverse_bytes(p + at + 4, 4);
            }
            at += 8;
            break;
        case SWAP_U32:
            if (p) reverse_bytes(p + at, 4);
            at += 4;
            break;
        case SWAP_REAL:
            if (p) reverse_bytes(p + at, 8);
            at += 8;
            break;
        case SWAP_BITS16:
        case SWAP_BITS32: {
            int bits = d[0];
            uint8_t widths[32];
            int count = 0;
            d = take_fields(d, widths, &count);
            if (p) mirror_word(p + at, bits, widths, count);
            at += bits / 8;
            continue;
        }
        // SWAP_END lands here, and so does an opcode without a case, which ends the record too.
        default:
            return at;
        }
        ++d;
    }
}

}  // namespace

void swap_set_enabled(int on) { g_enabled = on ? 1 : 0; }
int swap_is_enabled() { return g_enabled; }
void swap_set_direction(int direction) { g_direction = direction ? 1 : 0; }
int swap_get_direction() { return g_direction; }

// The initialisers save both switches before the body overwrites them, so scopes can nest and each
// puts back what it found.
SwapScope::SwapScope(int direction) : enabled_(g_enabled), direction_(g_direction) {
    g_enabled = 1;
    g_direction = direction ? 1 : 0;
}
SwapScope::~SwapScope() {
    g_enabled = enabled_;
    g_direction = direction_;
}

// The shifts work on int, so the cast drops the excess: 0x1234 becomes 0x123412, then 0x3412.
uint16_t swap_reverse_u16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
uint32_t swap_reverse_u32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}
// count is in elements, not bytes; zero or less does nothing.
void swap_reverse_u16_array(uint8_t* data, int32_t count) {
    for (int32_t i = 0; i < count; ++i) reverse_bytes(data + 2 * i, 2);
}
void swap_reverse_u32_array(uint8_t* data, int32_t count) {
    for (int32_t i = 0; i < count; ++i) reverse_bytes(data + 4 * i, 4);
}
void swap_reverse_real(uint8_t* data) { reverse_bytes(data, 8); }

void swap_fix_u16(uint8_t* data) {
    if (g_enabled) reverse_bytes(data, 2);
}
void swap_fix_u32(uint8_t* data) {
    if (g_enabled) reverse_bytes(data, 4);
}
void swap_fix_u16_array(uint8_t* data, int32_t count) {
    if (g_enabled) swap_reverse_u16_array(data, count);
}
void swap_fix_u32_array(uint8_t* data, int32_t count) {
    if (g_enabled) swap_reverse_u32_array(data, count);
}

int32_t swap_desc_size(const uint8_t* descriptor) { return walk_desc(nullptr, descriptor); }

uint8_t* swap_fix_record(uint8_t* record, const uint8_t* descriptor, const uint8_t* end) {
    // Size and bounds are worked out even while swapping is off, so a caller steps through records
    // the same way in both states.
    int32_t size = swap_desc_size(descriptor);
    if (end - record < size) return nullptr;
    if (g_enabled) walk_desc(record, descriptor);
    return record + size;
}

int swap_fix_records(uint8_t* records, const uint8_t* descriptor, int32_t count, const uint8_t* end) {
    // 64 bits keep count * size from overflowing before it is compared with the space.
    int64_t size = swap_desc_size(descriptor);
    if (count < 0 || static_cast<int64_t>(count) * size > end - records) return SWAP_ERR_DAMAGED;
    if (!g_enabled) return 0;
    for (int32_t i = 0; i < count; ++i) walk_desc(records + i * size, descriptor);
    return 0;
}

int swap_fix_u16_block(uint8_t* block, int32_t avail, int direction) {
    if (avail < 2) return SWAP_ERR_DAMAGED;
    uint16_t length = mem_get_u16(block);
    // While swapping is off the length is already in our order, whatever the direction says.
    if (g_enabled && direction == SWAP_FROM_OTHER) length = swap_reverse_u16(length);
    if (length > avail) return SWAP_ERR_DAMAGED;
    // The length word counts itself, so it is converted along with the rest. A length of 7
    // converts three words and leaves the last byte.
    swap_fix_u16_array(block, length / 2);
    return 0;
}

int swap_fix_u32_block(uint8_t* block, int32_t avail, int direction) {
    if (avail < 4) return SWAP_ERR_DAMAGED;
    uint32_t length = mem_get_u32(block);
    if (g_enabled && direction == SWAP_FROM_OTHER) length = swap_reverse_u32(length);
    // Compared unsigned, so a length above the int32_t range is refused instead of turning
    // negative.
    if (length > static_cast<uint32_t>(avail)) return SWAP_ERR_DAMAGED;
    swap_fix_u32_array(block, static_cast<int32_t>(length / 4));
    return 0;
}

// The type is a single byte, readable before or after conversion, and every step is a plain
// reversal, so direction is not needed. Values too short for their type stay as they are.
void swap_fix_value(uint8_t* value, int32_t length, int /*direction*/) {
    if (!g_enabled || length < 2) return;
    switch (value[1]) {
    case 0:
    case 19:
    case 20:
        if (length == 16) {
            reverse_bytes(value + 4, 4);
            // Byte 2 selects whether bytes 8 to 11 hold two u16 numbers; otherwise they are left
            // alone.
            if (value[2] == 2 || value[2] == 3) swap_reverse_u16_array(value + 8, 2);
        }
        break;
    case 1:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        if (length >= 6) reverse_bytes(value + 2, 4);
        break;
    case 2:
        if (length >= 10) reverse_bytes(value + 2, 8);
        break;
    default:
        break;
    }
}

int swap_walk_tagged(uint8_t* block, int direction, SwapTagVisit callback, void* argument, int32_t length) {
    if (!g_enabled) return 0;
    int32_t at = 0;
    // Fewer than two bytes left ends the list normally, so a missing tag 0 at the very end is no
    // error.
    while (length - at >= 2) {
        uint8_t* rec = block + at;
        // The tag must be read while it is in our order: after reversing when reading, before
        // reversing when writing. The length below follows the same rule.
        if (direction == SWAP_FROM_OTHER) reverse_bytes(rec, 2);
        uint16_t tag = mem_get_u16(rec);
        if (direction == SWAP_TO_OTHER) reverse_bytes(rec, 2);
        if (tag == 0) return 0;
        if (length - at < 4) return SWAP_ERR_DAMAGED;
        if (direction == SWAP_FROM_OTHER) reverse_bytes(rec + 2, 2);
        uint16_t size = mem_get_u16(rec + 2);
        if (direction == SWAP_TO_OTHER) reverse_bytes(rec + 2, 2);
        // The stored length excludes the padding: a size of 5 takes 6 bytes, so the next record
        // starts 10 bytes on. The callback still gets 5.
        int32_t padded = (size + 1) & ~1;
        if (padded > length - at - 4) return SWAP_ERR_DAMAGED;
        if (callback) {
            // Records are converted as the walk goes, so a nonzero answer leaves the earlier ones
            // converted.
            int rc = callback(tag, rec + 4, argument, direction, size);
            if (rc) return rc;
        }
        at += 4 + padded;
    }
    return 0;
}

void swap_set_external(SwapExternal which, SwapConverter converter) {
    // Installing null removes a converter, after which swap_call_external answers 8006 for it.
    if (which >= 0 && which < SWAP_EXT_COUNT) g_external[which] = converter;
}

int swap_call_external(SwapExternal which, uint16_t tag, uint8_t* data, int32_t length, int direction) {
    if (which < 0 || which >= SWAP_EXT_COUNT || !g_external[which]) return SWAP_ERR_UNKNOWN;
    return g_external[which](tag, data, length, direction);
}
