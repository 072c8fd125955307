// Module 7: the per-icon flag block of the running piece, one u32 with
// the value 1 and then a 4-byte entry {flag word, second word} per icon
// slot.  It lives in its own record of the user record file; the state
// block names that record and the block's size.  The block is the
// record's loaded block, which the store owns: it is this module's only
// while the store still holds it in the record (see held_block).
#include <cstring>

#include "script/exstate.h"
#include "store/exrec.h"
#include "store/nd.h"
#include "store/open.h"
#include "store/rm.h"

namespace {

constexpr int STATE_SIZE = 10;
constexpr uint16_t FLAG_HAS_DISPLAY_OPTION = 0x400;
constexpr uint16_t FLAG_INIT_BITS = 0x1800;
constexpr uint16_t WORD2_INTERACTION_OPTION = 0x800;
constexpr uint32_t PROP_DISPLAY_OPTION = 0x20306C0;
constexpr uint32_t PROP_RESPONSE = 0x1000430;
constexpr uint32_t PROP_INTERACTION_OPTION = 0x2080001;
constexpr int HEADER_NODE_COUNT = 0;
constexpr int HEADER_FLAG_BLOCK = 29;

uint16_t g_record = 0;
MemHandle g_block = 0;
uint32_t g_size = 0;
uint32_t g_checked = 0;   // see exrec_held_block

void forget() {
    g_record = 0;
    g_block = 0;
    g_size = 0;
}

// The flag block, or 0 once the store no longer holds it in the record
// (exrec_held_block); block and record are then forgotten, so that nothing
// reads, writes, saves or deletes through them.
MemHandle held_block() {
    if (g_block && !exrec_held_block(g_record, g_block, &g_checked)) forget();
    return g_block;
}

// Takes block and record as the module's own, held by the store now.
void hold(uint16_t record, MemHandle block, uint32_t size) {
    g_record = record;
    g_block = block;
    g_size = size;
    g_checked = 0;
}

// The size a flag block of the running piece must have.
uint32_t expected_size() {
    int slot = open_current_slot();
    return 4u * (slot ? nd_get_header_word(slot, HEADER_NODE_COUNT) : 0) + 4u;
}

bool is_flag_block(MemHandle block, uint32_t size) {
    if (!block || size != expected_size() || static_cast<uint32_t>(mem_get_size(block)) < size) return false;
    const uint8_t* p = static_cast<const uint8_t*>(mem_lock(block));
    bool ok = p && mem_get_u32(p) == 1;
    if (p) mem_unlock(block);
    return ok;
}

struct Building {
    uint8_t* data;
    uint32_t size;
};

int set_entry(NodeId id, void* argument) {
    auto* b = static_cast<Building*>(argument);
    uint32_t at = 4 + 4u * nd_number_of(id);
    if (at + 4 > b->size) return 1;   // an icon beyond the counted slots has no entry
    uint16_t flags = FLAG_INIT_BITS, word2 = 0;
    int type = nd_get_type(id);
    if ((type == ICON_DISPLAY || type == ICON_INTERACTION || type == ICON_MOVIE || type == ICON_SPRITE) &&
        nd_get_prop(id, PROP_DISPLAY_OPTION))
        flags |= FLAG_HAS_DISPLAY_OPTION;
    if (nd_get_type(nd_get_parent(id)) == ICON_INTERACTION && nd_is_response(id))
        flags |= static_cast<uint16_t>((nd_get_prop(id, PROP_RESPONSE) & 3u) << 13);
    if (type == ICON_INTERACTION && nd_get_prop(id, PROP_INTERACTION_OPTION)) word2 |= WORD2_INTERACTION_OPTION;
    mem_put_u16(b->data + at, flags);
    mem_put_u16(b->data + at + 2, word2);
    return 1;
}

MemHandle build_block(uint32_t size) {
    MemHandle block = mem_alloc(static_cast<int32_t>(size), MEM_ZEROINIT);
    if (!block) return 0;
    Building b{static_cast<uint8_t*>(mem_lock(block)), size};
    if (!b.data) {
        mem_free(block);
        return 0;
    }
    std::memset(b.data, 0, size);
    mem_put_u32(b.data, 1);
    int slot = open_current_slot();
    if (slot) nd_walk(nd_get_root(slot), 1, set_entry, &b);
    mem_unlock(block);
    return block;
}

// The piece's own initial block when it is one of the right size, else a
// new one.  A stored block of another size would leave icons without
// entries (or entries past the block), so it is not trusted.
MemHandle initial_block(uint32_t size) {
    int slot = open_current_slot();
    uint16_t stored = slot ? nd_get_header_word(slot, HEADER_FLAG_BLOCK) : 0;
    if (stored) {
        uint32_t id = rm_make_id(slot, stored);
        MemHandle copy = rm_copy_object(id);
        int32_t n = copy ? rm_get_object_size(id, 1) : 0;
        if (copy && n >= 0 && is_flag_block(copy, static_cast<uint32_t>(n))) return copy;
        if (copy) mem_free(copy);
    }
    return build_block(size);
}

// The state block, field by field; the block's handle means nothing in
// another run, so its place holds 0.
void write_state(uint8_t* state) {
    if (!state) return;
    mem_put_u16(state, g_record);
    mem_put_u32(state + 2, 0);
    mem_put_u32(state + 6, g_size);
}

int init(ModuleStateMessage* m) {
    m->state_size = STATE_SIZE;
    uint32_t size = expected_size();
    MemHandle block = initial_block(size);
    if (!block) return RM_ERR_NO_MEMORY;
    uint16_t record = exrec_new_record();
    int rc = record ? exrec_store_record(record, block, static_cast<int32_t>(size)) : rm_last_error();
    if (!record || rc) {
        mem_free(block);
        return rc ? rc : RM_ERR_NO_MEMORY;
    }
    hold(record, block, size);
    write_state(m->state);
    return 0;
}

int restore(const ModuleStateMessage* m) {
    if (m->state_size != STATE_SIZE || !m->state) return EX_ERR_STATE_SIZE;
    uint16_t record = mem_get_u16(m->state);
    uint32_t size = mem_get_u32(m->state + 6);
    MemHandle block = exrec_load_record(record);
    if (!block) return RM_ERR_NO_MEMORY;
    if (static_cast<uint32_t>(exrec_record_size(record)) != size || !is_flag_block(block, size)) {
        exrec_release_record(record);
        return EX_ERR_STATE_SIZE;
    }
    hold(record, block, size);
    return 0;
}

}  // namespace

int exdata_state(ModuleStateMessage* m) {
    switch (m->operation) {
    case EXOP_INIT:
        return init(m);
    case EXOP_RESTORE:
        return restore(m);
    case EXOP_SAVE:
        if (m->state_size != STATE_SIZE || !held_block()) return 0;
        write_state(m->state);
        return exrec_store_record(g_record, g_block, static_cast<int32_t>(g_size));
    case EXOP_CLOSE:
    case EXOP_DELETE:
        if (held_block()) exrec_drop_record(g_record, m->operation == EXOP_DELETE);
        forget();
        return 0;
    default:
        return 0;
    }
}

namespace {

// The entry of an icon of the running piece, or null, for one access that
// calls nothing before it ends (so no lock is taken).  The block's own
// size bounds it as well as the size it was made with: a module sharing
// the record may have resized the block under its handle.
uint8_t* entry(uint32_t icon) {
    uint32_t at = 4 + 4u * nd_number_of(icon);
    MemHandle block = held_block();
    if (!block || nd_file_of(icon) != open_current_slot() || at + 4 > g_size ||
        at + 4 > static_cast<uint32_t>(mem_get_size(block)))
        return nullptr;
    auto* p = static_cast<uint8_t*>(mem_peek(block));
    return p ? p + at : nullptr;
}

uint16_t get_word(uint32_t icon, int which) {
    const uint8_t* e = entry(icon);
    return e ? mem_get_u16(e + 2 * which) : 0;
}

void set_word(uint32_t icon, int which, uint16_t value) {
    if (uint8_t* e = entry(icon)) mem_put_u16(e + 2 * which, value);
}

}  // namespace

uint16_t exdata_get_flags(uint32_t icon) { return get_word(icon, 0); }
void exdata_set_flags(uint32_t icon, uint16_t flags) { set_word(icon, 0, flags); }
uint16_t exdata_get_word2(uint32_t icon) { return get_word(icon, 1); }
void exdata_set_word2(uint32_t icon, uint16_t word) { set_word(icon, 1, word); }
