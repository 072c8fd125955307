// The module-state table, the state directory in record 1 of the user
// record file, and the operations that create, restore, save, suspend and
// close the run state.
#include "hostlink/netprof.h"
#include "script/exstate.h"

#include <cstring>
#include <vector>

#include "shell/tagl.h"
#include "store/experm.h"
#include "store/exrec.h"
#include "store/fs.h"
#include "store/open.h"
#include "store/rm.h"

namespace {

ModuleStateHandler g_table[EX_MODULE_COUNT + 1] = {};
ExRunServices g_services;
bool g_open = false;
bool g_saving = false;
bool g_restoring = false;
bool g_fatal_shown = false;
bool g_display_error_shown = false;
bool g_suspended = false;

constexpr int ERR_DAMAGED = 5000;
constexpr int ERR_NO_DIRECTORY = 5002;

// Operation 4 to the modules in `done`, last first.
void unwind(const std::vector<int>& done) {
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
        ModuleStateMessage m;
        m.operation = EXOP_CLOSE;
        ex_send_module_message(*it, &m);
    }
}

std::vector<int> all_modules() {
    std::vector<int> v;
    for (int n = 1; n <= EX_MODULE_COUNT; ++n) v.push_back(n);
    return v;
}

// Operation 1 to one module into a zeroed scratch block; the bytes the
// module leaves alone reach the disk as zeroes, never as stale memory.
int init_module(int module, int fresh, uint8_t* scratch, uint16_t* length) {
    std::memset(scratch, 0, EX_SCRATCH_SIZE);
    ModuleStateMessage m;
    m.operation = EXOP_INIT;
    m.state = scratch;
    m.fresh_start = static_cast<int16_t>(fresh);
    int rc = ex_send_module_message(module, &m);
    if (rc) return rc;
    if (m.state_size < 0 || m.state_size > EX_SCRATCH_SIZE) return ERR_DAMAGED;
    *length = m.state_size ? static_cast<uint16_t>(m.state_size) : 1;
    return 0;
}

int resume_setting() {
    int variable = g_services.resume_variable ? g_services.resume_variable() : 1;
    return variable && open_piece_resumes();
}

void report_store_error(int error) {
    // Modules writing their state must not raise boxes; one box per run.  A
    // restore that fails is told by the open, as a damaged record file.
    if (g_saving || g_restoring || g_fatal_shown || !g_services.show_fatal) return;
    if (g_services.show_fatal(error)) g_fatal_shown = true;
}

}  // namespace

void ex_set_run_services(const ExRunServices* services) {
    if (!services) {
        g_services = ExRunServices{};
        return;
    }
    auto take = [](auto& mine, auto theirs) {
        if (theirs) mine = theirs;
    };
    take(g_services.resume_variable, services->resume_variable);
    take(g_services.show_fatal, services->show_fatal);
    take(g_services.show_save_error, services->show_save_error);
    take(g_services.flush_display, services->flush_display);
    take(g_services.restart_extras, services->restart_extras);
}

int ex_register_module(int module, ModuleStateHandler handler) {
    if (module < 1 || module > EX_MODULE_COUNT) return ERR_DAMAGED;
    g_table[module] = handler;
    return 0;
}

int ex_module_registered(int module) {
    return module >= 1 && module <= EX_MODULE_COUNT && g_table[module] != nullptr;
}

void ex_register_builtin_modules() {
    ex_register_module(EXMOD_SESSION, experm_state);
    ex_register_module(EXMOD_ICON_FLAGS, exdata_state);
    ex_register_module(EXMOD_MISC, exmisc_state);
    exrec_set_error_reporter(report_store_error);
    // Opening and closing a piece drive the run state.
    OpenServices open = *open_get_services();
    open.open_state = ex_open_state;
    open.new_state = ex_new_state;
    open.close_state = ex_close_state;
    open.save_state = ex_save_state;
    open_set_services(&open);
}

int ex_send_module_message(int module, ModuleStateMessage* message) {
    if (module < 1 || module > EX_MODULE_COUNT) return ERR_DAMAGED;
    return g_table[module] ? g_table[module](message) : 0;
}

void ex_broadcast_module_message(ModuleStateMessage* message) {
    for (int n = 1; n <= EX_MODULE_COUNT; ++n) ex_send_module_message(n, message);
}

int ex_state_is_open() { return g_open; }
int ex_is_saving() { return g_saving; }
void ex_set_fatal_shown(int on) { g_fatal_shown = on != 0; }
int ex_fatal_shown() { return g_fatal_shown; }
void ex_set_display_error_shown(int on) { g_display_error_shown = on != 0; }
int ex_display_error_shown() { return g_display_error_shown; }
int ex_is_suspended() { return g_suspended; }

void ex_set_suspended(int resume) {
    bool want = resume == 0;
    if (!g_open || g_suspended == want) return;
    g_suspended = want;
    ModuleStateMessage m;
    m.operation = resume ? EXOP_RESUME : EXOP_SUSPEND;
    ex_broadcast_module_message(&m);
}

// ---- the stamp --------------------------------------------------------------------

uint32_t ex_checksum(const uint8_t* data, uint16_t length) {
    uint32_t n = length, a = n;
    const uint8_t* p = data;
    while (n > 4) {
        a = (a + mem_get_u32(p)) | n;
        p += 4;
        n -= 4;
    }
    return a;
}

void ex_make_stamp(uint8_t out[EX_STAMP_SIZE]) {
    std::memset(out, 0, EX_STAMP_SIZE);
    uint16_t length = 0;
    if (uint8_t* item = exrec_lock_item(EXREC_DIRECTORY, EXMOD_KERNEL, &length)) {
        mem_put_u32(out + 4, ex_checksum(item, length));
        exrec_unlock_item(EXREC_DIRECTORY, EXMOD_KERNEL, 0, item);
    }
    int slot = open_current_slot();
    mem_put_u32(out, static_cast<uint32_t>(slot ? rm_get_end(slot) : 0));
    mem_put_u16(out + 12, EX_STATE_FORMAT);
}

namespace {

// Record 1 is a whole tagged list, as every save writes it: its items end
// with the list's end mark exactly at the record's end.
bool directory_whole() {
    MemHandle block = exrec_load_record(EXREC_DIRECTORY);
    if (!block) return false;
    int32_t size = exrec_record_size(EXREC_DIRECTORY);
    const uint8_t* p = static_cast<const uint8_t*>(mem_lock(block));
    bool whole = p && size <= mem_get_size(block) &&
                 tagl_get_size(p, static_cast<uint32_t>(size)) == static_cast<uint32_t>(size);
    if (p) mem_unlock(block);
    exrec_release_record(EXREC_DIRECTORY);
    return whole;
}

}  // namespace

int ex_check_stamp() {
    if (exrec_record_size(EXREC_DIRECTORY) == 0) return ERR_NO_DIRECTORY;
    uint16_t length = 0;
    uint8_t stored[EX_STAMP_SIZE];
    uint8_t* item = exrec_lock_item(EXREC_DIRECTORY, EX_STAMP_TAG, &length);
    // A directory never saved has no stamp; one that is no list is damaged.
    if (!item) return directory_whole() ? EX_ERR_STATE_SIZE : ERR_DAMAGED;
    bool sized = length == EX_STAMP_SIZE;
    if (sized) std::memcpy(stored, item, EX_STAMP_SIZE);
    exrec_unlock_item(EXREC_DIRECTORY, EX_STAMP_TAG, 0, item);
    if (!sized) return ERR_DAMAGED;
    uint8_t now[EX_STAMP_SIZE];
    ex_make_stamp(now);
    if (!std::memcmp(now, stored, EX_STAMP_SIZE)) return 0;
    // The checksum is of the directory's own kernel item, whatever the
    // piece: when it alone differs, the file changed after it was saved.
    const bool same_piece = !std::memcmp(now, stored, 4) && !std::memcmp(now + 8, stored + 8, EX_STAMP_SIZE - 8);
    return same_piece ? ERR_DAMAGED : EX_ERR_STATE_SIZE;
}

// ---- creating ---------------------------------------------------------------------

int ex_new_state(FileSpec* records) {
    if (records) {
        if (fs_is_open_elsewhere(records, 0)) return FS_ERR_ACCESS;
        fs_delete(records);
    }
    if (int rc = exrec_open(records, 1)) return rc;
    g_suspended = false;
    MemHandle list = tagl_create();
    std::vector<int> done;
    uint8_t scratch[EX_SCRATCH_SIZE];
    int rc = list ? 0 : RM_ERR_NO_MEMORY;
    for (int n = 1; n <= EX_MODULE_COUNT && !rc; ++n) {
        if (!ex_module_registered(n)) continue;   // a module not built has no item
        uint16_t length = 0;
        rc = init_module(n, 1, scratch, &length);
        if (!rc && !tagl_set_item(list, static_cast<uint16_t>(n), scratch, length)) rc = RM_ERR_NO_MEMORY;
        if (!rc) done.push_back(n);
    }
    if (!rc) {
        uint8_t* p = static_cast<uint8_t*>(mem_lock(list));
        int32_t size = static_cast<int32_t>(tagl_get_size(p, static_cast<uint32_t>(mem_get_size(list))));
        mem_unlock(list);
        rc = exrec_store_record(EXREC_DIRECTORY, list, size);
        if (rc) {
            done = all_modules();
        } else {
            list = 0;   // the store holds it now
            exrec_release_record(EXREC_DIRECTORY);
        }
    }
    if (list) tagl_free(list);
    if (rc) {
        unwind(done);
        exrec_close();
        return rc;
    }
    g_open = true;
    return 0;
}

// ---- restoring --------------------------------------------------------------------

namespace {

struct RestoreWalk {
    int result = 0;
    std::vector<int> done;
    bool seen[EX_MODULE_COUNT + 1] = {};
};

int restore_item(uint16_t tag, uint8_t* data, uint16_t length, void* argument, int*) {
    auto* w = static_cast<RestoreWalk*>(argument);
    if (tag >= EX_STAMP_TAG) return 1;
    if (tag < 1 || tag > EX_MODULE_COUNT) {
        w->result = ERR_DAMAGED;
        return 0;
    }
    ModuleStateMessage m;
    m.operation = EXOP_RESTORE;
    m.state_size = static_cast<int16_t>(length);
    m.state = data;
    w->result = ex_send_module_message(tag, &m);
    w->seen[tag] = true;
    if (w->result) return 0;
    w->done.push_back(tag);
    return 1;
}

// Modules of this build that the saved directory lacks start fresh; the
// directory is rebuilt in module order with their items added.
int add_missing_modules(RestoreWalk* w) {
    std::vector<int> missing;
    for (int n = 1; n <= EX_MODULE_COUNT; ++n)
        if (ex_module_registered(n) && !w->seen[n]) missing.push_back(n);
    if (missing.empty()) return 0;
    MemHandle old = exrec_load_record(EXREC_DIRECTORY);
    if (!old) return rm_last_error() ? rm_last_error() : ERR_NO_DIRECTORY;
    MemHandle list = tagl_create();
    int rc = list ? 0 : RM_ERR_NO_MEMORY;
    const uint8_t* p = static_cast<const uint8_t*>(mem_lock(old));
    uint32_t avail = p ? static_cast<uint32_t>(exrec_record_size(EXREC_DIRECTORY)) : 0;
    if (avail > static_cast<uint32_t>(mem_get_size(old))) avail = static_cast<uint32_t>(mem_get_size(old));
    uint8_t scratch[EX_SCRATCH_SIZE];
    for (int n = 1; n <= EX_MODULE_COUNT && !rc; ++n) {
        uint16_t length = 0;
        if (const uint8_t* item = tagl_find(p, avail, static_cast<uint16_t>(n))) {
            length = mem_get_u16(item + 2);
            if (!tagl_set_item(list, static_cast<uint16_t>(n), item + 4, length)) rc = RM_ERR_NO_MEMORY;
        } else if (ex_module_registered(n)) {
            rc = init_module(n, 1, scratch, &length);
            if (!rc) w->done.push_back(n);
            if (!rc && !tagl_set_item(list, static_cast<uint16_t>(n), scratch, length)) rc = RM_ERR_NO_MEMORY;
        }
    }
    // Everything past the modules (the stamp and later tags) follows as it was.
    for (uint32_t at = 0; !rc && at + 4 <= avail;) {
        uint16_t tag = mem_get_u16(p + at), length = mem_get_u16(p + at + 2);
        if (!tag || at + 4 + length > avail) break;
        if (tag > EX_MODULE_COUNT && !tagl_set_item(list, tag, p + at + 4, length)) rc = RM_ERR_NO_MEMORY;
        at += 4 + ((length + 1u) & ~1u);
    }
    if (p) mem_unlock(old);
    exrec_release_record(EXREC_DIRECTORY);
    if (!rc) {
        uint8_t* q = static_cast<uint8_t*>(mem_lock(list));
        int32_t size = static_cast<int32_t>(tagl_get_size(q, static_cast<uint32_t>(mem_get_size(list))));
        mem_unlock(list);
        rc = exrec_store_record(EXREC_DIRECTORY, list, size);
        if (!rc) {
            exrec_release_record(EXREC_DIRECTORY);
            return 0;
        }
    }
    if (list) tagl_free(list);
    return rc;
}

int open_without_resume(FileSpec* records) {
    // Only the session data carries over into the fresh run state.
    uint8_t session[EX_SCRATCH_SIZE] = {};
    uint16_t length = 0;
    if (uint8_t* item = exrec_lock_item(EXREC_DIRECTORY, EXMOD_SESSION, &length)) {
        if (length > EX_SCRATCH_SIZE) length = 0;
        std::memcpy(session, item, length);
        exrec_unlock_item(EXREC_DIRECTORY, EXMOD_SESSION, 0, item);
    }
    exrec_close();
    if (int rc = ex_new_state(records)) return rc;
    ModuleStateMessage m;
    m.operation = EXOP_RESTORE;
    m.state_size = static_cast<int16_t>(length);
    m.state = session;
    int rc = ex_send_module_message(EXMOD_SESSION, &m);
    return rc == EX_ERR_STATE_SIZE ? 0 : rc;
}

// A saved state that cannot be used because of what is in the file, as
// 5000: the store found damage reading a record, or a module refused the
// state it was given.  A store error of another kind (memory, a read
// error) is passing and returned as it is, and so is a cancel.
int refused_restore(int result) {
    int store = exrec_first_error();
    if (exrec_is_damage(store)) return ERR_DAMAGED;
    if (store) return store;
    return result == OPEN_ERR_CANCELLED ? result : ERR_DAMAGED;
}

}  // namespace

int ex_open_state(FileSpec* records, int force) {
    if (int rc = exrec_open(records, 0)) return exrec_is_damage(rc) ? ERR_DAMAGED : rc;
    if (int rc = ex_check_stamp()) {
        // Record 1 that cannot be read is damage, not a missing state, and
        // so are records without record 1: the directory is always saved
        // with them.
        const bool orphans = rc == ERR_NO_DIRECTORY && rm_get_entry_count(exrec_slot()) > 0;
        if (orphans || exrec_is_damage(exrec_first_error())) rc = ERR_DAMAGED;
        exrec_close();
        return rc;
    }
    if (!open_piece_resumes() && !force) return open_without_resume(records);
    RestoreWalk walk;
    g_restoring = true;
    exrec_enumerate_items(EXREC_DIRECTORY, restore_item, &walk);
    if (!walk.result) walk.result = add_missing_modules(&walk);
    g_restoring = false;
    if (walk.result) {
        unwind(walk.done);
        int rc = refused_restore(walk.result);
        exrec_close();
        return rc;
    }
    g_open = true;
    // The directory was written while the run was suspended for saving.
    g_suspended = true;
    ex_set_suspended(1);
    return 0;
}

// ---- saving, closing, restarting ----------------------------------------------------

namespace {

// A module's state item, copied out of the state directory: modules save
// into the copy, so nothing a module writes while saving (its own records,
// the user record file growing) can move the directory under the walk.
struct SavedItem {
    uint16_t tag;
    std::vector<uint8_t> state;
};

int collect_item(uint16_t tag, uint8_t* data, uint16_t length, void* argument, int*) {
    if (tag < EX_STAMP_TAG)
        static_cast<std::vector<SavedItem>*>(argument)->push_back({tag, std::vector<uint8_t>(data, data + length)});
    return 1;
}

// Each module saves into its item; the items saved (up to a module that
// fails) then go back into the directory.
int save_modules() {
    std::vector<SavedItem> items;
    exrec_enumerate_items(EXREC_DIRECTORY, collect_item, &items);
    int rc = 0;
    size_t saved = 0;
    while (saved < items.size() && !rc) {
        SavedItem& item = items[saved++];
        ModuleStateMessage m;
        m.operation = EXOP_SAVE;
        m.state_size = static_cast<int16_t>(item.state.size());
        m.state = item.state.data();
        rc = ex_send_module_message(item.tag, &m);
    }
    for (size_t i = 0; i < saved; ++i) {
        const SavedItem& item = items[i];
        int put = exrec_put_item(EXREC_DIRECTORY, item.tag, item.state.data(), static_cast<uint32_t>(item.state.size()));
        if (!rc) rc = put;
    }
    return rc;
}

}  // namespace

int ex_save_state(int force) {
    if (!g_open || g_fatal_shown || !(force || resume_setting())) return 0;
    bool was_suspended = g_suspended;
    if (!was_suspended) ex_set_suspended(0);
    g_saving = true;
    int rc = save_modules();
    if (!rc) {
        uint8_t stamp[EX_STAMP_SIZE];
        ex_make_stamp(stamp);
        rc = exrec_put_item(EXREC_DIRECTORY, EX_STAMP_TAG, stamp, EX_STAMP_SIZE);
    }
    g_saving = false;
    if (!rc) rc = exrec_flush();
    if (rc && was_suspended && (open_piece_resumes() || force) && g_services.show_save_error)
        g_services.show_save_error(rc);
    if (!was_suspended) ex_set_suspended(1);
    return rc;
}

void ex_close_state() {
    if (g_open) {
        ModuleStateMessage m;
        m.operation = EXOP_CLOSE;
        ex_broadcast_module_message(&m);
        exrec_close();
    }
    g_open = false;
    g_suspended = false;
    g_display_error_shown = false;
    g_fatal_shown = false;
}

void ex_restart_state() {
    if (g_services.flush_display) g_services.flush_display();
    g_display_error_shown = false;
    g_fatal_shown = false;
    bool was_open = g_open;
    if (was_open) {
        ModuleStateMessage m;
        m.operation = EXOP_DELETE;
        ex_broadcast_module_message(&m);
    }
    ModuleStateMessage m;
    m.operation = EXOP_INIT;
    m.fresh_start = was_open ? 0 : 1;
    ex_broadcast_module_message(&m);
    if (g_services.restart_extras) g_services.restart_extras();
    // The piece starts over: its traffic is counted afresh.
    netprof_clear();
}
