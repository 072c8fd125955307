// Icon records: finding a node's record in its chunk, the tree links, and
// the packed property keys through which other modules read and write
// icon settings.
#include <cstring>

#include "store/ndint.h"

namespace {

// The dummy record answered for every icon that cannot be had; zeroed
// again before each use so that writes into it are lost.
uint8_t g_dummy[ND_RECORD_HEAD];

// Bytes of the response part by response type. The type part follows it directly, so a wrong entry
// would shift every type-part access: type 3 takes 12 bytes, which puts the type part at byte 10 +
// 12 = 22 of the record.
const uint8_t kResponseSize[16] = {0, 1, 2, 12, 10, 1, 1, 14, 2, 2, 1, 12, 2, 0, 0, 0};

// All dummy views share this one buffer. `real` is false so that nd_set_prop and nd_part_byte can
// refuse it.
NdView dummy() {
    std::memset(g_dummy, 0, sizeof g_dummy);
    return NdView{g_dummy, ND_RECORD_HEAD, false};
}

// The node chunk of a file, loaded on demand into the file's table.
NdHeld* node_chunk(int file, NdFile* f, int chunk) {
    NdHeld* held = &f->nodes[chunk];
    if (held->data) return held;
    if (!nd_hold(file, nd_chunk_number(f, chunk, 0), held)) return nullptr;
    uint8_t* table = static_cast<uint8_t*>(mem_lock(f->node_table));
    if (table) {
        mem_put_u32(table + 4 * chunk, held->block);
        mem_unlock(f->node_table);
    }
    return held;
}

// Byte 3 packs both values: 0x53 is icon type 5 with response type 3.
uint16_t type_of(const NdView& v) { return static_cast<uint16_t>(v.data[3] >> 4); }
uint16_t response_of(const NdView& v) { return static_cast<uint16_t>(v.data[3] & 0x0F); }

// A derived property's place: a bit field of one byte of the record head
// (part 0), the response part (1) or the type part (2).
struct Place {
    int part;
    int32_t offset;
    // The mask applies to the byte in place, before shifting: 0xF0 goes with shift 4.
    uint8_t mask;
    uint8_t shift;
};

// False means that this icon type has no such property; readers then answer 0 and writers do
// nothing.
bool derived_place(const NdView& v, uint32_t key, Place* out) {
    int type = type_of(v);
    switch (key) {
    case 1:
        *out = {0, 2, 0x10, 4};
        return true;
    case 4:
        if (type == ICON_INTERACTION) return *out = {2, 8, 0x40, 6}, true;
        return false;
    case 5:
        if (type == ICON_DISPLAY || type == ICON_SPRITE) return *out = {2, 6, 0xF0, 4}, true;
        if (type == ICON_MOTION) return *out = {2, 0, 0xF0, 4}, true;
        if (type == ICON_INTERACTION) return *out = {2, 7, 0xF0, 4}, true;
        if (type == ICON_MOVIE) return *out = {2, 4, 0xF0, 4}, true;
        return false;
    case 7:
        // An interaction icon uses its type part even when it also carries a response part, so
        // this test has to come first.
        if (type == ICON_INTERACTION) return *out = {2, 8, 0x30, 4}, true;
        if (response_of(v)) return *out = {1, 0, 0xC0, 6}, true;
        return false;
    case 9:
        if (type == ICON_DISPLAY || type == ICON_INTERACTION || type == ICON_MOVIE || type == ICON_SPRITE)
            return *out = {2, 3, 0x10, 4}, true;
        // Types without a type-part bit for this key keep it in the record head, which each record
        // has.
        return *out = {0, 2, 0x20, 5}, true;
    case 10:
        if (type == ICON_DISPLAY || type == ICON_SPRITE) return *out = {2, 6, 0x04, 2}, true;
        if (type == ICON_INTERACTION) return *out = {2, 8, 0x02, 1}, true;
        if (type == ICON_MOVIE) return *out = {2, 5, 0x04, 2}, true;
        return false;
    default:
        return false;
    }
}

uint8_t* place_byte(const NdView& v, int part, int32_t offset) {
    // The head can be read even from the dummy, giving 0; the other parts go through nd_part_byte,
    // which refuses the dummy.
    if (part == 0) return offset < v.length ? v.data + offset : nullptr;
    return nd_part_byte(v, part, offset);
}

// The per-icon flag table entry of a node, or null.
uint8_t* flag_entry(NodeId id, bool load) {
    int file = nd_file_of(id);
    NdFile* f = nd_open_record(file);
    if (!f) return nullptr;
    // An unloaded table is loaded only on request. Reads pass false and take a missing entry as 0.
    if (!f->flag_table.data && !(load && nd_load_flag_table(file))) return nullptr;
    // Four bytes a node: node 5 uses bytes 20 to 23 and needs a table of at least 24 bytes.
    int32_t at = 4 * static_cast<int32_t>(nd_number_of(id));
    return at + 4 <= f->flag_table.size ? f->flag_table.data + at : nullptr;
}

uint32_t get_derived(NodeId id, const NdView& v, uint32_t key) {
    switch (key) {
    case 0:
        return response_of(v);
    case 2:
        return 1;
    case 3:
    case 8:
        return 0;
    case 4:
        // Under a decision icon key 4 is bit 5 of the first response byte. Elsewhere it falls
        // through to derived_place, which knows it only for interactions. set_derived repeats this
        // test and must stay in step with it.
        if (type_of(v) != ICON_INTERACTION && nd_get_type(nd_get_parent(id)) == ICON_DECISION) {
            uint8_t* b = nd_part_byte(v, 1, 0);
            return b ? (*b & 0x20) >> 5 : 0;
        }
        break;
    case 6: {
        uint8_t* e = flag_entry(id, false);
        return e ? (e[0] & 1) : 0;
    }
    default:
        break;
    }
    Place p;
    if (!derived_place(v, key, &p)) return 0;
    uint8_t* b = place_byte(v, p.part, p.offset);
    return b ? static_cast<uint32_t>((*b & p.mask) >> p.shift) : 0;
}

// Bits outside the mask survive and excess bits of the value are dropped. Writing 2 with shift 4
// and mask 0x30 into 0x35 gives 0x25; writing 5 there keeps only 0x10 of its 0x50 and gives 0x15.
void write_bits(uint8_t* b, uint32_t value, uint8_t shift, uint8_t mask) {
    *b = static_cast<uint8_t>(((value << shift) & mask) | (*b & ~mask));
}

void set_derived(NodeId id, const NdView& v, uint32_t key, uint32_t value) {
    if (key == 6) {
        // Only setting the flag loads the table. Clearing it in an unloaded table changes nothing,
        // as the flag already reads as 0.
        uint8_t* e = flag_entry(id, value != 0);
        if (e) e[0] = static_cast<uint8_t>((e[0] & ~1u) | (value ? 1 : 0));
        return;
    }
    if (key == 4 && type_of(v) != ICON_INTERACTION && nd_get_type(nd_get_parent(id)) == ICON_DECISION) {
        uint8_t* b = nd_part_byte(v, 1, 0);
        if (b) write_bits(b, value, 5, 0x20);
        return;
    }
    Place p;
    // Keys 0, 2, 3 and 8 can be read but not written: the last three have no place in
    // derived_place either.
    if (key == 0 || !derived_place(v, key, &p)) return;
    uint8_t* b = place_byte(v, p.part, p.offset);
    if (b) write_bits(b, value, p.shift, p.mask);
}

// The bytes a kind 3 or 4 key addresses, or null.
uint8_t* key_bytes(const NdView& v, uint32_t key, int32_t* count) {
    int kind = static_cast<int>(key >> 24);
    int32_t offset = static_cast<int32_t>((key >> 16) & 0xFF);
    *count = static_cast<int32_t>(key & 0xFF);
    if ((kind != 3 && kind != 4) || *count <= 0) return nullptr;
    // Checking the first and the last byte is enough, since the bytes between them are contiguous
    // in the record.
    uint8_t* first = nd_part_byte(v, kind == 3 ? 1 : 2, offset);
    uint8_t* last = nd_part_byte(v, kind == 3 ? 1 : 2, offset + *count - 1);
    return first && last ? first : nullptr;
}

}  // namespace

int32_t nd_response_part_size(int response_type) {
    return response_type >= 0 && response_type < 16 ? kResponseSize[response_type] : 0;
}

NdView nd_view(NodeId id) {
    int file = nd_file_of(id);
    NdFile* f = nd_open_record(file);
    int chunk = static_cast<int>((id >> 8) & 0xFF), index = static_cast<int>(id & 0xFF);
    if (!f || chunk >= ND_CHUNK_COUNT || nd_number_of(id) == 0) return dummy();
    NdHeld* held = node_chunk(file, f, chunk);
    if (!held || held->size < 2) return dummy();
    int32_t table = mem_get_u16(held->data);
    // The chunk starts with u16 offsets, the first being the table's size. An icon needs its own
    // and the next one: an 8-byte table serves index 2 (2 * 2 + 4 = 8) but not index 3.
    if (table > held->size || 2 * index + 4 > table) return dummy();
    int32_t at = mem_get_u16(held->data + 2 * index), next = mem_get_u16(held->data + 2 * index + 2);
    // A real record therefore has at least the whole head, which is why type_of, response_of and
    // nd_read_record read it without checks.
    if (at < table || next > held->size || next - at < ND_RECORD_HEAD) return dummy();
    return NdView{held->data + at, next - at, true};
}

// Any part other than 1 is taken as the type part. The limit is the end of the record, not of the
// part.
uint8_t* nd_part_byte(const NdView& v, int part, int32_t offset) {
    if (!v.real || offset < 0) return nullptr;
    int32_t at;
    if (part == 1) {
        if (!response_of(v)) return nullptr;
        at = ND_RECORD_HEAD + offset;
    } else {
        if (!type_of(v)) return nullptr;
        at = ND_RECORD_HEAD + nd_response_part_size(response_of(v)) + offset;
    }
    return at < v.length ? v.data + at : nullptr;
}

// Never null: a missing icon yields the dummy's bytes. Otherwise the pointer leads into the loaded
// chunk.
uint8_t* nd_get_node(NodeId id) { return nd_view(id).data; }

uint8_t* nd_get_node_bytes(NodeId id, int32_t* length) {
    NdView v = nd_view(id);
    if (length) *length = v.length;
    return v.data;
}

NodeRecord nd_read_record(NodeId id) {
    NdView v = nd_view(id);
    NodeRecord r;
    r.word = mem_get_u32(v.data);
    r.parent = mem_get_u16(v.data + 4);
    r.next = mem_get_u16(v.data + 6);
    r.first_child = mem_get_u16(v.data + 8);
    return r;
}

int nd_get_type(NodeId id) { return id ? type_of(nd_view(id)) : 0; }
int nd_get_response_type(NodeId id) { return id ? response_of(nd_view(id)) : 0; }

uint32_t nd_get_title_bits(NodeId id) {
    uint32_t w = nd_read_record(id).word;
    // The title bits are not contiguous: bits 0 to 19 stay, and bits 22 and 23 move down to 20 and
    // 21. A word of 0x00C12345 gives 0x312345.
    return (w & 0xFFFFF) | ((w & 0xC00000) >> 2);
}

namespace {
// Records keep 16-bit node numbers, so a link stays within its file and takes the upper half from
// `id`: 0x00020105 with number 0x0107 gives 0x00020107. Number 0 means no link.
NodeId link(NodeId id, uint16_t number) { return id && number ? (id & 0xFFFF0000u) | number : 0; }
}  // namespace

NodeId nd_get_parent(NodeId id) { return id ? link(id, nd_read_record(id).parent) : 0; }
NodeId nd_get_next(NodeId id) { return id ? link(id, nd_read_record(id).next) : 0; }
NodeId nd_get_first_child(NodeId id) { return id ? link(id, nd_read_record(id).first_child) : 0; }

// For kinds 1 and 2 the key packs kind, offset, shift and mask, a byte each: 0x2020780 is type
// part, byte 2, shift 7, mask 0x80. A property the icon lacks reads as 0, the same as a stored 0.
uint32_t nd_get_prop(NodeId id, uint32_t key) {
    if (!id) return 0;
    NdView v = nd_view(id);
    int kind = static_cast<int>(key >> 24);
    int32_t offset = static_cast<int32_t>((key >> 16) & 0xFF);
    uint8_t shift = static_cast<uint8_t>((key >> 8) & 0xFF), mask = static_cast<uint8_t>(key & 0xFF);
    switch (kind) {
    case 0:
        return get_derived(id, v, key & 0xFF);
    case 1:
    case 2: {
        // This one key is answered for calc icons only; other types may have an unrelated bit at
        // that place.
        if (key == 0x2020780 && type_of(v) != ICON_CALC) return 0;
        uint8_t* b = nd_part_byte(v, kind, offset);
        return b && shift < 8 ? static_cast<uint32_t>((*b & mask) >> shift) : 0;
    }
    case 3:
    case 4: {
        int32_t count;
        uint8_t* b = key_bytes(v, key, &count);
        // Longer runs do not fit the return value's one or two bytes; nd_read_prop_bytes serves
        // them.
        if (!b || count > 2) return 0;
        return count == 1 ? b[0] : mem_get_u16(b);
    }
    default:
        return 0;
    }
}

// Writes go straight into the loaded chunk and are not stored to the file here. A missing icon is
// refused up front, even for key 6, whose flag lies outside the record.
void nd_set_prop(NodeId id, uint32_t key, uint32_t value) {
    if (!id) return;
    NdView v = nd_view(id);
    if (!v.real) return;
    int kind = static_cast<int>(key >> 24);
    int32_t offset = static_cast<int32_t>((key >> 16) & 0xFF);
    uint8_t shift = static_cast<uint8_t>((key >> 8) & 0xFF), mask = static_cast<uint8_t>(key & 0xFF);
    if (kind == 0) {
        set_derived(id, v, key & 0xFF, value);
    } else if (kind == 1 || kind == 2) {
        uint8_t* b = nd_part_byte(v, kind, offset);
        if (b && shift < 8) write_bits(b, value, shift, mask);
    } else if (kind == 3 || kind == 4) {
        int32_t count;
        uint8_t* b = key_bytes(v, key, &count);
        if (b && count == 1) b[0] = static_cast<uint8_t>(value);
        if (b && count == 2) mem_put_u16(b, static_cast<uint16_t>(value));
    }
}

// `destination` needs room for as many bytes as the key's low byte says, up to 255. With id 0,
// count stays unset, but the null `b` returns before it is used.
int nd_read_prop_bytes(NodeId id, uint32_t key, void* destination) {
    int32_t count;
    NdView v = nd_view(id);
    uint8_t* b = id ? key_bytes(v, key, &count) : nullptr;
    if (!b || !destination) return 0;
    std::memcpy(destination, b, static_cast<size_t>(count));
    return 1;
}

int nd_write_prop_bytes(NodeId id, uint32_t key, const void* source) {
    int32_t count;
    NdView v = nd_view(id);
    uint8_t* b = id ? key_bytes(v, key, &count) : nullptr;
    if (!b || !source) return 0;
    std::memcpy(b, source, static_cast<size_t>(count));
    return 1;
}

// `rect` is left untouched when the response type has no rectangle or the record is too short. An
// all-zero rectangle is written but returns 0.
int nd_get_response_rect(NodeId id, int32_t rect[4]) {
    NdView v = nd_view(id);
    int r = response_of(v);
    if (r != 3 && r != 4 && r != 7 && r != 11) return 0;
    uint8_t* first = nd_part_byte(v, 1, 1);
    // The four i16 fill bytes 1 to 8 of the response part, so these two checks cover all of them.
    if (!first || !nd_part_byte(v, 1, 8)) return 0;
    int nonzero = 0;
    for (int i = 0; i < 4; ++i) {
        int32_t c = static_cast<int16_t>(mem_get_u16(first + 2 * i));
        c = c < -1000 ? -1000 : (c > 2000 ? 2000 : c);
        rect[i] = c;
        if (c) nonzero = 1;
    }
    // After clamping, right and bottom are raised to left and top, so sizes cannot be negative:
    // 10, 20, 5, 3000 becomes 10, 20, 10, 2000.
    if (rect[2] < rect[0]) rect[2] = rect[0];
    if (rect[3] < rect[1]) rect[3] = rect[1];
    return nonzero;
}

int nd_get_area_expr_flag(NodeId id) {
    NdView v = nd_view(id);
    struct Flag {
        int response;
        int32_t byte;
        uint8_t mask, shift;
    } const flags[] = {{3, 11, 0x04, 2}, {4, 9, 0x10, 4}, {7, 11, 0x20, 5}};
    // The flag's place depends on the response type; types not listed answer 0.
    for (const Flag& f : flags) {
        if (response_of(v) != f.response) continue;
        uint8_t* b = nd_part_byte(v, 1, f.byte);
        return b ? (*b & f.mask) >> f.shift : 0;
    }
    return 0;
}

namespace {
uint16_t type_u16(const NdView& v, int32_t offset) {
    // Looks up the higher byte of the pair: if that one lies in the record, the one before it does
    // too.
    uint8_t* b = nd_part_byte(v, 2, offset + 1);
    return b ? mem_get_u16(b - 1) : 0;
}
}  // namespace

// Each reads its record once: a repaint asks both of every Display icon.
uint16_t nd_get_content_id(NodeId id) {
    if (!id) return 0;
    const NdView v = nd_view(id);
    const int t = type_of(v);
    return t == ICON_DISPLAY || t == ICON_INTERACTION || t == ICON_SPRITE ? type_u16(v, 4) : 0;
}

uint16_t nd_get_library_ref(NodeId id) {
    if (!id) return 0;
    const NdView v = nd_view(id);
    const int t = type_of(v);
    bool has = t == ICON_DISPLAY || t == ICON_INTERACTION || t == ICON_CALC || t == ICON_MOVIE || t == ICON_SOUND;
    return has ? type_u16(v, 0) : 0;
}
