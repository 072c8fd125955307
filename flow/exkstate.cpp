// Module 1: the kernel's position, its call-frame list and icon log, and
// the run variables kept with them (Resume, ResumeIcon, ExitIcon, the
// tracking switch).  The 92-byte state block is written field by field;
// the request's callback and the list's handle mean nothing in another
// run, so their places hold 0, and a restored block is checked against
// the running piece before the kernel trusts it.  The frame list and the
// log are their records' loaded blocks, which the store owns: each is the
// kernel's only while the store still holds it in its record (see
// exk_held_frames and held_log).
#include <cstring>

#include "flow/exkint.h"
#include "script/exeval.h"
#include "script/exstate.h"
#include "shell/tagl.h"
#include "store/exrec.h"
#include "store/open.h"
#include "store/rm.h"

namespace {

KernelVars& V() { return exk_vars(); }

int slot() { return open_current_slot(); }
NodeId root() { return slot() ? nd_get_root(slot()) : 0; }

void free_frames() {
    V().frames = 0;
    V().frames_record = 0;
    V().depth = 0;
}

// Takes the list, the store's block of `record` now, as the frame list.
void hold_frames(uint16_t record, MemHandle list) {
    V().frames = list;
    V().frames_record = record;
    V().frames_checked = 0;
}

void forget_log() {
    V().log_block = 0;
    V().log_record = 0;
    V().log_size = V().log_pos = 0;
    V().log_wrapped = 0;
}

// The log's block, or 0 once the store no longer holds it in the log's
// record (exrec_held_block); the log is then forgotten, so that nothing
// reads, writes, saves, releases or deletes through it.  A log without a
// record (the file took none) is the kernel's own block.
MemHandle held_log() {
    if (V().log_record && V().log_block && !exrec_held_block(V().log_record, V().log_block, &V().log_checked))
        forget_log();
    return V().log_block;
}

// Ends the log: gives up its record (deleting it too when `and_delete`)
// while the store still holds the log there, or frees the kernel's own
// block when the file took no record for it.
void drop_log(int and_delete) {
    if (!held_log()) return;
    if (V().log_record) exrec_drop_record(V().log_record, and_delete);
    else mem_free(V().log_block);
}

// ---- the block ----

void write_block(uint8_t* s) {
    const KernelVars& v = V();
    std::memset(s, 0, EXK_STATE_SIZE);
    mem_put_u32(s, static_cast<uint32_t>(v.reserved));
    mem_put_u32(s + 4, static_cast<uint32_t>(v.request.type));
    mem_put_u32(s + 8, static_cast<uint32_t>(v.request.icon));
    mem_put_u32(s + 12, 0);   // the callback: not meaningful in another run
    mem_put_u32(s + 16, static_cast<uint32_t>(v.request.data));
    mem_put_u16(s + 20, static_cast<uint16_t>(v.log_size));
    mem_put_u16(s + 22, static_cast<uint16_t>(v.log_pos));
    mem_put_u32(s + 24, static_cast<uint32_t>(v.log_wrapped));
    mem_put_u16(s + 28, v.log_record);
    mem_put_u32(s + 30, 0);   // the list's handle: not meaningful in another run
    mem_put_u16(s + 34, v.frames_record);
    mem_put_u32(s + 36, static_cast<uint32_t>(v.resume));
    mem_put_u32(s + 40, v.interrupt_decision);
    mem_put_u32(s + 44, static_cast<uint32_t>(v.interrupt_flag));
    mem_put_u16(s + 48, v.resume_icon);
    mem_put_u32(s + 50, static_cast<uint32_t>(v.nav_from));
    mem_put_u32(s + 54, static_cast<uint32_t>(v.nav_to));
    mem_put_u32(s + 58, static_cast<uint32_t>(v.navigating));
    mem_put_u32(s + 62, static_cast<uint32_t>(v.cmi_track));
    mem_put_u16(s + 66, v.exit_icon);
    mem_put_u32(s + 68, v.current);
    mem_put_u16(s + 72, static_cast<uint16_t>(v.type));
    mem_put_u32(s + 74, static_cast<uint32_t>(v.state == EXK_ST_SYNC_WAIT ? EXK_ST_ENTERED : v.state));
    mem_put_u16(s + 78, static_cast<uint16_t>(v.depth));
    mem_put_u32(s + 80, v.decision);
    mem_put_u32(s + 84, v.interaction);
    mem_put_u32(s + 88, v.framework);
}

bool icon_ok(NodeId icon) {
    return icon == 0 || (nd_file_of(icon) == slot() && nd_is_valid(icon) && nd_is_within(icon, root()));
}
bool number_ok(uint16_t n) { return n == 0 || icon_ok(nd_make_id(slot(), n)); }

// The fields of a saved block that must describe the running piece.
bool block_ok(const uint8_t* s) {
    auto log_size = static_cast<int16_t>(mem_get_u16(s + 20));
    auto log_pos = static_cast<int16_t>(mem_get_u16(s + 22));
    NodeId current = mem_get_u32(s + 68);
    auto state = static_cast<int32_t>(mem_get_u32(s + 74));
    auto depth = static_cast<int16_t>(mem_get_u16(s + 78));
    if (log_size < 0 || log_size > EXK_LOG_MAX || log_pos < 0 || log_pos > EXK_LOG_MAX) return false;
    if (state < 0 || state > EXK_ST_SOUND_WAIT || depth < 0) return false;
    if (!current || !icon_ok(current)) return false;
    for (int at : {40, 50, 54, 80, 84, 88})
        if (!icon_ok(mem_get_u32(s + at))) return false;
    return number_ok(mem_get_u16(s + 48)) && number_ok(mem_get_u16(s + 66));
}

void read_block(const uint8_t* s) {
    KernelVars& v = V();
    v.reserved = static_cast<int32_t>(mem_get_u32(s));
    v.log_size = static_cast<int16_t>(mem_get_u16(s + 20));
    v.log_pos = static_cast<int16_t>(mem_get_u16(s + 22));
    v.log_wrapped = static_cast<int32_t>(mem_get_u32(s + 24));
    v.log_record = mem_get_u16(s + 28);
    v.frames_record = mem_get_u16(s + 34);
    v.resume = static_cast<int32_t>(mem_get_u32(s + 36));
    v.interrupt_decision = mem_get_u32(s + 40);
    v.interrupt_flag = static_cast<int32_t>(mem_get_u32(s + 44));
    v.resume_icon = mem_get_u16(s + 48);
    v.nav_from = static_cast<int32_t>(mem_get_u32(s + 50));
    v.nav_to = static_cast<int32_t>(mem_get_u32(s + 54));
    v.navigating = static_cast<int32_t>(mem_get_u32(s + 58));
    v.cmi_track = static_cast<int32_t>(mem_get_u32(s + 62));
    v.exit_icon = mem_get_u16(s + 66);
    v.current = mem_get_u32(s + 68);
    // The type is the current icon's own, whatever the block says.
    v.type = static_cast<int16_t>(nd_get_type(v.current));
    v.state = static_cast<int32_t>(mem_get_u32(s + 74));
    v.depth = static_cast<int16_t>(mem_get_u16(s + 78));
    v.decision = mem_get_u32(s + 80);
    v.interaction = mem_get_u32(s + 84);
    v.framework = mem_get_u32(s + 88);
}

// Every frame of a restored list names icons of the running piece and a
// kernel state the kernel knows.
bool frames_ok() {
    if (!exk_frames_valid(V().depth)) return false;
    for (int d = 1; d <= V().depth; ++d) {
        KernelFrame f;
        if (!exk_frame_get(d, &f)) return false;
        if (!f.current || !icon_ok(f.current) || !icon_ok(f.called) || f.state < 0 || f.state > EXK_ST_SOUND_WAIT)
            return false;
        if (!icon_ok(f.decision) || !icon_ok(f.interaction) || !icon_ok(f.framework) ||
            !icon_ok(f.parent_interaction) || !icon_ok(f.parent_child))
            return false;
    }
    return true;
}

// Gives up the records whose blocks the kernel still holds, and deletes
// them when the run is deleted; a record whose block the store freed is
// another module's now.
void drop_records(int and_delete) {
    if (exk_held_frames()) exrec_drop_record(V().frames_record, and_delete);
    drop_log(and_delete);
}

void forget_all() {
    free_frames();
    forget_log();
    V().current = 0;
    V().type = 0;
}

int init(ModuleStateMessage* m) {
    m->state_size = EXK_STATE_SIZE;
    exk_reset_to_root();
    exk_log_free();
    V().resume_icon = V().exit_icon = 0;
    uint16_t record = exrec_new_record();
    if (!record) return rm_last_error() ? rm_last_error() : RM_ERR_NO_MEMORY;
    MemHandle list = tagl_create();
    if (!list) return RM_ERR_NO_MEMORY;
    int rc = exrec_store_record(record, list, static_cast<int32_t>(tagl_end_size()));
    if (rc) return rc;
    hold_frames(record, list);
    V().depth = 0;
    if (m->state) write_block(m->state);
    return 0;
}

int load_log() {
    if (!V().log_record) {
        V().log_size = V().log_pos = 0;
        return 0;
    }
    MemHandle block = exrec_load_record(V().log_record);
    if (!block || exrec_record_size(V().log_record) != EXK_LOG_BYTES || mem_get_size(block) < EXK_LOG_BYTES) {
        if (block) exrec_release_record(V().log_record);
        return block ? EX_ERR_STATE_SIZE : RM_ERR_NO_MEMORY;
    }
    V().log_block = block;
    V().log_checked = 0;
    return 0;
}

int restore(const ModuleStateMessage* m) {
    if (m->state_size != EXK_STATE_SIZE || !m->state) return EX_ERR_STATE_SIZE;
    if (!block_ok(m->state)) return EX_ERR_STATE_SIZE;
    read_block(m->state);
    V().request = KernelRequest{};
    V().last_entered = V().current;
    V().suspended = 1;
    MemHandle list = V().frames_record ? exrec_load_record(V().frames_record) : 0;
    if (!list) {
        forget_all();
        return RM_ERR_NO_MEMORY;
    }
    hold_frames(V().frames_record, list);
    if (!frames_ok()) {
        exrec_release_record(V().frames_record);
        forget_all();
        return EX_ERR_STATE_SIZE;
    }
    int rc = load_log();
    if (rc) {
        exrec_release_record(V().frames_record);
        forget_all();
        return rc;
    }
    return 0;
}

int frames_size() {
    const auto* p = static_cast<const uint8_t*>(mem_lock(V().frames));
    int32_t n = p ? static_cast<int32_t>(tagl_get_size(p, static_cast<uint32_t>(mem_get_size(V().frames)))) : 0;
    if (p) mem_unlock(V().frames);
    return n;
}

int save(ModuleStateMessage* m) {
    if (m->state_size != EXK_STATE_SIZE || !m->state) return 0;
    if (V().frames_record && exk_held_frames()) {
        int rc = exrec_store_record(V().frames_record, V().frames, frames_size());
        if (rc) return rc;
    }
    if (V().log_record && held_log()) {
        int rc = exrec_store_record(V().log_record, V().log_block, EXK_LOG_BYTES);
        if (rc) return rc;
    }
    write_block(m->state);
    return 0;
}

}  // namespace

// The frame list, or 0 once the store no longer holds it in its record
// (exrec_held_block).  Another module whose saved state names the record
// (a damaged or foreign state may name any) can delete it or store other
// contents there; the store then frees the list, and its handle is in
// time given to some other block.  The frames are then forgotten, so that
// nothing reads, writes, saves, releases or deletes through them.
MemHandle exk_held_frames() {
    if (V().frames && !exrec_held_block(V().frames_record, V().frames, &V().frames_checked)) free_frames();
    return V().frames;
}

int exk_state(ModuleStateMessage* m) {
    switch (m->operation) {
    case EXOP_INIT:
        return init(m);
    case EXOP_RESTORE:
        return restore(m);
    case EXOP_SAVE:
        return save(m);
    case EXOP_CLOSE:
    case EXOP_DELETE:
        drop_records(m->operation == EXOP_DELETE);
        forget_all();
        return 0;
    case EXOP_SUSPEND:
        V().suspended = 1;
        return 0;
    case EXOP_RESUME:
        V().suspended = 0;
        return 0;
    default:
        return 0;
    }
}

void exk_reset_to_root() {
    KernelVars& v = V();
    v.suspended = 0;
    v.request = KernelRequest{};
    v.interrupt_decision = 0;
    v.interrupt_flag = 0;
    v.reserved = 0;
    exk_make_current(root(), EXK_ST_ENTER);
    for (int d = v.depth; d >= 1; --d) exk_frame_delete(d);
    v.depth = 0;
    v.resume = static_cast<int32_t>(nd_get_prop(root(), EXK_PROP_RESUME));
    v.nav_from = v.nav_to = v.navigating = 0;
    v.decision = v.interaction = v.framework = 0;
    v.cmi_track = static_cast<int32_t>(nd_get_prop(root(), EXK_PROP_CMI_TRACK));
    if (exk_svc().erase_reset) exk_svc().erase_reset();
    if (exk_svc().sync_reset) exk_svc().sync_reset();
    if (exk_svc().flush_input_queue) exk_svc().flush_input_queue();
}

// ---- the icon log ----

namespace {

void log_marks() {
    exk_trig_mark(EXK_EV_FUNCTION, EXK_FN_ICON_LOG_A);
    exk_trig_mark(EXK_EV_FUNCTION, EXK_FN_ICON_LOG_B);
}

// The log's entries for one access that calls nothing before it ends (so
// no lock is taken); null without a log, or when its block no longer holds
// a whole log: a module sharing the record may have changed it in place as
// a list of items, which resizes the block under its handle.
uint8_t* peek_log() {
    MemHandle block = held_log();
    if (!block || mem_get_size(block) < EXK_LOG_BYTES) return nullptr;
    return static_cast<uint8_t*>(mem_peek(block));
}

void log_put(int at, NodeId icon) {
    uint8_t* p = peek_log();
    if (p && at >= 0 && at < EXK_LOG_SLOTS) mem_put_u32(p + 4 * at, icon);
}

}  // namespace

void exk_log_free() {
    drop_log(1);
    forget_log();
}

int exk_get_icon_log_size() { return V().log_size; }

void exk_set_icon_log_size(int n) {
    n = n < 0 ? 0 : n > EXK_LOG_MAX ? EXK_LOG_MAX : n;
    if (n == 0) {
        exk_log_free();
    } else if (!held_log()) {
        MemHandle block = mem_alloc(EXK_LOG_BYTES, MEM_MOVEABLE | MEM_ZEROINIT);
        if (!block) return;
        V().log_block = block;
        V().log_pos = 0;
        V().log_wrapped = 0;
        log_put(0, V().last_entered);
        uint16_t record = exrec_new_record();
        if (record && exrec_store_record(record, block, EXK_LOG_BYTES) == 0) {
            V().log_record = record;
            V().log_checked = 0;
        } else if (record) {
            exrec_delete_record(record);
        }
    }
    V().log_size = static_cast<int16_t>(n);
    log_marks();
}

void exk_log_icon(NodeId icon) {
    if (!held_log()) return;
    if (++V().log_pos > EXK_LOG_MAX) {
        V().log_pos = 0;
        V().log_wrapped = 1;
    }
    log_put(V().log_pos, icon);
    log_marks();
}

NodeId exk_get_logged_icon(int n) {
    if (!held_log() || (n & 0x8000) || n < 0 || n > V().log_size) return 0;
    int at = V().log_pos - n;
    if (at < 0) {
        if (!V().log_wrapped) return 0;
        at += EXK_LOG_SLOTS;
    }
    const uint8_t* p = peek_log();
    return p ? mem_get_u32(p + 4 * at) : 0;
}

// ---- Resume, ResumeIcon, ExitIcon, tracking ----

namespace {

void save_now(int32_t) { ex_save_state(1); }

NodeId icon_of(uint16_t number) { return number && slot() ? nd_make_id(slot(), number) : 0; }

int accept_calc(NodeId icon, uint16_t* slot_out) {
    if (!icon || nd_file_of(icon) != slot() || !nd_is_valid(icon) || !nd_is_within(icon, root()) ||
        nd_get_type(icon) != ICON_CALC)
        return 0;
    *slot_out = nd_number_of(icon);
    return ICON_CALC;
}

void run_calc(uint16_t number) {
    NodeId icon = icon_of(number);
    if (icon && nd_is_valid(icon) && nd_get_type(icon) == ICON_CALC) exeval_run_attached(icon);
}

}  // namespace

int exk_get_resume() { return V().resume && nd_get_prop(root(), EXK_PROP_RESUME) ? 1 : 0; }

void exk_set_resume(int value) {
    if (!nd_get_prop(root(), EXK_PROP_RESUME)) return;
    int old = V().resume;
    V().resume = value;
    if (old && !value) {
        KernelRequest r;
        r.type = EXK_REQ_CALLBACK;
        r.callback = save_now;
        exk_post_request(&r);
    }
}

int exk_get_cmi_track_all() { return V().cmi_track; }
void exk_set_cmi_track_all(int value) { V().cmi_track = value; }
NodeId exk_get_resume_icon() { return icon_of(V().resume_icon); }
NodeId exk_get_exit_icon() { return icon_of(V().exit_icon); }
int exk_set_resume_icon(NodeId icon) { return accept_calc(icon, &V().resume_icon); }
int exk_set_exit_icon(NodeId icon) { return accept_calc(icon, &V().exit_icon); }
void exk_run_resume_icon() { run_calc(V().resume_icon); }
void exk_run_exit_icon() { run_calc(V().exit_icon); }
