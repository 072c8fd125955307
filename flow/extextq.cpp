// Text-entry fields: creating, activating and committing (see extextq.h).
// The kind handler and the character rules are in extextqk.cpp.
#include <algorithm>
#include <cstring>

#include "flow/exerase.h"
#include "flow/exinput.h"
#include "flow/exk.h"
#include "flow/exobj.h"
#include "flow/extextqi.h"
#include "flow/exwind.h"
#include "present/edlayout.h"
#include "present/edpack.h"
#include "present/edsel.h"
#include "present/scr.h"
#include "script/evsf.h"
#include "script/exbr.h"
#include "script/exeval.h"
#include "script/exvars.h"

namespace {

// Creates the entry field as a display object around an edit record, switches it between accepting
// input and passive, and copies its text out as the interaction's entry text. Functions given an
// icon look the field up through FieldRef, which keeps the display list locked, and let go of it
// before steps that look the field up again or store the entry text. A field must be created
// before activation, marker, frame or commit have any effect. The script functions for cut and
// paste change the text directly, then lay it out and commit it.
constexpr int kMinWidth = 5;
constexpr int kDefaultLineHeight = 20;

// The line height of the text's first style, 20 without one.
int line_height_of(EdHandle h) {
    EditRecord* e = ed_record(h);
    // Falls back to 20 also when ascent plus descent is not positive, so the height stored in the
    // field is never zero.
    if (!e || e->runs.empty()) return kDefaultLineHeight;
    const int height = ed_run_ascent(e, 0) + ed_run_descent(e, 0);
    return height > 0 ? height : kDefaultLineHeight;
}

// A new edit record for the rectangle: the interaction's stored text
// sized to it, else an empty one.
EdHandle make_text(NodeId icon, const pf::RECT& rc) {
    const int file = nd_file_of(icon);
    const pf::HWND owner = scr_get_window();
    // Same left, top and right as the view but an open bottom, so the text can be measured beyond
    // the field's lower edge; the height check on typing needs that.
    const pf::RECT layout{rc.left, rc.top, rc.right, ED_NO_BOTTOM};
    EdHandle h = 0;
    if (MemHandle stored = nd_copy_attr(icon, EXTEXTQ_ATTR_TEXT)) {
        h = ed_unpack_handle(stored, file, owner);
        mem_free(stored);
        if (h) {
            ed_set_view_rect(h, &rc);
            ed_set_layout_rect(h, &layout);
            ed_invalidate_layout(h);
        }
    }
    // Also reached when a stored text fails to unpack, which then gives an empty field rather than
    // none.
    if (!h) h = ed_create(&layout, &rc, file, owner);
    if (h) ed_recalc_layout(h, 0, nullptr, 0, 1, 0);
    return h;
}

// Takes 0 for copy, 1 for cut and anything else for paste. Copy returns early because the text is
// unchanged; the other two go on to the layout and the commit and answer 0, as does a missing
// interaction or field.
int32_t ex_sf_clip(int what) {
    const NodeId icon = exk_get_current_interaction();
    FieldRef f(icon);
    if (!f.r) return 0;
    const EdHandle h = tobj_edit(f.r);
    if (!h) return 0;
    if (what == 0) return ed_copy_selection(h);
    if (what == 1) {
        ed_copy_selection(h);
        ed_delete_selection(h);
    } else {
        extextq_paste(f.r);
    }
    tobj_relayout(f.r, 0);
    // The commit takes its own reference, so this one and its lock go first.
    f.release();
    extextq_commit_entry(icon);
    return 0;
}

// Typing hides the pointer through the input layer's hook.
void hide_pointer() {
    if (exinput_hooks().hide_pointer) exinput_hooks().hide_pointer();
}

}  // namespace

FieldRef::FieldRef(NodeId icon) : r(icon ? exobj_find(icon, EXOBJ_SUB_ENTRY) : nullptr) {}
FieldRef::~FieldRef() { release(); }
// May be called early: r becomes null, so the destructor does not unlock a second time.
void FieldRef::release() {
    if (r) dml_unlock(exobj_display_list());
    r = nullptr;
}

// The stored rectangle supplies the defaults of the expressions, with width and height taken as
// differences: 150, 150, 320, 168 gives 170 by 18. An X expression of 200 alone moves the field to
// 200..370 and keeps its width. A width of 3 becomes 5; the height stays as evaluated.
void extextq_field_rect(NodeId icon, pf::RECT* out) {
    int32_t stored[4] = {150, 150, 320, 168};
    int32_t read[4];
    if (nd_get_attr_rect(icon, EXTEXTQ_ATTR_RECT, read)) std::memcpy(stored, read, sizeof stored);
    const int32_t x = exeval_eval_int(icon, EXTEXTQ_EXPR_X, stored[0]);
    const int32_t y = exeval_eval_int(icon, EXTEXTQ_EXPR_Y, stored[1]);
    int32_t w = exeval_eval_int(icon, EXTEXTQ_EXPR_WIDTH, stored[2] - stored[0]);
    const int32_t h = exeval_eval_int(icon, EXTEXTQ_EXPR_HEIGHT, stored[3] - stored[1]);
    w = std::max(w, kMinWidth);
    *out = pf::RECT{x, y, x + w, y + h};
}

// Reuses the list whose handle is in the record, so that word must be 0 or a live list on entry.
void extextq_load_keys(uint8_t* r, NodeId icon) {
    LongList keys = mem_get_u32(r + EXTEXTQ_OFF_KEYS);
    if (!keys) keys = set_create();
    else set_clear(keys);
    if (keys && extextq_hooks().get_entry_keys) extextq_hooks().get_entry_keys(icon, keys);
    if (keys && set_get_count(keys) == 0) set_add_long(keys, static_cast<uint32_t>(ED_CR));
    mem_put_u32(r + EXTEXTQ_OFF_KEYS, keys);
}

int extextq_create_field(NodeId icon) {
    pf::RECT rc{};
    extextq_field_rect(icon, &rc);
    if (exobj_exists(icon, EXOBJ_SUB_ENTRY)) {
        {
            FieldRef f(icon);
            const EdHandle h = f.r ? tobj_edit(f.r) : 0;
            pf::RECT view{};
            ed_get_view_rect(h, &view);
            // Moves the field only when the evaluated rectangle differs from the view. The order
            // matters: 8 marks the old area for erasing, 11 sets the new bounds, 7 marks the new
            // area for drawing.
            if (f.r && std::memcmp(&view, &rc, sizeof rc) != 0) {
                DisplayMessage m;
                dobj_send(f.r, 8, &m);
                m = DisplayMessage{};
                m.rect = rc;
                dobj_send(f.r, 11, &m);
                m = DisplayMessage{};
                dobj_send(f.r, 7, &m);
            }
        }
        // The block above has ended its lock by now. The existing text is kept, but selected
        // whole.
        extextq_activate_field(icon, 0, 1);
        return 1;
    }
    const EdHandle h = make_text(icon, rc);
    if (!h) return 0;
    // Zeroed so that extextq_load_keys finds no list to reuse and makes a new one.
    uint8_t r[EXTEXTQ_RECORD_SIZE] = {};
    pf::RECT outer{};
    ed_get_outer_rect(h, &outer);
    dobj_init_record(r, EXTEXTQ_RECORD_SIZE, EXTEXTQ_HANDLER_FIELD, 0, outer);
    mem_put_u32(r + TOBJ_OFF_EDIT, h);
    mem_put_u32(r + EXTEXT_OFF_ICON, icon);
    mem_put_u32(r + EXTEXTQ_OFF_ICON, icon);
    mem_put_u32(r + EXTEXTQ_OFF_LINE_HEIGHT, static_cast<uint32_t>(line_height_of(h)));
    extextq_load_keys(r, icon);
    mem_put_u32(r + EXTEXTQ_OFF_MARKER, nd_get_prop(icon, EXTEXTQ_PROP_MARKER) ? 1 : 0);
    // While the kernel is suspended, the field starts framed and refusing input; otherwise it
    // starts unframed and accepting.
    const int restoring = exk_get_suspended() ? 1 : 0;
    mem_put_u32(r + EXTEXTQ_OFF_FRAME, restoring ? 1 : 0);
    mem_put_u32(r + EXTEXTQ_OFF_ACCEPTING, restoring ? 0 : 1);
    exwind_clear_transition();
    const int32_t layer = exerase_eval_layer(icon, EXERASE_PROP_LAYER);
    // Until this succeeds, the local record is the only holder of the key list and the edit
    // record, so a failure frees both here.
    if (!exobj_create(r, EXTEXTQ_HANDLER_FIELD, icon, EXOBJ_SUB_ENTRY, layer < 1 ? 10 : 12, layer)) {
        set_free(mem_get_u32(r + EXTEXTQ_OFF_KEYS));
        ed_destroy(h);
        return 0;
    }
    exwind_set_focus(icon, EXOBJ_SUB_ENTRY);
    return 1;
}

int extextq_activate_field(NodeId icon, int keep_text, int take_focus) {
    {
        FieldRef f(icon);
        if (!f.r) return 0;
        // Set before the focus moves below, because the handler refuses the focus for a field that
        // is not accepting.
        mem_put_u32(f.r + EXTEXTQ_OFF_ACCEPTING, 1);
        // The end lies beyond the longest text, so the whole text is selected whatever its length.
        if (!keep_text) ed_set_selection(tobj_edit(f.r), 0, 0, ED_MAX_TEXT + 1);
    }
    exobj_set_layer(icon, EXOBJ_SUB_ENTRY, exerase_eval_layer(icon, EXERASE_PROP_LAYER), 1);
    if (nd_get_prop(icon, EXTEXTQ_PROP_MARKER)) extextq_show_marker(icon, 1);
    NodeId focus = 0;
    uint16_t sub = 0;
    exwind_get_focus(&focus, &sub);
    // Without take_focus, the field gets the focus only when nothing has it or the field has it
    // already.
    if (take_focus || !focus || (focus == icon && sub == EXOBJ_SUB_ENTRY)) exwind_set_focus(icon, EXOBJ_SUB_ENTRY);
    return 1;
}

void extextq_deactivate_field(NodeId icon) {
    FieldRef f(icon);
    if (!f.r) return;
    mem_put_u32(f.r + EXTEXTQ_OFF_ACCEPTING, 0);
    NodeId focus = 0;
    uint16_t sub = 0;
    exwind_get_focus(&focus, &sub);
    const EdHandle h = tobj_edit(f.r);
    int s = 0, e = 0;
    ed_get_selection(h, &s, &e);
    if (s != e) dobj_invalidate_rect(f.r, extextq_drawn_area(f.r));
    f.release();
    // Focus held by another object stays there. The accepting flag is already 0, yet the handler
    // still lets the focus go.
    if (focus == icon && sub == EXOBJ_SUB_ENTRY) exwind_set_focus(0, 0);
}

void extextq_set_field_state(NodeId icon, int active) {
    if (active) {
        // Outside EXK_ST_WAIT a request to activate changes nothing.
        if (exk_get_state() == EXK_ST_WAIT) extextq_activate_field(icon, 1, 1);
        return;
    }
    extextq_deactivate_field(icon);
    exobj_set_layer(icon, EXOBJ_SUB_ENTRY, exerase_eval_layer(icon, EXERASE_PROP_LAYER), 2);
}

// Switches the inset frame, not the accepting flag: keys and clicks are unaffected.
void extextq_set_field_active(NodeId icon, int flag) {
    FieldRef f(icon);
    if (!f.r) return;
    mem_put_u32(f.r + EXTEXTQ_OFF_FRAME, flag ? 1 : 0);
    dobj_invalidate_rect(f.r, extextq_drawn_area(f.r));
}

void extextq_show_marker(NodeId icon, int flag) {
    FieldRef f(icon);
    if (!f.r || (mem_get_u32(f.r + EXTEXTQ_OFF_MARKER) != 0) == (flag != 0)) return;
    mem_put_u32(f.r + EXTEXTQ_OFF_MARKER, flag ? 1 : 0);
    pf::RECT field{};
    ed_get_field_rect(tobj_edit(f.r), &field);
    // Only the marker's strip is repainted: a field whose left is 150 gives pixels 130 to 147,
    // clear of the frame's pixel at 149.
    dobj_invalidate_rect(f.r, Rect{field.left - EXTEXTQ_MARKER_WIDTH, field.top, field.left - 2, field.bottom});
}

// A null text empties the field. The interaction's entry text stays as it was until a commit.
void extextq_set_field_text(uint8_t* r, const char* text) {
    const EdHandle h = tobj_edit(r);
    if (!h) return;
    ed_set_selection(h, 0, 0, ED_MAX_TEXT + 1);
    ed_replace_selection(h, text, text ? static_cast<int>(std::strlen(text)) : 0);
    tobj_relayout(r, 0);
}

// Answers 0 for an empty text, but also without a field or when the copy fails; in those two cases
// the entry text is not touched.
int extextq_commit_entry(NodeId icon) {
    FieldRef f(icon);
    if (!f.r) return 0;
    const EdHandle h = tobj_edit(f.r);
    MemHandle copy = ed_copy_text(h, 0, ed_get_length(h));
    if (!copy) return 0;
    mem_put_u32(f.r + EXTEXTQ_OFF_COPY, copy);
    f.release();
    const char* text = static_cast<const char*>(mem_lock(copy));
    const int filled = text && text[0] ? 1 : 0;
    exvar_set_entry_text(icon, text ? text : "");
    mem_unlock(copy);
    mem_free(copy);
    // The pointer from before the unlock is not used again; the field is looked up anew and may be
    // gone.
    FieldRef again(icon);
    if (again.r) mem_put_u32(again.r + EXTEXTQ_OFF_COPY, 0);
    return filled;
}

int32_t extextq_sf_copy(int, ScriptValue*) { return ex_sf_clip(0); }
int32_t extextq_sf_cut(int, ScriptValue*) { return ex_sf_clip(1); }
int32_t extextq_sf_paste(int, ScriptValue*) { return ex_sf_clip(2); }

void extextq_register() {
    ed_set_hide_pointer(hide_pointer);
    dobj_set_handler(EXTEXTQ_HANDLER_FIELD, extextq_proc);
    exobj_set_kind(EXTEXTQ_KIND, EXTEXTQ_HANDLER_FIELD);
    evsf_set_handler(31101, {.integer = extextq_sf_copy});
    evsf_set_handler(31102, {.integer = extextq_sf_cut});
    evsf_set_handler(31103, {.integer = extextq_sf_paste});
}

void extextq_unregister() {
    evsf_set_handler(31101, {});
    evsf_set_handler(31102, {});
    evsf_set_handler(31103, {});
    // The kind lets go of the handler id before the handler itself is removed, the reverse of
    // registering.
    exobj_set_kind(EXTEXTQ_KIND, 0);
    dobj_set_handler(EXTEXTQ_HANDLER_FIELD, nullptr);
    ed_set_hide_pointer(nullptr);
}
