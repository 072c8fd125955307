// What becomes of a returned call's displays: an icon of erase mode 0
// takes its displays with it at once; a Framework page's wait for the
// pending erase; others are handed to the innermost container's erase
// list, so that leaving the container erases them.
#include "flow/exk.h"

#include "flow/exerase.h"
#include "flow/exkint.h"
#include "flow/exobj.h"
#include "flow/exseq.h"

namespace {

struct PendingErase {
    NodeId icon = 0;
    int number = 0;
    int last = 0;
};
PendingErase g_pending;

void remember(NodeId icon, int number) { g_pending = PendingErase{icon, number, exseq_get_counter() - 1}; }

}  // namespace

void exk_note_pending_erase(NodeId icon) { remember(icon, exseq_get_icon_number(icon)); }

void exk_run_pending_erase() {
    if (!g_pending.icon) return;
    int number = g_pending.number, last = g_pending.last;
    if (!number) {
        number = exseq_get_icon_number(g_pending.icon);
        last = exseq_get_counter();
    }
    if (number) {
        exobj_erase_seq_range(number, last);
        // The counter itself is the next display's number: never recorded.
        exseq_add_erased_range(number, last >= exseq_get_counter() ? 0 : last);
    }
    g_pending = PendingErase{};
}

void exk_clear_pending_erase() { g_pending = PendingErase{}; }

void exk_after_call(NodeId icon) {
    const int n = exseq_get_icon_number(icon);
    if (!n) return;
    const int mode = exerase_get_erase_mode(icon);
    if (mode == 0) {
        remember(icon, n);
        // A cursor-enter response keeps its erase pending until the mouse
        // leaves its area; the response cursors are refreshed at the mouse.
        const ExkServices& s = exk_svc();
        if (s.response_cursor_enter && s.response_cursor_enter(icon)) {
            if (s.refresh_response_cursors) s.refresh_response_cursors();
            return;
        }
        exk_run_pending_erase();
        return;
    }
    if (nd_is_framework_page(icon)) {
        remember(icon, n);
        return;
    }
    const NodeId c = exerase_innermost_container();
    if (!c) {
        if (mode != 3) remember(icon, n);
        return;
    }
    exerase_note_display(c, icon);
    if (c != exk_get_current_icon()) {
        const NodeId child = exerase_child_toward(c, exk_get_last_entered());
        if (child) exerase_add_entry(c, exseq_get_counter(), exerase_get_erase_mode(child));
    }
}
