// The interaction subsystem's start-up steps (see interact.h).
#include "interact/interact.h"

#include "interact/exkey.h"
#include "interact/exmenu.h"
#include "interact/exstart.h"
#include "interact/btn.h"
#include "interact/btnwnd.h"
#include "shell/quit.h"

// Starts and stops the subsystem in separate steps that the caller orders. interact_start
// registers both window classes before it runs exstart_init, and interact_free unregisters them.
// The button step runs btn_init before btn_install, and its counterpart undoes them in reverse.
int interact_start() {
    const pf::HINSTANCE instance = main_get_instance();
    if (!custbutt_register_class(instance) || !bmpbutt_register_class(instance)) return 0;
    // Text matching and the score join the run.
    return exstart_init();
}

void interact_free() {
    pf::UnregisterClass("custbutt", main_get_instance());
    pf::UnregisterClass("BmpButt", main_get_instance());
}

int interact_start_buttons() {
    if (!btn_init()) return 0;
    btn_install();
    return 1;
}

void interact_free_buttons() {
    btn_remove();
    btn_shutdown();
}

void interact_free_menus() { exmenu_destroy_bar(); }
void interact_free_keys() { exkey_shutdown(); }
