// Module 12: the data of every asset instance of the plug-in media store,
// kept in two records of the user record file between runs.  The state
// names them: u16 index record, u16 data record.  The index holds one
// 6-byte entry {u16 icon number, u32 offset} per instance and a last entry
// whose offset is the data's length; the data record holds the instances'
// blocks back to back.
#include <cstring>
#include <vector>

#include "flow/exanim.h"
#include "plugin/exsprite.h"
#include "plugin/ixasset.h"
#include "plugin/veahost.h"
#include "store/exrec.h"
#include "store/open.h"
#include "store/rm.h"

namespace {

constexpr int kEntry = 6;

uint16_t g_index = 0;
uint16_t g_data = 0;

void write_state(ModuleStateMessage* m) {
    if (!m->state) return;
    mem_put_u16(m->state, g_index);
    mem_put_u16(m->state + 2, g_data);
}

void delete_records() {
    if (g_index) exrec_delete_record(g_index);
    if (g_data) exrec_delete_record(g_data);
    g_index = g_data = 0;
}

// A new record holding the bytes; 0 when it cannot be made.
uint16_t store(const std::vector<uint8_t>& bytes) {
    MemHandle block = mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
    if (!block) return 0;
    const uint16_t record = exrec_new_record();
    if (!record || exrec_store_record(record, block, static_cast<int32_t>(bytes.size())) != 0) {
        mem_free(block);
        if (record) exrec_delete_record(record);
        return 0;
    }
    exrec_release_record(record);
    return record;
}

// A record's bytes (empty when it cannot be read).
std::vector<uint8_t> load(uint16_t record) {
    std::vector<uint8_t> out;
    if (!record || !exrec_slot()) return out;
    MemHandle block = exrec_load_record(record);
    if (!block) return out;
    const int32_t size = std::min(mem_get_size(block), exrec_record_size(record));
    if (size > 0) {
        const auto* p = static_cast<const uint8_t*>(mem_lock(block));
        out.assign(p, p + size);
        mem_unlock(block);
    }
    exrec_release_record(record);
    return out;
}

int save(ModuleStateMessage* m) {
    delete_records();
    std::vector<uint8_t> index, data;
    for (int i = 1; i <= ixasset_count(); ++i) {
        AssetNode* n = ixasset_node_at(i);
        uint8_t entry[kEntry];
        mem_put_u16(entry, static_cast<uint16_t>(n->icon & 0xFFFF));
        mem_put_u32(entry + 2, static_cast<uint32_t>(data.size()));
        index.insert(index.end(), entry, entry + kEntry);
        MemHandle block = 0;
        uint32_t size = 0;
        if (n->base.asset &&
            vea_save_object_data(reinterpret_cast<VeaUnknown*>(n->base.asset), &block, &size) == VEA_OK && block) {
            const auto* p = static_cast<const uint8_t*>(mem_lock(block));
            data.insert(data.end(), p, p + size);
            mem_unlock(block);
        }
        if (block) mem_free(block);
    }
    if (index.empty()) {
        write_state(m);
        return 0;
    }
    uint8_t last[kEntry] = {};
    mem_put_u32(last + 2, static_cast<uint32_t>(data.size()));
    index.insert(index.end(), last, last + kEntry);
    g_index = store(index);
    if (g_index && !data.empty()) g_data = store(data);
    if (!g_index || (!data.empty() && !g_data)) delete_records();
    write_state(m);
    return 0;
}

struct Entry {
    uint16_t icon;
    uint32_t from, to;
};

// The index's entries, or none at all when it is damaged: its size is not
// a whole number of entries, an offset goes back, or one lies past the
// data.
std::vector<Entry> entries(const std::vector<uint8_t>& index, size_t data_size) {
    std::vector<Entry> out;
    if (index.size() < kEntry || index.size() % kEntry) return out;
    const size_t count = index.size() / kEntry - 1;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = index.data() + i * kEntry;
        const uint32_t from = mem_get_u32(e + 2), to = mem_get_u32(e + kEntry + 2);
        if (to < from || to > data_size) return {};
        out.push_back(Entry{mem_get_u16(e), from, to});
    }
    return out;
}

int restore(ModuleStateMessage* m) {
    if (m->state_size != EXSPRITE_STATE_SIZE || !m->state) return EX_ERR_STATE_SIZE;
    g_index = mem_get_u16(m->state);
    g_data = mem_get_u16(m->state + 2);
    const std::vector<uint8_t> index = load(g_index);
    const std::vector<uint8_t> data = load(g_data);
    const int slot = open_current_slot();
    for (const Entry& e : entries(index, data.size())) {
        const NodeId icon = nd_make_id(slot, e.icon);
        if (!slot || !nd_is_valid(icon) || nd_get_type(icon) != ICON_SPRITE || e.to == e.from) continue;
        AssetNode* n = nullptr;
        if (ixasset_get_node(icon, 0, &n) != VEA_OK || !n->base.asset) continue;
        MemHandle copy = mem_alloc_copy(data.data() + e.from, static_cast<int32_t>(e.to - e.from));
        if (copy) vea_load_object_data(reinterpret_cast<VeaUnknown*>(n->base.asset), copy, e.to - e.from);
    }
    return 0;
}

}  // namespace

int exasset_module_state(ModuleStateMessage* m) {
    switch (m->operation) {
        case EXOP_INIT:
            m->state_size = EXSPRITE_STATE_SIZE;
            g_index = g_data = 0;
            // A new run's plug-in timer notices count from now.
            exmotion_update_tempo();
            write_state(m);
            return 0;
        case EXOP_RESTORE: return restore(m);
        case EXOP_SAVE: return save(m);
        case EXOP_DELETE: delete_records(); return 0;
        default: return 0;
    }
}
