// Showing an icon's display (see exdisp.h).
#include "flow/exdisp.h"

#include "flow/exanim.h"
#include "flow/exerase.h"
#include "flow/exidle.h"
#include "flow/exk.h"
#include "flow/exksvc.h"
#include "flow/exobj.h"
#include "flow/exseq.h"
#include "flow/exwind.h"
#include "present/dml.h"
#include "present/grpobj.h"
#include "script/exeval.h"
#include "script/extrig.h"
#include "shell/rect.h"
#include "store/open.h"

namespace {

// Puts an icon's display on screen, either by refreshing the object already there or by creating a
// new one, then places it by the icon's positioning kind and gives it a sequence number. A
// one-time layer override, shared by the functions here, replaces the icon's own layer until the
// next show ends. Finding an object locks the display list, so each successful main_object needs a
// matching done. The label hooks and the value update serve displays whose text depends on
// variables.
struct LayerOverride {
    NodeId icon = 0;
    int32_t layer = 0;
};
// Icon 0 means that no override is set; the layer then has no effect.
LayerOverride g_override;

void flush() {
    const ExkServices* s = exk_services();
    if (s && s->flush_display) s->flush_display();
}

// The main object with the list locked; unlock with done().
uint8_t* main_object(NodeId icon) { return exobj_find(icon, EXOBJ_SUB_MAIN); }
void done() { dml_unlock(exobj_display_list()); }

// An icon outside the OPEN_PIECE_SLOT file that lies within id 2 of its own file gets number 0 and
// takes none from the sequence. Otherwise the old number is reused on request, if there is one,
// and a new one is drawn if not.
int number_for(NodeId icon, int flags) {
    const int file = nd_file_of(icon);
    if (file != OPEN_PIECE_SLOT && nd_is_within(icon, nd_make_id(file, 2))) return 0;
    if (flags & EXDISP_REUSE_NUMBER)
        if (int n = exseq_get_icon_number(icon)) return n;
    return exseq_next_number();
}

Point centre_of(const Rect& r) {
    Point c;
    rect_get_center(r, &c);
    return c;
}

// The motion record names the icon that last positioned the object: this
// one when its positioning kind placed it.
void note_positioned(uint8_t* r, NodeId icon, bool placed) {
    ExmotionPosition p;
    // The record is read first and written back whole, so its other fields survive the change of
    // icon.
    exmotion_get_position(r, &p);
    p.icon = placed && nd_get_prop(icon, EXDISP_PROP_POSITIONING) ? icon : 0;
    exmotion_set_position(r, p);
}

// Step 5: a display still on screen is refreshed, placed and numbered.
void keep_on_screen(NodeId icon, int number) {
    // The list stays locked from here to done(), since r points into it.
    uint8_t* r = main_object(icon);
    if (!r) return;
    const int type = nd_get_type(icon);
    // Sprites are left out of the member refresh, and below they are not put back to their stored
    // place either.
    if (type != ICON_SPRITE) exdisp_refresh_members(r, icon);
    exobj_set_shown_by(r, icon);
    pf::POINT at{};
    const Rect bounds = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    bool have = exdisp_get_position(icon, bounds, &at) != 0;
    // Recorded before the fallback below sets have, so a display put back at its stored place does
    // not count as positioned by the icon.
    note_positioned(r, icon, have);
    if (!have && type != ICON_SPRITE) {
        const Rect stored = dobj_get_rect(r, EXDISP_OFF_STORED), place = dobj_get_rect(r, EXDISP_OFF_PLACE);
        const Point c = centre_of(bounds);
        // Shifts the centre by the distance from the current place to the stored one: with the
        // centre at x = 100, stored left 10 and place left 30, the new x is 80.
        at = pf::POINT{c.x + stored.left - place.left, c.y + stored.top - place.top};
        have = true;
    }
    // An Interaction's display stays where it is while the kernel's state
    // is not being restored or resumed.
    if (have && !(type == ICON_INTERACTION && !exk_get_suspended())) exdisp_place_at(at.x, at.y, r);
    // The object exists already, so an overriding layer has to be sent to it as a new display
    // level.
    if (g_override.icon == icon) {
        DisplayMessage m;
        m.word = static_cast<int16_t>(exdisp_mode_of(icon, g_override.layer));
        dobj_send(r, 77, &m);
    }
    exobj_set_seq(r, static_cast<int16_t>(number));
    done();
    flush();
}

// Step 6: a new object.
int show_new(NodeId icon, int number, uint32_t transition) {
    // Without a transition, earlier changes are shown before the new object appears; with one, or
    // while one is busy, that update is held back.
    if (!transition && !exwind_transition_busy()) flush();
    // The transition is selected before the object is created.
    exwind_select_transition(static_cast<int>(transition), icon, EXWIND_ATTR_DISPLAY);
    const uint32_t id = exdisp_create_graphic_object(icon, EXOBJ_SUB_MAIN);
    if (!id) return 0;
    uint8_t* r = main_object(icon);
    if (!r) return 0;
    exobj_set_seq(r, static_cast<int16_t>(number));
    // The property is a negative, so its absence turns automatic erasing on.
    exobj_set_auto_erase(r, nd_get_prop(icon, EXDISP_PROP_NO_AUTO_ERASE) ? 0 : 1);
    exobj_set_shown_by(r, icon);
    pf::POINT at{};
    const bool have = exdisp_get_position(icon, dobj_get_rect(r, DOBJ_OFF_BOUNDS), &at) != 0;
    note_positioned(r, icon, have);
    if (have) exdisp_place_at(at.x, at.y, r);
    DisplayMessage m;
    dobj_send(r, 7, &m);
    // The list is unlocked before the triggers fire and the display is flushed.
    done();
    extrig_fire(EXTRIG_EVENT_DISPLAY, icon);
    if (!transition && !exwind_transition_busy()) flush();
    return number;
}

}  // namespace

void exdisp_set_layer_override(NodeId icon, int32_t layer) { g_override = LayerOverride{icon, layer}; }

void exdisp_get_layer_override(NodeId* icon, int32_t* layer) {
    if (icon) *icon = g_override.icon;
    if (layer) *layer = g_override.layer;
}

int32_t exdisp_layer_of(NodeId icon) {
    // The icon test keeps an unset override, whose icon is 0, from matching icon 0.
    if (icon && g_override.icon == icon) return g_override.layer;
    return exerase_eval_layer(icon, EXERASE_PROP_LAYER);
}

int exdisp_mode_of(NodeId icon, int32_t layer) {
    if (nd_get_prop(icon, EXDISP_PROP_SCREEN_ONLY)) return DOBJ_LEVEL8;
    // Layers 0 and below share the lower level: layer 1 gives DOBJ_LEVEL4, while 0 and -1 give
    // DOBJ_LEVEL2.
    return layer > 0 ? DOBJ_LEVEL4 : DOBJ_LEVEL2;
}

int exdisp_show_icon(NodeId icon, int flags) {
    const uint32_t transition = nd_get_prop(icon, EXDISP_PROP_TRANSITION);
    // Erasing first matters only with a transition; without one, the existing object is kept and
    // refreshed.
    if (!transition) flags &= ~EXDISP_ERASE_FIRST;
    int number = number_for(icon, flags);
    const int32_t layer = exdisp_layer_of(icon);
    // An existing object is either erased, so that the second test finds none and a new one is
    // built, or optionally moved to its layer and then kept.
    if (exobj_exists(icon, EXOBJ_SUB_MAIN)) {
        exwind_clear_transition();
        if (flags & EXDISP_ERASE_FIRST) {
            exobj_erase(icon, EXOBJ_SUB_MAIN);
            flush();
        } else if (flags & EXDISP_RELAYER) {
            exobj_set_layer(icon, EXOBJ_SUB_MAIN, layer, 1);
        }
    }
    if (exobj_exists(icon, EXOBJ_SUB_MAIN)) keep_on_screen(icon, number);
    else number = show_new(icon, number, transition);
    // The override holds for one show only, whether or not that show succeeded.
    g_override.icon = 0;
    return number;
}

void exdisp_redisplay_icon(NodeId icon) {
    uint8_t* r = main_object(icon);
    // A failed find leaves nothing to unlock, so the icon is simply shown, without the reuse or
    // erase flags.
    if (!r) {
        exdisp_show_icon(icon, 0);
        return;
    }
    exdisp_refresh_members(r, icon);
    done();
}

void exdisp_refresh_members(uint8_t* r, NodeId icon) {
    DisplayList list = grpobj_members(r);
    if (!list.block || list.used <= 4) return;
    // The union starts from the object's place, so the new bounds never become smaller than it.
    Rect all = dobj_get_rect(r, EXDISP_OFF_PLACE);
    if (!dml_lock(&list)) return;
    for (uint8_t* m = dml_first(&list); m; m = dml_next(m)) {
        DisplayMessage q;
        q.result = icon;
        q.target_id = icon;
        // Each member is refreshed by message 20 before message 25 asks for its rectangle, so the
        // bounds follow the new content.
        dobj_send(m, 20, &q);
        DisplayMessage b;
        dobj_send(m, 25, &b);
        if (!rect_is_empty(b.rect)) pf::UnionRect(&all, &all, &b.rect);
    }
    dml_unlock(&list);
    // The list was worked on through a local copy of its header, which is put back once the list
    // is unlocked.
    grpobj_set_members(r, list);
    dobj_put_rect(r, DOBJ_OFF_BOUNDS, all);
}

void exdisp_place_at(int32_t x, int32_t y, uint8_t* r) {
    DisplayMessage save;
    // Message 13 goes out before the move and its answer is not used here.
    dobj_send(r, 13, &save);
    DisplayMessage m;
    m.rect = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    // The point is the centre, not the corner: bounds 100 wide and 40 high placed at (200, 100)
    // run from 150 to 250 and from 80 to 120.
    rect_center_at(Point{x, y}, &m.rect);
    m.word = 0;
    dobj_send(r, 11, &m);
}

// Answers 1 with the centre point in *out, or 0 when the icon sets no position. The object's
// bounds matter only for kind 1.
int exdisp_get_position(NodeId icon, const Rect& object, pf::POINT* out) {
    switch (nd_get_prop(icon, EXDISP_PROP_POSITIONING)) {
    case 0:
        // The reference point of attribute 12 is computed by the motion
        // module, which places displays along paths; here it places nothing.
        if (!nd_get_attr_size_bytes(icon, EXDISP_ATTR_X) && !nd_get_attr_size_bytes(icon, EXDISP_ATTR_Y)) return 0;
        // One expression is enough: if only X is given, Y takes its default of 0.
        out->x = exeval_eval_int(icon, EXDISP_ATTR_X, 0);
        out->y = exeval_eval_int(icon, EXDISP_ATTR_Y, 0);
        return 1;
    case 1: {
        int32_t p[2];
        if (!nd_get_attr_point(icon, EXDISP_ATTR_POINT, p)) return 0;
        Rect r = object;
        // The stored point is an offset of the bounds, not a centre: bounds from (0, 0) to (100,
        // 40) moved by (20, 30) give the centre (70, 50).
        crect_offset(&r, p[0], p[1]);
        const Point c = centre_of(r);
        *out = pf::POINT{c.x, c.y};
        return 1;
    }
    case 2: return exanim_point_on_path(icon, 0, out, nullptr);
    case 3: return exanim_point_on_line(icon, 0, out, nullptr);
    case 4: return exanim_point_in_area(icon, 0, out, nullptr);
    default: return 0;
    }
}

namespace {
// A response's title expression, and the response types titled by it.
constexpr uint16_t kLabelExpression = 1011;
constexpr int kResponseMenu = 5, kResponseButton = 7;
ExdispLabelHooks g_label;
}  // namespace

// Null removes both hooks, while a null member leaves that hook as it was, so the two can be
// installed by separate calls.
void exdisp_set_label_hooks(const ExdispLabelHooks* hooks) {
    if (!hooks) {
        g_label = ExdispLabelHooks{};
        return;
    }
    if (hooks->rebuild_button) g_label.rebuild_button = hooks->rebuild_button;
    if (hooks->rebuild_menu) g_label.rebuild_menu = hooks->rebuild_menu;
}

void exdisp_update_displayed_values(NodeId icon, int property, const ScriptValue* value, int32_t) {
    // A button or menu item titled by an expression shows the new label.
    if (nd_get_attr_size_bytes(icon, kLabelExpression) > 0) {
        const int type = nd_get_response_type(icon);
        // A menu is rebuilt through the response's parent, a button through the response itself.
        if (type == kResponseMenu && g_label.rebuild_menu) g_label.rebuild_menu(nd_get_parent(icon), 1);
        else if (type == kResponseButton && g_label.rebuild_button) g_label.rebuild_button(icon);
    }
    // The label is handled before this test, because a response may need a new title without
    // having a display object of its own.
    uint8_t* r = main_object(icon);
    if (!r) return;
    DisplayMessage m;
    m.word = static_cast<int16_t>(property);
    // The cast only fits the message's field; the value still belongs to the caller.
    m.argument = const_cast<ScriptValue*>(value);
    dobj_send(r, 21, &m);
    done();
}
