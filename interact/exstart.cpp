// The "interact" start-up step.
#include "interact/exstart.h"

#include "flow/exk.h"
#include "flow/exksvc.h"
#include "interact/eevt.h"
#include "interact/exans.h"
#include "interact/exbtn.h"
#include "interact/exclick.h"
#include "interact/exclock.h"
#include "interact/excurs.h"
#include "interact/exivar.h"
#include "interact/exjudge.h"
#include "interact/exkey.h"
#include "interact/exmark.h"
#include "interact/exnodesw.h"
#include "interact/exques.h"
#include "interact/exrvar.h"
#include "interact/exscore.h"
#include "interact/match.h"

namespace {

void create_wait_button(NodeId icon) { exbtn_create_button_object(icon, EXOBJ_SUB_WAIT, 1); }
int wait_button_exists(NodeId icon) { return exobj_exists(icon, EXOBJ_SUB_WAIT); }
void erase_wait_button(NodeId icon) { exobj_erase(icon, EXOBJ_SUB_WAIT); }

}  // namespace

int exstart_buttons_and_waits() {
    exbtn_register();
    ExkServices k;
    k.pause_applies = exques_pause_allowed;
    k.create_wait_button = create_wait_button;
    k.wait_button_exists = wait_button_exists;
    k.erase_wait_button = erase_wait_button;
    k.update_buttons = exbtn_flush_pending;
    exk_set_services(&k);
    exk_set_executor(ICON_WAIT, exnodes_wait);
    return exclick_register() == 0;
}

int exstart_init() {
    // The string functions and titles match with the real matcher.
    match_install();
    if (exscore_register() || exivar_register() || exclock_register() || excurs_register()) return 0;
    // External events: their queue is pumped by the idle loop.
    if (eevt_register()) return 0;
    if (!exstart_buttons_and_waits()) return 0;
    // The Interaction executor, the response types and the perpetual list.
    exans_install();
    // Judging (module 6 and the entry field's Enter), check marks and the
    // response-state variables.
    exmark_register();
    if (exjudge_register() || exrvar_register()) return 0;
    // Keys and menus: the input queue, hot keys and the menu bar.
    return exkey_register() == 0;
}
