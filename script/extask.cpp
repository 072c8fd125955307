// Module 3: runtime tasks.  Every runtime task is a task of the idle
// pump's list whose callback is extask_run; the list itself is the only
// place they are kept, so finding, pausing and saving them are walks over
// it that pick out the tasks with this callback.
#include "script/extask.h"

#include <cstring>

#include "script/evname.h"
#include "script/exstate.h"
#include "shell/mem.h"
#include "shell/tagl.h"
#include "store/exrec.h"
#include "store/rm.h"

namespace {

// Indexed by kind. A null entry leaves that kind's tasks waiting in the list, except for
// EXTASK_SAVE, where handler_of falls back to periodic_save.
ExtaskHandler g_handlers[EXTASK_KIND_COUNT] = {};
ExtaskPoster g_poster = nullptr;
// Number of the record the tasks are saved under. 0 means there is none, and save then returns 0
// without writing anything.
uint16_t g_record = 0;

// The callback identifies a task as ours, and the size check makes sure kind, a and b lie inside
// the record before the cast. The cast also needs IdleTask to stay the first member of
// ExtaskRecord.
ExtaskRecord* as_runtime_task(IdleTask* t) {
    if (!t || t->callback != extask_run || t->size < sizeof(ExtaskRecord)) return nullptr;
    return reinterpret_cast<ExtaskRecord*>(t);
}

// ---- walks over the task list ---------------------------------------------

struct Key {
    int32_t kind, a, b;
    ExtaskRecord* found;
};

// The triple (kind, a, b) is a task's identity here, so the walk stops at the first match.
int find_visit(IdleTask* t, void* data) {
    auto* k = static_cast<Key*>(data);
    ExtaskRecord* r = as_runtime_task(t);
    if (r && r->kind == k->kind && r->a == k->a && r->b == k->b) {
        k->found = r;
        return kTaskStop;
    }
    return kTaskGoOn;
}

ExtaskRecord* find(int32_t kind, int32_t a, int32_t b) {
    Key k{kind, a, b, nullptr};
    task_enumerate(find_visit, &k);
    return k.found;
}

// Writes the flag straight into each runtime task. Other tasks of the idle pump have a different
// callback and are left as they are.
int pause_visit(IdleTask* t, void* data) {
    if (as_runtime_task(t)) t->paused = *static_cast<int*>(data);
    return kTaskGoOn;
}

int delete_visit(IdleTask* t, void*) { return as_runtime_task(t) ? kTaskDelete : kTaskGoOn; }

void delete_all() {
    task_enumerate(delete_visit, nullptr);
    task_compact();
}

// ---- kind 3: periodic save ------------------------------------------------

int periodic_save(int32_t a, int32_t) {
    // The save is posted instead of made here, so the task list is not walked for saving from
    // inside one of its own callbacks. With a = 0 one save is posted and the returned 0 ends the
    // task; with a = 1 it repeats.
    if (g_poster) g_poster(extask_save_callback, 0);
    return a != 0;
}

// The range check guards the array index. A handler installed for EXTASK_SAVE takes precedence
// over the built-in one, and setting it back to null brings periodic_save back.
ExtaskHandler handler_of(int32_t kind) {
    if (kind < 0 || kind >= EXTASK_KIND_COUNT) return nullptr;
    if (kind == EXTASK_SAVE && !g_handlers[kind]) return periodic_save;
    return g_handlers[kind];
}

// ---- adding ----------------------------------------------------------------

// Adds a task with the given header fields; returns its id or 0.
int32_t add_task(int32_t kind, int32_t a, int32_t b, int32_t interval, uint16_t mask, int paused) {
    ExtaskRecord r;
    std::memset(&r, 0, sizeof r);
    r.kind = kind;
    r.a = a;
    r.b = b;
    int32_t id = task_set(0, &r.task, sizeof r, extask_run, interval, mask);
    // The flag goes on the list's record, looked up by key, and not on the local r. Both callers
    // have already checked that the key is absent, so the lookup can only meet the new task.
    if (id && paused) {
        if (ExtaskRecord* live = find(kind, a, b)) live->task.paused = 1;
    }
    return id;
}

}  // namespace

void extask_set_handler(int kind, ExtaskHandler handler) {
    if (kind >= 0 && kind < EXTASK_KIND_COUNT) g_handlers[kind] = handler;
}

void extask_set_poster(ExtaskPoster poster) { g_poster = poster; }

void extask_save_callback(int32_t) { ex_save_state(1); }

int extask_add(int32_t kind, int32_t a, int32_t b, int32_t period) {
    // A task already present keeps its period and paused state; the period passed here is ignored.
    // To change a period, remove the task first and add it again.
    if (find(kind, a, b)) return 1;
    return add_task(kind, a, b, period, EXTASK_EVENT_MASK, ex_is_suspended()) != 0;
}

int extask_ensure(int32_t kind, int32_t a, int32_t b, int32_t period) { return extask_add(kind, a, b, period); }

void extask_remove(int32_t kind, int32_t a, int32_t b) {
    if (ExtaskRecord* r = find(kind, a, b)) task_delete(r->task.id);
}

void extask_set_enabled(int flag) {
    int paused = flag ? 0 : 1;
    task_enumerate(pause_visit, &paused);
}

int extask_exists(int32_t kind, int32_t a, int32_t b) { return find(kind, a, b) != nullptr; }

int extask_run(IdleTask* record) {
    ExtaskRecord* r = as_runtime_task(record);
    if (!r) return kTaskGoOn;
    ExtaskHandler h = handler_of(r->kind);
    // A kind whose module has not joined keeps its tasks for when it does.
    if (!h) return kTaskGoOn;
    // The handler gets a and b by value, and r is not read after the call.
    return h(r->a, r->b) == 0 ? kTaskDelete : kTaskGoOn;
}

// ---- the saved form ----------------------------------------------------------

namespace {

// One task as saved: the header field by field (the callback's place holds
// 0: an address means nothing in another run), then kind, a and b.
void put_task(uint8_t* out, const ExtaskRecord& r) {
    // The offsets are the file format: 2 bytes of size, then fields without padding, ending with b
    // at 36..39, which makes 40. restore_task reads interval at 10, mask at 18, and kind, a and b
    // from 28, so both functions must change together.
    mem_put_u16(out, EXTASK_SAVED_SIZE);
    mem_put_u32(out + 2, static_cast<uint32_t>(r.task.id));
    mem_put_u32(out + 6, 0);
    mem_put_u32(out + 10, static_cast<uint32_t>(r.task.interval));
    mem_put_u32(out + 14, r.task.next_due);
    mem_put_u16(out + 18, r.task.event_mask);
    mem_put_u32(out + 20, static_cast<uint32_t>(r.task.paused));
    mem_put_u32(out + 24, static_cast<uint32_t>(r.task.deleted));
    mem_put_u32(out + 28, static_cast<uint32_t>(r.kind));
    mem_put_u32(out + 32, static_cast<uint32_t>(r.a));
    mem_put_u32(out + 36, static_cast<uint32_t>(r.b));
}

// tag is the last one given out. The first task gets 1, because tag 0 marks the end of the list
// for restore_tasks.
struct Collect {
    MemHandle list;
    uint16_t tag;
    bool failed;
};

int collect_visit(IdleTask* t, void* data) {
    auto* c = static_cast<Collect*>(data);
    ExtaskRecord* r = as_runtime_task(t);
    if (!r || c->failed) return kTaskGoOn;
    uint8_t bytes[EXTASK_SAVED_SIZE];
    put_task(bytes, *r);
    // One more step from 0xFFFF would wrap to 0 and read back as the end of the list, so that
    // counts as a failure. Later visits then do nothing.
    if (c->tag == 0xFFFF || !tagl_set_item(c->list, ++c->tag, bytes, EXTASK_SAVED_SIZE)) c->failed = true;
    return kTaskGoOn;
}

int save(ModuleStateMessage* m) {
    if (m->state_size != EXTASK_STATE_SIZE || !m->state || !g_record) return 0;
    mem_put_u16(m->state, g_record);
    Collect c{tagl_create(), 0, false};
    if (!c.list) return RM_ERR_NO_MEMORY;
    task_enumerate(collect_visit, &c);
    if (c.failed) {
        tagl_free(c.list);
        return RM_ERR_NO_MEMORY;
    }
    auto* p = static_cast<uint8_t*>(mem_lock(c.list));
    // The length stored is the one tagl_get_size measures within the block, not the size of the
    // block itself.
    uint32_t size = p ? tagl_get_size(p, static_cast<uint32_t>(mem_get_size(c.list))) : 0;
    if (p) mem_unlock(c.list);
    int rc = exrec_store_record(g_record, c.list, static_cast<int32_t>(size));
    if (rc) {
        // A failed store leaves the list with this function, which must free it. After a
        // successful one it must not be freed here.
        tagl_free(c.list);
        return rc;
    }
    exrec_release_record(g_record);   // the store holds the list now
    return 0;
}

// Re-creates one saved task, paused.  Tasks of unknown kinds, of another
// size and repeats of a (kind, a, b) already present are skipped.
int restore_task(const uint8_t* item, uint16_t length) {
    if (length != EXTASK_SAVED_SIZE) return 0;
    int32_t kind = static_cast<int32_t>(mem_get_u32(item + 28));
    int32_t a = static_cast<int32_t>(mem_get_u32(item + 32));
    int32_t b = static_cast<int32_t>(mem_get_u32(item + 36));
    if (kind < 0 || kind >= EXTASK_KIND_COUNT || find(kind, a, b)) return 0;
    // Only interval and mask are taken from the saved header. The id and due time are not read
    // back, and the task starts paused whatever its saved flag says.
    int32_t interval = static_cast<int32_t>(mem_get_u32(item + 10));
    uint16_t mask = mem_get_u16(item + 18);
    return add_task(kind, a, b, interval, mask, 1) ? 0 : RM_ERR_NO_MEMORY;
}

// Walks the tagged items of a loaded record within the bytes it holds; a
// list that runs past them is damaged.
int restore_tasks(const uint8_t* p, uint32_t avail) {
    uint32_t at = 0;
    while (at + 2 <= avail) {
        uint16_t tag = mem_get_u16(p + at);
        if (tag == 0) return 0;
        if (at + 4 > avail) break;
        uint16_t length = mem_get_u16(p + at + 2);
        if (at + 4 + length > avail) break;
        if (int rc = restore_task(p + at + 4, length)) return rc;
        // Items start on even offsets, so an odd length takes one padding byte: a length of 5
        // advances by 4 + 6 = 10. A saved task of 40 bytes advances by 44.
        at += 4 + ((length + 1u) & ~1u);
    }
    // A list may end without a 0 tag if it fills the bytes exactly. The padding of a last odd item
    // can carry at one past avail, hence the >=.
    return at >= avail ? 0 : RM_ERR_DAMAGED;
}

int restore(const ModuleStateMessage* m) {
    if (m->state_size != EXTASK_STATE_SIZE || !m->state) return EX_ERR_STATE_SIZE;
    uint16_t record = mem_get_u16(m->state);
    if (record < 2 || !exrec_slot() || rmdir_find(exrec_slot(), record) < 0) return RM_ERR_NO_MEMORY;
    MemHandle block = exrec_load_record(record);
    if (!block) return RM_ERR_NO_MEMORY;
    int32_t stored = exrec_record_size(record), held = mem_get_size(block);
    // Bounds the walk by both the record's stored size and the block's size, whichever is smaller.
    uint32_t avail = static_cast<uint32_t>(stored < held ? stored : held);
    auto* p = static_cast<const uint8_t*>(mem_lock(block));
    int rc = p ? restore_tasks(p, avail) : RM_ERR_NO_MEMORY;
    if (p) mem_unlock(block);
    exrec_release_record(record);
    // A partly restored set is not kept. delete_all also removes runtime tasks that existed before
    // the restore began.
    if (rc) {
        delete_all();
        return rc;
    }
    // The record is adopted and the tasks are started only after the whole list has been read.
    // Until then each restored task is paused.
    g_record = record;
    extask_set_enabled(1);
    return 0;
}

int init(ModuleStateMessage* m) {
    m->state_size = EXTASK_STATE_SIZE;
    g_record = exrec_new_record();
    if (!g_record) {
        int rc = rm_last_error();
        return rc ? rc : RM_ERR_NO_MEMORY;
    }
    if (m->state) mem_put_u16(m->state, g_record);
    return 0;
}

}  // namespace

int extask_state(ModuleStateMessage* m) {
    switch (m->operation) {
    case EXOP_INIT:
        return init(m);
    case EXOP_RESTORE:
        return restore(m);
    case EXOP_SAVE:
        return save(m);
    // Closing forgets the record but leaves it in the store for a later restore; EXOP_DELETE
    // removes it as well.
    case EXOP_CLOSE:
        delete_all();
        g_record = 0;
        return 0;
    case EXOP_DELETE:
        delete_all();
        if (g_record) exrec_delete_record(g_record);
        g_record = 0;
        return 0;
    case EXOP_SUSPEND:
    case EXOP_RUN_ENDS:
        extask_set_enabled(0);
        return 0;
    case EXOP_RESUME:
        // The two ways of starting again check different conditions: a resume needs a run window,
        // while being shown again needs the run not to be suspended.
        if (ev_run_window()) extask_set_enabled(1);
        return 0;
    case EXOP_SHOWN_AGAIN:
        if (!ex_is_suspended()) extask_set_enabled(1);
        return 0;
    default:
        return 0;
    }
}

int extask_register() { return ex_register_module(EXMOD_TASKS, extask_state); }
