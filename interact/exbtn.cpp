// Push-button objects: creating, the look, the release and the take, and
// the kind handler (see exbtn.h).  Placement and labels are in
// exbtnplace.cpp, the timed press effects in exbtnfx.cpp.
#include "interact/exbtn.h"

#include <cstring>

#include "flow/exdisp.h"
#include "flow/exerase.h"
#include "flow/exk.h"
#include "interact/btn.h"
#include "interact/exnodesw.h"
#include "interact/exques.h"
#include "present/curs.h"
#include "present/rl.h"
#include "present/scr.h"
#include "script/exstate.h"
#include "script/extrig.h"
#include "script/svid.h"

namespace {

// Message codes for button objects. kInvalidate is sent from here, when a button hides, and not
// handled here; it falls through to the default procedure like any code exbtn_proc does not list.
enum : int {
    kDraw = 0, kHit = 1, kMoved = 3, kRelease = 4, kPress = 6, kCreated = 7, kInvalidate = 8, kSetBounds = 11,
    kDelete = 27, kOpaque = 32, kPointer = 47, kButton = 49, kRelabel = 60, kLoad = 67, kMode = 77,
};

struct Default {
    NodeId icon = 0;
    uint16_t sub = 0;
};
// At most one button holds this place, and an icon of 0 means none. A new button with the default
// option takes it only when it is free.
Default g_default;
// Set when a button is deactivated with its new look put off; exbtn_flush_pending applies the look
// and clears this.
bool g_updates_pending = false;

uint16_t flags(const uint8_t* r) { return mem_get_u16(r + EXBTN_OFF_FLAGS); }
void set_flags(uint8_t* r, uint16_t f) { mem_put_u16(r + EXBTN_OFF_FLAGS, f); }
int look(const uint8_t* r) { return mem_get_u16(r + EXBTN_OFF_LOOK); }
void set_look(uint8_t* r, int l) { mem_put_u16(r + EXBTN_OFF_LOOK, static_cast<uint16_t>(l)); }
uint32_t definition(const uint8_t* r) { return mem_get_u32(r + EXBTN_OFF_DEF); }
const char* label(const uint8_t* r) { return reinterpret_cast<const char*>(r + EXBTN_OFF_LABEL); }
bool has(const uint8_t* r, uint16_t bit) { return (flags(r) & bit) != 0; }
// Looks come in two groups, unchecked and checked, with the same order inside each. Adding this
// base to EXBTN_UP or EXBTN_PRESSED picks the group.
int checked_base(const uint8_t* r) { return has(r, EXBTN_F_CHECKED) ? EXBTN_CHECKED_LOOK : 0; }

// The button's own rectangle: a Macintosh push button's bounds carry a
// 4-pixel margin for its default ring.
pf::RECT face(const uint8_t* r) {
    pf::RECT b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    // Bounds from 96 to 184 give a face from 100 to 180. Hits and drawing use the face, while
    // redraws use the whole bounds so that the ring is covered.
    if (has(r, EXBTN_F_MAC)) pf::InflateRect(&b, -4, -4);
    return b;
}

void redraw(uint8_t* r) { dobj_invalidate_rect(r, dobj_get_rect(r, DOBJ_OFF_BOUNDS)); }

// A button's record, found and locked for one use.
struct Button {
    // Null when the icon has no object or its object is not a button, so each user tests it first.
    // The pointer holds only while this guard lives, because the display list is unlocked at its
    // end.
    uint8_t* r;
    Button(NodeId icon, uint16_t sub) : r(icon ? exobj_find(icon, sub) : nullptr) {
        if (r && mem_get_u32(exobj_tail(r) + EXOBJ_T_KIND) != EXBTN_HANDLER) release();
    }
    ~Button() { release(); }
    void release() {
        if (r) dml_unlock(exobj_display_list());
        // Makes a second call harmless: the constructor may release early, and the destructor
        // calls again.
        r = nullptr;
    }
};

// Sets the look, playing its sound: 1 when it changed.
int change_look(uint8_t* r, int next) {
    int current = look(r);
    if (!btn_set_state(&current, next)) return 0;
    // Stores the state btn_set_state left in current, which is also the one whose sound is played.
    // The caller does the redraw.
    set_look(r, current);
    btn_play_state_sound(definition(r), current);
    return 1;
}

// What the definition can do, as flag bits.
uint16_t capabilities(uint32_t ref) {
    uint8_t* bytes = btn_lock(ref);
    // A button whose definition cannot be locked gets no capabilities and so behaves as a plain
    // opaque one.
    if (!bytes) return 0;
    BtnDef d;
    btn_read_definition(bytes, &d);
    btn_unlock(ref, bytes, 0);
    // A state counts as having its own look when it carries an image or a label. Without one for
    // hovering, the button keeps its up look under the pointer.
    auto own = [&](int state) { return (d.state[state].flags & (BTN_S_IMAGE | BTN_S_LABEL)) != 0; };
    uint16_t f = 0;
    if (d.flags & BTN_F_TOGGLES) f |= EXBTN_F_TOGGLES;
    if (own(EXBTN_HOVER)) f |= EXBTN_F_HOVER;
    if (own(EXBTN_CHECKED_LOOK + EXBTN_HOVER)) f |= EXBTN_F_HOVER_CHECKED;
    const bool standard = (d.flags & BTN_F_STANDARD) != 0;
    // Standard kinds 2, 9 and 10 are the Macintosh look.
    const bool mac_kind = standard && (d.source == 2 || d.source == 9 || d.source == 10);
    // Two cases let the background through: a standard button with the beside flag that is not of
    // a Macintosh kind, and a graphic one marked transparent. kOpaque then answers 0.
    if ((standard && (d.flags & BTN_F_BESIDE) && !mac_kind) || ((d.flags & BTN_F_GRAPHIC) && (d.flags & BTN_F_TRANSPARENT)))
        f |= EXBTN_F_TRANSPARENT;
    // Narrower than mac_kind: kinds 9 and 10 share the look but get no margin, because only kind 2
    // has the ring.
    if (standard && d.source == 2) f |= EXBTN_F_MAC;
    if (d.flags & BTN_F_GRAPHIC) f |= EXBTN_F_GRAPHIC;
    return f;
}

bool can_press(const uint8_t* r) {
    const int l = look(r);
    if (has(r, EXBTN_F_HIDDEN) || l == EXBTN_DISABLED || l == EXBTN_DISABLED + EXBTN_CHECKED_LOOK) return false;
    // With triggers, a button that has been deactivated but not yet flushed still looks normal;
    // this keeps it from being pressed in the meantime.
    return !(has(r, EXBTN_F_TRIGGERS) && has(r, EXBTN_F_PENDING));
}

int32_t draw(uint8_t* r, DisplayMessage* m) {
    if (has(r, EXBTN_F_HIDDEN) || !m->dc) return 0;
    Rect area = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    scr_cut_to_area(&area);
    // Nothing is drawn when no part of the button is left to paint, so the costlier drawing call
    // is skipped.
    if (!rl_select_clip(mem_get_u16(r + DOBJ_OFF_DRAW), &area, m->dc)) return 0;
    const pf::RECT b = face(r);
    const int mode = BTN_DRAW_RESOLVE | BTN_DRAW_CLIP | (has(r, EXBTN_F_DEFAULT) ? BTN_DRAW_DEFAULT : 0);
    const uint32_t ref = definition(r);
    btn_draw(m->dc, ref, label(r), look(r), b.left, b.top, b.right, b.bottom, static_cast<int>(ref >> 16), mode,
             nullptr);
    // Takes the clip region off again, so that it does not cut what is drawn next on the same
    // device context.
    pf::SelectClipRgn(m->dc, 0);
    return 0;
}

bool hit(const uint8_t* r, int x, int y) {
    return !has(r, EXBTN_F_HIDDEN) && btn_hit_test(definition(r), look(r), face(r), pf::POINT{x, y});
}

int32_t moved(uint8_t* r, DisplayMessage* m) {
    if (!can_press(r)) return 0;
    const int base = checked_base(r);
    int next = base + (has(r, EXBTN_F_HOVER) ? EXBTN_HOVER : EXBTN_UP);
    // While the button is held, the pressed look follows the pointer: it shows over the face and
    // gives way to the hover or up look outside it.
    if (hit(r, m->x, m->y)) next = base + EXBTN_PRESSED;
    if (change_look(r, next)) redraw(r);
    return 1;
}

int32_t released(uint8_t* r, DisplayMessage* m) {
    // Only a press that pressed() accepted sets this word, so a release that began elsewhere is
    // ignored.
    if (!mem_get_u16(r + EXBTN_OFF_PENDING)) return 0;
    mem_put_u16(r + EXBTN_OFF_PENDING, 0);
    const bool inside = hit(r, m->x, m->y);
    // Sliding off before letting go restores the look but neither toggles nor takes the button.
    if (exbtn_release(r, inside ? 1 : 0, 1)) redraw(r);
    if (inside) {
        // Read out before the take, which may lead to the button being erased. Nothing touches the
        // record after that call.
        const NodeId icon = exobj_icon_of(r);
        const uint16_t sub = exobj_sub_of(r);
        exbtn_take(icon, sub);
    }
    return 1;
}

int32_t pressed(uint8_t* r, DisplayMessage*) {
    if (!can_press(r) || !change_look(r, checked_base(r) + EXBTN_PRESSED)) return 0;
    redraw(r);
    // This word marks a press under way and is separate from EXBTN_F_PENDING, the flag for a look
    // that is still to be updated.
    mem_put_u16(r + EXBTN_OFF_PENDING, 1);
    return 1;
}

int32_t pointer(uint8_t* r, DisplayMessage* m) {
    if (has(r, EXBTN_F_HIDDEN)) return 0;
    bool over = false;
    // With a nonzero word the pointer counts as not over the button, so the code below puts a
    // hovering button back to its up look and no cursor is offered.
    if (m->word == 0) over = hit(r, m->x, m->y);
    if (has(r, EXBTN_F_HOVER) && can_press(r)) {
        const int base = checked_base(r);
        if (change_look(r, base + (over ? EXBTN_HOVER : EXBTN_UP))) redraw(r);
    }
    if (!over) return 0;
    // The cursor was stored at creation as two 32-bit values, kind and value; they go back in
    // result and key. A button that is not under the pointer leaves both alone.
    m->result = static_cast<uint32_t>(mem_get_u32(r + EXBTN_OFF_CURSOR));
    m->key = mem_get_u32(r + EXBTN_OFF_CURSOR + 4);
    return 1;
}

void drop_triggers(uint8_t* r) {
    if (!has(r, EXBTN_F_TRIGGERS)) return;
    const NodeId icon = exobj_icon_of(r);
    if (g_default.icon == icon && g_default.sub == exobj_sub_of(r)) exbtn_clear_default();
    extrig_remove_kind(icon, EXTRIG_KIND_RESPONSE);
}

// Runs the handler once at a time per object: a message sent while one
// is handled (a redraw during a take, say) is ignored.
template <typename F>
int32_t guarded(uint8_t* r, F f) {
    const uint16_t depth = mem_get_u16(r + EXBTN_OFF_DEPTH);
    // Answers 0 without running the handler, so a nested message changes nothing in the record.
    if (depth) return 0;
    mem_put_u16(r + EXBTN_OFF_DEPTH, 1);
    DisplayList* list = exobj_display_list();
    // An offset survives where a pointer would not: if the list is moved to a new base during the
    // handler, base plus offset still finds the place.
    const size_t at = static_cast<size_t>(r - list->base);
    const int32_t answer = f();
    // The list may have moved; the object may be gone.
    if (list->base && at < list->used) {
        uint8_t* again = list->base + at;
        if (mem_get_u16(again + EXBTN_OFF_DEPTH)) mem_put_u16(again + EXBTN_OFF_DEPTH, 0);
    }
    return answer;
}

}  // namespace

void exbtn_create_button_object(NodeId icon, uint16_t sub, int enabled) {
    // Callers rely on this: creating a button that already exists leaves the object, its flags and
    // its look untouched.
    if (!icon || exobj_exists(icon, sub)) return;
    uint8_t r[EXBTN_RECORD_SIZE] = {};
    uint16_t f = EXBTN_F_ACTIVE | (enabled ? EXBTN_F_ENABLED : 0);
    // The checked state is kept with the icon, not only in the object, so a button that was erased
    // and is made again comes back checked.
    if (exdata_get_word2(icon) & EXBTN_RUNTIME_CHECKED) f |= EXBTN_F_CHECKED;
    const int file = nd_file_of(icon);
    uint32_t ref = 0;
    if (sub == EXOBJ_SUB_BUTTON) {
        ref = btn_make_ref(file, static_cast<int>(nd_get_prop(icon, EXBTN_PROP_DEFINITION)));
        if (nd_get_prop(icon, EXBTN_PROP_DIMMED)) f |= EXBTN_F_DIMMED;
    } else {
        btn_get_wait_definition(file, &ref);
    }
    char text[EXBTN_LABEL_SIZE] = {};
    exbtn_get_label(icon, sub, text, sizeof text);
    // The first response button with the default option claims g_default, and later ones get no
    // ring while it is held. Other buttons claim nothing: a wait icon's button has the ring only
    // when its option asks for it, any other kind gets it outright.
    if (sub == EXOBJ_SUB_BUTTON) {
        if (nd_get_prop(icon, EXBTN_PROP_DEFAULT) && !g_default.icon) {
            f |= EXBTN_F_DEFAULT;
            g_default = Default{icon, sub};
        }
    } else if (!(nd_get_type(icon) == ICON_WAIT && !nd_get_prop(icon, EXBTN_PROP_WAIT_DEFAULT))) {
        // A wait button has the ring but the Enter key does not press it.
        f |= EXBTN_F_DEFAULT;
    }
    f |= capabilities(ref);
    // Needs the finished flags, capabilities included, which is why they are gathered before the
    // button is placed.
    const pf::RECT place = exbtn_place(icon, sub, ref, text, f);
    int initial = (f & EXBTN_F_CHECKED) ? EXBTN_CHECKED_LOOK : EXBTN_UP;
    if (!enabled) {
        // A checked, disabled button starts at EXBTN_CHECKED_LOOK + EXBTN_DISABLED. It is visible
        // only with the dimmed option; otherwise it starts hidden.
        initial += EXBTN_DISABLED;
        if (!(f & EXBTN_F_DIMMED)) f |= EXBTN_F_HIDDEN;
    }
    dobj_init_record(r, EXBTN_RECORD_SIZE, EXBTN_HANDLER, 0, place);
    set_flags(r, f);
    set_look(r, initial);
    mem_put_u32(r + EXBTN_OFF_DEF, ref);
    std::memcpy(r + EXBTN_OFF_LABEL, text, sizeof text);
    const CursRef cursor = curs_ref_of_icon(icon);
    mem_put_u32(r + EXBTN_OFF_CURSOR, static_cast<uint32_t>(cursor.kind));
    mem_put_u32(r + EXBTN_OFF_CURSOR + 4, static_cast<uint32_t>(cursor.value));
    // A response button is drawn at the layer of the interaction it belongs to; a wait button
    // evaluates its own icon's layer.
    const NodeId parent = sub == EXOBJ_SUB_BUTTON ? nd_get_parent(icon) : icon;
    const int32_t layer = exerase_eval_layer(parent, EXBTN_EXPR_LAYER);
    // If the object could not be made, the default place claimed above is given back, or it would
    // name a button that does not exist and keep others from claiming it.
    if (!exobj_create(r, EXBTN_HANDLER, icon, sub, layer > 0 ? 4 : 2, layer) && g_default.icon == icon &&
        g_default.sub == sub)
        exbtn_clear_default();
}

void exbtn_set_enabled(NodeId response, int enabled) {
    Button b(response, EXOBJ_SUB_BUTTON);
    if (!b.r) return;
    const uint16_t f = flags(b.r);
    set_flags(b.r, enabled ? (f | EXBTN_F_ENABLED) : (f & ~EXBTN_F_ENABLED));
    // A button waiting for the flush keeps its present look; the new flag is taken into account
    // when the flush comes.
    if (!(f & EXBTN_F_PENDING)) exbtn_update_look(b.r);
}

int exbtn_set_active(NodeId response, int active) {
    Button b(response, EXOBJ_SUB_BUTTON);
    if (!b.r) return 0;
    const uint16_t f = flags(b.r);
    if (active) {
        // Activation shows at once, while deactivation only clears the flag and marks the button
        // pending. A button just taken thus keeps its look until exbtn_flush_pending.
        set_flags(b.r, f | EXBTN_F_ACTIVE);
        exbtn_update_look(b.r);
    } else {
        set_flags(b.r, static_cast<uint16_t>((f & ~EXBTN_F_ACTIVE) | EXBTN_F_PENDING));
        g_updates_pending = true;
    }
    return 1;
}

namespace {
int update_one(uint8_t* r, void*, void*) {
    if (mem_get_u32(exobj_tail(r) + EXOBJ_T_KIND) == EXBTN_HANDLER) exbtn_update_look(r);
    return 1;
}
}  // namespace

void exbtn_flush_pending() {
    if (!g_updates_pending) return;
    // Cleared before the walk, so that a deactivation made during it is kept for the next flush
    // and not lost.
    g_updates_pending = false;
    exobj_for_each(update_one, nullptr, nullptr, nullptr);
}

// Derives look and visibility from the flags and ends the pending state. Returns 1 only when
// something visible changed. It sets the look directly, so unlike change_look it plays no sound.
int exbtn_update_look(uint8_t* r) {
    uint16_t f = flags(r) & ~EXBTN_F_PENDING;
    const int before = look(r);
    const bool was_hidden = (f & EXBTN_F_HIDDEN) != 0;
    // The remainder drops the old group and the flag adds the right one, so a hovering button that
    // becomes checked goes to the hover look of the checked group.
    int next = before % EXBTN_CHECKED_LOOK + ((f & EXBTN_F_CHECKED) ? EXBTN_CHECKED_LOOK : 0);
    const NodeId icon = exobj_icon_of(r);
    const bool perpetual = exobj_sub_of(r) == EXOBJ_SUB_BUTTON && nd_get_prop(icon, EXBTN_PROP_PERPETUAL) != 0;
    // Enabled is required in every case. Active may be missing for a perpetual response button,
    // which therefore stays usable after it is taken.
    if ((f & EXBTN_F_ENABLED) && ((f & EXBTN_F_ACTIVE) || perpetual)) {
        // Only a disabled look is replaced; a hover or pressed look stays, so an update does not
        // disturb a button in use.
        if (next % EXBTN_CHECKED_LOOK == EXBTN_DISABLED) next -= EXBTN_DISABLED;
        f &= ~EXBTN_F_HIDDEN;
    } else {
        next = ((f & EXBTN_F_CHECKED) ? EXBTN_CHECKED_LOOK : 0) + EXBTN_DISABLED;
        if (!(f & EXBTN_F_DIMMED)) f |= EXBTN_F_HIDDEN;
    }
    // Stored before the early return, so the pending flag is cleared even when nothing visible
    // changed.
    set_flags(r, f);
    const bool hidden = (f & EXBTN_F_HIDDEN) != 0;
    if (next == before && hidden == was_hidden) return 0;
    set_look(r, next);
    if (hidden) {
        DisplayMessage m;
        // Goes out as a message because a hidden button has nothing of its own to paint; what lay
        // behind it has to be shown.
        dobj_send(r, kInvalidate, &m);
    } else {
        redraw(r);
    }
    return 1;
}

void exbtn_sync_checked(NodeId icon, uint16_t sub) {
    Button b(icon, sub);
    if (!b.r) return;
    // The icon's runtime word is the master here, and the object's flag is brought into line with
    // it.
    const bool checked = (exdata_get_word2(icon) & EXBTN_RUNTIME_CHECKED) != 0;
    const uint16_t f = flags(b.r);
    set_flags(b.r, checked ? (f | EXBTN_F_CHECKED) : (f & ~EXBTN_F_CHECKED));
    exbtn_update_look(b.r);
    // Redrawn in any case, because the update above paints only when the look or visibility
    // differs.
    redraw(b.r);
}

void exbtn_recreate(NodeId response) {
    if (!exobj_exists(response, EXOBJ_SUB_BUTTON)) return;
    exobj_erase(response, EXOBJ_SUB_BUTTON);
    // Made anew as enabled, whatever the old object's state was. A response without a button
    // object does not gain one.
    exbtn_create_button_object(response, EXOBJ_SUB_BUTTON, 1);
}

void exbtn_get_default(NodeId* icon, uint16_t* sub) {
    if (icon) *icon = g_default.icon;
    if (sub) *sub = g_default.sub;
}

void exbtn_clear_default() { g_default = Default{}; }

int exbtn_can_press(NodeId icon, uint16_t sub) {
    Button b(icon, sub);
    return b.r && can_press(b.r) ? 1 : 0;
}

void exbtn_set_wait_button_enabled(NodeId icon, int enabled) {
    Button b(icon, EXOBJ_SUB_WAIT);
    if (!b.r) return;
    // Sets the look without touching the enabled flag, and can_press goes by the look, so this
    // alone blocks or allows presses.
    const int next = checked_base(b.r) + (enabled ? EXBTN_UP : EXBTN_DISABLED);
    if (look(b.r) == next) return;
    set_look(b.r, next);
    redraw(b.r);
}

namespace {
// The push-button children of an interaction that have objects.
template <typename F>
void each_child_button(NodeId interaction, F f) {
    for (NodeId c = nd_get_first_child(interaction); c; c = nd_get_next(c))
        if (exobj_exists(c, EXOBJ_SUB_BUTTON)) f(c);
}
}  // namespace

void exbtn_apply_layers(NodeId interaction) {
    each_child_button(interaction, [](NodeId c) { exobj_apply_icon_layer(c, EXOBJ_SUB_BUTTON); });
}

void exbtn_send_display_mode(NodeId interaction, int mode) {
    // A negative mode asks for the one the layer implies, by the same rule as at creation: 4 for a
    // layer above 0, otherwise 2.
    if (mode < 0) mode = exerase_eval_layer(interaction, EXBTN_EXPR_LAYER) > 0 ? 4 : 2;
    each_child_button(interaction, [mode](NodeId c) { exobj_set_display_mode(c, EXOBJ_SUB_BUTTON, mode); });
}

// Shared by mouse releases and other ways of pressing. Returns 1 when the look changed and leaves
// the redraw to the caller; 0 speaks only of the look.
int exbtn_release(uint8_t* r, int inside, int by_mouse) {
    uint16_t f = flags(r);
    const NodeId icon = exobj_icon_of(r);
    if ((f & EXBTN_F_TOGGLES) && inside) {
        f ^= EXBTN_F_CHECKED;
        set_flags(r, f);
        const uint16_t w = exdata_get_word2(icon);
        // The icon's runtime word is changed along with the flag, so the new state outlives the
        // object. Only then is the change of SVID_Checked announced, so that whoever reads it sees
        // the new value.
        exdata_set_word2(icon, (f & EXBTN_F_CHECKED) ? (w | EXBTN_RUNTIME_CHECKED) : (w & ~EXBTN_RUNTIME_CHECKED));
        extrig_mark_event(1, SVID_Checked);
    }
    int next;
    // Checked buttons go to their hover look whenever they have one; unchecked ones only after a
    // mouse release, since otherwise the pointer may be elsewhere.
    if (f & EXBTN_F_CHECKED) next = EXBTN_CHECKED_LOOK + ((f & EXBTN_F_HOVER_CHECKED) ? EXBTN_HOVER : EXBTN_UP);
    else next = (by_mouse && (f & EXBTN_F_HOVER)) ? EXBTN_HOVER : EXBTN_UP;
    int current = look(r);
    if (!btn_set_state(&current, next)) return 0;
    set_look(r, current);
    // Plays the sound of the plain up or checked state even when the look shown is the hover one.
    btn_play_state_sound(definition(r), (f & EXBTN_F_CHECKED) ? EXBTN_CHECKED_LOOK : EXBTN_UP);
    return 1;
}

void exbtn_take(NodeId icon, uint16_t sub) {
    if (sub != EXOBJ_SUB_WAIT) {
        // A response button is judged as its interaction's answer; the rest of the function is for
        // wait buttons.
        exques_judge_response_directly(icon);
        return;
    }
    // A wait button left on screen after the flow has moved on does nothing.
    if (exk_get_current_icon() != icon) return;
    // When the wait could be ended here the work is done; otherwise the flow is continued as from
    // a pause.
    if (nd_get_type(icon) == ICON_WAIT && exnodes_end_wait(icon)) return;
    exk_continue_from_pause(1);
}

int32_t exbtn_proc(uint8_t* r, int code, DisplayMessage* m) {
    DisplayMessage blank;
    if (!m) m = &blank;
    switch (code) {
    case kDraw:
    case kRelabel:
        // Relabelling fetches the text again and then falls into the drawing, which does nothing
        // when the message carries no device context.
        if (code == kRelabel)
            exbtn_get_label(exobj_icon_of(r), exobj_sub_of(r), reinterpret_cast<char*>(r + EXBTN_OFF_LABEL),
                            EXBTN_LABEL_SIZE);
        return draw(r, m);
    case kHit:
        if (!hit(r, m->x, m->y)) return 0;
        // Hands the record back as the object that was hit; the -1 sets the answer apart from the
        // 0 of a miss.
        m->argument = r;
        return -1;
    case kMoved: return guarded(r, [&] { return moved(r, m); });
    case kRelease: return guarded(r, [&] { return released(r, m); });
    case kPress: return guarded(r, [&] { return pressed(r, m); });
    // A hidden button skips the default handling of creation, as there is nothing to show yet.
    case kCreated: return has(r, EXBTN_F_HIDDEN) ? 0 : dobj_default_proc(r, code, m);
    case kSetBounds:
        if (has(r, EXBTN_F_MAC)) {
            // The requested rectangle is the face; the bounds keep the ring's margin.
            Rect b = m->rect;
            // A request for 100 to 180 is stored as 96 to 184, and face() brings it back to 100 to
            // 180.
            pf::InflateRect(&b, 4, 4);
            dobj_put_rect(r, DOBJ_OFF_BOUNDS, b);
            return 0;
        }
        return dobj_default_proc(r, code, m);
    case kDelete:
        // Done first, while the record still tells which icon and sub it belongs to.
        drop_triggers(r);
        return dobj_default_proc(r, code, m);
    case kOpaque: return has(r, EXBTN_F_HIDDEN) || has(r, EXBTN_F_TRANSPARENT) ? 0 : 1;
    case kPointer: return pointer(r, m);
    case kButton: return 1;
    case kLoad:
        // g_default is not part of the record, so a loaded response button with the default flag
        // claims the place again.
        if (has(r, EXBTN_F_DEFAULT) && exobj_sub_of(r) == EXOBJ_SUB_BUTTON)
            g_default = Default{exobj_icon_of(r), EXOBJ_SUB_BUTTON};
        // Depth and the press under way belong to the moment of saving. A depth left at 1 would
        // make guarded() ignore each move, press and release.
        mem_put_u16(r + EXBTN_OFF_DEPTH, 0);
        mem_put_u16(r + EXBTN_OFF_PENDING, 0);
        return dobj_default_proc(r, code, m);
    default: return dobj_default_proc(r, code, m);
    }
}

void exbtn_register() {
    dobj_set_handler(EXBTN_HANDLER, exbtn_proc);
    // Response buttons and wait buttons are two kinds of object served by the same handler; the
    // sub tells them apart inside it.
    exobj_set_kind(EXBTN_KIND, EXBTN_HANDLER);
    exobj_set_kind(EXBTN_KIND_WAIT, EXBTN_HANDLER);
}

void exbtn_unregister() {
    // Undoes the registration in reverse: the kinds let go of the handler before it is taken away.
    // The default and the pending mark are cleared so that a later registration starts without
    // them.
    exobj_set_kind(EXBTN_KIND, 0);
    exobj_set_kind(EXBTN_KIND_WAIT, 0);
    dobj_set_handler(EXBTN_HANDLER, nullptr);
    g_default = Default{};
    g_updates_pending = false;
}
