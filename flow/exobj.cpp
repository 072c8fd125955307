// The presentation registry (see exobj.h): the kind table, the tail, the
// insertion place, creating, finding and walking.  Erasing, modes and
// layers are in exobjerase.cpp; the dispatcher, object over and the
// module's hooks in exobjsvc.cpp.
#include "flow/exobj.h"

#include <cstring>

#include "flow/exidle.h"
#include "flow/exobjint.h"
#include "present/scr.h"
#include "script/exvars.h"

namespace {

// Keeps icon objects as records of the presentation list, each extended by a tail that holds its
// key, layer and kind. Creating copies a record, adds the tail, places it by layer and sends it
// the created message; finding goes through an index or the record id. Finders that return a
// record leave the list locked, and the caller unlocks it. The kind table, the savers and the walk
// depth are the state held here.
constexpr uint32_t kPropErasePrevious = 0x2030001;
constexpr int kCreated = 7;
constexpr uint16_t kModeBits = DOBJ_LEVEL2 | DOBJ_LEVEL4 | DOBJ_LEVEL8;

// Only slot 0 gets a value here; the others start at 0, which counts as empty.
uint32_t g_kinds[EXOBJ_KIND_COUNT] = {DOBJ_HANDLER_DEFAULT};
ExobjKindSaver g_savers[EXOBJ_KIND_COUNT] = {};
int g_walk_depth = 0;

// Walks the live objects from one end; the record's offset is kept across
// the callback, since a handler may grow the list.
void walk(bool downward, ExobjVisit visit, void* data, void* user, ExobjKey* out) {
    // Cleared first, so an empty list, a failed lock or a walk that runs to its end all give (0,
    // 0).
    if (out) *out = ExobjKey{};
    DisplayList* list = exobj_display_list();
    if (!visit || !dml_lock(list)) return;
    // A count rather than a flag, since a callback may start a walk of its own.
    ++g_walk_depth;
    for (uint8_t* r = downward ? dml_last(list) : dml_first(list); r;) {
        const size_t at = static_cast<size_t>(r - list->base);
        if (exobj_is_live(r) && !visit(r, data, user)) {
            // The visit may have moved the list's block, so the key is read through the current
            // base and not the old pointer.
            r = list->base + at;
            if (out) *out = ExobjKey{exobj_icon_of(r), exobj_sub_of(r)};
            break;
        }
        r = list->base + at;
        r = downward ? dml_prev(r) : dml_next(r);
    }
    --g_walk_depth;
    dml_unlock(list);
}

// The record just appended is the list's last: found without a walk
// (locked, as exobj_find_by_id leaves it).
uint8_t* last_with_id(DisplayList* list, uint32_t id) {
    if (!dml_lock(list)) return nullptr;
    uint8_t* r = dml_last(list);
    if (r && dml_rec_id(r) == id && exobj_is_live(r)) return r;
    // exobj_find_by_id takes its own lock, so this one is given back before the slower search.
    dml_unlock(list);
    return exobj_find_by_id(id);
}

// The record just inserted in place lies where the list says the insert
// went: found without a walk (locked, as exobj_find_by_id leaves it).
uint8_t* inserted_with_id(DisplayList* list, uint32_t id) {
    if (!dml_lock(list)) return nullptr;
    const DmlInsert& in = list->inserted;
    // The offset is checked against the used size before the record there is read; if it does not
    // fit, the search by id takes over.
    if (in.from_base && in.at + DOBJ_HEADER_SIZE + 2u <= list->used) {
        uint8_t* r = list->base + in.at;
        if (dml_rec_id(r) == id && exobj_is_live(r)) return r;
    }
    dml_unlock(list);
    return exobj_find_by_id(id);
}

}  // namespace

// ---- the kind table ----

void exobj_set_kind(int index, uint32_t handler_id) {
    // Slot 0 is refused, so the default handler cannot be replaced.
    if (index > 0 && index < EXOBJ_KIND_COUNT) g_kinds[index] = handler_id;
}

void exobj_set_kind_saver(int index, ExobjKindSaver saver) {
    if (index > 0 && index < EXOBJ_KIND_COUNT) g_savers[index] = saver;
}

ExobjKindSaver exobj_kind_saver(int index) {
    return index > 0 && index < EXOBJ_KIND_COUNT ? g_savers[index] : nullptr;
}

int exobj_kind_index(uint32_t handler_id) {
    // Starts at 1 because an answer of 0 means "in no slot". A handler id of 0 is ruled out, or it
    // would match the first empty slot.
    for (int i = 1; i < EXOBJ_KIND_COUNT; ++i)
        if (handler_id && g_kinds[i] == handler_id) return i;
    return 0;
}

uint32_t exobj_kind_handler(int index) {
    if (index < 0 || index >= EXOBJ_KIND_COUNT || !g_kinds[index]) return DOBJ_HANDLER_DEFAULT;
    return g_kinds[index];
}

// ---- record helpers ----

int exobj_is_registry(const uint8_t* r) {
    // The length test keeps exobj_tail from pointing into the header of a record too short for a
    // tail.
    return r && mem_get_u32(r + DOBJ_OFF_HANDLER) == EXOBJ_HANDLER_DISPATCH &&
           dml_rec_length(r) >= DOBJ_HEADER_SIZE + EXOBJ_TAIL_SIZE;
}

int exobj_is_live(const uint8_t* r) { return exobj_is_registry(r) && !(dobj_flags(r) & DOBJ_DELETED); }

// Counts back from the record's end: a 300-byte record has its tail at 300 - 174 = 126. The record
// must already have passed exobj_is_registry.
uint8_t* exobj_tail(uint8_t* r) { return r + dml_rec_length(r) - EXOBJ_TAIL_SIZE; }
const uint8_t* exobj_tail(const uint8_t* r) { return r + dml_rec_length(r) - EXOBJ_TAIL_SIZE; }
NodeId exobj_icon_of(const uint8_t* r) { return mem_get_u32(exobj_tail(r) + EXOBJ_T_ICON); }
uint16_t exobj_sub_of(const uint8_t* r) { return mem_get_u16(exobj_tail(r) + EXOBJ_T_SUB); }
int16_t exobj_get_seq(const uint8_t* r) { return static_cast<int16_t>(mem_get_u16(exobj_tail(r) + EXOBJ_T_SEQ)); }
void exobj_set_seq(uint8_t* r, int16_t n) { mem_put_u16(exobj_tail(r) + EXOBJ_T_SEQ, static_cast<uint16_t>(n)); }
int32_t exobj_get_layer_of(const uint8_t* r) {
    return static_cast<int32_t>(mem_get_u32(exobj_tail(r) + EXOBJ_T_LAYER));
}
void exobj_set_auto_erase(uint8_t* r, int on) { mem_put_u32(exobj_tail(r) + EXOBJ_T_AUTO_ERASE, on ? 1 : 0); }
void exobj_set_shown_by(uint8_t* r, NodeId icon) { mem_put_u32(exobj_tail(r) + EXOBJ_T_SHOWN_BY, icon); }
int exobj_is_content_subindex(uint16_t sub) { return sub == 0 || sub == 2 || sub == 10; }

void exobj_set_animated(uint8_t* r, int flag) {
    mem_put_u32(exobj_tail(r) + EXOBJ_T_ANIMATED, static_cast<uint32_t>(flag));
    if (flag && exobj_svc().start_motion) exobj_svc().start_motion();
}

// ---- the list ----

DisplayList* exobj_display_list() { return scr_list(); }
int exobj_walk_depth() { return g_walk_depth; }

// Walking from the top down past the objects of layer >= bound (skipping
// records that are not live, carry no mode, or are the one being moved):
// the id of the lowest object passed, before which a new record goes;
// 0 (on top) when none was passed.
uint32_t exobj_insertion_place(int32_t bound, uint32_t moving_id) {
    DisplayList* list = exobj_display_list();
    if (!dml_lock(list)) return 0;
    uint32_t before = 0;
    for (uint8_t* r = dml_last(list); r; r = dml_prev(r)) {
        if (!exobj_is_live(r) || !(dobj_flags(r) & kModeBits) || dml_rec_id(r) == moving_id) continue;
        // Relies on the list being in layer order. With layers 1, 3, 5 from the bottom and a bound
        // of 3, the walk passes 5 and 3 and stops at 1, so the new record goes just below the 3.
        if (exobj_get_layer_of(r) < bound) break;
        before = dml_rec_id(r);
    }
    dml_unlock(list);
    return before;
}

// ---- creating ----

uint32_t exobj_create(const uint8_t* record, uint32_t kind, NodeId icon, uint16_t sub, uint16_t mode, int32_t layer) {
    if (!icon || !record || exobj_exists(icon, sub)) return 0;
    // Runs before the new record is listed, so the object being created cannot be among those
    // erased.
    if (sub == EXOBJ_SUB_MAIN && nd_get_prop(icon, kPropErasePrevious)) exobj_erase_to_layer(layer);
    uint32_t own = dml_rec_length(record);
    // Rounded up to even: a 101-byte record takes 102 bytes, and 276 with its tail. The padding
    // byte is 0, as the memory is zero-filled.
    own += own & 1;
    const uint32_t length = own + EXOBJ_TAIL_SIZE;
    if (own < DOBJ_HEADER_SIZE || length > DML_MAX_RECORD) return 0;
    MemHandle h = mem_alloc(static_cast<int32_t>(length), MEM_MOVEABLE | MEM_ZEROINIT);
    auto* copy = static_cast<uint8_t*>(mem_lock(h));
    if (!copy) {
        if (h) mem_free(h);
        ex_report_icon_error(icon, 8);
        return 0;
    }
    std::memcpy(copy, record, dml_rec_length(record));
    // The first word must hold the full length before exobj_tail is called below, since the tail
    // is found from it.
    mem_put_u16(copy, static_cast<uint16_t>(length));
    // A mode with none of the three level bits falls back to DOBJ_LEVEL2, so a new object has a
    // mode and exobj_insertion_place does not skip it.
    const uint16_t m = (mode & kModeBits) ? (mode & kModeBits) : DOBJ_LEVEL2;
    dobj_set_flags(copy, static_cast<uint16_t>((dobj_flags(copy) & ~kModeBits) | DOBJ_DRAWS | m));
    mem_put_u32(copy + DOBJ_OFF_HANDLER, EXOBJ_HANDLER_DISPATCH);
    mem_put_u16(copy + DOBJ_OFF_DRAW, 0);
    mem_put_u16(copy + DOBJ_OFF_ERASE, 0);
    mem_put_u16(copy + DOBJ_OFF_RESERVED, 0);
    uint8_t* t = exobj_tail(copy);
    mem_put_u32(t + EXOBJ_T_KIND, kind);
    mem_put_u32(t + EXOBJ_T_ICON, icon);
    mem_put_u16(t + EXOBJ_T_SUB, sub);
    mem_put_u32(t + EXOBJ_T_LAYER, static_cast<uint32_t>(layer));
    mem_put_u32(t + EXOBJ_T_MOTION_STATE, EXOBJ_MOTION_IDLE);
    mem_put_u16(t + EXOBJ_T_MODE, m);

    DisplayList* list = exobj_display_list();
    // A place of 0 means append on top; EXOBJ_LAYER_TOP gets there without a walk. The moving id
    // is 0 because the new record is not in the list yet.
    const uint32_t before = layer == EXOBJ_LAYER_TOP ? 0 : exobj_insertion_place(exobj_bound_above(layer), 0);
    // Asked before the list changes. Only an append is noted in the index; an insert between other
    // records is not.
    const bool indexed = !before && exobj_index_is_current(list);
    const uint32_t id = before ? dml_insert_copy(list, before, copy) : dml_append_copy(list, copy);
    if (id && indexed) exobj_index_note_append(list, icon, sub);
    // Read now, because the copy is freed before the result is used.
    const bool draggable = (dobj_flags(copy) & DOBJ_MOUSE_OVER) != 0;
    mem_unlock(h);
    mem_free(h);
    if (!id) {
        ex_report_icon_error(icon, 8);
        return 0;
    }
    if (draggable) exobj_set_summary(1);
    // Both helpers return the record with the list locked, so the unlock belongs inside this
    // branch; when they return null there is no lock to give back.
    if (uint8_t* r = before ? inserted_with_id(list, id) : last_with_id(list, id)) {
        dobj_send(r, kCreated, nullptr);
        dml_unlock(list);
    }
    exvar_notify_layer(icon);
    return id;
}

// ---- finding ----

uint8_t* exobj_find(NodeId icon, uint16_t sub) {
    DisplayList* list = exobj_display_list();
    if (!icon || !dml_lock(list)) return nullptr;
    uint8_t* r = exobj_index_find(list, icon, sub);
    // On a hit the lock is kept, which holds the returned pointer in place until the caller
    // unlocks.
    if (!r) dml_unlock(list);
    return r;
}

uint8_t* exobj_find_by_id(uint32_t id) {
    DisplayList* list = exobj_display_list();
    if (!id || !dml_lock(list)) return nullptr;
    uint8_t* r = dml_find(list, id);
    if (r && exobj_is_live(r)) return r;
    dml_unlock(list);
    return nullptr;
}

int exobj_exists(NodeId icon, uint16_t sub) {
    // Success leaves the list locked, so even a plain test must unlock it.
    if (!exobj_find(icon, sub)) return 0;
    dml_unlock(exobj_display_list());
    return 1;
}

int exobj_get_bounds(NodeId icon, uint16_t sub, Rect* out) {
    uint8_t* r = exobj_find(icon, sub);
    if (!r) return 0;
    DisplayMessage m;
    // Message 25 has the object fill in its rectangle; the answer is read from the message after
    // the unlock, as it is a local copy.
    dobj_send(r, 25, &m);
    dml_unlock(exobj_display_list());
    if (out) *out = m.rect;
    return 1;
}

int exobj_get_center(NodeId icon, uint16_t sub, pf::POINT* out) {
    Rect b{};
    if (!exobj_get_bounds(icon, sub, &b)) return 0;
    if (out) rect_get_center(b, out);
    return 1;
}

void exobj_for_each(ExobjVisit visit, void* data, void* user, ExobjKey* out) { walk(true, visit, data, user, out); }
void exobj_for_each_upward(ExobjVisit visit, void* data, void* user, ExobjKey* out) {
    walk(false, visit, data, user, out);
}

int exole_get_ole_object(NodeId icon, uint32_t* member) {
    uint8_t* r = exobj_find(icon, EXOBJ_SUB_MAIN);
    if (!r) return 0;
    uint32_t found = 0;
    DisplayMessage m;
    // Compares each member's own handler id, and keeps the record id rather than the pointer, so
    // the result outlasts the lock.
    m.callback = [](uint8_t* rec, void* data) -> int32_t {
        if (mem_get_u32(rec + DOBJ_OFF_HANDLER) != DOBJ_HANDLER_OLE) return 0;
        *static_cast<uint32_t*>(data) = dml_rec_id(rec);
        return 1;
    };
    m.argument = &found;
    dobj_send(r, 29, &m);
    dml_unlock(exobj_display_list());
    // Written only on success, so the caller's value stays as it was when there is no OLE member.
    if (found && member) *member = found;
    return found ? 1 : 0;
}
