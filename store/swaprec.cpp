// The byte layouts of the typed store records and of the data of tagged
// lists by mode and tag, applied by swap_record when an object of the
// other byte order loads.  Counts stored inside the data are read in our
// order (after converting when reading, before when writing) and are
// never trusted beyond the object's size.
#include "shell/mem.h"
#include "store/swap.h"

namespace {

// ---- descriptors ----------------------------------------------------------------------
const uint8_t kU16[] = {2, 0};
const uint8_t kU32[] = {4, 0};
const uint8_t kTwoU16[] = {2, 2, 0};
const uint8_t kFourU16[] = {2, 2, 2, 2, 0};
const uint8_t kTwoU32[] = {4, 4, 0};
// Eight bytes: one u32, then a 32-bit word split 1 + 1 + 4 + 26.
const uint8_t kStateEntry[] = {4, 32, 1, 32, 1, 32, 4, 32, 26, 0};
const uint8_t kFlagEntry[] = {32, 1, 32, 7, 32, 24, 0};
// Covers 14 bytes, with the u32 numbers at 2, 6 and 10. fix_counted reads its count from the one
// at 6.
const uint8_t kListHeader[] = {2, 4, 4, 4, 0};
const uint8_t kListRecord[] = {2, 2, 2, 2, 2, 2, 4, 0};
// Covers 18 bytes. Type 7 places these 512 bytes apart, and the rest of each stride is not
// converted.
const uint8_t kPageRecord[] = {2, 2, 2, 2, 4, 4, 2, 0};
// Two 16-bit words, 9+1+1+1+1+2+1 and 8+1+1+1+1+1+1+2, so 4 bytes in all. fix_type29 relies on
// that size.
const uint8_t kBitPair[] = {16, 9, 16, 1, 16, 1, 16, 1, 16, 1, 16, 2, 16, 1,
                            16, 8, 16, 1, 16, 1, 16, 1, 16, 1, 16, 1, 16, 1, 16, 2, 0};
// Covers 10 bytes: a 32-bit field word and three u16. fix_node_chunk has this size written in as a
// number, so both must change together.
const uint8_t kNodeHead[] = {32, 20, 32, 1, 32, 1, 32, 2, 32, 4, 32, 4, 2, 2, 2, 0};
// 34 bytes. fix_type51 reads the counts at 0 and 2 and the offsets at 8, 12 and 16, so moving an
// entry here means changing those reads.
const uint8_t kSheetHeader[] = {2, 2, 2, 2, 4, 4, 4, 4, 2, 4, 4, 0};
const uint8_t kSheetRecord[] = {2, 3, 2, 2, 4, 4, 2, 4, 4, 0};
const uint8_t kBitmapHeader[] = {4, 4, 4, 2, 2, 4, 4, 4, 4, 4, 4, 0};
// A number after opcode 1 is a byte count, not an opcode: 1, 2 skips two bytes and the 2 after it
// is a u16. The whole covers 48 bytes.
const uint8_t kType54[] = {2, 4, 4, 2, 4, 4, 1, 2, 2, 1, 4, 5, 2, 4, 2, 2, 2, 0};
const uint8_t kMode2[] = {2, 2, 2, 4, 0};
const uint8_t kMode12[] = {2, 4, 2, 2, 2, 1, 2, 0};
// Adds up to exactly 96 bytes, the length mode_data demands before using it. The 32 follows a skip
// opcode, so it is a byte count and not a bit-field word.
const uint8_t kMode4Tag1[] = {1, 4, 2, 4, 4, 4, 1, 8, 2, 2, 2, 4, 4, 1, 8, 2, 2, 4, 1, 32, 2, 2, 2, 2, 0};
// Covers 74 bytes of the 96-byte record; the tail is left as stored. The run 1, 1, 1, 1 is two
// skips of one byte.
const uint8_t kMode15Tag2[] = {1, 4, 4, 4, 4, 4, 2, 4, 1, 32, 1, 1, 1, 1, 2, 2, 4, 2, 4, 0};
const uint8_t kAttr12[] = {2, 2, 4, 0};
const uint8_t kAttrRect[] = {3, 0};
const uint8_t kAttr28[] = {2, 4, 2, 3, 2, 2, 2, 2, 2, 2, 2, 4, 2, 0};
const uint8_t kAttr32[] = {2, 4, 2, 2, 0};
const uint8_t kAttr33[] = {2, 4, 2, 2, 2, 2, 0};
const uint8_t kAttr53[] = {2, 4, 4, 0};
const uint8_t kAttr84[] = {3, 2, 0};

// Read a count stored in the data: in our order whichever the direction.
uint32_t read_u32(const uint8_t* p, int direction) {
    // Works on bytes not yet converted, in both directions. Called after the conversion when
    // reading, it would reverse the number a second time.
    uint32_t v = mem_get_u32(p);
    return direction == SWAP_FROM_OTHER ? swap_reverse_u32(v) : v;
}
uint16_t read_u16(const uint8_t* p, int direction) {
    uint16_t v = mem_get_u16(p);
    return direction == SWAP_FROM_OTHER ? swap_reverse_u16(v) : v;
}

// A descriptor applied to the start of `length` bytes; data too short for
// it is left alone.
void fix_fixed(uint8_t* data, int32_t length, const uint8_t* desc) { swap_fix_record(data, desc, data + length); }

// As many whole records of the descriptor as the length holds.
void fix_repeated(uint8_t* data, int32_t length, const uint8_t* desc) {
    // The descriptor must cover at least one byte, as its size is the divisor. Leftover bytes stay
    // untouched: 10 bytes of 4-byte records convert two and leave 2.
    int32_t size = swap_desc_size(desc);
    swap_fix_records(data, desc, length / size, data + length);
}

// ---- tagged-list data by mode --------------------------------------------------------------
struct ModeArg {
    int mode;
};

// swap_walk_tagged calls this once the record's header is done, so only the data is handled here.
// A nonzero answer ends the whole list.
int mode_data(uint16_t tag, uint8_t* data, void* argument, int direction, int32_t length) {
    int mode = static_cast<ModeArg*>(argument)->mode;
    switch (mode) {
    case 0:
    case 1:
    case 14:
        swap_fix_u32_array(data, length / 4);
        return 0;
    case 2:
        fix_fixed(data, length, kMode2);
        return 0;
    case 3:
        fix_fixed(data, length, kFourU16);
        return 0;
    case 4:
        if (tag == 1) {
            // Any other length is accepted but left unconverted.
            if (length == 96) fix_fixed(data, length, kMode4Tag1);
        } else if (tag == 2 || tag == 5 || tag == 7 || tag == 9 || tag == 11 || tag == 13) {
            swap_fix_u32_array(data, length / 4);
        } else if (tag == 3) {
            fix_fixed(data, length, kU16);
        }
        return 0;
    case 11:
        swap_fix_value(data, length, direction);
        return 0;
    case 12:
        fix_fixed(data, length, kMode12);
        return 0;
    case 15:
        if (tag == 1 || tag == 5)
            swap_fix_u16_array(data, length / 2);
        else if (tag == 2 && length == 96)
            fix_fixed(data, length, kMode15Tag2);
        else if (tag == 3 || tag == 4 || tag == 6 || tag == 7)
            fix_repeated(data, length, kTwoU16);
        else if (tag == 9)
            fix_repeated(data, length, kFourU16);
        return 0;
    case 16:
        // Without an installed converter this answers 8006, which stops the walk at the first such
        // record.
        return swap_call_external(SWAP_EXT_BUTTONS, tag, data, length, direction);
    case 17:
        return swap_call_external(SWAP_EXT_BUTTON_LIST, tag, data, length, direction);
    case 18:
        return swap_call_external(SWAP_EXT_FONT_MAP, tag, data, length, direction);
    // Modes without a case, such as 5 to 10 and 13, have their tags and lengths converted by the
    // walk while the data stays as it is.
    default:
        return 0;
    }
}

// ---- attribute data by tag --------------------------------------------------------------------
int attr_data(uint16_t tag, uint8_t* data, void* /*argument*/, int direction, int32_t length) {
    // These two ranges go to their owners' converters whatever the tag; the switch below handles
    // the smaller tags.
    if (tag >= 1000 && tag <= 2999) return swap_call_external(SWAP_EXT_EXPRESSION, tag, data, length, direction);
    if (tag >= 3000 && tag <= 4999) return swap_call_external(SWAP_EXT_TRIGGER, tag, data, length, direction);
    switch (tag) {
    case 5: case 6: case 7: case 8: case 9: case 50: case 51: case 52: case 61:
        swap_fix_u32_array(data, length / 4);
        return 0;
    case 11: case 14: case 30: case 39:
        fix_repeated(data, length, kTwoU16);
        return 0;
    case 12:
        fix_fixed(data, length, kAttr12);
        return 0;
    case 13: case 21:
        fix_fixed(data, length, kAttrRect);
        return 0;
    case 15:
        return swap_call_external(SWAP_EXT_PATH, tag, data, length, direction);
    case 16:
        fix_fixed(data, length, kTwoU32);
        return 0;
    case 17:
        return swap_call_external(SWAP_EXT_STORED_TEXT, tag, data, length, direction);
    case 26: case 31: case 60: case 62: case 79: case 80:
        fix_fixed(data, length, kU32);
        return 0;
    case 28:
        fix_fixed(data, length, kAttr28);
        return 0;
    case 32:
        fix_fixed(data, length, kAttr32);
        return 0;
    case 33:
        fix_fixed(data, length, kAttr33);
        return 0;
    case 35:
        // Two u16, then u32 numbers to the end: a length of 14 gives two of them and leaves 2
        // bytes. The test keeps length - 4 from going negative.
        if (length >= 4) {
            fix_fixed(data, length, kTwoU16);
            swap_fix_u32_array(data + 4, (length - 4) / 4);
        }
        return 0;
    case 36: case 75: case 59:
        fix_fixed(data, length, kTwoU16);
        return 0;
    case 40:
        fix_fixed(data, length, kU16);
        return 0;
    case 53:
        fix_fixed(data, length, kAttr53);
        return 0;
    case 77: case 78:
        return swap_call_external(SWAP_EXT_EVENTS, tag, data, length, direction);
    case 84:
        fix_fixed(data, length, kAttr84);
        return 0;
    case 86:
        // The data is itself a tagged list, walked within this record's length. An error inside it
        // is passed on and ends the outer list too.
        return swap_fix_tagged_list(data, length, 6, direction);
    case 87:
        return swap_fix_tagged_list(data, length, 11, direction);
    case 88:
        return swap_fix_tagged_list(data, length, 0, direction);
    default:
        return 0;
    }
}

// ---- counted records ------------------------------------------------------------------------------
// Types 5 and 7: a 16-byte header whose u32 at byte 6 counts the records
// that follow from byte `first`, each `stride` bytes converted by `desc`.
int fix_counted(uint8_t* data, int32_t size, int direction, int32_t first, int32_t stride, const uint8_t* desc) {
    if (size < 16) return SWAP_ERR_DAMAGED;
    // Must come before the header is converted, because read_u32 expects the stored form.
    uint32_t count = read_u32(data + 6, direction);
    // Dividing the space instead of multiplying the count avoids overflow. For type 5, 100 bytes
    // leave (100 - 16) / 16 = 5 records at most; data shorter than `first` allows none.
    if (count > static_cast<uint32_t>((size - first) < 0 ? 0 : (size - first) / stride)) return SWAP_ERR_DAMAGED;
    fix_fixed(data, size, kListHeader);
    for (uint32_t i = 0; i < count; ++i) fix_fixed(data + first + i * stride, stride, desc);
    return 0;
}

int fix_type29(uint8_t* data, int32_t size) {
    if (size < 4) return SWAP_ERR_DAMAGED;
    swap_fix_u32(data);
    // The count comes from the remaining bytes, so it fits by construction; up to 3 bytes at the
    // end stay as they are.
    return swap_fix_records(data + 4, kBitPair, (size - 4) / 4, data + size);
}

int fix_type30(uint8_t* data, int32_t size, int direction) {
    // Values are independent 16-byte slots, so the order does not matter, and a partial slot at
    // the end is not touched.
    for (int32_t i = size / 16; i-- > 0;) swap_fix_value(data + i * 16, 16, direction);
    return 0;
}

// Node chunk: a u16 offset table (its first entry is its own size) and a
// record at every offset below the next one.
int fix_node_chunk(uint8_t* data, int32_t size, int direction) {
    if (size < 2) return SWAP_ERR_DAMAGED;
    // The table size also gives the entry count: 8 bytes are four offsets, which bound three
    // records.
    int32_t table = read_u16(data, direction);
    if (table < 2 || table > size || (table & 1)) return SWAP_ERR_DAMAGED;
    int32_t entries = table / 2;
    uint16_t offsets[256 + 1];
    // Has to precede the loop that fills the fixed array.
    if (entries > 257) return SWAP_ERR_DAMAGED;
    // A copy in our order is kept because the table is converted before the records are reached.
    for (int32_t i = 0; i < entries; ++i) offsets[i] = read_u16(data + 2 * i, direction);
    for (int32_t i = 0; i + 1 < entries; ++i) {
        int32_t at = offsets[i], next = offsets[i + 1];
        // Offsets that are equal or go down mark no record; the converting loop below skips the
        // same pairs.
        if (at >= next) continue;
        // Each record must lie past the table and hold a full kNodeHead. Checking all of them
        // before the first write means a refused chunk is unchanged.
        if (at < table || next > size || next - at < 10) return SWAP_ERR_DAMAGED;
    }
    swap_fix_u16_array(data, entries);
    for (int32_t i = 0; i + 1 < entries; ++i)
        if (offsets[i] < offsets[i + 1]) fix_fixed(data + offsets[i], 10, kNodeHead);
    return 0;
}

// Offset blocks (types 37-39): a table of u32 offsets whose first entry is
// its own byte size; item n runs from offset n to offset n + 1.  Checks
// the table and hands each item to `item` (null: offsets only).
using ItemFix = int (*)(uint8_t* item, int32_t length, int direction);
int fix_offset_block(uint8_t* data, int32_t size, int direction, ItemFix item) {
    if (size < 4) return SWAP_ERR_DAMAGED;
    uint32_t table = read_u32(data, direction);
    // The first entry is both the table's size and the first item's offset, so it must be a
    // multiple of 4 that lies inside the data.
    if (table < 4 || table > static_cast<uint32_t>(size) || (table & 3)) return SWAP_ERR_DAMAGED;
    int32_t entries = static_cast<int32_t>(table / 4);
    for (int32_t i = 0; i < entries; ++i) {
        uint32_t at = read_u32(data + 4 * i, direction);
        // Checking each entry here lets the item loop form data + at and next - at without testing
        // the bounds again.
        if (at < table || at > static_cast<uint32_t>(size)) return SWAP_ERR_DAMAGED;
    }
    if (item) {
        for (int32_t i = 0; i + 1 < entries; ++i) {
            // Offsets are taken from the table in its stored form, which is why the table is
            // converted last, after the items.
            uint32_t at = read_u32(data + 4 * i, direction), next = read_u32(data + 4 * i + 4, direction);
            if (at >= next) continue;
            int rc = item(data + at, static_cast<int32_t>(next - at), direction);
            // An item's error returns with the table still unconverted and any earlier items
            // already done.
            if (rc) return rc;
        }
    }
    swap_fix_u32_array(data, entries);
    return 0;
}

int fix_attr_item(uint8_t* item, int32_t length, int direction) {
    // Each item is a whole tagged list of its own, limited to the item's length.
    return swap_walk_tagged(item, direction, attr_data, nullptr, length);
}

int fix_first_u16(uint8_t* item, int32_t length, int /*direction*/) {
    // Whatever follows the first u16 is left alone, and an item too short for one is not an error.
    if (length >= 2) swap_fix_u16(item);
    return 0;
}

int fix_u16_counted(uint8_t* data, int32_t size, int direction) {
    if (size < 2) return SWAP_ERR_DAMAGED;
    uint16_t count = read_u16(data, direction);
    // The count excludes its own word: a count of 3 needs 8 bytes, and 1 + 3 words are then
    // converted.
    if (2 + 2 * static_cast<int32_t>(count) > size) return SWAP_ERR_DAMAGED;
    swap_fix_u16_array(data, 1 + count);
    return 0;
}

// Type 51: a header with two counted record tables and one bitmap header
// at offsets given in the header.
int fix_type51(uint8_t* data, int32_t size, int direction) {
    if (size < swap_desc_size(kSheetHeader)) return SWAP_ERR_DAMAGED;
    // Counts and offsets are copied out before the header is converted, since the tables are still
    // to be found afterwards.
    uint32_t counts[2] = {read_u16(data, direction), read_u16(data + 2, direction)};
    uint32_t offsets[3] = {read_u32(data + 8, direction), read_u32(data + 12, direction),
                           read_u32(data + 16, direction)};
    const int32_t rec = swap_desc_size(kSheetRecord), bmp = swap_desc_size(kBitmapHeader);
    // Each offset is tested first, so the unsigned size - offsets[i] cannot wrap. All three parts
    // are checked before anything is changed.
    for (int i = 0; i < 2; ++i)
        if (offsets[i] > static_cast<uint32_t>(size) || counts[i] * rec > size - offsets[i]) return SWAP_ERR_DAMAGED;
    if (offsets[2] > static_cast<uint32_t>(size) || size - offsets[2] < static_cast<uint32_t>(bmp))
        return SWAP_ERR_DAMAGED;
    fix_fixed(data, size, kSheetHeader);
    for (int i = 0; i < 2; ++i)
        swap_fix_records(data + offsets[i], kSheetRecord, static_cast<int32_t>(counts[i]), data + size);
    // The length passed is the header's own size, so the bits of the image behind it are not
    // touched.
    fix_fixed(data + offsets[2], bmp, kBitmapHeader);
    return 0;
}

// Bytes of a device-independent bitmap after its 40-byte header: colour
// table (or the three masks of a bit-field bitmap) and image.
int64_t dib_body_size(const uint8_t* h) {
    // Expects the header in our order; fix_type53 arranges that for both directions.
    int32_t width = static_cast<int32_t>(mem_get_u32(h + 4));
    int32_t height = static_cast<int32_t>(mem_get_u32(h + 8));
    uint16_t bits = mem_get_u16(h + 14);
    uint32_t compression = mem_get_u32(h + 16), image = mem_get_u32(h + 20), used = mem_get_u32(h + 32);
    // A stated colour count wins. Otherwise depths of 1 to 8 bits imply a full table, so 8 bits
    // give 256 entries of 4 bytes, and deeper images have none.
    int64_t colours = used ? used : (bits >= 1 && bits <= 8 ? (1 << bits) : 0);
    int64_t table = colours * 4;
    if (compression == 3 && (bits == 16 || bits == 32)) table = 12;
    // Height may be negative in this format to mark rows stored top down. Widening before negating
    // keeps the lowest int32_t value from overflowing.
    int64_t w = width < 0 ? -static_cast<int64_t>(width) : width;
    int64_t hgt = height < 0 ? -static_cast<int64_t>(height) : height;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, rounded up to 16 bytes.
    int64_t row = ((w * bits + 31) / 32) * 4;
    // A damaged header may claim more than any object holds: answer a
    // size past every object rather than overflow.
    if (!image && row && hgt > (int64_t{1} << 40) / row) return int64_t{1} << 40;
    // A stated image size takes precedence over the one computed from the dimensions.
    int64_t pixels = image ? image : row * hgt;
    return table + pixels;
}

int fix_type53(uint8_t* data, int32_t size, int direction) {
    const int32_t bmp = swap_desc_size(kBitmapHeader);
    if (size < bmp) return SWAP_ERR_DAMAGED;
    // The sizes are read in our order: after converting when reading.
    if (direction == SWAP_FROM_OTHER) fix_fixed(data, size, kBitmapHeader);
    // The second header follows the first one and its body. For a 32 by 32 image of 1 bit with no
    // sizes stated, the body is 8 + 128 bytes, so it starts at 176 and needs 216 bytes in all.
    int64_t second = bmp + dib_body_size(data);
    if (direction == SWAP_TO_OTHER) fix_fixed(data, size, kBitmapHeader);
    // Data without room for a second header is accepted with just the first converted.
    if (second >= bmp && second + bmp <= size) fix_fixed(data + second, bmp, kBitmapHeader);
    return 0;
}

// A u16 count, two bytes left as they are, then that many u32 from byte 4: a count of 3 needs 16
// bytes. Records with other tags pass unchanged.
int counted_u32(uint16_t tag, uint8_t* data, void* /*argument*/, int direction, int32_t length) {
    if (tag < 1 || tag > 7) return 0;
    if (length < 4) return SWAP_ERR_DAMAGED;
    uint16_t count = read_u16(data, direction);
    if (4 + 4 * static_cast<int32_t>(count) > length) return SWAP_ERR_DAMAGED;
    swap_fix_u16(data);
    swap_fix_u32_array(data + 4, count);
    return 0;
}

int tagged_mode_of(uint16_t type) {
    // Indexed by type - 10, so the order matters: type 12 gives mode 11 and type 20 gives mode 1.
    static const int8_t kModes[] = {5, 6, 11, 7, 8, 9, 13, 10, 15, 0, 1, 2, 3, 4, 12};   // types 10..24
    if (type >= 10 && type <= 24) return kModes[type - 10];
    if (type == 26) return 12;
    if (type == 27) return 14;
    if (type == 31) return 16;
    if (type == 33) return 17;
    if (type == 35) return 9;
    // Tells convert that the type is not a tagged list, as 0 is a valid mode.
    return -1;
}

// Relies on swap_record having switched swapping on with this same direction. Tagged-list types
// are settled first, so the switch below sees the remaining ones.
int convert(uint16_t type, uint8_t* data, int32_t size, int direction) {
    int mode = tagged_mode_of(type);
    if (mode >= 0) return swap_fix_tagged_list(data, size, mode, direction);
    switch (type) {
    case 1:
        // Converts at most 606 u16 numbers; anything past byte 1212 is left alone.
        swap_fix_u16_array(data, (size < 1212 ? size : 1212) / 2);
        return 0;
    case 2: case 6: case 9:
        // Using swap_fix_records for a single record makes short data answer 5000, where fix_fixed
        // would leave it silently unconverted.
        return swap_fix_records(data, kTwoU32, 1, data + size);
    case 3:
        fix_repeated(data, size, kStateEntry);
        return 0;
    case 4:
        fix_repeated(data, size, kFlagEntry);
        return 0;
    case 5:
        return fix_counted(data, size, direction, 16, 16, kListRecord);
    case 7:
        // The first 512 bytes belong to the header, so records start at byte 512 and repeat every
        // 512.
        return fix_counted(data, size, direction, 512, 512, kPageRecord);
    case 8:
        return swap_fix_records(data, kPageRecord, 1, data + size);
    case 25:
        return swap_call_external(SWAP_EXT_TEXT_STYLES, 0, data, size, direction);
    case 28: case 34:
        swap_fix_u16_array(data, size / 2);
        return 0;
    case 29:
        return fix_type29(data, size);
    case 30:
        return fix_type30(data, size, direction);
    case 32:
        fix_repeated(data, size, kTwoU16);
        return 0;
    case 36:
        return fix_node_chunk(data, size, direction);
    case 37:
        return fix_offset_block(data, size, direction, fix_attr_item);
    case 38:
        return fix_offset_block(data, size, direction, fix_first_u16);
    case 39:
        return fix_offset_block(data, size, direction, nullptr);
    case 40:
        return swap_call_external(SWAP_EXT_FONT_MAP, 0, data, size, direction);
    case 41: case 42:
        return fix_u16_counted(data, size, direction);
    case 50:
        return SWAP_ERR_NOT_CONVERTIBLE;
    case 51:
        return fix_type51(data, size, direction);
    case 52:
        return swap_call_external(SWAP_EXT_GRAPHICS, 0, data, size, direction);
    case 53:
        return fix_type53(data, size, direction);
    case 54:
        return swap_fix_records(data, kType54, 1, data + size);
    case 57:
        return swap_walk_tagged(data, direction, counted_u32, nullptr, size);
    default:   // 55, 56, 58-62
        return 0;
    }
}

bool is_typed(uint16_t type) { return (type >= 1 && type <= 42) || (type >= 50 && type <= 62); }

}  // namespace

int swap_fix_tagged_list(uint8_t* block, int32_t length, int mode, int direction) {
    // The walk ends before this function returns, so the argument can live on the stack.
    ModeArg arg{mode};
    return swap_walk_tagged(block, direction, mode_data, &arg, length);
}

int swap_record(uint16_t type, uint8_t* data, int32_t size, int direction) {
    // Tested ahead of is_typed, which would otherwise let untyped data through as 0.
    if (type == 0xFFFF) return SWAP_ERR_UNKNOWN;
    if (!is_typed(type) || size <= 0 || !data) return 0;
    // Sets the global direction that mirror_word reads and restores both switches on return,
    // whatever convert answers.
    SwapScope scope(direction);
    return convert(type, data, size, direction);
}

int swap_record_in(uint16_t type, uint8_t* data, int32_t size) {
    return swap_record(type, data, size, SWAP_FROM_OTHER);
}

uint16_t swap_format_word(uint16_t type) {
    // The values 0xFFFD to 0xFFFF share the word of the typed records, although swap_record
    // refuses 0xFFFF.
    return (is_typed(type) || type >= 0xFFFD) ? 0x4001 : 1;
}
