// The presentation registry: the dispatcher, object over, saving and
// loading, and the registry's part in the modules around it (sequence
// numbers, the kernel's range erase, system variables).  See exobj.h.
#include <cstring>

#include "flow/exidle.h"
#include "flow/exksvc.h"
#include "flow/exobjint.h"
#include "flow/exseq.h"
#include "script/exvars.h"
#include "script/svid.h"
#include "script/svown.h"
#include "script/title.h"
#include "shell/hook.h"
#include "store/open.h"

namespace {

// Passes each message for a registry object on to the handler of its kind and runs the motion and
// focus hooks in g_svc around it. A live record names two handlers, the dispatcher in its header
// and the kind's in its tail; saving turns them into 0 and a kind index, and loading turns them
// back. The rest answers questions from other modules about the object under a point, sequence
// numbers and display variables, through tables that exobj_register hands out. Helpers that get a
// record from exobj_find must unlock the list before they return.
constexpr int kHitTest = 1, kFree = 12, kDelete = 27, kSuspend = 65, kSave = 66, kRestore = 67;
constexpr int kTitleBuffer = 410;
// Words of the motion area holding a path's block handle and the drag state's id.
constexpr int kTimedPathHandle = 30 + 12, kDragPathHandle = 38 + 12, kDragStateId = 28;
constexpr uint16_t kModeBits = DOBJ_LEVEL2 | DOBJ_LEVEL4 | DOBJ_LEVEL8;

// A hook may be null, so callers test it before the call.
ExobjServices g_svc;

int32_t motion_state(const uint8_t* r) {
    return static_cast<int32_t>(mem_get_u32(exobj_tail(r) + EXOBJ_T_MOTION_STATE));
}

// Done both before saving and after loading, so that pending draw and erase marks do not pass from
// one run to another.
void clear_update_words(uint8_t* r) {
    mem_put_u16(r + DOBJ_OFF_DRAW, 0);
    mem_put_u16(r + DOBJ_OFF_ERASE, 0);
    mem_put_u16(r + DOBJ_OFF_RESERVED, 0);
}

// ---- object over ----

struct OverWalk {
    uint16_t mode;
    int x, y;
};

// The DOBJ_LEVEL8 pass wants exactly that mode, while the others accept a shared bit. An object
// with both DOBJ_LEVEL2 and DOBJ_LEVEL8 is therefore missed by the first pass and can be found in
// the DOBJ_LEVEL2 one. A hit returns 0, which ends the walk with the object's key.
int not_under(uint8_t* r, void* data, void*) {
    const auto* w = static_cast<const OverWalk*>(data);
    const uint16_t flags = dobj_flags(r);
    const bool mode = w->mode == DOBJ_LEVEL8 ? (flags & kModeBits) == DOBJ_LEVEL8 : (flags & w->mode) != 0;
    if (!mode || !(flags & DOBJ_DRAWS)) return 1;
    DisplayMessage m;
    m.x = w->x;
    m.y = w->y;
    return dobj_send(r, kHitTest, &m) ? 0 : 1;
}

NodeId root_scope() {
    const int slot = open_current_slot();
    return slot ? nd_get_root(slot) : 0;
}

// ---- sequence numbers ----

struct NumberRange {
    int first, last;
};

// Number 0 means no number, so it does not match even when the range starts at 0.
int number_outside(uint8_t* r, void* data, void*) {
    const auto* range = static_cast<const NumberRange*>(data);
    const int n = exobj_get_seq(r);
    return (n && n >= range->first && n <= range->last) ? 0 : 1;
}

int has_number_in(int first, int last) {
    NumberRange range{first, last};
    ExobjKey at;
    exobj_for_each(number_outside, &range, nullptr, &at);
    return at.icon ? 1 : 0;
}

// Every registry object, deleted ones too, keeps its number in step.
void renumber(int16_t (*map)(int16_t, void*), void* data) {
    DisplayList* list = exobj_display_list();
    if (!dml_lock(list)) return;
    // Objects numbered 0 are skipped, so the map never turns an unnumbered object into a numbered
    // one.
    for (uint8_t* r = dml_first(list); r; r = dml_next(r))
        if (exobj_is_registry(r) && exobj_get_seq(r)) exobj_set_seq(r, map(exobj_get_seq(r), data));
    dml_unlock(list);
}

const ExseqRegistry kSeqRegistry{has_number_in, renumber};

// The kernel erases a stretch of displays: the registry's objects of the
// range go, then the range is recorded as erased.
void erase_range(int from, int to) {
    exobj_erase_seq_range(from, to);
    exseq_add_erased_range(from, to);
}

// ---- system variables ----

bool bounds_variable(int id) {
    return id == SVID_DisplayLeft || id == SVID_DisplayTop || id == SVID_DisplayWidth ||
           id == SVID_DisplayHeight || id == SVID_DisplayX || id == SVID_DisplayY;
}

int32_t bounds_value(int id, NodeId icon) {
    Rect b{};
    // Without an object each of these variables reads 0, the same as a real coordinate of 0.
    if (!exobj_get_bounds(icon, EXOBJ_SUB_MAIN, &b)) return 0;
    Point c;
    rect_get_center(b, &c);
    switch (id) {
    case SVID_DisplayLeft: return b.left;
    case SVID_DisplayTop: return b.top;
    case SVID_DisplayWidth: return b.right - b.left;
    case SVID_DisplayHeight: return b.bottom - b.top;
    case SVID_DisplayX: return c.x;
    // Only SVID_DisplayY gets here, because read_var lets through just the ids that
    // bounds_variable lists.
    default: return c.y;
    }
}

// Icons of other types, and icons with no object in the list, read as -1.
int32_t layer_value(NodeId icon) {
    const int t = nd_get_type(icon);
    if (t != ICON_DISPLAY && t != ICON_INTERACTION && t != ICON_MOVIE && t != ICON_SPRITE) return -1;
    uint8_t* r = exobj_find(icon, EXOBJ_SUB_MAIN);
    if (!r) return -1;
    const int32_t layer = exobj_get_layer_of(r);
    dml_unlock(exobj_display_list());
    return layer;
}

int32_t direct_value(NodeId icon) {
    uint8_t* r = exobj_find(icon, EXOBJ_SUB_MAIN);
    if (!r) return 0;
    const int32_t on = (dobj_flags(r) & DOBJ_LEVEL8) ? 1 : 0;
    dml_unlock(exobj_display_list());
    return on;
}

// Direct to screen, or back to the mode the object was created with.
void set_direct(NodeId icon, bool on) {
    uint8_t* r = exobj_find(icon, EXOBJ_SUB_MAIN);
    if (!r) return;
    // Read while the list is still locked; exobj_set_display_mode then finds and locks the record
    // again for itself.
    const uint16_t normal = mem_get_u16(exobj_tail(r) + EXOBJ_T_MODE);
    dml_unlock(exobj_display_list());
    // A stored mode of 0 falls back to DOBJ_LEVEL2, since exobj_apply_display_mode ignores a mode
    // without level bits and the object would stay direct.
    exobj_set_display_mode(icon, EXOBJ_SUB_MAIN, on ? DOBJ_LEVEL8 : (normal ? normal : DOBJ_LEVEL2));
    if (const ExkServices* k = exk_services(); k && k->flush_display) k->flush_display();
}

// Returning 0 says the id is not handled here, and out is then left untouched.
int read_var(int id, NodeId icon, ScriptValue* out) {
    if (bounds_variable(id)) ev_value_set_int(bounds_value(id, icon), out);
    else if (id == SVID_Layer) ev_value_set_int(layer_value(icon), out);
    else if (id == SVID_DirectToScreen) ev_value_set_int(direct_value(icon), out);
    else return 0;
    return 1;
}

// Of the variables read above, only SVID_DirectToScreen can be written; the others return 0.
int write_var(int id, NodeId icon, const ScriptValue* value) {
    if (id != SVID_DirectToScreen) return 0;
    set_direct(icon, ev_get_int(value) != 0);
    return 1;
}

const SysvarOwner kOwner{read_var, write_var, nullptr, nullptr};

}  // namespace

const ExobjServices& exobj_svc() { return g_svc; }

// Null empties the whole set, which is how exobj_unregister lets go of the hooks.
void exobj_set_services(const ExobjServices* s) {
    if (!s) {
        g_svc = ExobjServices{};
        return;
    }
    hook_take(g_svc.zoom, s->zoom);
    hook_take(g_svc.drop_focus, s->drop_focus);
    hook_take(g_svc.free_paths, s->free_paths);
    hook_take(g_svc.hold_clock, s->hold_clock);
    hook_take(g_svc.save_motion, s->save_motion);
    hook_take(g_svc.restore_motion, s->restore_motion);
    hook_take(g_svc.start_motion, s->start_motion);
}

int32_t exobj_dispatch(uint8_t* r, int code, DisplayMessage* m) {
    if (!exobj_is_registry(r)) return dobj_default_proc(r, code, m);
    const uint32_t kind = mem_get_u32(exobj_tail(r) + EXOBJ_T_KIND);
    DobjHandler handler = dobj_get_handler(kind);
    // A kind that names the dispatcher itself must go to the default procedure too, or the call
    // below would recurse without end.
    if (!handler || handler == dobj_default_proc || handler == exobj_dispatch) return dobj_default_proc(r, code, m);
    // Key parts are copied now because they are needed after the handler has run, when the record
    // may have changed.
    const NodeId icon = exobj_icon_of(r);
    const uint16_t sub = exobj_sub_of(r);
    // The list may move under the handler: keep the record's place.
    DisplayList* list = exobj_display_list();
    // A record may also lie outside the list's block; its pointer is then kept as it is. For one
    // inside, the offset is applied to the new base after the call, which relies on the handler
    // leaving the record at the same offset.
    const bool in_list = list->base && r > list->base && r < list->base + list->used;
    const size_t at = in_list ? static_cast<size_t>(r - list->base) : 0;
    // Focus is dropped before the handler deletes the object, while its record is still intact.
    if (code == kDelete && g_svc.drop_focus) g_svc.drop_focus(icon, sub);
    const int32_t result = handler(r, code, m);
    if (in_list) r = list->base + at;
    switch (code) {
    case kFree:
        if (g_svc.free_paths) g_svc.free_paths(r);
        break;
    case kDelete: exvar_notify_layer(icon); break;
    case kSuspend:
        // Only motion state 0 has its clock held. The flag is true for message word 1; another
        // word or a null message gives false.
        if (motion_state(r) == 0 && g_svc.hold_clock) g_svc.hold_clock(r, m && m->word == 1);
        break;
    case kSave:
        // An object at EXOBJ_MOTION_IDLE has no motion to store, and the restore case below
        // applies the same test.
        if (motion_state(r) != EXOBJ_MOTION_IDLE && g_svc.save_motion) g_svc.save_motion(r, m);
        break;
    case kRestore:
        if (motion_state(r) != EXOBJ_MOTION_IDLE && g_svc.restore_motion) g_svc.restore_motion(r, m);
        break;
    default: break;
    }
    return result;
}

void exobj_update_object_over(int x, int y, ExobjKey* out) {
    ExobjKey at;
    // Modes are tried from DOBJ_LEVEL8 down and the first hit ends the search, so an object of a
    // higher level wins over one of a lower level at the same point.
    for (uint16_t mode : {DOBJ_LEVEL8, DOBJ_LEVEL4, DOBJ_LEVEL2}) {
        OverWalk w{mode, x, y};
        exobj_for_each(not_under, &w, nullptr, &at);
        if (at.icon) break;
    }
    if (out) *out = at;
    const NodeId scope = root_scope();
    ScriptValue v;
    ev_value_set_int(static_cast<int32_t>(at.icon), &v);
    exvar_set_value(scope, SVID_ObjectOverID, 0, &v);
    char title[kTitleBuffer] = {};
    if (at.icon) title_get_icon_title(at.icon, title, sizeof title);
    // Set with nothing under the point as well: the title is then empty and the id 0, so the
    // variables do not keep the previous object.
    ev_value_set_text(&v, title);
    exvar_set_value(scope, SVID_ObjectOver, 0, &v);
    ev_value_free(&v);
}

// ---- saving and loading ----

void exobj_prepare_save(uint8_t* r) {
    if (!exobj_is_registry(r)) return;
    uint8_t* t = exobj_tail(r);
    const int kind = exobj_kind_index(mem_get_u32(t + EXOBJ_T_KIND));
    // The saver must run first, while the record still holds its handler numbers and path handles;
    // the lines below wipe them.
    if (ExobjKindSaver saver = exobj_kind_saver(kind)) saver(r);
    // The index replaces the handler number, and exobj_after_load maps it back through
    // exobj_kind_handler.
    mem_put_u32(t + EXOBJ_T_KIND, static_cast<uint32_t>(kind));
    // Zero here is the mark by which exobj_after_load recognises a registry object.
    mem_put_u32(r + DOBJ_OFF_HANDLER, 0);
    clear_update_words(r);
    // Stored records hold no handles: the motion paths travel as attached
    // data and the drag state's id is meaningless in another run.
    for (int path : {EXOBJ_T_TIMED + kTimedPathHandle, EXOBJ_T_DRAG + kDragPathHandle, EXOBJ_T_DRAG + kDragStateId})
        mem_put_u32(t + path, 0);
}

// A record read back: a registry object gets its handlers back, and is
// kept only when its icon is one of the running piece's and its motion
// state is one the motion module knows; anything else is deleted.
void exobj_after_load(uint8_t* r) {
    clear_update_words(r);
    // The length test keeps the code below from reading a tail that a short record does not have.
    const bool registry = mem_get_u32(r + DOBJ_OFF_HANDLER) == 0 &&
                          dml_rec_length(r) >= DOBJ_HEADER_SIZE + EXOBJ_TAIL_SIZE;
    if (!registry) {
        mem_put_u32(r + DOBJ_OFF_HANDLER, DOBJ_HANDLER_DEFAULT);
        // The record is only flagged as deleted and stays in the list, so a walk over the records
        // being loaded is not disturbed.
        dobj_set_flags(r, static_cast<uint16_t>((dobj_flags(r) & ~DOBJ_DRAWS) | DOBJ_DELETED));
        return;
    }
    uint8_t* t = exobj_tail(r);
    mem_put_u32(r + DOBJ_OFF_HANDLER, EXOBJ_HANDLER_DISPATCH);
    const auto index = static_cast<int32_t>(mem_get_u32(t + EXOBJ_T_KIND));
    mem_put_u32(t + EXOBJ_T_KIND, exobj_kind_handler(index));
    const int32_t state = motion_state(r);
    // Valid states run from 0 to EXOBJ_MOTION_IDLE inclusive.
    if (!nd_is_valid(exobj_icon_of(r)) || state < 0 || state > EXOBJ_MOTION_IDLE) {
        // With the default handler as its kind, the record's later messages fall through
        // exobj_dispatch to the default procedure.
        mem_put_u32(t + EXOBJ_T_KIND, DOBJ_HANDLER_DEFAULT);
        dobj_set_flags(r, static_cast<uint16_t>((dobj_flags(r) & ~DOBJ_DRAWS) | DOBJ_DELETED));
    }
}

void exobj_report_error(const uint8_t* r, int kind) {
    if (exobj_is_registry(r)) ex_report_display_error(exobj_icon_of(r), kind);
}

namespace {

// A registry object is as quiet as its kind's handler says.
int dispatch_quiet(const uint8_t* r) {
    if (!exobj_is_registry(r)) return 1;
    const uint32_t kind = mem_get_u32(exobj_tail(r) + EXOBJ_T_KIND);
    const DobjHandler handler = dobj_get_handler(kind);
    if (!handler || handler == dobj_default_proc || handler == exobj_dispatch) return 1;
    return dobj_handler_quiet(kind, r);
}

}  // namespace

// ---- the module ----

int exobj_register() {
    dobj_set_handler(EXOBJ_HANDLER_DISPATCH, exobj_dispatch);
    dobj_set_quiet_test(EXOBJ_HANDLER_DISPATCH, exobj_dispatch, dispatch_quiet);
    dobj_set_level_hook(exobj_apply_display_mode);
    exseq_set_registry(&kSeqRegistry);
    ExkServices k;
    k.erase_range = erase_range;
    exk_set_services(&k);
    return sysvar_add_owner(&kOwner);
}

// Dropping the key index last is harmless to later look-ups, because an index that is not built is
// made again on demand.
void exobj_unregister() {
    sysvar_remove_owner(&kOwner);
    exseq_set_registry(nullptr);
    dobj_set_level_hook(nullptr);
    dobj_set_handler(EXOBJ_HANDLER_DISPATCH, nullptr);
    dobj_set_quiet_test(EXOBJ_HANDLER_DISPATCH, nullptr, nullptr);
    exobj_set_services(nullptr);
    exobj_index_drop();
}
