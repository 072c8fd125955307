// The program's wiring of transitions and printing (see winfx.h).
#include "app/winfx.h"

#include "script/exeval.h"
#include "script/exrand.h"
#include "flow/sfprint.h"
#include "present/fx.h"
#include "present/prn.h"
#include "shell/mainwnd.h"

int winfx_start() {
    FxServices s;
    s.eval_real = exeval_eval_real;
    s.random = exrand_next;
    fx_set_services(&s);
    // Printing hears of a changed default printer and answers PrintScreen.
    main_set_window_handler(prn_window_message);
    sfprint_register();
    return fx_host_init();
}

void winfx_free() {
    main_remove_window_handler(prn_window_message);
    prn_release();
    fx_host_free();
    fx_reset_services();
}
