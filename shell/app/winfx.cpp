// The program's wiring of transitions and printing (see winfx.h).
#include "shell/app/winfx.h"

#include "flow/exeval.h"
#include "flow/exrand.h"
#include "present/fx.h"

int winfx_start() {
    FxServices s;
    s.eval_real = exeval_eval_real;
    s.random = exrand_next;
    fx_set_services(&s);
    return fx_host_init();
}

void winfx_free() {
    fx_host_free();
    fx_reset_services();
}
