// The kernel's hooks for the system functions.
#include "script/sfkern.h"

#include "shell/hook.h"

namespace {

// Passes requests on to the installed kernel hooks and keeps the last offered report, so offer and
// installation may come in either order.
SfKernelHooks g_hooks;
// The tracking report offered before the kernel could take it.
void (*g_report)() = nullptr;

}  // namespace

void sfkern_set_hooks(const SfKernelHooks* hooks) {
    if (!hooks) {
        // g_report survives this clearing, so a hook installed later still receives it.
        g_hooks = SfKernelHooks{};
        return;
    }
    hook_take(g_hooks.post_callback, hooks->post_callback);
    hook_take(g_hooks.quit, hooks->quit);
    hook_take(g_hooks.set_final_report, hooks->set_final_report);
    if (hooks->set_final_report && g_report) hooks->set_final_report(g_report);
}

const SfKernelHooks& sfkern_hooks() { return g_hooks; }

int sfkern_post_callback(SfKernelCallback callback, int32_t data) {
    // On 0 the callback will not run, so the caller must still free what data refers to.
    return g_hooks.post_callback ? g_hooks.post_callback(callback, data) : 0;
}

void sfkern_quit(int option, int restart) {
    if (g_hooks.quit) g_hooks.quit(option, restart);
}

void sfkern_offer_final_report(void (*report)()) {
    // Kept even when handed over now, so that a replacement hook gets it too.
    g_report = report;
    if (g_hooks.set_final_report) g_hooks.set_final_report(report);
}
