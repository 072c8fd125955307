// The Display and Erase icons' executors, and the start-up of the display
// module: its kind handlers, trigger kind 3 and the executors.
#include <vector>

#include "flow/exdisp.h"
#include "flow/exerase.h"
#include "flow/exk.h"
#include "flow/exksvc.h"
#include "flow/exobj.h"
#include "flow/extext.h"
#include "flow/extextq.h"
#include "flow/exwind.h"
#include "present/scr.h"
#include "script/extrig.h"

namespace {

// Runs the Display and Erase icons when the kernel enters them, and plugs the display module into
// the handler, kind, trigger and executor tables. A Display icon is passed straight on to exdisp.
// An Erase icon selects its transition, erases by one of three rules, and reports its end at once
// unless a repaint is still pending.
constexpr uint32_t kPropFlushAround = 0x2010308;
constexpr uint32_t kPropWhat = 0x20105E0;
constexpr uint32_t kPropTransition = 0x4000001;
constexpr uint16_t kAttrList = 11;

void flush() {
    const ExkServices* s = exk_services();
    if (s && s->flush_display) s->flush_display();
}

void erase_listed(NodeId icon) {
    uint16_t length = 0;
    uint8_t* list = nd_lock_attr(icon, kAttrList, &length);
    if (!list) return;
    // The entries are copied first: taking a menu off the bar runs the
    // menus module, which may load other attributes.
    std::vector<uint8_t> entries(list, list + length);
    nd_unlock_attr(icon, kAttrList, 0, list);
    const ExkServices* s = exk_services();
    // An entry is four bytes: a 16-bit node number, looked up in the Erase icon's own file, then
    // the sub-index. A 10-byte list gives entries at 0 and 4; the last 2 bytes are ignored.
    for (size_t i = 0; i + 4 <= entries.size(); i += 4) {
        const NodeId target = nd_make_id(nd_file_of(icon), mem_get_u16(entries.data() + i));
        const uint16_t sub = mem_get_u16(entries.data() + i + 2);
        if (!nd_is_valid(target)) continue;
        // An interaction's pull-down menu lives on the menu bar, not among
        // the display objects.
        if (sub == EXOBJ_SUB_MENU) {
            if (s && s->remove_interaction_menu) s->remove_interaction_menu(target);
        } else {
            exobj_erase(target, sub);
        }
    }
}

void erase_all_but(NodeId icon) {
    uint16_t length = 0;
    uint8_t* list = nd_lock_attr(icon, kAttrList, &length);
    // The list is passed in place, so it must stay locked until the call returns. Without a list
    // the count is 0.
    exerase_erase_all_but(icon, list, list ? length / 4 : 0, 1);
    if (list) nd_unlock_attr(icon, kAttrList, 0, list);
}

}  // namespace

int exnodes_display(KernelMessage* m) {
    if (m->code == EXK_ENTER) exdisp_show_icon(static_cast<NodeId>(m->icon), EXDISP_ERASE_FIRST | EXDISP_RELAYER);
    return 0;
}

int exnodes_erase(KernelMessage* m) {
    if (m->code != EXK_ENTER) return 0;
    const NodeId icon = static_cast<NodeId>(m->icon);
    // Read once, so the flushes before and after the erase follow the same answer.
    const bool around = nd_get_prop(icon, kPropFlushAround) != 0;
    if (around) flush();
    const int selected = exwind_get_transition();
    if (selected == EXWIND_ZOOM_OUT || selected == EXWIND_ZOOM_VERT) exwind_clear_transition();
    exwind_select_transition(static_cast<int>(nd_get_prop(icon, kPropTransition)), icon, EXWIND_ATTR_DISPLAY);
    // 1 spares the listed objects, 2 spares none by list, and other values, 0 included, erase just
    // the listed ones.
    switch (nd_get_prop(icon, kPropWhat)) {
    case 1: erase_all_but(icon); break;
    case 2: exerase_erase_all_but(icon, nullptr, 0, 1); break;
    default: erase_listed(icon); break;
    }
    if (around) flush();
    const ExkServices* s = exk_services();
    // With a repaint pending, the transition stays selected and the icon's end is not reported
    // from here.
    if (!scr_repaint_pending()) {
        exwind_clear_transition();
        if (s && s->sync_icon_finished) s->sync_icon_finished(ICON_ERASE, icon);
    }
    return 0;
}

void exdisp_register() {
    dobj_set_handler(EXDISP_HANDLER_GRAPHIC, exdisp_graphic_proc);
    dobj_set_quiet_test(EXDISP_HANDLER_GRAPHIC, exdisp_graphic_proc, exdisp_graphic_quiet);
    dobj_set_handler(EXDISP_HANDLER_PICTURE, exfcnpic_proc);
    // Saved state refers to kinds by slot number, so 1 and 6 must keep their meaning.
    exobj_set_kind(1, EXDISP_HANDLER_GRAPHIC);
    exobj_set_kind(6, EXDISP_HANDLER_PICTURE);
    extext_register();
    extextq_register();
    extrig_set_handler(EXTRIG_KIND_DISPLAY, exdisp_update_displayed_values);
    exerase_register();
    exk_set_executor(ICON_DISPLAY, exnodes_display);
    exk_set_executor(ICON_ERASE, exnodes_erase);
}

void exdisp_unregister() {
    exk_set_executor(ICON_DISPLAY, nullptr);
    exk_set_executor(ICON_ERASE, nullptr);
    extrig_set_handler(EXTRIG_KIND_DISPLAY, nullptr);
    extextq_unregister();
    dobj_set_handler(DOBJ_HANDLER_TEXT, nullptr);
    // A 0 empties the slot, and exobj_kind_handler then answers with the default handler for it.
    exobj_set_kind(1, 0);
    exobj_set_kind(6, 0);
    dobj_set_handler(EXDISP_HANDLER_GRAPHIC, nullptr);
    dobj_set_quiet_test(EXDISP_HANDLER_GRAPHIC, nullptr, nullptr);
    dobj_set_handler(EXDISP_HANDLER_PICTURE, nullptr);
}
