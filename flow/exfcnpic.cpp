// The picture object that the drawing functions draw into (kind 6): a
// group whose members are the drawn shapes.  A press goes to the topmost
// member under the point, which then takes the drag messages; that member
// is remembered by its id, so a member purged meanwhile is simply not
// found.
#include "flow/exdisp.h"
#include "flow/exobj.h"
#include "present/grpobj.h"
#include "present/rl.h"
#include "present/scr.h"

namespace {

uint32_t g_current = 0;

// Members from the top down; `fn` answers nonzero to stop.
template <typename Fn>
void each_from_top(uint8_t* r, Fn fn) {
    DisplayList list = grpobj_members(r);
    if (!dml_lock(&list)) return;
    for (uint8_t* m = dml_last(&list); m; m = dml_prev(m))
        if (fn(m)) break;
    dml_unlock(&list);
    grpobj_set_members(r, list);
}

int32_t press(uint8_t* r, DisplayMessage* msg) {
    g_current = 0;
    each_from_top(r, [&](uint8_t* m) {
        if (!dobj_send(m, 1, msg)) return false;
        if (dobj_send(m, 6, msg)) g_current = dml_rec_id(m);
        return true;
    });
    return g_current ? 1 : 0;
}

int32_t to_current(uint8_t* r, int code, DisplayMessage* msg) {
    int32_t answer = 0;
    if (!g_current) return 0;
    each_from_top(r, [&](uint8_t* m) {
        if (dml_rec_id(m) != g_current) return false;
        answer = dobj_send(m, code, msg);
        return true;
    });
    return answer;
}

void mark(uint8_t* r, int offset) {
    Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    scr_cut_to_area(&b);
    dobj_add_update(r, offset, b);
}

constexpr uint32_t kPropNoAutoErase = 9;

// The display mode a layer calls for.
int mode_of_layer(int32_t layer) { return layer > 0 ? 4 : 2; }

}  // namespace

uint8_t* exfcnpic_get_object(NodeId icon, int mode, int32_t layer) {
    DisplayList* list = exobj_display_list();
    if (uint8_t* r = exobj_find(icon, EXOBJ_SUB_PICTURE)) {
        const int32_t old = exobj_get_layer_of(r);
        dml_unlock(list);
        if (old != layer) exobj_set_layer(icon, EXOBJ_SUB_PICTURE, layer, 1);
        if (mode != mode_of_layer(old)) exobj_set_display_mode(icon, EXOBJ_SUB_PICTURE, mode);
        return exobj_find(icon, EXOBJ_SUB_PICTURE);
    }
    uint8_t record[EXDISP_PICTURE_SIZE];
    grpobj_init(record, Rect{}, 0);
    if (!exobj_create(record, EXDISP_HANDLER_PICTURE, icon, EXOBJ_SUB_PICTURE, static_cast<uint16_t>(mode), layer))
        return nullptr;
    uint8_t* r = exobj_find(icon, EXOBJ_SUB_PICTURE);
    if (r) exobj_set_auto_erase(r, nd_get_prop(icon, kPropNoAutoErase) ? 0 : 1);
    return r;
}

int32_t exfcnpic_proc(uint8_t* r, int code, DisplayMessage* msg) {
    switch (code) {
    case 6: return press(r, msg);
    case 3:
    case 4: return to_current(r, code, msg);
    case 7: mark(r, DOBJ_OFF_DRAW); return 0;
    case 8: mark(r, DOBJ_OFF_ERASE); return 0;
    case 15:
    case 38:
    case 39:
        each_from_top(r, [&](uint8_t* m) {
            dobj_send(m, code, msg);
            return false;
        });
        return 0;
    case 37: {
        DisplayList list = grpobj_members(r);
        dobj_purge_deleted(&list, 1);
        grpobj_set_members(r, list);
        return 0;
    }
    default: return grpobj_proc(r, code, msg);
    }
}
