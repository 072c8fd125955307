// The presentation registry: erasing by key, range and layer, hiding,
// display modes, layers and the draggable summary bit (see exobj.h).
#include <climits>

#include "flow/exerase.h"
#include "flow/exobjint.h"
#include "flow/exseq.h"
#include "present/scr.h"
#include "script/exvars.h"

namespace {

// Erases, hides, re-levels and restacks records of the presentation list. Broad operations hand
// exobj_for_each a small callback that returns 1 to go on and 0 to stop; single-object ones use
// exobj_find, and a path that found a record must end with dml_unlock. Deletion is a message to
// the object, not a removal done here. The erasing functions finish by bringing the draggable
// summary bit up to date.
constexpr int kMarkDraw = 7, kMarkErase = 8, kGetBounds = 25, kDelete = 27, kCovers = 32, kSetMode = 77;
constexpr uint16_t kModeBits = DOBJ_LEVEL2 | DOBJ_LEVEL4 | DOBJ_LEVEL8;

uint16_t mode_of(const uint8_t* r) { return dobj_flags(r) & kModeBits; }
bool auto_erase(const uint8_t* r) { return mem_get_u32(exobj_tail(r) + EXOBJ_T_AUTO_ERASE) != 0; }

// Returning 0 stops the walk at the first record with the flag and leaves its key with the caller;
// exobj_any_draggable reads that key.
int has_drag_flag(uint8_t* r, void*, void*) { return (dobj_flags(r) & DOBJ_MOUSE_OVER) ? 0 : 1; }

struct Range {
    int first, last;
};

// Both ends count: with 5 to 8, numbers 5 and 8 go too. An object without the auto-erase word
// stays even when its number fits.
int erase_in_range(uint8_t* r, void* data, void*) {
    const auto* range = static_cast<const Range*>(data);
    const int n = exobj_get_seq(r);
    if (auto_erase(r) && n >= range->first && n <= range->last) dobj_send(r, kDelete, nullptr);
    return 1;
}

// Layer 3 deletes auto-erase objects of layer 3 and below in whatever mode. Layer 0 or less
// deletes only those whose mode is exactly DOBJ_LEVEL2, so a DOBJ_LEVEL8 object on layer 0
// survives.
int erase_to_layer(uint8_t* r, void* data, void*) {
    const int32_t layer = *static_cast<const int32_t*>(data);
    if (!auto_erase(r) || exobj_get_layer_of(r) > layer) return 1;
    if (layer > 0 || mode_of(r) == DOBJ_LEVEL2) dobj_send(r, kDelete, nullptr);
    return 1;
}

// The paint level at which an area of this mode is invalidated: the
// lowest of its bits.
int level_of(uint16_t mode) { return (mode & DOBJ_LEVEL2) ? 2 : (mode & DOBJ_LEVEL4) ? 4 : 8; }

// The layers of the nearest live, mode-bearing registry objects above and
// below the record (list locked).
void neighbours(uint8_t* record, int32_t* above, int32_t* below) {
    *above = EXOBJ_LAYER_ABOVE_ALL;
    *below = EXOBJ_LAYER_BELOW_ALL;
    for (uint8_t* r = dml_next(record); r; r = dml_next(r))
        if (exobj_is_live(r) && mode_of(r)) {
            *above = exobj_get_layer_of(r);
            break;
        }
    for (uint8_t* r = dml_prev(record); r; r = dml_prev(r))
        if (exobj_is_live(r) && mode_of(r)) {
            *below = exobj_get_layer_of(r);
            break;
        }
}

}  // namespace

void exobj_set_summary(int on) {
    uint16_t& w = scr_presentation()->word2;
    w = static_cast<uint16_t>(on ? (w | 1) : (w & ~1));
}

void exobj_update_summary() {
    if (!exobj_any_draggable()) exobj_set_summary(0);
}

int exobj_any_draggable() {
    ExobjKey at;
    exobj_for_each(has_drag_flag, nullptr, nullptr, &at);
    return at.icon != 0 ? 1 : 0;
}

void exobj_erase(NodeId icon, uint16_t sub) {
    // The hook is told even when no object of the key exists.
    if (exobj_svc().zoom) exobj_svc().zoom(icon, sub, 0);
    if (uint8_t* r = exobj_find(icon, sub)) {
        dobj_send(r, kDelete, nullptr);
        dml_unlock(exobj_display_list());
    }
    exobj_update_summary();
}

void exobj_erase_seq_range(int first, int last) {
    // A last of 0 means up to the current counter: with the counter at 12, (5, 0) erases 5 to 12.
    if (last == 0) last = exseq_get_counter();
    if (last < first) return;
    Range range{first, last};
    exobj_for_each(erase_in_range, &range, nullptr, nullptr);
    exobj_update_summary();
}

void exobj_erase_to_layer(int32_t layer) {
    exobj_for_each(erase_to_layer, &layer, nullptr, nullptr);
    exobj_update_summary();
}

void exobj_hide(NodeId icon, uint16_t sub) {
    if (exobj_svc().zoom) exobj_svc().zoom(icon, sub, 0);
    uint8_t* r = exobj_find(icon, sub);
    if (!r) return;
    // Sent while DOBJ_DRAWS is still set, so the handler sees the object as a drawn one. The
    // record stays in the list.
    dobj_send(r, kMarkErase, nullptr);
    dobj_set_flags(r, static_cast<uint16_t>(dobj_flags(r) & ~DOBJ_DRAWS));
    dml_unlock(exobj_display_list());
}

void exobj_set_display_mode(NodeId icon, uint16_t sub, int mode) {
    uint8_t* r = exobj_find(icon, sub);
    if (!r) return;
    DisplayMessage m;
    m.word = static_cast<int16_t>(mode);
    dobj_send(r, kSetMode, &m);
    dml_unlock(exobj_display_list());
}

int32_t exobj_apply_display_mode(uint8_t* r, int mode) {
    const uint16_t old = mode_of(r);
    const auto now = static_cast<uint16_t>(mode & kModeBits);
    // A mode without level bits is ignored, so an object cannot lose its level this way.
    if (!now || now == old) return 1;
    // Set before the messages below, so that their handlers already see the new mode.
    dobj_set_flags(r, static_cast<uint16_t>((dobj_flags(r) & ~kModeBits) | now));
    if (now > old) {
        // Whatever the object drew at its old level must go from there.
        DisplayMessage b;
        dobj_send(r, kGetBounds, &b);
        if (old) scr_invalidate(b.rect, level_of(old));
        dobj_send(r, kMarkDraw, nullptr);
    } else {
        dobj_send(r, dobj_send(r, kCovers, nullptr) ? kMarkDraw : kMarkErase, nullptr);
    }
    return 1;
}

int exobj_set_layer(NodeId icon, uint16_t sub, int32_t layer, int placement) {
    uint8_t* r = exobj_find(icon, sub);
    if (!r) return 0;
    DisplayList* list = exobj_display_list();
    int32_t above = 0, below = 0;
    neighbours(r, &above, &below);
    mem_put_u32(exobj_tail(r) + EXOBJ_T_LAYER, static_cast<uint32_t>(layer));
    // The id is taken before the restack because r may no longer point at the record afterwards.
    const uint32_t id = dml_rec_id(r);
    // Between neighbours on layers 2 and 5, layer 3 stays in place and 7 moves; 5 moves only with
    // placement 1.
    const bool move = layer < below || layer > above || (layer == above && placement == 1);
    if (move) {
        // Layer 7 normally gives the bound 8; placement 2 on the way up passes 7 itself.
        const int32_t bound = (placement == 2 && layer > above) ? layer : exobj_bound_above(layer);
        dobj_restack(list, id, exobj_insertion_place(bound, id));
    }
    dml_unlock(list);
    // Told even when the record kept its place, since its stored layer was rewritten.
    exvar_notify_layer(icon);
    return 1;
}

// A button takes its layer from the parent icon; subs not named here get layer 0.
void exobj_apply_icon_layer(NodeId icon, uint16_t sub) {
    if (!icon) return;
    int32_t layer = 0;
    if (sub == EXOBJ_SUB_MAIN || sub == EXOBJ_SUB_ENTRY) layer = exerase_eval_layer(icon, EXERASE_PROP_LAYER);
    else if (sub == EXOBJ_SUB_BUTTON) layer = exerase_eval_layer(nd_get_parent(icon), EXERASE_PROP_LAYER);
    exobj_set_layer(icon, sub, layer, 1);
}

// Keeps the object's own size and takes only the centre from the message: bounds 40 by 20 and a
// rectangle centred on (100, 50) give 80 to 120 across and 40 to 60 down. The record itself is not
// changed.
void exobj_move_only_bounds(const uint8_t* r, int code, DisplayMessage* m) {
    if (code != 11 || !m) return;
    Rect now = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    Point c;
    rect_get_center(m->rect, &c);
    rect_center_at(c, &now);
    m->rect = now;
}
