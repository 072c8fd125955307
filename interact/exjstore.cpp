// The judge store (see exjudge.h): one tagged list holding, per
// interaction, the action kept for continued judging (tag = the
// interaction's icon number, a 52-byte record) and the matched words of
// its incremental text-entry responses (tag = icon number + 0x4000, a
// nested list of key sets by response number).  It is module 6 and lives
// in one user record.
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "flow/exksvc.h"
#include "flow/extextq.h"
#include "interact/exjudgei.h"
#include "script/exstate.h"
#include "shell/tagl.h"
#include "store/exrec.h"

namespace {

// Also the answer when no record number is held or a record cannot be loaded, not just when memory
// runs out.
constexpr int kErrNoMemory = 8;
// Added to an icon number this gives the tag of the word list: interaction 5 keeps its action
// under 0x0005 and its words under 0x4005. sound_copy tells the two apart by this bit alone, which
// holds for icon numbers below 0x4000.
constexpr uint16_t kWordsTag = 0x4000;

// The live list, owned here and freed by forget_store. It is 0 before init or restore and after
// close or delete, so the functions that use it test it first.
MemHandle g_store = 0;
// The user record the list is saved to; 0 means none. Closing the module frees the list but keeps
// this number.
uint16_t g_record = 0;
// The events of kept kind-12 records: handles of this process, so they
// stay out of the record and are not saved.
std::map<uint16_t, int32_t> g_events;

using Bytes = std::vector<uint8_t>;
using Items = std::vector<std::pair<uint16_t, Bytes>>;

uint16_t record_tag(NodeId interaction) { return nd_number_of(interaction); }
uint16_t words_tag(NodeId interaction) { return static_cast<uint16_t>(nd_number_of(interaction) + kWordsTag); }

// The items of a list within `size` bytes; false when it runs past them.
bool parse_items(const uint8_t* p, uint32_t size, Items* out) {
    // The size counts the two-byte end mark, so the loop stops once no more than that mark is
    // left.
    const uint32_t end = tagl_get_size(p, size);
    if (!end) return false;
    for (uint32_t at = 0; at + 2 < end;) {
        const uint16_t tag = mem_get_u16(p + at), length = mem_get_u16(p + at + 2);
        out->emplace_back(tag, Bytes(p + at + 4, p + at + 4 + length));
        // Data is padded to an even length while the length field keeps the true one: 5 bytes of
        // data advance by 4 + 6 = 10, and 52 bytes by 56.
        at += 4 + ((length + 1u) & ~1u);
    }
    return true;
}

// The inverse of parse_items, with the same header, even padding and end mark. One item of 5 bytes
// packs into 4 + 6 + 2 = 12 bytes; no items pack into the end mark alone.
Bytes pack_items(const Items& items) {
    Bytes out;
    for (const auto& [tag, data] : items) {
        const size_t at = out.size();
        out.resize(at + 4 + ((data.size() + 1) & ~size_t{1}), 0);
        mem_put_u16(out.data() + at, tag);
        mem_put_u16(out.data() + at + 2, static_cast<uint16_t>(data.size()));
        if (!data.empty()) std::memcpy(out.data() + at + 4, data.data(), data.size());
    }
    // The two zero bytes are the end mark that parse_items leaves unread.
    out.resize(out.size() + 2, 0);
    return out;
}

// A key set as stored: its count, then its keys.
bool sound_key_set(const Bytes& b) {
    if (b.size() < 2) return false;
    const int32_t count = static_cast<int16_t>(mem_get_u16(b.data()));
    // The size must fit the count exactly: 3 keys need 2 + 2 * 3 = 8 bytes. A count with its top
    // bit set reads as negative and is refused.
    return count >= 0 && b.size() == 2 + 2 * static_cast<size_t>(count);
}

// One bad set refuses the whole list, so sound_copy drops the words of that interaction's other
// responses with it.
bool sound_words(const Bytes& b) {
    Items nested;
    if (!parse_items(b.data(), static_cast<uint32_t>(b.size()), &nested)) return false;
    for (const auto& [tag, data] : nested)
        if (!sound_key_set(data)) return false;
    return true;
}

// Copies the data out while the list is locked, so the caller may change the store afterwards. On
// 0, *out is left as it was.
bool get_item(uint16_t tag, Bytes* out) {
    if (!g_store) return false;
    const auto* p = static_cast<const uint8_t*>(mem_lock(g_store));
    if (!p) return false;
    const uint32_t avail = static_cast<uint32_t>(mem_get_size(g_store));
    const uint8_t* rec = tagl_find(p, avail, tag);
    if (rec) out->assign(rec + 4, rec + 4 + mem_get_u16(rec + 2));
    mem_unlock(g_store);
    return rec != nullptr;
}

// Leaves g_record alone; callers that give up the record clear it themselves. The events go with
// the list, since they belong to its records.
void forget_store() {
    if (g_store) tagl_free(g_store);
    g_store = 0;
    g_events.clear();
}

// A loaded store keeps only what a later judging can trust: records of
// 52 bytes and word lists that are whole; anything else counts as none
// stored for its interaction.
MemHandle sound_copy(const uint8_t* p, uint32_t size) {
    MemHandle store = tagl_create();
    Items items;
    // A list that does not parse gives an empty store, not an error; 0 comes back only when no
    // list could be created.
    if (!store || !parse_items(p, size, &items)) return store;
    for (const auto& [tag, data] : items) {
        const bool ok = tag & kWordsTag ? sound_words(data) : data.size() == JUDGE_RECORD_SIZE;
        if (ok) tagl_set_item_ex(&store, tag, data.data(), static_cast<uint32_t>(data.size()), 1);
    }
    return store;
}

int load_store(uint16_t record) {
    const int32_t size = exrec_record_size(record);
    const MemHandle h = record ? exrec_load_record(record) : 0;
    const auto* p = static_cast<const uint8_t*>(h ? mem_lock(h) : nullptr);
    if (!p) return kErrNoMemory;
    // Takes the smaller of the block's size and the record's size, so parsing stays inside both; a
    // negative result counts as an empty block.
    const int32_t avail = mem_get_size(h) < size ? mem_get_size(h) : size;
    g_store = sound_copy(p, static_cast<uint32_t>(avail > 0 ? avail : 0));
    mem_unlock(h);
    exrec_release_record(record);
    return g_store ? 0 : kErrNoMemory;
}

int save_store() {
    // Reached with no record number after a delete or a failed init.
    if (!g_record) return kErrNoMemory;
    // With no record file open nothing is kept, and the store would not
    // take the block: make none.
    if (!exrec_slot() || !g_store) return 0;
    const auto* p = static_cast<const uint8_t*>(mem_lock(g_store));
    // Saves the used length of the list, which can be less than the size of its memory block.
    const uint32_t size = p ? tagl_get_size(p, static_cast<uint32_t>(mem_get_size(g_store))) : 0;
    const MemHandle copy = p ? mem_alloc_copy(p, static_cast<int32_t>(size)) : 0;
    if (p) mem_unlock(g_store);
    if (!copy) return kErrNoMemory;
    const int rc = exrec_store_record(g_record, copy, static_cast<int32_t>(size));
    if (rc) {
        // The record store did not take the copy, so it is still owned here.
        mem_free(copy);
        return rc;
    }
    exrec_release_record(g_record);   // the store holds the copy now
    return 0;
}

// The module's 6-byte block: four zero bytes, then the record number at offset 4, where
// restore_module reads it.
void write_block(uint8_t* p) {
    if (!p) return;
    mem_put_u32(p, 0);
    mem_put_u16(p + 4, g_record);
}

int init_module(ModuleStateMessage* m) {
    // Frees the list of an earlier init before its handle is overwritten.
    forget_store();
    m->state_size = EXJUDGE_STATE_SIZE;
    g_store = tagl_create();
    g_record = g_store ? exrec_new_record() : 0;
    write_block(m->state);
    if (!g_store || !g_record) return kErrNoMemory;
    return save_store();
}

int restore_module(ModuleStateMessage* m) {
    // Checked before anything is freed, so a refused block leaves the present store and record
    // number as they were.
    if (m->state_size != EXJUDGE_STATE_SIZE || !m->state) return EX_ERR_STATE_SIZE;
    forget_store();
    g_record = mem_get_u16(m->state + 4);
    return load_store(g_record);
}

// Fits the judging function to the hook, which takes no result.
void judge_entry() { exjudge_judge_entry(); }

}  // namespace

// Bytes that no field fills, such as 8 to 11, stay 0 from the memset. Signed values keep their
// bits: an x of -1 is written as 0xFFFFFFFF and reads back as -1.
void exjudge_write_record(const JudgeRecord* r, uint8_t out[JUDGE_RECORD_SIZE]) {
    std::memset(out, 0, JUDGE_RECORD_SIZE);
    mem_put_u32(out, static_cast<uint32_t>(r->kind));
    mem_put_u32(out + 4, r->response);
    mem_put_u32(out + 12, static_cast<uint32_t>(r->x));
    mem_put_u32(out + 16, static_cast<uint32_t>(r->y));
    mem_put_u32(out + 20, static_cast<uint32_t>(r->double_click));
    mem_put_u32(out + 24, static_cast<uint32_t>(r->key));
    mem_put_u32(out + 28, static_cast<uint32_t>(r->drop_x));
    mem_put_u32(out + 32, static_cast<uint32_t>(r->drop_y));
    mem_put_u32(out + 36, r->object);
    mem_put_u16(out + 40, static_cast<uint16_t>(r->sub));
    // 42-45 the entry text and 48-51 the event stay 0.
}

// The text and the event come back as null and 0. exjstore_get adds the event, and the judging
// pass lends the text.
void exjudge_read_record(const uint8_t in[JUDGE_RECORD_SIZE], JudgeRecord* r) {
    *r = JudgeRecord{};
    r->kind = static_cast<int32_t>(mem_get_u32(in));
    r->response = mem_get_u32(in + 4);
    r->x = static_cast<int32_t>(mem_get_u32(in + 12));
    r->y = static_cast<int32_t>(mem_get_u32(in + 16));
    r->double_click = static_cast<int32_t>(mem_get_u32(in + 20));
    r->key = static_cast<int32_t>(mem_get_u32(in + 24));
    r->drop_x = static_cast<int32_t>(mem_get_u32(in + 28));
    r->drop_y = static_cast<int32_t>(mem_get_u32(in + 32));
    r->object = mem_get_u32(in + 36);
    r->sub = static_cast<int16_t>(mem_get_u16(in + 40));
}

int exjstore_get(NodeId interaction, JudgeRecord* out) {
    Bytes b;
    if (!interaction || !get_item(record_tag(interaction), &b) || b.size() != JUDGE_RECORD_SIZE) return 0;
    exjudge_read_record(b.data(), out);
    if (out->kind != JUDGE_EVENT) return 1;
    const auto e = g_events.find(record_tag(interaction));
    // A kind-12 record whose event is gone, as after a restore, counts as none stored. *out has
    // been filled by then, so callers must go by the return value.
    if (e == g_events.end()) return 0;
    out->event = e->second;
    return 1;
}

void exjstore_put(NodeId interaction, const JudgeRecord* record) {
    if (!g_store || !interaction) return;
    uint8_t bytes[JUDGE_RECORD_SIZE];
    exjudge_write_record(record, bytes);
    const uint16_t tag = record_tag(interaction);
    // The old event goes first and the new one is added after the list has taken the record, so an
    // event is not left paired with a record it did not come with.
    g_events.erase(tag);
    if (!tagl_set_item_ex(&g_store, tag, bytes, JUDGE_RECORD_SIZE, 1)) return;
    if (record->kind == JUDGE_EVENT) g_events[tag] = record->event;
}

// Drops the kept action and its event; the matched words stay until exjudge_forget_words.
void exjudge_forget(NodeId interaction) {
    if (!interaction) return;
    g_events.erase(record_tag(interaction));
    if (g_store) tagl_delete_item(g_store, record_tag(interaction));
}

void exjudge_forget_words(NodeId interaction) {
    if (g_store && interaction) tagl_delete_item(g_store, words_tag(interaction));
}

// The interaction's sets share one item, so this unpacks the item, replaces this response's set
// and packs it again. Sets of the other responses are carried over unchanged.
void exjudge_store_words(NodeId response, KeySet words) {
    const NodeId interaction = nd_get_parent(response);
    if (!g_store || !interaction) return;
    Bytes b;
    Items nested;
    if (get_item(words_tag(interaction), &b)) parse_items(b.data(), static_cast<uint32_t>(b.size()), &nested);
    const uint16_t tag = nd_number_of(response);
    std::erase_if(nested, [tag](const auto& item) { return item.first == tag; });
    const int32_t count = words ? set_get_count(words) : 0;
    if (count > 0) {
        Bytes set(2 + 2 * static_cast<size_t>(count));
        mem_put_u16(set.data(), static_cast<uint16_t>(count));
        // set_get counts from 1 and the count fills bytes 0 and 1, so key i lands at offset 2 * i:
        // the first at 2, the third at 6.
        for (int32_t i = 1; i <= count; ++i) mem_put_u16(set.data() + 2 * i, set_get(words, i));
        nested.emplace_back(tag, std::move(set));
    }
    // The last set is gone: the item is removed instead of keeping an empty list.
    if (nested.empty()) {
        tagl_delete_item(g_store, words_tag(interaction));
        return;
    }
    // When the store cannot grow, the words of this try are not kept.
    const Bytes packed = pack_items(nested);
    // The deletion takes the whole item, so the sets of the interaction's other responses go too.
    if (packed.size() > TAGL_MAX_ITEM ||
        !tagl_set_item_ex(&g_store, words_tag(interaction), packed.data(), static_cast<uint32_t>(packed.size()), 1))
        tagl_delete_item(g_store, words_tag(interaction));
}

KeySet exjudge_load_words(NodeId response) {
    const NodeId interaction = nd_get_parent(response);
    Bytes b;
    Items nested;
    if (!interaction || !get_item(words_tag(interaction), &b) ||
        !parse_items(b.data(), static_cast<uint32_t>(b.size()), &nested))
        return 0;
    for (const auto& [tag, data] : nested) {
        // Checked again here, because the loop below reads as many keys as the stored count says.
        if (tag != nd_number_of(response) || !sound_key_set(data)) continue;
        const int32_t count = static_cast<int16_t>(mem_get_u16(data.data()));
        if (count <= 0) return 0;
        KeySet set = set_create();
        for (int32_t i = 1; set && i <= count; ++i)
            if (!set_add(set, mem_get_u16(data.data() + 2 * i))) {
                // A set that cannot take a key is freed and 0 returned, so the caller gets the
                // complete set or none. Clearing the handle also ends the loop.
                set_free(set);
                set = 0;
            }
        return set;
    }
    return 0;
}

int exjudge_state(ModuleStateMessage* m) {
    switch (m->operation) {
    case EXOP_INIT: return init_module(m);
    case EXOP_RESTORE: return restore_module(m);
    case EXOP_SAVE:
        // A block of another size is not written to, but the list is still saved to its record.
        if (m->state_size == EXJUDGE_STATE_SIZE) write_block(m->state);
        return save_store();
    case EXOP_CLOSE:
        // Closing drops the memory and leaves the record in place, so a later restore can load it.
        exrec_release_record(g_record);
        forget_store();
        return 0;
    case EXOP_DELETE:
        if (g_record) exrec_delete_record(g_record);
        // Cleared so that a later save fails instead of writing to the deleted record.
        g_record = 0;
        forget_store();
        return 0;
    default: return 0;
    }
}

int exjudge_register() {
    ExtextqHooks h;
    h.judge_entry = judge_entry;
    extextq_set_hooks(&h);
    // A jump out of an interaction forgets the action kept there.
    ExkServices k;
    k.reset_judging = exjudge_forget;
    exk_set_services(&k);
    return ex_register_module(EXMOD_JUDGING, exjudge_state);
}

// Frees the memory and forgets the record number without deleting or saving the record.
void exjudge_unregister() {
    ex_register_module(EXMOD_JUDGING, nullptr);
    forget_store();
    g_record = 0;
}
