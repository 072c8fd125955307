// Module 13: the presentation window's part of the run state.  Saving
// stores the presentation list (registry objects prepared by
// exobj_prepare_save), the bytes objects hand over with message 66, an
// index of those bytes and the palette, each in its own user record.
// Restoring checks what it reads before anything uses it: a list that is
// not framed record by record, or an index entry that points outside the
// attached data, refuses the state (5001) and the run starts afresh.
#include <cstring>

#include "flow/exanim.h"
#include "flow/exk.h"
#include "flow/exobj.h"
#include "flow/exwind.h"
#include "flow/exwindint.h"
#include "present/color.h"
#include "present/dobj.h"
#include "present/scr.h"
#include "store/exrec.h"
#include "store/rm.h"

namespace {

// Each module operation enters through exwind_state, which hands it to a helper or sends a message
// over the presentation list. The record numbers in g_rec tie the operations together: init
// reserves them, save fills the records, restore takes the numbers from the state block, and
// delete drops them. While saving, objects pass their bytes to save_io, which builds the data and
// its index side by side. While restoring, load_io answers by id and sub key, so the list has to
// be back before the objects are asked.
void (*g_notice)(int which) = nullptr;
void (*g_close)() = nullptr;

constexpr int ERR_NO_MEMORY = 8;
constexpr int ERR_NO_STATE = 5002;
constexpr int kFree = 12, kRunStarts = 38, kRunEnds = 39, kSuspend = 65, kSave = 66, kRestore = 67;
constexpr int kIndexEntry = 16;
constexpr int32_t kStep = 1024;

// The order is also the layout of the first eight bytes of the state block, two per record, so a
// change here moves saved numbers.
enum { kContents, kAttached, kIndex, kPalette, kRecords };
uint16_t g_rec[kRecords] = {};

// A buffer growing in 1024-byte steps; `failed` once a growth failed.
struct Buffer {
    MemHandle block = 0;
    int32_t used = 0, size = 0;
    bool failed = false;

    // After one failure further appends are refused, so a walk can go on and its caller need test
    // `failed` just once at the end.
    bool append(const void* data, int32_t n) {
        if (failed || n < 0) return false;
        if (static_cast<int64_t>(used) + n > size) {
            // Rounds up to whole steps: 1000 bytes used plus 100 more need 1100, which makes the
            // block 2048.
            const int64_t want = (static_cast<int64_t>(used) + n + kStep - 1) / kStep * kStep;
            // A size beyond 32 bits is treated like a failed allocation. The old handle stays in
            // `block` in both cases, so free() still releases it.
            MemHandle h = want > INT32_MAX ? 0
                          : block         ? mem_realloc(block, static_cast<int32_t>(want), MEM_MOVEABLE)
                                          : mem_alloc(static_cast<int32_t>(want), MEM_MOVEABLE);
            if (!h) return failed = true, false;
            block = h;
            size = static_cast<int32_t>(want);
        }
        auto* p = static_cast<uint8_t*>(mem_lock(block));
        if (!p) return failed = true, false;
        if (n) std::memcpy(p + used, data, static_cast<size_t>(n));
        mem_unlock(block);
        used += n;
        return true;
    }
    void free() {
        if (block) mem_free(block);
        *this = Buffer{};
    }
};

struct SaveWalk {
    Buffer data, index;
};

// Copies the object's bytes and does not free its block. The return value is 0 on success and
// failure alike, so save() learns of trouble from the buffers' `failed` flags.
MemHandle save_io(MemHandle block, int sub_key, void* argument, uint32_t id) {
    auto* w = static_cast<SaveWalk*>(argument);
    const int32_t n = block ? mem_get_size(block) : 0;
    auto* p = block ? static_cast<const uint8_t*>(mem_lock(block)) : nullptr;
    if (n > 0 && !p) {
        w->data.failed = true;
        return 0;
    }
    uint8_t entry[kIndexEntry];
    mem_put_u32(entry, id);
    mem_put_u32(entry + 4, static_cast<uint32_t>(sub_key));
    // The offset is taken before the append, where these bytes will begin: after a first piece of
    // 10 bytes the second gets offset 10.
    mem_put_u32(entry + 8, static_cast<uint32_t>(w->data.used));
    mem_put_u32(entry + 12, static_cast<uint32_t>(n));
    // The entry follows only when the data went in, so no entry describes bytes that are not
    // there.
    if (w->data.append(p, n)) w->index.append(entry, kIndexEntry);
    if (p) mem_unlock(block);
    return 0;
}

// The pointers are borrowed from the two locked records and hold only until restore_attached
// releases them.
struct LoadWalk {
    const uint8_t* data = nullptr;
    int32_t data_size = 0;
    const uint8_t* index = nullptr;
    int32_t entries = 0;
    bool no_memory = false;
};

// Returns a new copy for the first entry matching both id and sub key. A 0 can mean no entry or no
// memory; the flag tells the two apart for restore_attached.
MemHandle load_io(MemHandle, int sub_key, void* argument, uint32_t id) {
    auto* w = static_cast<LoadWalk*>(argument);
    for (int32_t i = 0; i < w->entries; ++i) {
        const uint8_t* e = w->index + i * kIndexEntry;
        if (mem_get_u32(e) != id || static_cast<int32_t>(mem_get_u32(e + 4)) != sub_key) continue;
        // Offset and length are used unchecked because index_fits has passed the whole index
        // before the broadcast.
        const int32_t offset = static_cast<int32_t>(mem_get_u32(e + 8));
        const int32_t length = static_cast<int32_t>(mem_get_u32(e + 12));
        MemHandle h = mem_alloc_copy(w->data + offset, length);
        if (!h) w->no_memory = true;
        return h;
    }
    return 0;
}

// Stores a copy of the buffer's bytes in the record (the store takes it).
int store_bytes(uint16_t record, MemHandle block, int32_t n) {
    // Without a slot nothing is written, and that counts as success.
    if (!exrec_slot()) return 0;
    MemHandle copy = block ? mem_duplicate(block) : mem_alloc(0, MEM_MOVEABLE);
    if (!copy) return ERR_NO_MEMORY;
    // The block may be larger than n because buffers grow in steps; n says how many bytes count.
    // If the store refuses, the copy is still ours to free.
    int rc = exrec_store_record(record, copy, n);
    if (rc) mem_free(copy);
    else exrec_release_record(record);
    return rc;
}

// The list's bytes with every registry object prepared for saving.
int store_contents() {
    DisplayList* list = exobj_display_list();
    // Four bytes are just the opening and closing zero words, so such a list has no records and is
    // stored empty; restore_list reads it back the same way.
    if (!list->block || list->used <= 4) return store_bytes(g_rec[kContents], 0, 0);
    auto* base = static_cast<const uint8_t*>(mem_lock(list->block));
    MemHandle copy = base ? mem_alloc_copy(base, static_cast<int32_t>(list->used)) : 0;
    if (base) mem_unlock(list->block);
    auto* p = static_cast<uint8_t*>(mem_lock(copy));
    if (!p) {
        if (copy) mem_free(copy);
        return ERR_NO_MEMORY;
    }
    // Preparation works on the copy and leaves the live list alone. The walk starts past the
    // opening zero word and steps over the trailing length too: a record of 110 bytes at 2 is
    // followed by one at 114.
    for (uint8_t* r = p + 2; dml_rec_length(r); r += dml_rec_length(r) + 2) exobj_prepare_save(r);
    mem_unlock(copy);
    int rc = exrec_slot() ? exrec_store_record(g_rec[kContents], copy, static_cast<int32_t>(list->used)) : 0;
    if (rc || !exrec_slot()) mem_free(copy);
    else exrec_release_record(g_rec[kContents]);
    return rc;
}

// The focus starts at byte 8, and the next display id at 18 ends the block at byte 22. restore()
// reads the same offsets, so both must change together.
void write_state(uint8_t* s) {
    for (int i = 0; i < kRecords; ++i) mem_put_u16(s + 2 * i, g_rec[i]);
    const ExwindFocus& f = exwind_focus();
    mem_put_u32(s + 8, f.icon);
    mem_put_u16(s + 12, f.sub);
    mem_put_u32(s + 14, static_cast<uint32_t>(f.active));
    mem_put_u32(s + 18, dml_next_id());
}

void broadcast(int code, int16_t word, void* io, void* argument) {
    DisplayMessage m;
    m.word = word;
    m.io = io;
    m.argument = argument;
    dobj_broadcast(exobj_display_list(), 0, code, &m);
}

int save(ModuleStateMessage* m) {
    exwind_flush_display();
    int32_t palette_size = 0;
    MemHandle palette = color_save_state(&palette_size);
    if (!palette) return ERR_NO_MEMORY;
    int rc = store_bytes(g_rec[kPalette], palette, palette_size);
    mem_free(palette);
    SaveWalk w;
    if (!rc) {
        // The broadcast reports nothing back, so failures inside save_io show up in the two flags
        // tested next.
        broadcast(kSave, 0, reinterpret_cast<void*>(static_cast<DobjIo>(save_io)), &w);
        if (w.data.failed || w.index.failed) rc = ERR_NO_MEMORY;
    }
    if (!rc) rc = store_bytes(g_rec[kAttached], w.data.block, w.data.used);
    if (!rc) rc = store_bytes(g_rec[kIndex], w.index.block, w.index.used);
    w.data.free();
    w.index.free();
    // The list is copied after the objects have handled the save message, so a change they make to
    // their records then is included.
    if (!rc) rc = store_contents();
    // The state block is written only once all four records have been dealt with.
    if (!rc && m->state) write_state(m->state);
    return rc;
}

// 1 when the bytes are a display list: a zero word, records framed by
// their even length (a display object's header at least) and its trailing
// copy, and the terminating zero word as the last two bytes.
bool framed(const uint8_t* p, int32_t n) {
    if (n < 4 || (n & 1) || mem_get_u16(p) != 0) return false;
    int64_t at = 2;
    while (at + 2 <= n) {
        const uint16_t len = mem_get_u16(p + at);
        if (len == 0) return at + 2 == n;
        // Leaves room for the trailing length and the closing zero word. In a list of 116 bytes a
        // record of 110 at 2 ends at 114, just where the last word must be zero.
        if ((len & 1) || len < DOBJ_HEADER_SIZE || len > DML_MAX_RECORD || at + len + 2 > n - 2) return false;
        if (mem_get_u16(p + at + len) != len) return false;
        at += len + 2;
    }
    return false;
}

// Index entries lie inside the attached data (sums in 64 bits).
bool index_fits(const uint8_t* index, int32_t n, int32_t data_size) {
    if (n % kIndexEntry) return false;
    for (int32_t i = 0; i < n; i += kIndexEntry) {
        // Negative values are refused first; an offset of 2147483647 with length 1 would wrap in
        // 32 bits and seem to fit.
        const int64_t offset = static_cast<int32_t>(mem_get_u32(index + i + 8));
        const int64_t length = static_cast<int32_t>(mem_get_u32(index + i + 12));
        if (offset < 0 || length < 0 || offset + length > data_size) return false;
    }
    return true;
}

struct Loaded {
    MemHandle block = 0;
    const uint8_t* bytes = nullptr;
    int32_t size = 0;
    uint16_t record = 0;
    // Copes with a partly filled or already released value, so error paths may call it freely. The
    // lock goes before the record.
    void release() {
        if (bytes) mem_unlock(block);
        if (block) exrec_release_record(record);
        *this = Loaded{};
    }
};

// A record's bytes, locked; 5002 when it cannot be read.
int load(uint16_t record, Loaded* out) {
    out->record = record;
    out->size = exrec_record_size(record);
    out->block = record ? exrec_load_record(record) : 0;
    if (!out->block) return ERR_NO_STATE;
    out->bytes = static_cast<const uint8_t*>(mem_lock(out->block));
    // Later readers trust `size`, so a block shorter than the recorded size is refused here.
    if ((!out->bytes && out->size > 0) || mem_get_size(out->block) < out->size) {
        out->release();
        return ERR_NO_STATE;
    }
    return 0;
}

// The restored list takes the contents; every record is made ready, and
// the next display id goes above every id read back.
int restore_list(const Loaded& contents, uint32_t next_id) {
    DisplayList* list = exobj_display_list();
    dml_free(list);
    if (contents.size <= 4) {
        dml_set_next_id(next_id);
        return 0;
    }
    if (!framed(contents.bytes, contents.size)) return EX_ERR_STATE_SIZE;
    // The list gets its own copy because the caller releases the record afterwards.
    MemHandle h = mem_alloc_copy(contents.bytes, contents.size);
    if (!h) return ERR_NO_MEMORY;
    list->block = h;
    list->used = static_cast<uint32_t>(contents.size);
    dml_restamp(list);
    uint8_t* base = dml_lock(list);
    if (!base) return ERR_NO_MEMORY;
    for (uint8_t* r = dml_first(list); r; r = dml_next(r)) {
        exobj_after_load(r);
        // With a saved next id of 12 and a record of id 15, the next becomes 16; lower ids leave
        // the saved value standing.
        if (dml_rec_id(r) >= next_id) next_id = dml_rec_id(r) + 1;
    }
    dml_unlock(list);
    dml_set_next_id(next_id);
    return 0;
}

// Needs the restored list in place, since the broadcast reaches the objects through it.
int restore_attached() {
    Loaded data, index;
    int rc = load(g_rec[kAttached], &data);
    if (!rc) rc = load(g_rec[kIndex], &index);
    if (!rc && !index_fits(index.bytes, index.size, data.size)) rc = EX_ERR_STATE_SIZE;
    if (!rc) {
        LoadWalk w{data.bytes, data.size, index.bytes, index.size / kIndexEntry, false};
        broadcast(kRestore, 0, reinterpret_cast<void*>(static_cast<DobjIo>(load_io)), &w);
        if (w.no_memory) rc = ERR_NO_MEMORY;
    }
    // The records stay locked until the broadcast is over, because load_io copies straight out of
    // them.
    data.release();
    index.release();
    return rc;
}

int restore(ModuleStateMessage* m) {
    if (m->state_size != EXWIND_STATE_SIZE || !m->state) return EX_ERR_STATE_SIZE;
    const uint8_t* s = m->state;
    for (int i = 0; i < kRecords; ++i) g_rec[i] = mem_get_u16(s + 2 * i);
    for (int i = 0; i < kRecords; ++i)
        if (g_rec[i] < 2) return EX_ERR_STATE_SIZE;   // record 1 is the directory
    exwind_set_transition(0, 0, 0);
    exwind_set_transition_busy(0);
    ExwindFocus& f = exwind_focus();
    // The saved active flag is not taken over; the focus starts as inactive.
    f = ExwindFocus{mem_get_u32(s + 8), mem_get_u16(s + 12), 0};
    Loaded palette;
    if (load(g_rec[kPalette], &palette)) return ERR_NO_MEMORY;
    color_restore_state(palette.bytes, palette.size);
    palette.release();
    Loaded contents;
    int rc = load(g_rec[kContents], &contents);
    if (rc) return ERR_NO_MEMORY;
    rc = restore_list(contents, mem_get_u32(s + 18));
    contents.release();
    if (!rc) rc = restore_attached();
    // The list may already be filled when a later step fails, so list and focus are emptied rather
    // than left half restored.
    if (rc) {
        dml_free(exobj_display_list());
        f = ExwindFocus{};
        return rc;
    }
    // A focus whose object did not come back is none.
    if (f.icon && !exobj_exists(f.icon, f.sub)) f = ExwindFocus{};
    return 0;
}

int init(ModuleStateMessage* m) {
    // All numbers are cleared first, so a failure part way leaves zeros and not numbers from an
    // earlier run.
    for (uint16_t& r : g_rec) r = 0;
    for (uint16_t& r : g_rec) {
        r = exrec_new_record();
        if (!r) return rm_last_error() ? rm_last_error() : ERR_NO_MEMORY;
    }
    if (scr_get_window()) color_use_piece_palette();
    exwind_restart_selection();
    exwind_erase_all();
    scr_presentation()->word2 = 0;
    // The size is reported even when there is no state block to fill.
    m->state_size = EXWIND_STATE_SIZE;
    if (m->state) write_state(m->state);
    return 0;
}

// The objects get message 12 while their records still exist; freeing the list first would leave
// nobody to receive it.
void close_list() {
    broadcast(kFree, 0, nullptr, nullptr);
    dml_free(exobj_display_list());
}

}  // namespace

int exwind_state(ModuleStateMessage* m) {
    switch (m->operation) {
    case EXOP_INIT: return init(m);
    case EXOP_RESTORE: return restore(m);
    case EXOP_SAVE: return save(m);
    case EXOP_CLOSE:
        close_list();
        if (g_close) g_close();
        return 0;
    case EXOP_DELETE:
        exwind_erase_all();
        for (uint16_t& r : g_rec) {
            exrec_drop_record(r, 1);
            // Zeroed so that a dropped record's number is not used again.
            r = 0;
        }
        return 0;
    case EXOP_SUSPEND:
        broadcast(kSuspend, 0, nullptr, nullptr);
        exmotion_stop_task();
        return 0;
    case EXOP_RESUME:
        // Resuming sends the same message as suspending; the word, 1 here and 0 there, tells them
        // apart.
        broadcast(kSuspend, 1, nullptr, nullptr);
        if (scr_get_window()) exmotion_resume_task();
        return 0;
    case EXOP_ACTIVATED: exwind_set_focus_active(1); return 0;
    case EXOP_DEACTIVATED: exwind_set_focus_active(0); return 0;
    case EXOP_SHOWN_AGAIN:
        // A run restored mid-motion goes on moving once it is resumed.
        if (!exk_get_suspended()) exmotion_resume_task();
        broadcast(kRunStarts, 0, nullptr, nullptr);
        if (g_notice) g_notice(0);
        return 0;
    case EXOP_RUN_ENDS:
        broadcast(kRunEnds, 0, nullptr, nullptr);
        // Deleted objects are purged after the run-end message has gone round. exw_end_run saves
        // the state before this operation, so the save still sees the list unpurged.
        dobj_purge_deleted(exobj_display_list(), 1);
        exmotion_stop_task();
        if (g_notice) g_notice(1);
        return 0;
    default: return 0;
    }
}

// There is one place for each hook: a later call replaces the earlier hook and null removes it.
// The notice hook gets 0 when the window is shown and 1 when the run ends.
void exwindst_set_notice_hook(void (*hook)(int which)) { g_notice = hook; }
void exwindst_set_close_hook(void (*hook)()) { g_close = hook; }
