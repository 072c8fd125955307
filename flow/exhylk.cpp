// Following links (see exhylk.h).
#include "flow/exhylk.h"

#include "flow/exhist.h"
#include "flow/exhsdlg.h"
#include "flow/exhylkint.h"
#include "flow/exidle.h"
#include "flow/exk.h"
#include "script/exbr.h"
#include "script/exeval.h"
#include "script/exstate.h"
#include "script/extrig.h"
#include "shell/dlg.h"
#include "shell/mem.h"
#include "shell/wnd.h"
#include "shell/wndpt.h"
#include "store/open.h"
#include "store/rm.h"

namespace {

constexpr int GO_JUMP = 3;
constexpr int GO_BACK = 8;
// The page-history system functions whose values change with a page.
constexpr uint32_t FN_PAGE_HISTORY_ID = 31140;
constexpr uint32_t FN_PAGE_HISTORY_TITLE = 31141;
constexpr uint16_t ATTR_DIALOG_PLACE = 50;   // + kind - 100

int32_t g_places[3][4];
// The palettes open only once the page-search module has joined the run.
bool g_palettes = false;

// The root's stored place of a dialog: four 16-bit numbers {left, top,
// width, height} in the presentation window, its corner made a screen
// point and the place moved onto the screen.  1 when there is a place.
int stored_place(NodeId root, uint16_t tag, int32_t out[4]) {
    pf::RECT v{};
    if (!wndpt_get_icon_rect(root, tag, &v, 1, 0) || v.right <= 0 || v.bottom <= 0) return 0;
    pf::RECT r{v.left, v.top, v.left + v.right, v.top + v.bottom};
    wnd_keep_on_screen(&r);
    out[0] = r.left;
    out[1] = r.top;
    out[2] = v.right;
    out[3] = v.bottom;
    return 1;
}

NodeId current_page(NodeId framework) { return framework ? exbr_get_current_child(framework) : 0; }

// Links whose destination is taken from the framework's own list of pages.
bool through_pages(int kind) {
    return kind == LINK_NEXT_PAGE || kind == LINK_PREVIOUS_PAGE || kind == LINK_FIRST_PAGE || kind == LINK_LAST_PAGE;
}

}  // namespace

int exhylk_navigate_handler(KernelMessage* m) {
    if (m->code != EXK_ENTER) return 0;
    LinkRecord link;
    hyperlk_read_icon_link(static_cast<NodeId>(m->icon), &link);
    exhylk_follow(&link);
    return 0;
}

NodeId exhylk_destination(const LinkRecord* link) {
    NodeId f = hyperlk_enclosing_framework(static_cast<NodeId>(link->source));
    NodeId page = current_page(f);
    switch (link->kind) {
        case LINK_ICON:
            return static_cast<NodeId>(link->target);
        case LINK_NEXT_PAGE:
            if (NodeId next = page ? nd_get_next(page) : 0) return next;
            return f ? nd_get_first_child(f) : 0;
        case LINK_PREVIOUS_PAGE:
            // Without a current page there is nothing to go back from.
            if (!page) return 0;
            if (NodeId prev = nd_get_prev(page)) return prev;
            return nd_get_last_child(f);
        case LINK_FIRST_PAGE:
            return f ? nd_get_first_child(f) : 0;
        case LINK_LAST_PAGE:
            return f ? nd_get_last_child(f) : 0;
        case LINK_BACK:
            return exhist_go_back();
        case LINK_CALCULATED:
            return static_cast<NodeId>(exeval_eval_int(static_cast<NodeId>(link->expression_icon),
                                                        link->expression_property, 0));
        default:
            return 0;
    }
}

int exhylk_follow(const LinkRecord* link) {
    if (!link) return 0;
    if (link->kind == LINK_EXIT_FRAMEWORK) {
        NodeId f = hyperlk_enclosing_framework(static_cast<NodeId>(link->source));
        if (!f) return 0;
        exk_exit_framework(f);
        return 1;
    }
    if ((link->kind == LINK_RECENT_PAGES || link->kind == LINK_FIND) && !g_palettes) return 0;
    if (link->kind == LINK_RECENT_PAGES) {
        NodeId source = static_cast<NodeId>(link->source);
        return exhsdlg_open_recent(nd_make_id(source ? nd_file_of(source) : OPEN_PIECE_SLOT, 1)) ? 1 : 0;
    }
    if (link->kind == LINK_FIND) return exhsdlg_open_find(link) ? 1 : 0;
    NodeId destination = exhylk_destination(link);
    if (!hyperlk_is_page(destination)) {
        // A member of the framework's page list that is not its page (its
        // parent link names another icon) is a damaged link: it is
        // reported, and the learner is not left on a page whose way on has
        // silently gone.
        if (destination && through_pages(link->kind)) ex_report_icon_error(destination, RM_ERR_DAMAGED);
        return 0;
    }
    // The found words stay lit only until a link is followed.
    exhylk_clear_highlight();
    exhylk_go(destination, link->call != 0, link->kind == LINK_BACK);
    return 1;
}

void exhylk_go(NodeId destination, int call, int back) {
    NodeId f = nd_get_parent(destination);
    if (call && !nd_is_within(exk_get_current_icon(), f) && !exk_called_page_above(destination)) {
        exk_call_page(destination);
        return;
    }
    exk_jump_to_icon(destination, back ? GO_JUMP | GO_BACK : GO_JUMP);
}

void exhylk_page_entered(NodeId page, int navigation_flags) {
    if (!(navigation_flags & GO_BACK)) exhist_add_page(page, static_cast<uint32_t>(navigation_flags));
    extrig_mark_event(EXTRIG_EVENT_HISTORY, 0);
    extrig_mark_event(EXTRIG_EVENT_FUNCTION, FN_PAGE_HISTORY_ID);
    extrig_mark_event(EXTRIG_EVENT_FUNCTION, FN_PAGE_HISTORY_TITLE);
    exhsdlg_refresh_recent();
}

int exhylk_get_dialog_place(NodeId root, int kind, int32_t out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = 0;
    if (kind < EXHYLK_DIALOG_FIND || kind > EXHYLK_DIALOG_RECENT) return 0;
    const int32_t* kept = g_places[kind - EXHYLK_DIALOG_FIND];
    if (kept[2] && kept[3]) {
        for (int i = 0; i < 4; ++i) out[i] = kept[i];
        return 1;
    }
    return stored_place(root, static_cast<uint16_t>(ATTR_DIALOG_PLACE + kind - EXHYLK_DIALOG_FIND), out);
}

void exhylk_set_dialog_place(int kind, const int32_t place[4]) {
    if (kind < EXHYLK_DIALOG_FIND || kind > EXHYLK_DIALOG_RECENT) return;
    for (int i = 0; i < 4; ++i) g_places[kind - EXHYLK_DIALOG_FIND][i] = place[i];
}

void exhylk_reset_dialog_places() {
    for (auto& place : g_places)
        for (int32_t& v : place) v = 0;
}

int32_t (*exhylk_places())[4] { return g_places; }

int exhylk_register() {
    if (int rc = ex_register_module(EXMOD_NAVIGATE, exhylk_module_state)) return rc;
    exhsdlg_install();
    g_palettes = true;
    return exhylk_install_search();
}

void exhylk_unregister() {
    g_palettes = false;
    exhylk_remove_search();
    ex_register_module(EXMOD_NAVIGATE, nullptr);
    for (int kind = EXHYLK_DIALOG_FIND; kind <= EXHYLK_DIALOG_RECENT; ++kind) dlg_set_callback(kind, nullptr);
}
